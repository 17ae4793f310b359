// Fuzz target of the converter's PLINK text reader: an input is a .map, a
// line "%%" and a .ped; see fuzzing::importped in importtargets.h.

#include "importtargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) { return fuzzing::importped(bytes, size); }
