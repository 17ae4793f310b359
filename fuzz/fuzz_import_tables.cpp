// Fuzz target of the converter's tables: one byte picks the pedigree table,
// the table of founder lines or the genetic map, the rest is the table; see
// fuzzing::importtables in importtargets.h.

#include "importtargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) { return fuzzing::importtables(bytes, size); }
