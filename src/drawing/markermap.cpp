/*
 * Turns a whitespace-separated text of numbers into cumulative marker positions per chromosome.
 * The whole stream is first split into numbers that remember their line, then consumed through one
 * running index, so the header and marker columns must be read before the position lists. Whether
 * the lists cover one sex or two follows from how many numbers remain. Malformed input ends in an
 * inputerror.
 */
#include "drawing/markermap.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/inputerror.h"

namespace {

// A number of the file and the line it stands on.
struct word {
  double value;
  long line;
  std::string text;
};

std::vector<word> readwords(FILE* f, const char* name) {
  std::vector<word> words;
  long line = 1;
  std::string text;
  auto flush = [&](long at) {
    if (words.empty() && text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // a byte order mark
    if (text.empty()) return;
    char* end = nullptr;
    // strtod sets errno only on failure, so a stale ERANGE would otherwise reject a good number.
    errno = 0;
    const double v = strtod(text.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(v))
      throw inputerror(formatmessage("%s, line %ld: \"%s\" is not a number", name, at, text.c_str()));
    words.push_back({v, at, text});
    text.clear();
  };
  for (int ch; (ch = fgetc(f)) != EOF;) {
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') {
      // Flushed before the line count rises, so a word ending at a newline keeps its own line.
      flush(line);
      if (ch == '\n') line++;
    } else {
      text += (char)ch;
    }
  }
  if (ferror(f)) throw inputerror(formatmessage("%s: reading failed: %s", name, strerror(errno)));
  // The last word may end at the end of the file with no whitespace after it.
  flush(line);
  return words;
}

// Takes the next number as a whole number from `low` to `high`.
int wholenumber(const std::vector<word>& w, size_t& at, const char* name, const char* what, long low, long high) {
  if (at >= w.size())
    throw inputerror(formatmessage("%s: the file ends where %s should stand", name, what));
  const word& x = w[at++];
  // Compared as doubles before the cast, so the int conversion stays in range; "3.0" passes as 3.
  if (x.value != std::floor(x.value) || x.value < (double)low || x.value > (double)high)
    throw inputerror(formatmessage("%s, line %ld: %s must be a whole number from %ld to %ld, not \"%s\"", name,
                                   x.line, what, low, high, x.text.c_str()));
  return (int)x.value;
}

}  // namespace

markermap readmarkermap(FILE* f, const char* name) {
  const std::vector<word> w = readwords(f, name);
  size_t at = 0;
  const int chromosomes = wholenumber(w, at, name, "the number of chromosomes", 1, 100000);
  const int columns = wholenumber(w, at, name, "the number of marker columns", 0, 100000000);
  std::vector<int> counts;
  long total = 0;
  for (int c = 0; c < chromosomes; c++) {
    counts.push_back(wholenumber(w, at, name, "a chromosome's number of markers", 0, columns));
    // Columns are only range-checked and stepped over; their values are not kept.
    for (int m = 0; m < counts.back(); m++) wholenumber(w, at, name, "a marker column", 1, columns);
    total += 1 + counts.back();
  }
  const size_t left = w.size() - at;
  // With 3 and 2 markers, total is (1 + 3) + (1 + 2) = 7: 7 numbers left mean one sex, 14 two.
  // This exact match also keeps the unchecked reads below within w.
  const int sexes = left == (size_t)total ? 1 : left == 2 * (size_t)total ? 2 : 0;
  if (sexes == 0)
    throw inputerror(formatmessage("%s, line %ld: %zu numbers follow the marker columns, where the position lists "
                                   "of one sex (%ld) or of two (%ld) belong",
                                   name, at < w.size() ? w[at].line : w.back().line, left, total, 2 * total));
  markermap out;
  out.positions.resize((size_t)chromosomes);
  out.lists.resize((size_t)chromosomes);
  for (int c = 0; c < chromosomes; c++)
    for (int s = 0; s < sexes; s++) {
      at++;  // the list's leading integer, not used
      std::vector<double>& p = out.positions[(size_t)c];
      std::vector<double>& list = out.lists[(size_t)c].emplace_back();
      double sum = 0;
      for (int m = 0; m < counts[(size_t)c]; m++) {
        sum += w[at++].value;
        list.push_back(sum);
        // Distances 10, 5 and 20, 10 sum to 10, 15 and 20, 30; halves add up to means 15 and 22.5.
        if (s == 0) p.push_back(sum / sexes);
        else p[(size_t)m] += sum / sexes;
      }
    }
  return out;
}

void markermap::usesexchromosome(int chromosome, bool zw) {
  if (chromosome < 1 || (size_t)chromosome > lists.size()) return;
  const std::vector<std::vector<double>>& l = lists[(size_t)chromosome - 1];
  // Overwrites the mean but leaves lists intact, so a later call can choose the other sex.
  if (l.size() == 2) positions[(size_t)chromosome - 1] = l[zw ? 0 : 1];
}

markermap readmarkermap(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) throw inputerror(formatmessage("cannot open the map \"%s\": %s", path.c_str(), strerror(errno)));
  // The stream overload leaves closing to its caller, so both paths close f here.
  try {
    markermap m = readmarkermap(f, path.c_str());
    fclose(f);
    return m;
  } catch (...) {
    fclose(f);
    throw;
  }
}
