// Fuzz target of the marker data reader. The first byte of an input picks one
// of a few maps (with unplaced columns, a column placed twice, an empty
// chromosome, no columns at all); the rest is the marker data file.

#include <cstdint>

#include "fuzzcommon.h"

namespace {

const char* const MAPS[] = {
    // Two chromosomes; column 2 is unplaced, column 4 is listed twice.
    "2 5\n3 3 1 4\n2 5 4\n0 0 10 5\n0 2 7\n",
    // One chromosome over every column, in order.
    "1 3\n3 1 2 3\n0 0 10 5\n",
    // No marker columns at all: every number is an individual number.
    "1 0\n0\n0\n",
    // Columns that no chromosome lists and an empty chromosome.
    "3 4\n0\n1 2\n0\n0\n0 5\n0\n",
};
constexpr size_t NMAPS = sizeof MAPS / sizeof MAPS[0];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return -1;
  fuzzing::inputscope scope(bytes, size);
  const char* map = MAPS[bytes[0] % NMAPS];
  discstep = 1;
  sexc = 1;
  baserec[0] = baserec[1] = -discstep / 50;
  FILE* mf = fuzzing::stream(map, strlen(map));
  readmarkerinfo(mf, "map");
  fclose(mf);
  FILE* f = fuzzing::stream(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  if (!f) return 0;
  try {
    readmarkerdata(f, "markerdata");
  } catch (const inputerror&) {
  }
  fclose(f);
  return 0;
}
