// The marker genotype reader: one allele pair per marker column per individual.

#include <cstdio>
#include <vector>

#include "input/readers.h"
#include "model/globals.h"

void readmarkerdata(rundata& run, FILE* f, const char* name) {
  const std::vector<int>& markertranslation = run.markertranslation;
  const std::vector<double>& markerposes = run.markerposes;
  scanner sc(f, name);
  int count = 0;
  const int M = (int)markertranslation.size();
  for (;;) {
    int num = 0;
    const long at = sc.line();
    if (sc.readint(num) != scanner::ok) break;
    if (num < 1 || num >= INDCAP)
      throw inputerror(formatmessage("%s, line %ld: individual number %d lies outside 1..%d", name,
                                     sc.line() > at ? sc.line() : at, num, INDCAP - 1));
    individ* p = run.getind(num);
    p->markerdata.resize(markerposes.size(), genotype(0, 0));
    count++;
    int mismatches = 0;
    for (int j = 0; j < M; j++) {
      int a = 0, b = 0;
      bool pair = sc.readint(a) == scanner::ok && sc.readint(b) == scanner::ok;
      int failed = 0;  // columns from j on that have no pair
      if (!pair) {
        a = b = 0;
        // At the end of the file, or before text that is not a number, every
        // later column fails alike: settle them at once rather than one read
        // each, which a header with millions of columns would make slow.
        failed = sc.stuck() ? M - j : 1;
      }
      for (int k = mismatches; k < mismatches + failed && k < MAXMISMATCHLINES; k++)
        fprintf(stderr, "Marker mismatch: %d\n", p->id);
      mismatches += failed;
      for (int k = j; k < j + (pair ? 1 : failed); k++) {
        const int m = markertranslation[k];
        if (m != 0 && (size_t)(m - 1) < p->markerdata.size()) p->markerdata[m - 1] = genotype(a, b);
      }
      if (failed > 1) break;
    }
    // One line per missing column, as far as that is of use to a reader;
    // beyond that a count, so that a file cut short under a map of millions
    // of columns does not flood the console.
    if (mismatches > MAXMISMATCHLINES)
      fprintf(stderr, "Marker mismatch: %d, %d more columns without a pair\n", p->id,
              mismatches - MAXMISMATCHLINES);
  }
  printf("Marker data parsed for %d individuals\n", count);
}
