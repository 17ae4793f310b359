// Fuzz target of the pedigree reader: an input is a pedigree file.

#include <cstdint>

#include "fuzzcommon.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzzing::inputscope scope(bytes, size);
  FILE* f = fuzzing::stream(reinterpret_cast<const char*>(bytes), size);
  if (!f) return 0;
  try {
    readped(f, "pedigree");
  } catch (const inputerror&) {
  }
  fclose(f);
  return 0;
}
