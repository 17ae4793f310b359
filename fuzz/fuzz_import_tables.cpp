// Fuzz target of the converter's reader of one byte choosing the pedigree table, the table of lines or the genetic map, then the table; see fuzzing::importtables in importtargets.h.

#include "importtargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  return fuzzing::importtables(bytes, size);
}
