// Fuzz target of a whole run: the readers, the genotype correction and the
// analysis with its output, in process. An input is the first line with the
// step and the number of sexes, then the marker info file, the pedigree file
// and the marker data file, separated by "%%". Inputs whose map would make the
// analysis legitimately long (many markers or grid positions, many analysed
// individuals) are passed over, so that a slow input means a fault.

#include <cmath>
#include <cstdint>

#include "analysis/driver.h"
#include "consistency/correction.h"
#include "fuzzcommon.h"

namespace {

constexpr size_t MAXMARKERS = 24;
constexpr double MAXPOSITIONS = 300;  // grid positions over all chromosomes
constexpr size_t MAXANALYSED = 24;

FILE* output = nullptr;

// Cuts the next section off the front of [data, data + size).
std::string section(const char*& data, size_t& size) {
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

bool read(void (*reader)(FILE*, const char*), const std::string& text, const char* name) {
  FILE* f = fuzzing::stream(text.data(), text.size());
  if (!f) return false;
  bool good = true;
  try {
    reader(f, name);
  } catch (const inputerror&) {
    good = false;
  }
  fclose(f);
  return good;
}

// The number of grid positions that the analysis visits.
double positions() {
  double total = 0;
  for (size_t c = 0; c + 1 < chromstarts.size(); c++) {
    if (chromstarts[c + 1] <= chromstarts[c]) continue;
    const double first = std::trunc(markerposes[chromstarts[c]]);
    const double last = std::trunc(markerposes[chromstarts[c + 1] - 1]);
    if (last >= first) total += last - first + 1;
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence();
  output = fopen("/dev/null", "w");
  if (!output) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzzing::resetstate(true);
  const char* data = reinterpret_cast<const char*>(bytes);
  if (!fuzzing::settings(data, size)) return -1;
  const std::string map = section(data, size);
  const std::string ped = section(data, size);
  const std::string markers = section(data, size);
  if (!read(readmarkerinfo, map, "map")) return 0;
  if (markerposes.size() > MAXMARKERS || positions() > MAXPOSITIONS) return -1;
  if (!read(readped, ped, "pedigree")) return 0;
  if (dous.size() > MAXANALYSED) return -1;
  if (!read(readmarkerdata, markers, "markerdata")) return 0;
  try {
    postmarkerdata();
    doit<true>(output);
  } catch (const inputerror&) {
  }
  fflush(output);
  return 0;
}
