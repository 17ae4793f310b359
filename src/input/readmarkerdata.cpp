// The marker genotype reader: one allele pair per marker column per individual.

#include <cstdio>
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

// Reads the number of the next individual into num. False at the end of the
// data: the end of the file, or text (a footer) that no data follows.
bool nextindividual(scanner& sc, const char* name, int& num) {
  const long at = sc.line();
  const scanner::result r = sc.readint(num);
  if (r == scanner::eof) return false;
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
    if (m != 0 && (size_t)(m - 1) < p.markerdata.size()) p.markerdata[m - 1] = genotype(0, 0);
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
      p.markerdata[m - 1] = genotype(a, b);
      if (a == RESERVEDALLELE || b == RESERVEDALLELE) {
        if (reserved.count == 0) reserved.firstline = a == RESERVEDALLELE ? aline : sc.line();
        reserved.count += (a == RESERVEDALLELE) + (b == RESERVEDALLELE);
      }
    }
  }
}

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
  for (int num = 0; nextindividual(sc, name, num);) {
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
}
