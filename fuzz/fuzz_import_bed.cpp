// Fuzz target of the converter's PLINK binary reader: an input is a .fam,
// a line "%%", a .bim, a line "%%" and the bytes of a .bed; see
// fuzzing::importbed in importtargets.h.

#include "importtargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) { return fuzzing::importbed(bytes, size); }
