// Fuzz target of the converter's VCF reader: an input is a VCF or BCF file,
// plain or bgzipped; see fuzzing::importvcf in importtargets.h.

#include "importtargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) { return fuzzing::importvcf(bytes, size); }
