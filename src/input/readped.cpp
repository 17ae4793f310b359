// The pedigree reader: family blocks of two founders, four F1 and N F2.

#include <cstdio>
#include <utility>
#include <vector>

#include "input/readers.h"
#include "model/globals.h"

void readped(rundata& run, FILE* f, const char* name) {
  std::vector<individ*>& dous = run.dous;
  scanner sc(f, name);
  char buf[255];
  for (;;) {
    int N = 0;
    if (sc.readint(N) != scanner::ok) break;
    const long long records = (long long)N + 6;
    bool ended = false;
    for (long long i = 0; i < records; i++) {
      int sex = 0, line = -1;
      int cols[5];
      int got = 0;
      long at = 0;
      for (;;) {
        at = sc.line();
        if (!sc.readline(buf, sizeof buf)) {
          ended = true;
          break;
        }
        bool overflow = false;
        got = parseints(buf, cols, 5, overflow);
        if (overflow)
          throw inputerror(formatmessage("%s, line %ld: a number does not fit in a 32-bit integer",
                                         name, at));
        if (got >= 3) break;
      }
      if (ended) break;
      if (got >= 4) sex = cols[3];
      if (got >= 5) line = cols[4];
      if (cols[0] < 1 || cols[0] >= INDCAP)
        throw inputerror(formatmessage("%s, line %ld: individual number %d lies outside 1..%d",
                                       name, at, cols[0], INDCAP - 1));
      if (cols[1] >= INDCAP || cols[2] >= INDCAP)
        throw inputerror(formatmessage("%s, line %ld: parent number %d lies above %d", name, at,
                                       cols[1] >= INDCAP ? cols[1] : cols[2], INDCAP - 1));
      individ* p = run.getind(cols[0]);
      p->parents[1] = run.getind(cols[1]);
      p->parents[0] = run.getind(cols[2]);
      if (p->parents[0] && p->parents[1] && p->parents[0]->sexflag && !p->parents[1]->sexflag) {
        std::swap(p->parents[0], p->parents[1]);
        printf("%d\n", p->id);
      }
      p->sexflag = sex != 1;
      p->founderline = line;
      p->crossgen = (i > 1) + (i > 5);
      if (i > 5) dous.push_back(p);
    }
    if (ended) break;
  }
  printf("Pedigree containing %d F2 individuals\n", (int)dous.size());
}
