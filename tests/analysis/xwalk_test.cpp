// The walk of the sex chromosome against the exact reference of
// xreference.h: random families with outbred founders of both lines, both
// cross directions, F2 of both sexes, half-typed and untyped genotypes and a
// few typing errors, under XY and ZW; ZW as XY with the sexes exchanged; a
// table of small families with what must come out, the reserved code 66
// among them.

#include "analysis/xwalk.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "model/inputerror.h"
#include "model/rundata.h"
#include "xreference.h"

namespace {

using columns = std::vector<std::array<double, 4>>;

// One family of a cross, in the terms of the reference: the F2, its sire and
// dam and their parents, with the map of the homogametic sex.
struct cross {
  xreference::family f;
  bool sharedfounders = true;  // the sire and the dam are full sibs (one pair of founders)
};

// The family as the program holds it: records in a registry, parent slot 0
// the male (as the pedigree reader leaves it), the map in grid steps.
struct loaded {
  rundata run;
  individ* child = nullptr;
};

void fill(individ* x, const xreference::person& p, int sexcode, int n) {
  x->sexcode = sexcode;
  x->sexflag = sexcode != 1;
  x->founderline = p.line;
  x->markerdata.assign((size_t)n, genotype(0, 0));
  for (size_t m = 0; m < p.g.size() && m < (size_t)n; m++) x->markerdata.set(m, p.g[m]);
}

void load(const cross& c, loaded& l) {
  const xreference::family& f = c.f;
  rundata& run = l.run;
  const int n = (int)f.cm.size();
  run.discstep = f.step;
  for (double x : f.cm) run.markerposes.push_back(x / f.step);
  run.chromstarts = {0, (unsigned int)n};
  run.options.sexchromosome = 1;
  run.options.zw = f.zw;
  // The sexes of the relatives: XY sire and the grandfathers male; ZW the same
  // sexes (only which one carries one copy changes).
  individ* child = run.getind(1);
  individ* sire = run.getind(2);
  individ* dam = run.getind(3);
  individ* ss = run.getind(4);
  individ* sd = run.getind(5);
  individ* ds = c.sharedfounders ? ss : run.getind(6);
  individ* dd = c.sharedfounders ? sd : run.getind(7);
  fill(child, f.child, f.sex, n);
  fill(sire, f.sire, 1, n);
  fill(dam, f.dam, 2, n);
  fill(ss, f.siresire, 1, n);
  fill(sd, f.siredam, 2, n);
  if (!c.sharedfounders) {
    fill(ds, f.damsire, 1, n);
    fill(dd, f.damdam, 2, n);
  }
  child->parents[0] = sire;
  child->parents[1] = dam;
  for (individ* f1 : {sire, dam}) f1->crossgen = 1;
  sire->parents[0] = ss;
  sire->parents[1] = sd;
  dam->parents[0] = ds;
  dam->parents[1] = dd;
  child->crossgen = 2;
  l.child = child;
}

// ---- random families ----

// A typed genotype: untyped, half-typed or whole, in either order; a
// hemizygous individual typed a a, a 0 or 0 a.
genotype typeit(std::mt19937& rng, int a, int b, bool hemizygous) {
  std::uniform_real_distribution<double> u(0, 1);
  const double x = u(rng);
  if (x < 0.12) return {0, 0};
  if (hemizygous) {
    if (x < 0.2) return {a, 0};
    if (x < 0.28) return {0, a};
    return {a, a};
  }
  if (u(rng) < 0.5) std::swap(a, b);
  if (x < 0.22) return {a, 0};
  return {a, b};
}

// A family of XY: outbred founders (alleles 1..4) of lines given by the
// direction, the F1 and the F2 by the X's transmission, genotypes typed at
// random, with an occasional error.
cross randomcross(std::mt19937& rng) {
  std::uniform_int_distribution<int> allele(1, 4), coin(0, 1), count(1, 7);
  std::uniform_real_distribution<double> u(0, 1);
  cross c;
  xreference::family& f = c.f;
  f.zw = false;
  f.sex = coin(rng) ? 1 : 2;
  c.sharedfounders = coin(rng) == 1;
  const int n = count(rng);
  const double steps[] = {1, 0.5, 2.5, 3};
  f.step = steps[rng() % 4];
  double x = u(rng) < 0.3 ? 0 : 20 * u(rng);
  for (int m = 0; m < n; m++) {
    f.cm.push_back(x);
    x += u(rng) < 0.1 ? 0 : 35 * u(rng);
  }
  const int maleline = coin(rng) ? 1 : 2;  // the direction of the cross
  f.siresire.line = f.damsire.line = maleline;
  f.siredam.line = f.damdam.line = 3 - maleline;
  for (int m = 0; m < n; m++) {
    const int ss = allele(rng), sd[2] = {allele(rng), allele(rng)};
    const int ds = c.sharedfounders ? ss : allele(rng);
    const int dd[2] = {c.sharedfounders ? sd[0] : allele(rng), c.sharedfounders ? sd[1] : allele(rng)};
    const int sire = sd[coin(rng)];
    const int dam[2] = {ds, dd[coin(rng)]};
    const int fromdam = dam[coin(rng)];
    f.siresire.g.push_back(typeit(rng, ss, ss, true));
    f.siredam.g.push_back(typeit(rng, sd[0], sd[1], false));
    f.damsire.g.push_back(typeit(rng, ds, ds, true));
    f.damdam.g.push_back(typeit(rng, dd[0], dd[1], false));
    f.sire.g.push_back(typeit(rng, sire, sire, true));
    f.dam.g.push_back(typeit(rng, dam[0], dam[1], false));
    f.child.g.push_back(f.sex == 1 ? typeit(rng, fromdam, fromdam, true) : typeit(rng, sire, fromdam, false));
    if (u(rng) < 0.03) f.child.g.back() = {allele(rng), allele(rng)};
    if (u(rng) < 0.02) f.dam.g.back() = {allele(rng), allele(rng)};
  }
  if (c.sharedfounders) {
    f.damsire.g = f.siresire.g;
    f.damdam.g = f.siredam.g;
  }
  return c;
}

// The family with every sex exchanged: XY becomes ZW, the dam the sire, the
// dam's mother the sire's father, and so on.
cross exchanged(const cross& c) {
  cross e = c;
  const xreference::family& f = c.f;
  e.f.zw = !f.zw;
  e.f.sex = 3 - f.sex;
  e.f.sire = f.dam;
  e.f.dam = f.sire;
  e.f.siresire = f.damdam;
  e.f.siredam = f.damsire;
  e.f.damsire = f.siredam;
  e.f.damdam = f.siresire;
  return e;
}

struct walked {
  double loglik;
  columns cols;
};

walked runprogram(const cross& c) {
  loaded l;
  load(c, l);
  xworkspace ws;
  walked w;
  w.loglik = sexchromosomeprobabilities(l.run, l.child, 0, (unsigned int)c.f.cm.size() - 1, ws, w.cols).loglik;
  return w;
}

std::string describe(const cross& c) {
  std::string s = std::string(c.f.zw ? "ZW" : "XY") + " sex " + std::to_string(c.f.sex) + " step " +
                  std::to_string(c.f.step) + (c.sharedfounders ? " shared founders" : " four founders") +
                  "\nmarkers:";
  for (double x : c.f.cm) s += " " + std::to_string(x);
  auto person = [&](const char* name, const xreference::person& p) {
    s += std::string("\n") + name + " line " + std::to_string(p.line) + ":";
    for (const genotype& g : p.g) s += " " + std::to_string(g.first) + "/" + std::to_string(g.second);
  };
  person("child", c.f.child);
  person("sire", c.f.sire);
  person("dam", c.f.dam);
  person("siresire", c.f.siresire);
  person("siredam", c.f.siredam);
  person("damsire", c.f.damsire);
  person("damdam", c.f.damdam);
  return s;
}

void expectreference(const cross& c, const walked& w) {
  const xreference::result ref = xreference::compute(c.f);
  if (std::isinf(ref.loglik)) {
    EXPECT_TRUE(std::isinf(w.loglik) && w.loglik < 0) << w.loglik;
  } else {
    EXPECT_NEAR(w.loglik, ref.loglik, 1e-6 * std::fabs(ref.loglik) + 1e-12);
  }
  ASSERT_EQ(w.cols.size(), ref.columns.size());
  for (size_t p = 0; p < ref.columns.size(); p++)
    for (int k = 0; k < 4; k++)
      EXPECT_NEAR(w.cols[p][k], ref.columns[p][k], 1e-9) << "grid position " << p + ref.first << ", column " << k;
}

TEST(SexChromosomeWalk, AgreesWithTheReferenceOnRandomFamilies) {
  std::mt19937 rng(20261221);
  int nofit = 0, males = 0, females = 0;
  for (int k = 0; k < 600; k++) {
    const cross xy = randomcross(rng);
    for (const cross& c : {xy, exchanged(xy)}) {
      SCOPED_TRACE(describe(c));
      expectreference(c, runprogram(c));
      if (HasFailure()) return;
    }
    if (std::isinf(xreference::compute(xy.f).loglik)) nofit++;
    (xy.f.sex == 1 ? males : females)++;
  }
  // The families cover F2 of both sexes, and both families that fit and
  // families that no path fits.
  EXPECT_GT(males, 200);
  EXPECT_GT(females, 200);
  EXPECT_GT(nofit, 5);
  EXPECT_LT(nofit, 300);
}

// ZW is XY with the sexes exchanged: the same log-likelihood, and the
// columns transposed (the first digit stays the line through the sire).
TEST(SexChromosomeWalk, ZwIsXyWithTheSexesExchanged) {
  std::mt19937 rng(7);
  for (int k = 0; k < 200; k++) {
    const cross xy = randomcross(rng);
    SCOPED_TRACE(describe(xy));
    const walked a = runprogram(xy), b = runprogram(exchanged(xy));
    if (std::isinf(a.loglik))
      EXPECT_TRUE(std::isinf(b.loglik));
    else
      EXPECT_NEAR(a.loglik, b.loglik, 1e-12 * std::fabs(a.loglik) + 1e-12);
    ASSERT_EQ(a.cols.size(), b.cols.size());
    for (size_t p = 0; p < a.cols.size(); p++) {
      EXPECT_NEAR(a.cols[p][0], b.cols[p][0], 1e-12);
      EXPECT_NEAR(a.cols[p][1], b.cols[p][2], 1e-12);
      EXPECT_NEAR(a.cols[p][2], b.cols[p][1], 1e-12);
      EXPECT_NEAR(a.cols[p][3], b.cols[p][3], 1e-12);
    }
    if (HasFailure()) return;
  }
}

// ---- small families with what must come out ----

struct smallcase {
  std::string name;
  bool zw;
  int sex;
  int maleline;  // the line of the founder male
  genotype child, sire, dam, founderm, founderf;
  double loglik;                 // at the one marker
  std::array<double, 4> column;  // at the one grid position
};

void PrintTo(const smallcase& c, std::ostream* os) { *os << c.name; }

class SmallFamily : public testing::TestWithParam<smallcase> {};

// One marker at 0 cM; the founders shared by the F1 sire and dam.
TEST_P(SmallFamily, GivesItsColumnsAndLogLikelihood) {
  const smallcase& s = GetParam();
  cross c;
  c.f.zw = s.zw;
  c.f.sex = s.sex;
  c.f.cm = {0};
  c.f.step = 1;
  c.f.child.g = {s.child};
  c.f.sire.g = {s.sire};
  c.f.dam.g = {s.dam};
  c.f.siresire.g = {s.founderm};
  c.f.siredam.g = {s.founderf};
  c.f.siresire.line = s.maleline;
  c.f.siredam.line = 3 - s.maleline;
  c.f.damsire = c.f.siresire;
  c.f.damdam = c.f.siredam;
  const walked w = runprogram(c);
  if (std::isinf(s.loglik))
    EXPECT_TRUE(std::isinf(w.loglik) && w.loglik < 0) << w.loglik;
  else
    EXPECT_NEAR(w.loglik, s.loglik, 1e-12);
  ASSERT_EQ(w.cols.size(), 1u);
  for (int k = 0; k < 4; k++) EXPECT_NEAR(w.cols[0][k], s.column[k], 1e-12) << k;
}

const double HALF = std::log(0.5);
const double NONE = -INFINITY;

INSTANTIATE_TEST_SUITE_P(
    Cases, SmallFamily,
    testing::Values(
        // XY, founder male of line 1 (1), founder female of line 2 (2 2).
        // A son's X is his mother's: 2 under a founder sire 1 is his
        // mother's mother's, line 2.
        smallcase{"XyMaleFromTheDamsMother", false, 1, 1, {2, 2}, {2, 2}, {1, 2}, {1, 1}, {2, 2}, HALF, {0, 0, 0, 1}},
        smallcase{"XyMaleFromTheDamsFather", false, 1, 1, {1, 0}, {2, 2}, {1, 2}, {1, 1}, {2, 2}, HALF, {1, 0, 0, 0}},
        smallcase{"XyMaleUntyped", false, 1, 1, {0, 0}, {2, 2}, {1, 2}, {1, 1}, {2, 2}, 0, {0.5, 0, 0, 0.5}},
        // A daughter's paternal X is her sire's, from his mother (line 2):
        // the first digit 2; her maternal X by state.
        smallcase{"XyFemaleMaternalFromTheFather", false, 2, 1, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {2, 2}, HALF, {0, 0, 1, 0}},
        smallcase{"XyFemaleMaternalFromTheMother", false, 2, 1, {2, 2}, {2, 2}, {1, 2}, {1, 1}, {2, 2}, HALF, {0, 0, 0, 1}},
        // The other direction: founder male of line 2.
        smallcase{"XyOtherDirection", false, 2, 2, {1, 2}, {1, 1}, {2, 1}, {2, 2}, {1, 1}, HALF, {0, 1, 0, 0}},
        // A daughter whose paternal allele is not her sire's: nothing fits.
        smallcase{"XyFemaleWithoutHerSiresAllele", false, 2, 1, {1, 1}, {2, 2}, {1, 2}, {1, 1}, {2, 2}, NONE, {0, 0, 0, 0}},
        // A heterozygous male fits no state.
        smallcase{"XyHeterozygousMale", false, 1, 1, {1, 2}, {2, 2}, {1, 2}, {1, 1}, {2, 2}, NONE, {0, 0, 0, 0}},
        // ZW: the female has one Z, her sire's recombinant; the male his
        // dam's Z (from her father) and his sire's recombinant.
        smallcase{"ZwFemaleFromTheSiresMother", true, 2, 1, {2, 2}, {1, 2}, {1, 1}, {1, 1}, {2, 2}, HALF, {0, 0, 0, 1}},
        smallcase{"ZwMaleFromTheSiresFather", true, 1, 1, {1, 1}, {1, 2}, {1, 1}, {1, 1}, {2, 2}, HALF, {1, 0, 0, 0}},
        smallcase{"ZwMaleFromTheSiresMother", true, 1, 1, {2, 1}, {1, 2}, {1, 1}, {1, 1}, {2, 2}, HALF, {0, 0, 1, 0}},
        // The reserved code 66: a missing allele never matches it. The dam's
        // 66 must come from her mother, typed 66 2: the son's 66 is from her.
        smallcase{"Code66TypedInTheGrandmother", false, 1, 1, {66, 66}, {0, 0}, {1, 66}, {1, 1}, {66, 2}, HALF, {0, 0, 0, 1}},
        // With the grandmother untyped nobody can have handed on the 66.
        smallcase{"Code66UntypedGrandmother", false, 1, 1, {66, 66}, {0, 0}, {1, 66}, {1, 1}, {0, 0}, NONE, {0, 0, 0, 0}},
        // An untyped son under a dam typed 66 and an untyped grandmother: no state fits.
        smallcase{"Code66UntypedSon", false, 1, 1, {0, 0}, {0, 0}, {1, 66}, {1, 1}, {0, 0}, NONE, {0, 0, 0, 0}}),
    [](const testing::TestParamInfo<smallcase>& info) { return info.param.name; });

// Positions outside the markers take the value of the nearer end marker,
// and the grid runs from the first marker's step to the last's: a map at 2.5
// and 7.5 cM with a step of 1 gives grid positions 2 to 7.
TEST(SexChromosomeWalk, GridOfTheAutosomes) {
  cross c;
  c.f.sex = 1;
  c.f.cm = {2.5, 7.5};
  c.f.step = 1;
  c.f.child.g = {{1, 1}, {2, 2}};
  c.f.sire.g = {};
  c.f.dam.g = {{1, 2}, {1, 2}};
  c.f.siresire.g = {{1, 1}, {1, 1}};
  c.f.siredam.g = {{2, 2}, {2, 2}};
  c.f.siresire.line = 1;
  c.f.siredam.line = 2;
  c.f.damsire = c.f.siresire;
  c.f.damdam = c.f.siredam;
  const walked w = runprogram(c);
  ASSERT_EQ(w.cols.size(), 6u);
  // At 2 (before the first marker) as at 2.5: line 1 for sure.
  EXPECT_NEAR(w.cols[0][0], 1, 1e-12);
  // Between the markers the weight of line 2 grows towards the second.
  for (size_t p = 1; p < 6; p++) EXPECT_GT(w.cols[p][3], w.cols[p - 1][3]) << p;
  EXPECT_LT(w.cols[5][3], 1);
  for (const auto& p : w.cols) {
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
    EXPECT_NEAR(p[0] + p[3], 1, 1e-12);
  }
  // Haldane over 5 cM: one recombination, log(0.5 * r).
  const double r = 0.5 * (1 - std::exp(-2 * 5.0 / 100));
  EXPECT_NEAR(w.loglik, std::log(0.5 * r), 1e-12);
  expectreference(c, w);
}

// The text written for the output: one line of four probabilities per grid
// position, and the console line of a long record, as the autosomes' walk.
TEST(SexChromosomeWalk, WritesOnePositionLinePerGridPosition) {
  cross c;
  c.f.sex = 2;
  c.f.cm = {0, 3};
  c.f.step = 1;
  c.f.child.g = {{2, 2}, {2, 1}};
  c.f.sire.g = {{2, 2}, {2, 2}};
  c.f.dam.g = {{1, 2}, {1, 2}};
  c.f.siresire.g = {{1, 1}, {1, 1}};
  c.f.siredam.g = {{2, 2}, {2, 2}};
  c.f.siresire.line = 1;
  c.f.siredam.line = 2;
  c.f.damsire = c.f.siresire;
  c.f.damdam = c.f.siredam;
  loaded l;
  load(c, l);
  xworkspace ws;
  textblock block;
  std::string console;
  const xwalkresult r = walksexchromosome(l.run, l.child, 0, 1, ws, block, &console, 0);
  EXPECT_TRUE(std::isfinite(r.loglik));
  EXPECT_EQ(console, "");
  const std::string& t = block.str();
  EXPECT_EQ(t.substr(0, 36), "0.000000\t0.000000\t0.000000\t1.000000\n");
  EXPECT_EQ(t.substr(3 * 36), "0.000000\t0.000000\t1.000000\t0.000000\n");
  EXPECT_EQ(t.size(), 4u * 36);
}

// ---- the sexes of the families ----

struct sexcase {
  std::string name;
  int child, sire, dam, grandfather, grandmother;  // sex codes
  std::string message;                             // empty: accepted
};

void PrintTo(const sexcase& c, std::ostream* os) { *os << c.name; }

class FamilySexes : public testing::TestWithParam<sexcase> {};

// An F2 needs a sex code, and the parents of the F2 and of its F1 parents a
// male and a female where both have a code.
TEST_P(FamilySexes, AreCheckedBeforeTheWalk) {
  const sexcase& s = GetParam();
  rundata run;
  run.pedfile = "ped.txt";
  run.options.sexchromosome = 3;
  individ* child = run.getind(7);
  individ* sire = run.getind(3);
  individ* dam = run.getind(4);
  individ* gf = run.getind(1);
  individ* gm = run.getind(2);
  child->sexcode = s.child;
  sire->sexcode = s.sire;
  dam->sexcode = s.dam;
  gf->sexcode = s.grandfather;
  gm->sexcode = s.grandmother;
  child->pedline = 8;
  sire->pedline = 4;
  dam->pedline = 5;
  child->parents[0] = sire;
  child->parents[1] = dam;
  for (individ* f1 : {sire, dam}) {
    f1->parents[0] = gf;
    f1->parents[1] = gm;
  }
  run.dous.push_back(child);
  if (s.message.empty()) {
    EXPECT_NO_THROW(checksexchromosomefamilies(run));
    return;
  }
  try {
    checksexchromosomefamilies(run);
    ADD_FAILURE() << "accepted";
  } catch (const inputerror& e) {
    EXPECT_EQ(std::string(e.what()), s.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FamilySexes,
    testing::Values(
        sexcase{"MaleOfAProperFamily", 1, 1, 2, 1, 2, ""},
        sexcase{"FemaleOfAProperFamily", 2, 1, 2, 1, 2, ""},
        // Founders without codes (no genotypes) are not asked for them.
        sexcase{"FoundersWithoutCodes", 2, 1, 2, 0, 0, ""},
        sexcase{"NoSexCode", 0, 1, 2, 1, 2,
                "ped.txt, line 8: F2 individual 7 has sex code 0; on the sex chromosome (chromosome 3) every F2 "
                "needs 1 (male) or 2 (female)"},
        sexcase{"UnknownSexCode", 3, 1, 2, 1, 2,
                "ped.txt, line 8: F2 individual 7 has sex code 3; on the sex chromosome (chromosome 3) every F2 "
                "needs 1 (male) or 2 (female)"},
        sexcase{"TwoMaleParents", 1, 1, 1, 1, 2,
                "ped.txt, line 8: F2 individual 7 has two parents of sex code 1 (3 and 4); on the sex chromosome "
                "(chromosome 3) one parent must be a male (1) and the other a female (2)"},
        sexcase{"TwoFemaleGrandparents", 2, 1, 2, 2, 2,
                "ped.txt, line 4: individual 3 has two parents of sex code 2 (1 and 2); on the sex chromosome "
                "(chromosome 3) one parent must be a male (1) and the other a female (2)"}),
    [](const testing::TestParamInfo<sexcase>& info) { return info.param.name; });

}  // namespace
