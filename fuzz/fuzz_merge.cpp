// Fuzz target of fuzzing::merge (fuzz/tooltargets.h), where the input format is described.

#include "fuzzcommon.h"
#include "tooltargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  return fuzzing::merge(bytes, size);
}
