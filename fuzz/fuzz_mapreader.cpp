// Fuzz target of the marker map reader. The first line of an input holds the
// step and the number of sexes; the rest is the marker info file.

#include <cstdint>

#include "fuzzcommon.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzzing::inputscope scope(bytes, size);
  const char* data = reinterpret_cast<const char*>(bytes);
  if (!fuzzing::settings(data, size)) return -1;
  FILE* f = fuzzing::stream(data, size);
  if (!f) return 0;
  try {
    readmarkerinfo(f, "map");
  } catch (const inputerror&) {
  }
  fclose(f);
  return 0;
}
