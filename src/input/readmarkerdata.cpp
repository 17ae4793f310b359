// The marker genotype reader: one allele pair per marker column per individual.

#include <cstdio>

#include "input/readers.h"
#include "model/globals.h"

void readmarkerdata(FILE* f, const char* name) {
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
    individ* p = getind(num);
    p->markerdata.resize(markerposes.size(), genotype(0, 0));
    count++;
    for (int j = 0; j < M; j++) {
      int a = 0, b = 0;
      bool pair = sc.readint(a) == scanner::ok && sc.readint(b) == scanner::ok;
      if (!pair) {
        fprintf(stderr, "Marker mismatch: %d\n", p->id);
        a = b = 0;
      }
      const int m = markertranslation[j];
      if (m != 0 && (size_t)(m - 1) < p->markerdata.size()) p->markerdata[m - 1] = genotype(a, b);
    }
  }
  printf("Marker data parsed for %d individuals\n", count);
}
