// The marker map reader: chromosomes, marker order and per-sex positions.

#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "input/readers.h"
#include "model/globals.h"

namespace {

int needint(scanner& sc, const char* what) {
  int v = 0;
  scanner::result r = sc.readint(v);
  if (r == scanner::eof)
    throw inputerror(formatmessage("%s, line %ld: the file ends where %s was expected",
                                   sc.name().c_str(), sc.lastline(), what));
  if (r == scanner::nonumber)
    throw inputerror(formatmessage("%s, line %ld: \"%s\" is not a number (expected %s)",
                                   sc.name().c_str(), sc.line(), sc.peekword().c_str(), what));
  return v;
}

double needdouble(scanner& sc, const char* what) {
  double v = 0;
  scanner::result r = sc.readdouble(v);
  if (r == scanner::eof)
    throw inputerror(formatmessage("%s, line %ld: the file ends where %s was expected",
                                   sc.name().c_str(), sc.lastline(), what));
  if (r == scanner::nonumber || !std::isfinite(v))
    throw inputerror(formatmessage("%s, line %ld: \"%s\" is not a finite number (expected %s)",
                                   sc.name().c_str(), sc.line(),
                                   r == scanner::nonumber ? sc.peekword().c_str() : "nan/inf",
                                   what));
  return v;
}

}  // namespace

void readmarkerinfo(rundata& run, FILE* f, const char* name) {
  const int sexc = run.sexc;
  const double discstep = run.discstep;
  const double* baserec = run.baserec;
  std::vector<int>& markertranslation = run.markertranslation;
  std::vector<unsigned int>& chromstarts = run.chromstarts;
  std::vector<double>& markerposes = run.markerposes;
  std::vector<double>* actrec = run.actrec;
  scanner sc(f, name);
  if (sexc != 1 && sexc != 2)
    throw inputerror(formatmessage("%s: the number of sexes must be 1 or 2, not %d", name, sexc));
  const int K = needint(sc, "the number of chromosomes");
  const int M = needint(sc, "the number of marker columns");
  if (K < 0 || M < 0)
    throw inputerror(formatmessage("%s, line %ld: negative count in the header (%d chromosomes, %d markers)",
                                   name, sc.line(), K, M));
  if (M > MAXMARKERCOLUMNS)
    throw inputerror(formatmessage("%s, line %ld: %d marker columns are more than the %d this program can hold",
                                   name, sc.line(), M, MAXMARKERCOLUMNS));
  try {
    markertranslation.resize(M, 0);
  } catch (const std::bad_alloc&) {
    throw inputerror(formatmessage("%s, line %ld: there is not enough memory for a map of %d marker columns",
                                   name, sc.line(), M));
  }

  std::vector<int> counts;
  int r = 0;
  for (int i = 1; i <= K; i++) {
    const int n = needint(sc, "the number of markers of a chromosome");
    counts.push_back(n);
    printf("Number on ch %d: %d \n", i, n);
    for (int j = 0; j < n; j++) {
      const long line = sc.line();
      const int num = needint(sc, "a marker number");
      if (num < 1 || num > M)
        throw inputerror(formatmessage("%s, line %ld: marker number %d on chromosome %d lies outside 1..%d",
                                       name, line, num, i, M));
      if (r == INT_MAX)
        throw inputerror(formatmessage("%s, line %ld: more map markers than this program can count",
                                       name, line));
      r++;
      markertranslation[num - 1] = r;
    }
  }

  unsigned int q = 0;
  for (int i = 0; i < K; i++) {
    const int n = counts[i];
    chromstarts.push_back(q);
    std::vector<double> P[2];
    for (int s = 0; s < sexc; s++) {
      needint(sc, "the integer that starts a position list");
      if (n > 0) {
        double sum = 0.0;
        for (int j = 0; j < n; j++) {
          sum += needdouble(sc, "a marker position or distance");
          const double steps = sum / discstep;
          if (!(std::fabs(steps) < 2147483647.0))
            throw inputerror(formatmessage("%s, line %ld: position %g of marker %d on chromosome %d lies beyond the range of grid positions",
                                           name, sc.line(), sum, j + 1, i + 1));
          for (int t = 0; t < 2 / sexc; t++) P[s + t].push_back(steps);
        }
      }
    }
    if (n > 0) {
      for (int j = 0; j < n; j++) {
        const unsigned int m = q;
        const double A = (0 + P[0][j] + P[1][j]) * 0.5;
        markerposes.push_back(A);
        printf("%lf\n", A);
        for (int k = 0; k < 2; k++) {
          double D = 0;
          if (j > 0) D = markerposes[m] - markerposes[m - 1];
          if (j > 0 && D != 0)
            actrec[k].push_back((P[k][j] - P[k][j - 1]) * baserec[k] / D);
          else
            actrec[k].push_back(-1.0);
        }
        q++;
      }
    }
  }
  chromstarts.push_back(q);
  printf("%d chromosomes, %d markers, really %d/%d\n", K, M, (int)markerposes.size(),
         (int)chromstarts.size() - 1);
}
