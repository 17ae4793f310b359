// Fuzz target of the marker data reader; the input format is described at
// fuzzing::markerdata in targets.h.

#include "targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  return fuzzing::markerdata(bytes, size);
}
