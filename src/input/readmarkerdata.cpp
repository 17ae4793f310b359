// The marker genotype reader: one allele pair per marker column per individual.

#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "input/readers.h"
#include "model/globals.h"

namespace {

// The allele code that the analysis gives a meaning of its own.
constexpr int RESERVEDALLELE = 66;

// The uses of the reserved code in the file: how many, and the line of the
// first.
struct reserveduse {
  long count = 0, firstline = 0;
};

// Where the records lie on their lines. While every record has begun on a
// line of its own, a record that begins in the middle of a line means that
// the record before it holds a pair too many or too few: every record after
// it would be read shifted.
struct layout {
  long ownlines = 0;     // records so far that began on a line of their own
  bool mixed = false;    // a record so far began in the middle of a line
  int last = 0;          // the individual of the record before
  long lastline = 0;     // the line where it began
};

// The records that must have begun on lines of their own before a record in
// the middle of a line is refused: one record alone shows no layout.
constexpr long LAYOUTRECORDS = 2;

// The record that begins at line `at` after the last character read on
// `before` (0 at the start of the file): noted, or refused when it begins in
// the middle of a line where the records before it began each on a line of
// its own. `columns` is the number of pairs of a record.
void placerecord(const char* name, layout& lay, int num, long at, long before,
                 int columns) {
  if (before == 0 || at > before) {
    lay.ownlines++;
  } else if (!lay.mixed && lay.ownlines >= LAYOUTRECORDS) {
    const std::string w = std::to_string(num);
    if (lay.lastline == at)
      throw inputerror(formatmessage(
          "%s, line %ld: the record of individual %d holds more than the %d allele pairs of the "
          "map's marker columns (\"%s\" follows them on the line, where every record so far "
          "has begun on a line of its own); one pair per marker column, 0 0 for a missing "
          "genotype",
          name, at, lay.last, columns, w.c_str()));
    throw inputerror(formatmessage(
        "%s, line %ld: the record of individual %d holds fewer than the %d allele pairs of the "
        "map's marker columns: it runs on into line %ld (where every record so far has begun on "
        "a line of its own); one pair per marker column, 0 0 for a missing genotype",
        name, lay.lastline, lay.last, columns, at));
  } else {
    lay.mixed = true;
  }
  lay.last = num;
  lay.lastline = at;
}

// Reads the number of the next individual into num. False at the end of the
// data: the end of the file, or text (a footer) that no data follows.
bool nextindividual(scanner& sc, const char* name, int& num, layout& lay, int columns) {
  const long at = sc.line();
  const long before = sc.lastline();
  const scanner::result r = sc.readint(num);
  if (r == scanner::eof) return false;
  if (r == scanner::ok && !sc.glued()) placerecord(name, lay, num, sc.line(), before, columns);
  if (r == scanner::nonumber || sc.glued()) {
    // Text where an individual number stands: the end of the data (a
    // footer), unless more data follows, which would be lost.
    const long where = sc.line();
    const std::string w = sc.word();
    if (sc.glued() || sc.datafollows())
      throw inputerror(formatmessage(
          "%s, line %ld: \"%s\" is not a number: the number of an individual was expected",
          name, where, w.c_str()));
    return false;
  }
  if (num < 1 || num >= INDCAP)
    throw inputerror(formatmessage("%s, line %ld: individual number %d lies outside 1..%d", name,
                                   sc.line() > at ? sc.line() : at, num, INDCAP - 1));
  return true;
}

// The file ends at marker column j of p: this column and every later one
// have no pair. They are settled at once rather than one read each, which a
// header with millions of columns would make slow.
void endsatcolumn(individ& p, const std::vector<int>& markertranslation, int j) {
  const int M = (int)markertranslation.size();
  const int failed = M - j;
  for (int k = 0; k < failed && k < MAXMISMATCHLINES; k++)
    fprintf(stderr, "Marker mismatch: %d\n", p.id);
  for (int k = j; k < M; k++) {
    const int m = markertranslation[k];
    if (m != 0 && (size_t)(m - 1) < p.markerdata.size()) p.markerdata.set(m - 1, genotype(0, 0));
  }
  // One line per missing column, as far as that is of use to a reader;
  // beyond that a count, so that a file cut short under a map of millions
  // of columns does not flood the console.
  if (failed > MAXMISMATCHLINES)
    fprintf(stderr, "Marker mismatch: %d, %d more columns without a pair\n", p.id,
            failed - MAXMISMATCHLINES);
}

// Reads the allele pairs of every marker column of p (individual num) into
// its genotypes at the columns' places on the map.
void readgenotypes(scanner& sc, const char* name, const std::vector<int>& markertranslation,
                   individ& p, int num, reserveduse& reserved) {
  const int M = (int)markertranslation.size();
  for (int j = 0; j < M; j++) {
    int a = 0, b = 0;
    scanner::result got = sc.readint(a);
    const long aline = sc.line();
    if (got == scanner::ok && !sc.glued()) got = sc.readint(b);
    if (got == scanner::nonumber || sc.glued())
      throw inputerror(formatmessage(
          "%s, line %ld: \"%s\" is not a number: an allele code of individual %d (marker "
          "column %d) was expected; use 0 0 for a missing genotype",
          name, sc.line(), sc.word().c_str(), num, j + 1));
    if (got != scanner::ok) {
      endsatcolumn(p, markertranslation, j);
      return;
    }
    const int m = markertranslation[j];
    if (m != 0 && (size_t)(m - 1) < p.markerdata.size()) {
      p.markerdata.set(m - 1, genotype(a, b));
      if (a == RESERVEDALLELE || b == RESERVEDALLELE) {
        if (reserved.count == 0) reserved.firstline = a == RESERVEDALLELE ? aline : sc.line();
        reserved.count += (a == RESERVEDALLELE) + (b == RESERVEDALLELE);
      }
    }
  }
}

// Most individuals named in a warning about many of them.
constexpr size_t NAMEDCASES = 5;

// The records read, for the warnings about second records and about records
// of individuals that the pedigree does not name.
class records {
 public:
  // The record of individual num at `line`, before it is stored.
  void add(const rundata& run, int num, long line) {
    const auto first = lines_.emplace(num, line);
    if (!first.second) {
      if (twice_.add())
        twice_.text = formatmessage("line %ld: a second record of individual %d (the first is at "
                                    "line %ld); the second is used",
                                    line, num, first.first->second);
      first.first->second = line;
    } else if (!run.pedfile.empty() && !run.individer[num]) {
      unknown_.push_back({num, line});
    }
  }
  void report(const rundata& run, const char* name) const {
    if (twice_.count) {
      firstcase t = twice_;
      t.text = std::string(name) + ", " + t.text;
      t.report(run.options);
    }
    // With no F2 in the pedigree the check after the readers says that none
    // is analysed.
    if (unknown_.empty() || run.dous.empty()) return;
    std::string ids;
    for (size_t i = 0; i < unknown_.size() && i < NAMEDCASES; i++)
      ids += formatmessage("%s%d (line %ld)", i ? ", " : "", unknown_[i].first, unknown_[i].second);
    if (unknown_.size() > NAMEDCASES) ids += ", ...";
    const size_t n = unknown_.size();
    warning(run.options, formatmessage("%s: %zu %s that %s does not name, so %s not used: %s", name, n,
                          n == 1 ? "record is of an individual" : "records are of individuals",
                          run.pedfile.c_str(), n == 1 ? "it is" : "they are", ids.c_str()));
  }

 private:
  std::unordered_map<int, long> lines_;  // the line of the last record of each individual
  firstcase twice_;
  std::vector<std::pair<int, long>> unknown_;
};

}  // namespace

void readmarkerdata(rundata& run, FILE* f, const char* name) {
  markerdatanotes notes;
  readmarkerdata(run, f, name, notes);
}

void readmarkerdata(rundata& run, FILE* f, const char* name, markerdatanotes& notes) {
  scanner sc(f, name);
  notes = markerdatanotes();
  notes.name = name;
  int count = 0;
  reserveduse reserved;
  layout lay;
  records seen;
  const int columns = (int)run.markertranslation.size();
  for (int num = 0; nextindividual(sc, name, num, lay, columns);) {
    seen.add(run, num, lay.lastline);
    individ* p = run.getind(num);
    p->markerdata.resize(run.markerposes.size(), genotype(0, 0));
    count++;
    readgenotypes(sc, name, run.markertranslation, *p, num, reserved);
  }
  notes.empty = sc.lastline() == 0;
  notes.records = count;
  printf("Marker data parsed for %d individuals\n", count);
  if (reserved.count)
    warning(run.options, formatmessage(
        "%s, line %ld: the allele code 66 is reserved (a missing allele of a relative never "
        "matches it) and is used %s in this file; recode it if it is a plain allele",
        name, reserved.firstline,
        reserved.count == 1 ? "once" : formatmessage("%ld times", reserved.count).c_str()));
  seen.report(run, name);
}
