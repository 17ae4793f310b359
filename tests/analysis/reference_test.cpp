// The program's origin probabilities and log-likelihoods against an exact
// forward-backward computation over the four inheritance states, written here
// on its own: its own compatibility test from the genotypes of the individual,
// its parents and grandparents, and Haldane transitions per sex.
//
// The reference sees the genotypes the program analyses: the input files are
// read and corrected in this process with the program's readers and correction
// loop, and the reference works on the corrected records.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "consistency/correction.h"
#include "crosses.h"
#include "input/readers.h"
#include "model/globals.h"
#include "testutil.h"

namespace {

using state4 = std::array<double, 4>;

// ---- compatibility of an inheritance state with the genotypes ----

genotype genof(const individ* x, unsigned int marker) {
  return marker < x->markerdata.size() ? x->markerdata[marker] : genotype(0, 0);
}

// Can `a` (0 = not fixed) be the allele observed as `code` (0 = unknown)?
bool agrees(int a, int code) { return a == 0 || code == 0 || a == code; }

// Does grandparent g (absent = no constraint) carry allele a?
bool carries(const individ* g, int a, unsigned int marker) {
  if (!g) return true;
  const genotype gt = genof(g, marker);
  return agrees(a, gt.first) || agrees(a, gt.second);
}

// Can parent p have handed on allele a, taken from its own parent in slot
// `from`, with its other allele from its other parent?
bool parentgives(const individ* p, int a, int from, unsigned int marker) {
  if (!p) return true;
  const genotype gt = genof(p, marker);
  const int g[2] = {gt.first, gt.second};
  for (int o = 0; o < 2; o++) {
    if (!agrees(a, g[o])) continue;
    const int passed = a != 0 ? a : g[o];
    if (carries(p->parents[from], passed, marker) && carries(p->parents[1 - from], g[1 - o], marker))
      return true;
  }
  return false;
}

// State s: bit 0 names the grandparent (slot of parents[0]) whose allele
// parents[0] passed on, bit 1 the same for parents[1].
bool compatible(const individ* ind, int s, unsigned int marker) {
  const genotype gt = genof(ind, marker);
  const int g[2] = {gt.first, gt.second};
  for (int o = 0; o < 2; o++) {
    if (parentgives(ind->parents[0], g[o], s & 1, marker) &&
        parentgives(ind->parents[1], g[1 - o], (s >> 1) & 1, marker))
      return true;
  }
  return false;
}

// Output column of state s: 2 x (line through parent slot 0 - 1) + (line
// through parent slot 1 - 1).
int column(const individ* ind, int s) {
  const individ* g0 = ind->parents[0] ? ind->parents[0]->parents[s & 1] : nullptr;
  const individ* g1 = ind->parents[1] ? ind->parents[1]->parents[(s >> 1) & 1] : nullptr;
  return 2 * (g0 ? g0->founderline - 1 : 0) + (g1 ? g1->founderline - 1 : 0);
}

// ---- the chain along one chromosome ----

// Probability of the state pattern changing by `e` (bit 0 flips with the
// first sex's map, bit 1 with the second's) over a leg of per-sex distances
// d[0], d[1] in cM, by Haldane's map function.
double flip(int e, const double d[2]) {
  double r[2];
  for (int k = 0; k < 2; k++) r[k] = 0.5 * (1 - std::exp(-d[k] / 50));
  return ((e & 1) ? r[0] : 1 - r[0]) * ((e & 2) ? r[1] : 1 - r[1]);
}

// Transition over a leg: out[b] = sum_a v[a] T(a, b).
state4 move(const state4& v, const double d[2]) {
  state4 out{};
  for (int a = 0; a < 4; a++)
    for (int b = 0; b < 4; b++) out[b] += v[a] * flip(a ^ b, d);
  return out;
}

// The same transition, read backward: out[a] = sum_b T(a, b) v[b].
state4 moveback(const state4& v, const double d[2]) {
  state4 out{};
  for (int a = 0; a < 4; a++)
    for (int b = 0; b < 4; b++) out[a] += flip(a ^ b, d) * v[b];
  return out;
}

double normalise(state4& v) {
  const double z = v[0] + v[1] + v[2] + v[3];
  for (double& x : v) x /= z;
  return z;
}

struct chromresult {
  double loglik = 0;
  std::vector<std::array<double, 4>> columns;  // per grid position
};

// Forward-backward for one individual on one chromosome whose markers have
// global indices first.. and the positions `pos` (cM, per sex).
chromresult reference(const individ* ind, unsigned int first, const crosses::chromosome& ch,
                      double step) {
  const int n = (int)ch.pos[0].size();
  std::vector<double> x(n);  // sex-averaged positions in steps
  for (int i = 0; i < n; i++) x[i] = (ch.pos[0][i] + ch.pos[1][i]) / 2 / step;
  std::vector<state4> e(n), alpha(n), beta(n);
  for (int i = 0; i < n; i++)
    for (int s = 0; s < 4; s++) e[i][s] = compatible(ind, s, first + i) ? 1 : 0;

  chromresult res;
  auto gap = [&](int i, double from, double to, double d[2]) {
    // Per-sex distance between averaged positions from and to inside interval i -> i + 1.
    for (int k = 0; k < 2; k++)
      d[k] = (to - from) / (x[i + 1] - x[i]) * (ch.pos[k][i + 1] - ch.pos[k][i]);
  };
  for (int s = 0; s < 4; s++) alpha[0][s] = 0.25 * e[0][s];
  res.loglik = std::log(normalise(alpha[0]));
  for (int i = 0; i + 1 < n; i++) {
    double d[2];
    gap(i, x[i], x[i + 1], d);
    alpha[i + 1] = move(alpha[i], d);
    for (int s = 0; s < 4; s++) alpha[i + 1][s] *= e[i + 1][s];
    res.loglik += std::log(normalise(alpha[i + 1]));
  }
  beta[n - 1] = {1, 1, 1, 1};
  for (int i = n - 2; i >= 0; i--) {
    double d[2];
    gap(i, x[i], x[i + 1], d);
    state4 v;
    for (int s = 0; s < 4; s++) v[s] = e[i + 1][s] * beta[i + 1][s];
    beta[i] = moveback(v, d);
    normalise(beta[i]);
  }

  const long long p0 = (long long)x[0], p1 = (long long)x[n - 1];
  for (long long p = p0; p <= p1; p++) {
    // Outside the span of the markers a position takes the end marker's value.
    const double q = std::min(std::max((double)p, x[0]), x[n - 1]);
    state4 post;
    int i = 0;
    while (i + 1 < n && x[i + 1] < q) i++;
    if (i + 1 >= n || q <= x[i]) {
      for (int s = 0; s < 4; s++) post[s] = alpha[i][s] * beta[i][s];
    } else {
      double da[2], db[2];
      gap(i, x[i], q, da);
      gap(i, q, x[i + 1], db);
      const state4 a = move(alpha[i], da);
      state4 v;
      for (int s = 0; s < 4; s++) v[s] = e[i + 1][s] * beta[i + 1][s];
      const state4 b = moveback(v, db);
      for (int s = 0; s < 4; s++) post[s] = a[s] * b[s];
    }
    normalise(post);
    std::array<double, 4> cols{};
    for (int s = 0; s < 4; s++) cols[column(ind, s)] += post[s];
    res.columns.push_back(cols);
  }
  return res;
}

struct crosscase {
  const char* name;
  unsigned seed;
  crosses::options opt;
};

crosses::options make(int sexes, double step, bool inbred, double missing, int families = 1,
                      double untyped = 0, double firstmax = 3) {
  crosses::options o;
  o.sexes = sexes;
  o.step = step;
  o.inbred = inbred;
  o.missing = missing;
  o.families = families;
  o.untypedfounder = untyped;
  o.firstmax = firstmax;
  return o;
}

void PrintTo(const crosscase& c, std::ostream* os) { *os << c.name << " (seed " << c.seed << ")"; }

crosses::options longer(crosses::options o, int minmarkers, int maxmarkers, double maxgap) {
  o.minmarkers = minmarkers;
  o.maxmarkers = maxmarkers;
  o.maxgap = maxgap;
  return o;
}

crosses::options shifted(crosses::options o, double firstmin, double firstmax) {
  o.firstmin = firstmin;
  o.firstmax = firstmax;
  return o;
}

class ReferenceCross : public ::testing::TestWithParam<crosscase> {};

// Runs the program on the cross and compares its log-likelihoods and, when
// `probabilities`, its output probabilities with the reference.
void compare(const crosscase& cc, bool probabilities) {
  const crosses::cross x = crosses::simulate(cc.seed, cc.opt);
  testutil::tempdir dir;
  const testutil::runresult r = testutil::runprogram(dir.path, crosses::writeinputs(dir, x));
  ASSERT_EQ(r.status, 0) << r.err;
  const crosses::output out = crosses::parseoutput(testutil::slurp(dir.file("out.txt")));
  const std::vector<crosses::llline> lls = crosses::parsells(r.out);

  // The same input, read and corrected here.
  rundata run;
  enginestate engine;
  run.discstep = x.step;
  run.sexc = x.sexes;
  run.baserec[0] = run.baserec[1] = -run.discstep / 50;
  for (const char* f : {"map.txt", "ped.txt", "data.txt"}) {
    FILE* in = fopen(dir.file(f).c_str(), "r");
    ASSERT_NE(in, nullptr);
    testutil::capture([&] {
      if (std::string(f) == "map.txt") readmarkerinfo(run, in, f);
      else if (std::string(f) == "ped.txt") readped(run, in, f);
      else readmarkerdata(run, in, f);
    });
    fclose(in);
  }
  testutil::capture([&] { postmarkerdata(run, engine); });
  std::vector<individ*> analysed;
  for (individ* p : run.dous)
    if (!p->markerdata.empty()) analysed.push_back(p);

  ASSERT_EQ(out.n, (int)analysed.size());
  ASSERT_EQ(out.k, (int)x.chroms.size());
  ASSERT_EQ(lls.size(), analysed.size() * x.chroms.size());
  double worstp = 0, worstll = 0;
  unsigned int first = 0;
  for (size_t c = 0; c < x.chroms.size(); c++) {
    const crosses::chromosome& ch = x.chroms[c];
    for (size_t j = 0; j < analysed.size(); j++) {
      const individ* ind = analysed[j];
      const chromresult ref = reference(ind, first, ch, x.step);
      const crosses::record& rec = out.chroms[c].records[j];
      ASSERT_EQ(rec.id, ind->id);
      const crosses::llline& l = lls[c * analysed.size() + j];
      ASSERT_EQ(l.id, ind->id);
      EXPECT_NEAR(l.total, ref.loglik, 1e-3) << "individual " << ind->id << ", chromosome " << c + 1;
      worstll = std::max(worstll, std::fabs(l.total - ref.loglik));
      ASSERT_EQ(rec.lines.size(), ref.columns.size()) << "chromosome " << c + 1;
      if (!probabilities) continue;
      for (size_t p = 0; p < ref.columns.size(); p++)
        for (int k = 0; k < 4; k++) {
          EXPECT_NEAR(rec.lines[p][k], ref.columns[p][k], 1e-4)
              << "individual " << ind->id << ", chromosome " << c + 1 << ", line " << p
              << ", column " << k;
          worstp = std::max(worstp, std::fabs(rec.lines[p][k] - ref.columns[p][k]));
        }
    }
    first += (unsigned int)ch.pos[0].size();
  }
  if (::testing::Test::HasFailure())
    std::cerr << "map:\n" << crosses::mapfile(x) << "pedigree:\n" << crosses::pedfile(x)
              << "genotypes:\n" << crosses::datafile(x);
  ::testing::Test::RecordProperty("worst_probability_error", std::to_string(worstp));
  ::testing::Test::RecordProperty("worst_loglik_error", std::to_string(worstll));
}

TEST_P(ReferenceCross, OutputAgreesWithForwardBackward) { compare(GetParam(), true); }

INSTANTIATE_TEST_SUITE_P(
    Crosses, ReferenceCross,
    ::testing::Values(
        crosscase{"InbredOneSex", 11, make(1, 1, true, 0.1)},
        crosscase{"InbredTwoSexes", 12, make(2, 1, true, 0.15)},
        crosscase{"OutbredOneSex", 13, make(1, 1, false, 0.1)},
        crosscase{"OutbredTwoSexes", 14, make(2, 1, false, 0.1, 2)},
        crosscase{"OutbredHalfStep", 15, make(1, 0.5, false, 0.2)},
        crosscase{"InbredTwoCentimorganStep", 16, make(2, 2, true, 0.1)},
        crosscase{"OutbredManyMissing", 17, make(2, 1, false, 0.4, 2)},
        crosscase{"UntypedFounders", 18, make(1, 1, false, 0.1, 2, 0.5)},
        crosscase{"FirstMarkerAwayFromZero", 19, make(2, 1, false, 0.1, 1, 0, 12)},
        // Enough markers for the walks to cross cached blocks of 8 and 16.
        crosscase{"ManyMarkersOneSex", 20, longer(make(1, 1, false, 0.15), 17, 26, 8)},
        crosscase{"ManyMarkersTwoSexes", 21, longer(make(2, 1, true, 0.15, 2), 17, 26, 6)},
        // Chromosomes that end below 0: their last grid position lies beyond
        // the last marker.
        crosscase{"BelowZero", 23, shifted(longer(make(1, 1, false, 0.1), 2, 4, 8), -40, -30)}),
    [](const ::testing::TestParamInfo<crosscase>& i) { return std::string(i.param.name); });

// Chromosomes across position -1, the callers' value for "no stop point":
// neither the blocks nor the whole-chromosome walks may be conditioned there.
// Nothing is forced in the whole-chromosome walks, also where position -1
// lies inside the first interval.
TEST(ReferenceLogLikelihood, ChromosomesAcrossMinusOne) {
  compare(crosscase{"AcrossMinusOne", 22, shifted(make(2, 1, false, 0.1), -12, -2)}, false);
}

INSTANTIATE_TEST_SUITE_P(
    AcrossMinusOne, ReferenceCross,
    ::testing::Values(crosscase{"AcrossMinusOne", 22, shifted(make(2, 1, false, 0.1), -12, -2)}),
    [](const ::testing::TestParamInfo<crosscase>& i) { return std::string(i.param.name); });

}  // namespace
