// The sex chromosome's reference (xreference.h) against brute force: every
// path of the F2's meiosis over the markers (and the grid position asked
// for), weighted by Haldane's transitions, and at every marker every set of
// true founder alleles and every outcome of the F1's own meioses, handed down
// by the transmission rules of the sex chromosome and held against the
// genotypes as typed. Then the layout of the four columns by sex and system.

#include "xreference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using xreference::family;
using xreference::genotype;
using xreference::person;

// ---- brute force ----

genotype typed(const person& p, size_t m) { return m < p.g.size() ? p.g[m] : genotype(0, 0); }

// Does the typed genotype fit the true alleles (one for a hemizygous individual)?
bool fitsone(const genotype& g, int a) { return (g.first == 0 || g.first == a) && (g.second == 0 || g.second == a); }
bool fitstwo(const genotype& g, int a, int b) {
  auto ok = [](int code, int x) { return code == 0 || code == x; };
  return (ok(g.first, a) && ok(g.second, b)) || (ok(g.first, b) && ok(g.second, a));
}

// Is there a set of true alleles and F1 meioses at marker m that gives the
// typed genotypes with the F2's recombinant copy from its homogametic
// parent's parent t? Only the F2's ancestry on the sex chromosome is held
// against its genotypes.
bool possible(const family& f, int t, size_t m) {
  std::set<int> codes{-1};  // -1: an allele typed in nobody
  for (const person* p : {&f.child, &f.sire, &f.dam, &f.siresire, &f.siredam, &f.damsire, &f.damdam}) {
    const genotype g = typed(*p, m);
    for (int c : {g.first, g.second})
      if (c != 0) codes.insert(c);
  }
  const std::vector<int> a(codes.begin(), codes.end());
  const bool femalechild = f.sex == 2;
  if (!f.zw) {
    // damsire X: ds; damdam XX: dd0 dd1; dam = (ds, dd[jd]); son = dam[t];
    // daughter = (sire, dam[t]), sire = siredam's sd[js].
    for (int ds : a)
      for (int dd0 : a)
        for (int dd1 : a)
          for (int jd = 0; jd < 2; jd++) {
            const int dam[2] = {ds, jd ? dd1 : dd0};
            if (!fitsone(typed(f.damsire, m), ds) || !fitstwo(typed(f.damdam, m), dd0, dd1) ||
                !fitstwo(typed(f.dam, m), dam[0], dam[1]))
              continue;
            if (!femalechild) {
              if (fitsone(typed(f.child, m), dam[t])) return true;
              continue;
            }
            for (int sd0 : a)
              for (int sd1 : a)
                for (int js = 0; js < 2; js++) {
                  const int sire = js ? sd1 : sd0;
                  if (fitstwo(typed(f.siredam, m), sd0, sd1) && fitsone(typed(f.sire, m), sire) &&
                      fitstwo(typed(f.child, m), sire, dam[t]))
                    return true;
                }
          }
    return false;
  }
  // ZW: siresire ZZ: ss0 ss1; siredam Z: sd; sire = (ss[js], sd);
  // daughter = sire[t]; son = (sire[t], dam), dam = damsire's ds[jd].
  for (int ss0 : a)
    for (int ss1 : a)
      for (int sd : a)
        for (int js = 0; js < 2; js++) {
          const int sire[2] = {js ? ss1 : ss0, sd};
          if (!fitstwo(typed(f.siresire, m), ss0, ss1) || !fitsone(typed(f.siredam, m), sd) ||
              !fitstwo(typed(f.sire, m), sire[0], sire[1]))
            continue;
          if (femalechild) {
            if (fitsone(typed(f.child, m), sire[t])) return true;
            continue;
          }
          for (int ds0 : a)
            for (int ds1 : a)
              for (int jd = 0; jd < 2; jd++) {
                const int dam = jd ? ds1 : ds0;
                if (fitstwo(typed(f.damsire, m), ds0, ds1) && fitsone(typed(f.dam, m), dam) &&
                    fitstwo(typed(f.child, m), sire[t], dam))
                  return true;
              }
        }
  return false;
}

double recombination(double cm) { return 0.5 * (1 - std::exp(-cm / 50)); }

struct brute {
  double likelihood = 0;           // of the data, from 1/2 per state
  std::vector<std::array<double, 2>> states;  // per grid position
};

// Enumerates the F2's state at every marker and at the grid position q.
std::array<double, 3> pathsat(const family& f, double q, const std::vector<std::array<bool, 2>>& ok) {
  std::vector<std::pair<double, int>> points;  // position, marker (-1: the grid position)
  for (size_t i = 0; i < f.cm.size(); i++) points.push_back({f.cm[i], (int)i});
  points.push_back({q, -1});
  std::stable_sort(points.begin(), points.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::array<double, 3> sum{};  // total, with state 0 at q, with state 1 at q
  const int n = (int)points.size();
  for (int path = 0; path < (1 << n); path++) {
    double w = 0.5;
    int atq = 0;
    for (int k = 0; k < n && w > 0; k++) {
      const int s = (path >> k) & 1;
      if (k > 0) {
        const double r = recombination(points[k].first - points[k - 1].first);
        w *= s == ((path >> (k - 1)) & 1) ? 1 - r : r;
      }
      if (points[k].second >= 0) w *= ok[points[k].second][s] ? 1 : 0;
      else atq = s;
    }
    sum[0] += w;
    sum[1 + atq] += w;
  }
  return sum;
}

brute bruteforce(const family& f) {
  std::vector<std::array<bool, 2>> ok(f.cm.size());
  for (size_t m = 0; m < f.cm.size(); m++)
    for (int t = 0; t < 2; t++) ok[m][t] = possible(f, t, m);
  brute b;
  const long long p0 = (long long)(f.cm.front() / f.step), p1 = (long long)(f.cm.back() / f.step);
  for (long long p = p0; p <= p1; p++) {
    const double q = std::min(std::max((double)p * f.step, f.cm.front()), f.cm.back());
    const std::array<double, 3> s = pathsat(f, q, ok);
    b.likelihood = s[0];
    b.states.push_back({s[1] / s[0], s[2] / s[0]});
  }
  return b;
}

// ---- random families ----

// A family of the cross as the transmission rules make it, with outbred
// founders (alleles of line 1 from 1..4, of line 2 from 3..6), then genotypes
// made untyped or half-typed at random.
family randomfamily(std::mt19937& rng, bool zw, int sex, bool reverse, int markers) {
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int sireline = reverse ? 2 : 1, damline = 3 - sireline;
  family f;
  f.zw = zw;
  f.sex = sex;
  // Both F1 are full sibs: their parents are the two founders.
  for (person* p : {&f.siresire, &f.damsire}) p->line = sireline;
  for (person* p : {&f.siredam, &f.damdam}) p->line = damline;
  double x = uniform(0, 30) - 10;
  for (int m = 0; m < markers; m++) {
    f.cm.push_back(x);
    x += (1 + uniform(0, 12)) * 2.5;  // apart, so that every path has a chance
  }
  f.step = uniform(0, 1) ? 1 : 2.5;
  const int hetero = zw ? 2 : 1;  // sex code of the hemizygous sex
  auto allele = [&](int line) { return line == 1 ? uniform(1, 4) : uniform(3, 6); };
  for (int m = 0; m < markers; m++) {
    // Founders: the founder of the heterogametic sex has one copy.
    const int fsire[2] = {allele(sireline), hetero == 1 ? -1 : allele(sireline)};
    const int fdam[2] = {allele(damline), hetero == 2 ? -1 : allele(damline)};
    // The F1 sire and dam (slot 0 through the father); a hemizygous one holds its copy twice.
    int sire[2], dam[2];
    if (!zw) {
      sire[0] = sire[1] = fdam[uniform(0, 1)];
      dam[0] = fsire[0];
      dam[1] = fdam[uniform(0, 1)];
    } else {
      sire[0] = fsire[uniform(0, 1)];
      sire[1] = fdam[0];
      dam[0] = dam[1] = fsire[uniform(0, 1)];
    }
    // The F2's recombinant copy: drawn freely per marker here, so that the
    // genotypes fit some path (the reference and the brute force must agree
    // whatever the path).
    const int t = uniform(0, 1);
    int child[2];
    if (!zw) {
      child[1] = dam[t];
      child[0] = sex == 1 ? child[1] : sire[0];
    } else {
      child[0] = sire[t];
      child[1] = sex == 2 ? child[0] : dam[0];
    }
    auto write = [&](person& p, const int c[2]) {
      genotype g(c[0], c[1] < 0 ? c[0] : c[1]);
      if (uniform(0, 1)) std::swap(g.first, g.second);
      const int r = uniform(0, 9);
      if (r < 2) g = {0, 0};
      else if (r < 4) (r == 2 ? g.first : g.second) = 0;
      p.g.push_back(g);
    };
    const int founder[2][2] = {{fsire[0], fsire[1]}, {fdam[0], fdam[1]}};
    write(f.siresire, founder[0]);
    write(f.damsire, founder[0]);
    write(f.siredam, founder[1]);
    write(f.damdam, founder[1]);
    write(f.sire, sire);
    write(f.dam, dam);
    write(f.child, child);
  }
  return f;
}

std::string describe(const family& f) {
  std::string s = std::string(f.zw ? "ZW" : "XY") + " sex " + std::to_string(f.sex) + "\n";
  auto line = [&](const char* name, const person& p) {
    s += std::string(name) + " (line " + std::to_string(p.line) + "):";
    for (const genotype& g : p.g)
      s.append(" ").append(std::to_string(g.first)).append("/").append(std::to_string(g.second));
    s += "\n";
  };
  line("child", f.child);
  line("sire", f.sire);
  line("dam", f.dam);
  line("siresire", f.siresire);
  line("siredam", f.siredam);
  line("damsire", f.damsire);
  line("damdam", f.damdam);
  s += "cM:";
  for (double x : f.cm) s.append(" ").append(std::to_string(x));
  return s.append(" step ").append(std::to_string(f.step));
}

struct design {
  const char* name;
  bool zw;
  int sex;
  bool reverse;  // a line-2 founder sire
};

void PrintTo(const design& d, std::ostream* os) { *os << d.name; }

class XReferenceDesign : public ::testing::TestWithParam<design> {};

// Random families of 2 to 4 markers: the reference's log-likelihood and its
// probabilities, mapped back to the states through the columns, are those of
// brute force.
TEST_P(XReferenceDesign, AgreesWithBruteForce) {
  const design d = GetParam();
  std::mt19937 rng(1000u + 8u * d.zw + 4u * (unsigned)d.sex + 2u * d.reverse);
  int tested = 0, partial = 0;
  for (int k = 0; k < 60; k++) {
    const family f = randomfamily(rng, d.zw, d.sex, d.reverse, 2 + k % 3);
    SCOPED_TRACE(describe(f));
    const xreference::result r = xreference::compute(f);
    const brute b = bruteforce(f);
    ASSERT_GT(b.likelihood, 0);
    EXPECT_NEAR(r.loglik, std::log(b.likelihood), 1e-12);
    ASSERT_EQ(r.columns.size(), b.states.size());
    const int c0 = xreference::column(f, 0), c1 = xreference::column(f, 1);
    for (size_t p = 0; p < b.states.size(); p++) {
      std::array<double, 4> want{};
      want[c0] += b.states[p][0];
      want[c1] += b.states[p][1];
      for (int c = 0; c < 4; c++) EXPECT_NEAR(r.columns[p][c], want[c], 1e-12) << "position " << p << ", column " << c;
      if (b.states[p][0] > 1e-6 && b.states[p][1] > 1e-6) partial++;
    }
    tested++;
  }
  EXPECT_EQ(tested, 60);
  // The families are partly informative: many positions are uncertain.
  EXPECT_GT(partial, 30);
}

INSTANTIATE_TEST_SUITE_P(Families, XReferenceDesign,
                         ::testing::Values(design{"XYFemale", false, 2, false}, design{"XYFemaleReverse", false, 2, true},
                                           design{"XYMale", false, 1, false}, design{"XYMaleReverse", false, 1, true},
                                           design{"ZWMale", true, 1, false}, design{"ZWMaleReverse", true, 1, true},
                                           design{"ZWFemale", true, 2, false}, design{"ZWFemaleReverse", true, 2, true}),
                         [](const ::testing::TestParamInfo<design>& i) { return std::string(i.param.name); });

// ---- layout ----

// An inbred family with markers at 0 and 20 cM: line 1 carries allele 1,
// line 2 allele 2.
family inbred(bool zw, int sex, bool reverse) {
  const int sl = reverse ? 2 : 1, dl = 3 - sl;
  family f;
  f.zw = zw;
  f.sex = sex;
  f.cm = {0, 20};
  f.step = 5;
  f.siresire = {sl, {{sl, sl}, {sl, sl}}};
  f.damsire = f.siresire;
  f.siredam = {dl, {{dl, dl}, {dl, dl}}};
  f.damdam = f.siredam;
  // The heterogametic F1 holds its homogametic parent's line; the other is heterozygous.
  const int heteroline = zw ? sl : dl;
  const person hemi{0, {{heteroline, heteroline}, {heteroline, heteroline}}};
  const person both{0, {{1, 2}, {2, 1}}};
  f.sire = zw ? both : hemi;
  f.dam = zw ? hemi : both;
  return f;
}

struct layoutcase {
  const char* name;
  bool zw;
  int sex;
  bool reverse;
  genotype first, last;  // the F2 at the two markers
  std::array<double, 4> atfirst, atlast;  // its columns there
};

// A recombinant F2 at the two markers: the columns at the ends are certain,
// and the columns that the sex and the cross direction exclude hold 0 at
// every position.
TEST(XReferenceLayout, PlacesTheTwoStatesInTheColumnsOfTheirLines) {
  const layoutcase cases[] = {
      // XY female: first digit the line of the sire's mother (the dam founder).
      {"XYFemale", false, 2, false, {2, 1}, {2, 2}, {0, 0, 1, 0}, {0, 0, 0, 1}},
      {"XYFemaleReverse", false, 2, true, {1, 2}, {1, 1}, {0, 1, 0, 0}, {1, 0, 0, 0}},
      // XY male: hemizygous on the diagonal.
      {"XYMale", false, 1, false, {1, 1}, {2, 2}, {1, 0, 0, 0}, {0, 0, 0, 1}},
      {"XYMaleHalfTyped", false, 1, true, {0, 2}, {1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}},
      // ZW male: second digit the line of the dam's father (the sire founder).
      {"ZWMale", true, 1, false, {1, 1}, {2, 1}, {1, 0, 0, 0}, {0, 0, 1, 0}},
      {"ZWMaleReverse", true, 1, true, {2, 1}, {2, 2}, {0, 1, 0, 0}, {0, 0, 0, 1}},
      // ZW female: on the diagonal.
      {"ZWFemale", true, 2, false, {2, 2}, {1, 1}, {0, 0, 0, 1}, {1, 0, 0, 0}},
  };
  for (const layoutcase& c : cases) {
    SCOPED_TRACE(c.name);
    family f = inbred(c.zw, c.sex, c.reverse);
    f.child.g = {c.first, c.last};
    const xreference::result r = xreference::compute(f);
    ASSERT_EQ(r.first, 0);
    ASSERT_EQ(r.columns.size(), 5u);  // 0, 5, 10, 15, 20 cM
    for (int k = 0; k < 4; k++) {
      EXPECT_NEAR(r.columns.front()[k], c.atfirst[k], 1e-12) << k;
      EXPECT_NEAR(r.columns.back()[k], c.atlast[k], 1e-12) << k;
    }
    // One recombination in 20 cM, from 1/2 at the first marker.
    EXPECT_NEAR(r.loglik, std::log(0.5 * 0.5 * (1 - std::exp(-20.0 / 50))), 1e-12);
    for (const auto& p : r.columns) {
      double sum = 0;
      for (int k = 0; k < 4; k++) {
        sum += p[k];
        if (c.atfirst[k] == 0 && c.atlast[k] == 0) {
          EXPECT_EQ(p[k], 0) << "column " << k;
        }
      }
      EXPECT_NEAR(sum, 1, 1e-12);
    }
  }
}

// The relatives outside the F2's ancestry on the sex chromosome change
// nothing: the sire of an XY male, the sire's father under XY, the dam's
// mother under ZW.
TEST(XReferenceLayout, LooksOnlyAtTheAncestryOfTheSexChromosome) {
  struct outside {
    const char* name;
    bool zw;
    int sex;
    person family::*who;
  } cases[] = {{"XYMaleSire", false, 1, &family::sire},      {"XYMaleSireMother", false, 1, &family::siredam},
               {"XYFemaleSireFather", false, 2, &family::siresire}, {"ZWFemaleDam", true, 2, &family::dam},
               {"ZWFemaleDamFather", true, 2, &family::damsire},    {"ZWMaleDamMother", true, 1, &family::damdam}};
  for (const outside& c : cases) {
    SCOPED_TRACE(c.name);
    family f = inbred(c.zw, c.sex, false);
    f.child.g = {{1, 1}, {0, 0}};
    if (!c.zw && c.sex == 2) f.child.g = {{2, 1}, {0, 0}};
    if (c.zw && c.sex == 1) f.child.g = {{1, 1}, {0, 0}};
    const xreference::result want = xreference::compute(f);
    ASSERT_TRUE(std::isfinite(want.loglik));
    (f.*c.who).g = {{5, 6}, {7, 8}};  // fits nobody
    const xreference::result got = xreference::compute(f);
    EXPECT_EQ(got.loglik, want.loglik);
    EXPECT_EQ(got.columns, want.columns);
  }
}

// A hemizygous individual typed with two alleles fits no path: -inf and
// columns of 0; a hemizygous F2 typed `a 0` is typed `a a`.
TEST(XReferenceLayout, RulesOutEveryPathForAHeterozygousHemizygote) {
  struct hemicase {
    const char* name;
    bool zw;
    int sex;
    person family::*who;
  } cases[] = {{"XYSon", false, 1, &family::child},
               {"XYSireOfDaughter", false, 2, &family::sire},
               {"XYDamFather", false, 1, &family::damsire},
               {"ZWDaughter", true, 2, &family::child},
               {"ZWSireMother", true, 2, &family::siredam}};
  for (const hemicase& c : cases) {
    SCOPED_TRACE(c.name);
    family f = inbred(c.zw, c.sex, false);
    f.child.g = c.sex == (c.zw ? 2 : 1) ? std::vector<genotype>{{1, 0}, {0, 0}}
                                        : std::vector<genotype>{{0, 0}, {0, 0}};
    (f.*c.who).g[0] = {1, 2};
    const xreference::result r = xreference::compute(f);
    EXPECT_EQ(r.loglik, -std::numeric_limits<double>::infinity());
    ASSERT_EQ(r.columns.size(), 5u);
    for (const auto& p : r.columns) EXPECT_EQ(p, (std::array<double, 4>{}));
  }
  family half = inbred(false, 1, false), whole = half;
  half.child.g = {{0, 2}, {1, 0}};
  whole.child.g = {{2, 2}, {1, 1}};
  EXPECT_EQ(xreference::compute(half).columns, xreference::compute(whole).columns);
  EXPECT_EQ(xreference::compute(half).loglik, xreference::compute(whole).loglik);
}

// The grid: from trunc(first / step) to trunc(last / step), positions beyond
// the markers taking the end markers' values; an untyped F2 keeps 1/2.
TEST(XReferenceLayout, LaysTheGridOnTheMapGiven) {
  family f = inbred(false, 1, false);
  f.cm = {2.5, 13};
  f.step = 2;
  f.child.g = {{1, 1}, {0, 0}};
  const xreference::result r = xreference::compute(f);
  EXPECT_EQ(r.first, 1);
  ASSERT_EQ(r.columns.size(), 6u);  // positions 1..6: 2, 4, ..., 12 cM
  EXPECT_EQ(r.columns[0], (std::array<double, 4>{1, 0, 0, 0}));  // 2 cM takes the first marker's value
  EXPECT_NEAR(r.columns[5][0], 1 - 0.5 * (1 - std::exp(-2 * (12 - 2.5) / 100)), 1e-12);
  EXPECT_NEAR(r.loglik, std::log(0.5), 1e-12);
  f.child.g.clear();
  const xreference::result none = xreference::compute(f);
  EXPECT_NEAR(none.loglik, 0, 1e-12);
  for (const auto& p : none.columns) EXPECT_EQ(p, (std::array<double, 4>{0.5, 0, 0, 0.5}));
}

}  // namespace
