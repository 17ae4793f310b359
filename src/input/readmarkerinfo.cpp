// The marker map reader: chromosomes, marker order and per-sex positions.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "input/readers.h"
#include "model/globals.h"

namespace {

[[noreturn]] void fileends(scanner& sc, const char* what) {
  if (sc.lastline() == 0) throw inputerror(formatmessage("%s: the file is empty", sc.name().c_str()));
  throw inputerror(formatmessage("%s, line %ld: the file ends where %s was expected",
                                 sc.name().c_str(), sc.lastline(), what));
}

// An integer; text, or a number glued to text ("3.0", "12,"), is refused.
int needint(scanner& sc, const char* what, long* line = nullptr) {
  int v = 0;
  scanner::result r = sc.readint(v);
  if (r == scanner::eof) fileends(sc, what);
  if (r == scanner::nonumber || sc.glued())
    throw inputerror(formatmessage("%s, line %ld: \"%s\" is not a number (expected %s)",
                                   sc.name().c_str(), sc.line(), sc.word().c_str(), what));
  if (line) *line = sc.line();
  return v;
}

double needdouble(scanner& sc, const char* what) {
  double v = 0;
  scanner::result r = sc.readdouble(v);
  if (r == scanner::eof) fileends(sc, what);
  if (r == scanner::nonumber || sc.glued() || !std::isfinite(v))
    throw inputerror(formatmessage("%s, line %ld: \"%s\" is not a finite number (expected %s)",
                                   sc.name().c_str(), sc.line(), sc.word().c_str(), what));
  return v;
}

// The header of the map: the numbers of chromosomes and of marker columns.
struct mapheader {
  int chromosomes, columns;
};

// Reads the header and gives every marker column an entry in
// `markertranslation`, 0 until the column is placed on the map.
mapheader readheader(scanner& sc, const char* name, std::vector<int>& markertranslation) {
  long kline = 0, mline = 0;
  const int K = needint(sc, "the number of chromosomes", &kline);
  const int M = needint(sc, "the number of marker columns", &mline);
  if (K < 0 || M < 0)
    throw inputerror(formatmessage("%s, line %ld: negative count in the header (%d chromosomes, %d markers)",
                                   name, K < 0 ? kline : mline, K, M));
  if (M > MAXMARKERCOLUMNS)
    throw inputerror(formatmessage("%s, line %ld: %d marker columns are more than the %d this program can hold",
                                   name, mline, M, MAXMARKERCOLUMNS));
  try {
    markertranslation.resize(M, 0);
  } catch (const std::bad_alloc&) {
    throw inputerror(formatmessage("%s, line %ld: there is not enough memory for a map of %d marker columns",
                                   name, mline, M));
  }
  return mapheader{K, M};
}

// Reads the marker order: for each chromosome the number of its markers and
// their column numbers, which get their places on the map (1, 2, ... in the
// order read). Gives the number of markers of each chromosome.
// A marker column listed a second time on one chromosome is noted in
// `twice`: only its later place gets the column's genotypes.
std::vector<int> readorder(scanner& sc, const char* name, mapheader h,
                           std::vector<int>& markertranslation, firstcase& twice) {
  std::vector<int> counts;
  int r = 0;
  for (int i = 1; i <= h.chromosomes; i++) {
    const int n = needint(sc, "the number of markers of a chromosome");
    counts.push_back(n);
    printf("Number on ch %d: %d \n", i, n);
    std::unordered_map<int, int> places;  // the columns of this chromosome and their places
    for (int j = 0; j < n; j++) {
      long line = 0;
      const int num = needint(sc, "a marker number", &line);
      if (num < 1 || num > h.columns)
        throw inputerror(formatmessage("%s, line %ld: marker number %d on chromosome %d lies outside 1..%d",
                                       name, line, num, i, h.columns));
      const auto seen = places.emplace(num, j + 1);
      if (!seen.second) {
        if (twice.add())
          twice.text = formatmessage(
              "%s, line %ld: marker number %d is listed twice on chromosome %d (markers %d and "
              "%d of its list); only the later place gets the genotypes of its column",
              name, line, num, i, seen.first->second, j + 1);
        seen.first->second = j + 1;
      }
      if (r == INT_MAX)
        throw inputerror(formatmessage("%s, line %ld: more map markers than this program can count",
                                       name, line));
      r++;
      markertranslation[num - 1] = r;
    }
  }
  return counts;
}

// The widest span of the position lists of a chromosome: its length, the
// line of its first position and the sex (1 or 2) of its list; 0 for none.
// `starts`: the line of the first position of each sex's list.
struct span {
  double length = 0;
  long line = 0;
  int sex = 0;
  long starts[2] = {0, 0};
};

// Reads the position lists, one per sex, of chromosome i (from 0) with n
// markers into P as grid steps; with one sex, its list serves both. A
// negative distance from one marker to the next is noted in `backwards`.
span readpositions(scanner& sc, const char* name, int sexc, double discstep, int i, int n,
                   std::vector<double> (&P)[2], firstcase& backwards) {
  span widest;
  for (int s = 0; s < sexc; s++) {
    needint(sc, "the integer that starts a position list");
    if (n > 0) {
      double sum = 0.0, low = 0, high = 0;
      long first = 0;
      for (int j = 0; j < n; j++) {
        const double d = needdouble(sc, "a marker position or distance");
        if (j > 0 && d < 0 && backwards.add())
          backwards.text = formatmessage(
              "%s, line %ld: the distance %g to marker %d of chromosome %d%s is negative, so it "
              "lies before the marker before it; is the sign wrong? (the numbers after the first "
              "position are distances from marker to marker)",
              name, sc.line(), d, j + 1, i + 1,
              sexc == 2 ? formatmessage(" on the map of sex %d", s + 1).c_str() : "");
        sum += d;
        const double steps = sum / discstep;
        if (!(std::fabs(steps) < 2147483647.0))
          throw inputerror(formatmessage("%s, line %ld: position %g of marker %d on chromosome %d lies beyond the range of grid positions",
                                         name, sc.line(), sum, j + 1, i + 1));
        for (int t = 0; t < 2 / sexc; t++) P[s + t].push_back(steps);
        if (j == 0) {
          first = sc.line();
          widest.starts[s] = first;
          low = high = sum;
        }
        low = std::min(low, sum);
        high = std::max(high, sum);
      }
      if (high - low > widest.length) {
        widest.length = high - low;
        widest.line = first;
        widest.sex = s + 1;
      }
    }
  }
  return widest;
}

// The sex whose list (0: the first, the male's; 1: the female's) places
// the markers of chromosome i (from 0) alone, or -1 for the mean of both: on
// the sex chromosome only the homogametic sex recombines, so only its map
// means anything there.
int homogameticlist(const runoptions& o, int i) {
  if (o.sexchromosome != i + 1) return -1;
  return o.zw ? 0 : 1;
}

// On the sex chromosome (i, from 0) of a map of two sexes: the text of the
// warning that the heterogametic sex's list, which is not used, differs from
// the other; empty when it does not, and on every other chromosome.
std::string comparesexlists(const rundata& run, const char* name, int i,
                            const std::vector<double> (&P)[2], const span& lists) {
  const int homo = homogameticlist(run.options, i);
  if (homo < 0 || run.sexc != 2) return "";
  const int hetero = 1 - homo;
  size_t j = 0;
  while (j < P[0].size() && P[hetero][j] == P[homo][j]) j++;
  if (j == P[0].size()) return "";
  const char* const sexes[] = {"male", "female"};
  return formatmessage("%s, line %ld: chromosome %d is the sex chromosome, which only the %s "
                        "recombines: its positions are those of the map of sex %d (the %s) alone, "
                        "and the map of sex %d, which places marker %d elsewhere, is not used",
                        name, lists.starts[hetero], i + 1, sexes[homo], homo + 1, sexes[homo],
                        hetero + 1, (int)j + 1);
}

// Places the n markers of a chromosome (i, from 0), whose first is marker q:
// each at the mean of its positions on the two maps (on the sex chromosome at
// its position on the homogametic sex's map), with each map's rate of
// recombination over the step from the marker before it (-1 for the first
// marker and where the position does not move). Leaves q at the marker after
// the last.
void placemarkers(rundata& run, int i, const std::vector<double> (&P)[2], int n, unsigned int& q) {
  std::vector<double>& markerposes = run.markerposes;
  const int homo = homogameticlist(run.options, i);
  for (int j = 0; j < n; j++) {
    const unsigned int m = q;
    const double A = homo >= 0 ? P[homo][j] : (0 + P[0][j] + P[1][j]) * 0.5;
    markerposes.push_back(A);
    if (!run.options.quiet) printf("%lf\n", A);
    for (int k = 0; k < 2; k++) {
      double D = 0;
      if (j > 0) D = markerposes[m] - markerposes[m - 1];
      if (j > 0 && D != 0)
        run.actrec[k].push_back((P[k][j] - P[k][j - 1]) * run.baserec[k] / D);
      else
        run.actrec[k].push_back(-1.0);
    }
    q++;
  }
}

// Numbers after the last position list: a map of two sexes read as one, or
// a count of markers that does not match its list, has been read wrongly.
// Text with no data after it is a footer.
void checkfooter(scanner& sc, const char* name, int sexc) {
  if (sc.atend()) return;
  const long at = sc.line();
  const std::string w = sc.word();
  if (sc.numberahead() || sc.datafollows())
    throw inputerror(formatmessage(
        "%s, line %ld: \"%s\" follows the last position list; is the number of sexes (%d) "
        "right, and does every count of markers match its list?",
        name, at, w.c_str(), sexc));
}

}  // namespace

void readmarkerinfo(rundata& run, FILE* f, const char* name) {
  const int sexc = run.sexc;
  std::vector<unsigned int>& chromstarts = run.chromstarts;
  scanner sc(f, name);
  if (sexc != 1 && sexc != 2)
    throw inputerror(formatmessage("%s: the number of sexes must be 1 or 2, not %d", name, sexc));
  const mapheader h = readheader(sc, name, run.markertranslation);
  // Marker columns listed twice on one chromosome, negative distances: the
  // warnings follow the summary.
  firstcase twice, backwards;
  const std::vector<int> counts = readorder(sc, name, h, run.markertranslation, twice);

  // Chromosomes whose positions span more than a chromosome can: the
  // warnings follow the summary.
  std::vector<std::string> longones;
  // The sex chromosome's two lists, when they differ: the warning follows the
  // summary.
  std::string sexlists;
  unsigned int q = 0;
  for (int i = 0; i < h.chromosomes; i++) {
    const int n = counts[i];
    chromstarts.push_back(q);
    std::vector<double> P[2];
    const span longest = readpositions(sc, name, sexc, run.discstep, i, n, P, backwards);
    if (longest.length > LONGCHROMOSOME)
      longones.push_back(formatmessage(
          "%s, line %ld: chromosome %d is %.10g cM long%s; are its positions in base pairs, or "
          "positions given where the distances from marker to marker belong?",
          name, longest.line, i + 1, longest.length,
          sexc == 2 ? formatmessage(" on the map of sex %d", longest.sex).c_str() : ""));
    if (n > 0) placemarkers(run, i, P, n, q);
    if (n > 0 && sexlists.empty()) sexlists = comparesexlists(run, name, i, P, longest);
  }
  checkfooter(sc, name, sexc);
  chromstarts.push_back(q);
  printf("%d chromosomes, %d markers, really %d/%d\n", h.chromosomes, h.columns,
         (int)run.markerposes.size(), (int)chromstarts.size() - 1);
  for (const std::string& w : longones) warning(run.options, w);
  if (!sexlists.empty()) warning(run.options, sexlists);
  twice.report(run.options);
  backwards.report(run.options);
}
