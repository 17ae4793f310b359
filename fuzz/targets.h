#pragma once
// The work of each fuzz target on one input, shared by the fuzz programs and
// by the test that replays the seed corpora and the inputs that once found a
// fault. Each returns what LLVMFuzzerTestOneInput returns: -1 for an input
// that is passed over, 0 otherwise. A refusal (inputerror) is a correct
// answer to bad input; anything else that escapes is a fault.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/driver.h"
#include "consistency/correction.h"
#include "fuzzcommon.h"

namespace fuzzing {

// Marker map reader. The first line of an input holds the step and the number
// of sexes; the rest is the marker info file.
inline int mapreader(const uint8_t* bytes, size_t size) {
  freshrun();
  const char* data = reinterpret_cast<const char*>(bytes);
  if (!settings(data, size)) return -1;
  FILE* f = stream(data, size);
  if (!f) return 0;
  try {
    readmarkerinfo(fuzzrun(), f, "map");
  } catch (const inputerror&) {
  }
  fclose(f);
  return 0;
}

// Pedigree reader: an input is a pedigree file.
inline int pedreader(const uint8_t* bytes, size_t size) {
  freshrun();
  FILE* f = stream(reinterpret_cast<const char*>(bytes), size);
  if (!f) return 0;
  try {
    readped(fuzzrun(), f, "pedigree");
  } catch (const inputerror&) {
  }
  fclose(f);
  return 0;
}

// Marker data reader. The first byte of an input picks one of a few maps
// (with unplaced columns, a column placed twice, an empty chromosome, no
// columns at all); the rest is the marker data file.
inline const char* const MAPS[] = {
    // Two chromosomes; column 2 is unplaced, column 4 is listed twice.
    "2 5\n3 3 1 4\n2 5 4\n0 0 10 5\n0 2 7\n",
    // One chromosome over every column, in order.
    "1 3\n3 1 2 3\n0 0 10 5\n",
    // No marker columns at all: every number is an individual number.
    "1 0\n0\n0\n",
    // Columns that no chromosome lists and an empty chromosome.
    "3 4\n0\n1 2\n0\n0\n0 5\n0\n",
};

inline int markerdata(const uint8_t* bytes, size_t size) {
  if (size == 0) return -1;
  freshrun();
  rundata& run = fuzzrun();
  const char* map = MAPS[bytes[0] % (sizeof MAPS / sizeof MAPS[0])];
  run.discstep = 1;
  run.sexc = 1;
  run.baserec[0] = run.baserec[1] = -run.discstep / 50;
  FILE* mf = stream(map, strlen(map));
  readmarkerinfo(run, mf, "map");
  fclose(mf);
  FILE* f = stream(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  if (!f) return 0;
  try {
    readmarkerdata(run, f, "markerdata");
  } catch (const inputerror&) {
  }
  fclose(f);
  return 0;
}

// A whole run: the readers, the genotype correction and the analysis with its
// output, in process. An input is the first line with the step and the number
// of sexes, then the marker info file, the pedigree file and the marker data
// file, separated by "%%". Inputs whose map would make the analysis
// legitimately long (many markers or grid positions, many analysed
// individuals) are passed over, so that a slow input means a fault.
constexpr size_t MAXMARKERS = 24;
constexpr double MAXPOSITIONS = 300;  // grid positions over all chromosomes
constexpr size_t MAXANALYSED = 24;

// Cuts the next section off the front of [data, data + size).
inline std::string section(const char*& data, size_t& size) {
  const char* end = data + size;
  const char* p = data;
  while (p + 1 < end && !(p[0] == '%' && p[1] == '%')) p++;
  if (p + 1 >= end) p = end;
  std::string s(data, p);
  const char* next = p < end ? p + 2 : end;
  size = (size_t)(end - next);
  data = next;
  return s;
}

inline bool readsection(void (*reader)(rundata&, FILE*, const char*), const std::string& text,
                        const char* name) {
  FILE* f = stream(text.data(), text.size());
  if (!f) return false;
  bool good = true;
  try {
    reader(fuzzrun(), f, name);
  } catch (const inputerror&) {
    good = false;
  }
  fclose(f);
  return good;
}

// The number of grid positions that the analysis visits.
inline double positions() {
  const rundata& run = fuzzrun();
  const std::vector<unsigned int>& chromstarts = run.chromstarts;
  const std::vector<double>& markerposes = run.markerposes;
  double total = 0;
  for (size_t c = 0; c + 1 < chromstarts.size(); c++) {
    if (chromstarts[c + 1] <= chromstarts[c]) continue;
    const double first = std::trunc(markerposes[chromstarts[c]]);
    const double last = std::trunc(markerposes[chromstarts[c + 1] - 1]);
    if (last >= first) total += last - first + 1;
  }
  return total;
}

// The whole run of an input, its output file written to `output`.
inline int wholerunto(const uint8_t* bytes, size_t size, FILE* output) {
  freshrun();
  rundata& run = fuzzrun();
  const char* data = reinterpret_cast<const char*>(bytes);
  if (!settings(data, size)) return -1;
  // One thread: a worker per core started for every input (and their engine
  // states) would slow the fuzzing several times; the threaded driver is
  // checked by its own tests under ThreadSanitizer.
  run.options.threads = 1;
  const std::string map = section(data, size);
  const std::string ped = section(data, size);
  const std::string markers = section(data, size);
  if (!readsection(readmarkerinfo, map, "map")) return 0;
  if (run.markerposes.size() > MAXMARKERS || positions() > MAXPOSITIONS) return -1;
  if (!readsection(readped, ped, "pedigree")) return 0;
  if (run.dous.size() > MAXANALYSED) return -1;
  if (!readsection(readmarkerdata, markers, "markerdata")) return 0;
  try {
    postmarkerdata(run, fuzzengine());
    doit<true>(output, run, fuzzengine());
  } catch (const inputerror&) {
  }
  fflush(output);
  return 0;
}

inline int wholerun(const uint8_t* bytes, size_t size) {
  static FILE* output = fopen("/dev/null", "w");
  if (!output) abort();
  return wholerunto(bytes, size, output);
}

}  // namespace fuzzing
