#pragma once
// The work of the fuzz targets of the companion programs' files on one input:
// the output-file reader, the merge, the phenotype reader and the scan's whole
// pipeline. Shared by the fuzz programs and by the test that replays their
// seed corpora. Each returns what LLVMFuzzerTestOneInput returns: -1 for an
// input that is passed over, 0 otherwise. A refusal (inputerror) is a correct
// answer to bad input; anything else that escapes, and a broken promise of the
// code under test (checked with `promise`), is a fault.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/inputerror.h"
#include "outputfile/merge.h"
#include "outputfile/reader.h"
#include "qtl/hkscan.h"
#include "qtl/phenotypes.h"

namespace fuzzing {

// A promise of the code under test that an input has broken: the fuzzer
// reports the abort with the input.
inline void promise(bool kept, const char* what) {
  if (kept) return;
  dprintf(2, "broken promise: %s\n", what);  // standard error is silenced
  abort();
}

// The sections of an input separated by "%%" (at most `most`; the last one
// takes the rest).
inline std::vector<std::string> sections(const uint8_t* bytes, size_t size, size_t most) {
  std::vector<std::string> out;
  const std::string all(reinterpret_cast<const char*>(bytes), size);
  size_t at = 0;
  while (out.size() + 1 < most) {
    const size_t sep = all.find("%%", at);
    if (sep == std::string::npos) break;
    out.push_back(all.substr(at, sep - at));
    at = sep + 2;
  }
  out.push_back(all.substr(at));
  return out;
}

// What a file that the reader accepted promises: the header's counts, the
// chromosomes in ascending order, every record of a chromosome with the same
// number of positions, probabilities in [0, 1] summing to 1 or all 0.
inline void checkaccepted(const outputfile& f, bool keepprobs) {
  int previous = 0;
  for (const outputchromosome& c : f.chromosomes) {
    promise(c.number > previous, "chromosomes in ascending order");
    previous = c.number;
    promise(c.records.size() == (size_t)f.individuals, "n records per chromosome");
    for (const outputrecord& r : c.records) {
      promise(r.lines == 0 || r.lines == c.count, "records of one count of positions");
      if (!keepprobs) continue;
      promise(r.probs.size() == (size_t)r.lines, "the probabilities of every position line kept");
      for (const auto& p : r.probs) {
        const double sum = p[0] + p[1] + p[2] + p[3];
        promise(sum == 0 || std::fabs(sum - 1) <= 1e-4, "probabilities summing to 1 or all 0");
      }
    }
  }
}

// The refusal of a text read on `threads` threads (0: line by line), or
// empty when it is accepted; the file read in `out`.
inline std::string verdict(const std::string& text, unsigned threads, outputfile& out) {
  try {
    out = readoutputtext(text, "output", true, threads);
  } catch (const inputerror& e) {
    return e.what();
  }
  return "";
}

// Output-file reader: an input is an output file. The text is read line by
// line with and without the probabilities, which must give the same layout,
// and on threads, which must give the same file or the same refusal.
inline int outputreader(const uint8_t* bytes, size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  bool accepted = false;
  outputfile kept;
  try {
    kept = readoutputtext(text, "output");
    accepted = true;
    checkaccepted(kept, true);
  } catch (const inputerror&) {
  }
  outputfile one, three;
  const std::string first = verdict(text, 0, one);
  promise(verdict(text, 3, three) == first, "the same refusal on threads");
  promise(first.empty() == accepted, "the same verdict from the text");
  if (first.empty()) {
    promise(one.chromosomes.size() == three.chromosomes.size(), "the same chromosomes on threads");
    for (size_t c = 0; c < one.chromosomes.size(); c++) {
      const outputchromosome &a = one.chromosomes[c], &b = three.chromosomes[c];
      promise(a.number == b.number && a.p1 == b.p1 && a.count == b.count && a.begin == b.begin && a.end == b.end,
              "the same layout on threads");
      for (size_t r = 0; r < a.records.size(); r++)
        promise(a.records[r].probs == b.records[r].probs && a.records[r].lines == b.records[r].lines,
                "the same probabilities on threads");
    }
  }
  try {
    const outputfile bare = readoutputtext(text, "output", false);
    promise(accepted, "the same verdict with and without the probabilities");
    checkaccepted(bare, false);
    promise(bare.chromosomes.size() == kept.chromosomes.size(), "the same chromosomes without the probabilities");
  } catch (const inputerror&) {
    promise(!accepted, "the same verdict with and without the probabilities");
  }
  return 0;
}

// The merged text of `pieces`, or false when the merge refuses them.
inline bool mergedtext(std::vector<mergepiece>& pieces, std::string& text) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  if (!out) abort();
  bool good = true;
  try {
    for (mergepiece& p : pieces) readmergepiece(p);
    writemerged(pieces, out);
  } catch (const inputerror&) {
    good = false;
  }
  fclose(out);
  text.assign(buf, len);
  free(buf);
  return good;
}

// Merge: an input is up to four output files separated by "%%". Whatever the
// merge accepts, it writes a file that the reader accepts, with every
// chromosome of the pieces, and merging that file alone gives it again.
inline int merge(const uint8_t* bytes, size_t size) {
  std::vector<mergepiece> pieces;
  for (std::string& s : sections(bytes, size, 4)) {
    pieces.emplace_back();
    pieces.back().name = "piece" + std::to_string(pieces.size());
    pieces.back().bytes = std::move(s);
  }
  std::string text;
  if (!mergedtext(pieces, text)) return 0;
  size_t chromosomes = 0;
  for (const mergepiece& p : pieces) chromosomes += p.file.chromosomes.size();
  try {
    const outputfile merged = readoutputtext(text, "merged");
    checkaccepted(merged, true);
    promise(merged.chromosomes.size() == chromosomes, "every chromosome of the pieces merged");
  } catch (const inputerror& e) {
    dprintf(2, "%s\n", e.what());
    promise(false, "the merged file is one the reader accepts");
  }
  std::vector<mergepiece> again(1);
  again[0].name = "merged";
  again[0].bytes = text;
  std::string twice;
  promise(mergedtext(again, twice) && twice == text, "a merged file merges to itself");
  return 0;
}

// The column names of a header line (split at commas, or at tabs when it
// holds one; quotes dropped), for the choice of the columns to read.
inline std::vector<std::string> headernames(const std::string& text) {
  const std::string line = text.substr(0, text.find('\n'));
  const char sep = line.find('\t') != std::string::npos ? '\t' : ',';
  std::vector<std::string> names;
  std::string name;
  for (char ch : line + sep) {
    if (ch == sep) {
      names.push_back(name);
      name.clear();
    } else if (ch != '"' && ch != '\r') {
      name += ch;
    }
  }
  return names;
}

// Reads a phenotype table held in memory; the columns are chosen from its
// header: the first holds the ids, the second is read as numbers, and the
// third (when there is one) as a factor.
inline phenotable readtable(const std::string& text, std::vector<std::string>& numeric,
                            std::vector<std::string>& factors) {
  const std::vector<std::string> names = headernames(text);
  numeric.clear();
  factors.clear();
  if (names.size() > 1) numeric.push_back(names[1]);
  if (names.size() > 2) factors.push_back(names[2]);
  FILE* f = text.empty() ? fopen("/dev/null", "r") : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (!f) abort();
  try {
    phenotable t = readphenotypes(f, "phenotypes", names.empty() ? std::string() : names[0], numeric, factors);
    fclose(f);
    return t;
  } catch (...) {
    fclose(f);
    throw;
  }
}

// Phenotype reader: an input is a phenotype table.
inline int phenotypes(const uint8_t* bytes, size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  std::vector<std::string> numeric, factors;
  try {
    const phenotable t = readtable(text, numeric, factors);
    promise(t.ids.size() == t.lines.size(), "a line per row");
    promise(t.numeric.size() == numeric.size() && t.factor.size() == factors.size(), "every column asked for");
    for (const auto& col : t.numeric) promise(col.size() == t.ids.size(), "a value per row");
    for (size_t k = 0; k < t.factor.size(); k++)
      for (int level : t.factor[k])
        promise(level >= -1 && level < (int)t.levels[k].size(), "levels within the list of levels");
  } catch (const inputerror&) {
  }
  return 0;
}

// The scan's whole pipeline as originprob-scan runs it: an input is an output
// file, "%%" and a phenotype table (first column the ids, second the trait,
// third a factor). Files whose scan would legitimately take long are passed
// over; the permutations are few and run on one thread.
constexpr long MAXSCANCELLS = 20000;  // individuals times grid positions
constexpr int SCANPERMUTATIONS = 3;
constexpr size_t MINSCANROWS = 6;  // intercept, a, d, i and two residual degrees of freedom

inline int wholescan(const uint8_t* bytes, size_t size) {
  const std::vector<std::string> parts = sections(bytes, size, 2);
  if (parts.size() < 2) return -1;
  outputfile file;
  try {
    file = readoutputtext(parts[0], "output");
  } catch (const inputerror&) {
    return 0;
  }
  long cells = 0;
  for (const outputchromosome& c : file.chromosomes) cells += (long)c.positions() * (long)c.records.size();
  if (cells > MAXSCANCELLS) return -1;
  std::vector<std::string> numeric, factors;
  try {
    const phenotable table = readtable(parts[1], numeric, factors);
    if (numeric.empty()) return 0;
    const auto index = scan::recordindex(file, "output");
    const scan::traitdata t = scan::maketrait(index, table, numeric[0], 0, {}, {}, factors);
    // A trait with fewer usable individuals than the a + d + i model needs
    // stops the permutations of this version of the scan (an empty matrix):
    // passed over, so that the fuzzing looks for other faults.
    if (t.y.size() < MINSCANROWS) return -1;
    const std::vector<scan::chromosomescan> scanned = scan::scantrait(file, t);
    for (const scan::chromosomescan& c : scanned) {
      const scan::peak p = scan::findpeak(c, 1.5);
      if (p.found) promise(p.lower <= p.at && p.at <= p.upper && p.upper < c.fits.size(), "a peak inside its interval");
    }
    const scan::permutationmaxima m = scan::permute(file, t, SCANPERMUTATIONS, 1, 0, 1);
    promise(m.ad.size() == (size_t)SCANPERMUTATIONS, "a maximum per permutation");
    scan::quantile(m.adi, 0.95);
  } catch (const inputerror&) {
  }
  return 0;
}

}  // namespace fuzzing
