// Fuzz target of the converter's reader of a PLINK binary file set (.fam, .bim and .bed separated by lines "%%"); see fuzzing::importbed in importtargets.h.

#include "importtargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  return fuzzing::importbed(bytes, size);
}
