// Fuzz target of a whole run (readers, genotype correction, analysis and output); the input format is described at
// fuzzing::wholerun in targets.h.

#include "targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  return fuzzing::wholerun(bytes, size);
}
