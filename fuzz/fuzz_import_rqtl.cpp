// Fuzz target of the converter's reader of R/qtl csv files: an input is a
// csv file; see fuzzing::importrqtl in importtargets.h.

#include "importtargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) { return fuzzing::importrqtl(bytes, size); }
