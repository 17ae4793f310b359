// The correction loop on the sex chromosome: the sex codes it needs, the
// clearing of two-code calls of hemizygous individuals, and the transmission
// rules of the propagation and the correction.

#include "consistency/sexchromosome.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "consistency/correction.h"
#include "model/globals.h"
#include "model/inputerror.h"
#include "pedigree.h"
#include "testutil.h"

namespace {

// What one step printed, standard output and standard error kept apart: corrections and clearings
// go to the first, sweep counts, errors and warnings to the second.
struct messages {
  std::string out, err;
};

// One line per sweep, in order. counts({0, 1}) is a strict sweep without changes followed by a
// lenient one with a single correction; "Clearing" messages are not part of these numbers.
std::string counts(std::initializer_list<int> sweeps) {
  std::string s;
  for (int n : sweeps) s += "Number of corrected genotypes: " + std::to_string(n) + "\n";
  return s;
}

// One member of a small pedigree: its number, genotypes, parents (slot 0
// the sire, slot 1 the dam), generation and sex code.
struct member {
  int id;
  std::vector<genotype> g;
  // 0 stands for no parent, which makes the member a founder.
  int sire = 0, dam = 0;
  int crossgen = 0;
  // 1 is male and 2 female; 0 and other values such as 3 count as unknown.
  int sex = 0;
};

// Keeps a copy of every reported change in the order of the reports, so that a test can inspect
// them after the step has ended.
struct recorder : correctionsink {
  std::vector<genotypechange> seen;
  void change(const genotypechange& c) override { seen.push_back(c); }
};

// Builds pedigrees with sex codes and chromosome bounds, and runs the two steps separately:
// prepare() checks the sex codes and clears two-code calls of hemizygous individuals, correct()
// runs the sweeps alone. A test of the sweeps therefore starts from exactly the genotypes it
// entered.
class Sexchromosome : public pedigree::pedigreetest {
 protected:
  // The map: `autosomal` markers of chromosome 1, then `x` markers of the
  // sex chromosome 2.
  void family(const std::vector<member>& people, bool zw = false, int x = 1, int autosomal = 0) {
    // Starting afresh lets a table call this once per row. The function sets the chromosome
    // options itself, so a test that wants another value, such as sexchromosome = 0, must assign
    // it after the call.
    resetstate();
    const int markers = autosomal + x;
    run.markerposes.clear();
    for (int m = 0; m < markers; m++) run.markerposes.push_back(10.0 * m);
    // Holds the first marker of each chromosome and then the end of the map. With 3 autosomal and
    // 2 sex chromosome markers this is {0, 3, 5}, so chromosome 2 covers markers 3 and 4.
    run.chromstarts = {0u, (unsigned int)autosomal, (unsigned int)markers};
    // Without autosomal markers the list above would begin with an empty chromosome; the sex
    // chromosome becomes the only one instead, and its number is then 1.
    if (autosomal == 0) run.chromstarts = {0u, (unsigned int)markers};
    run.options.sexchromosome = autosomal == 0 ? 1 : 2;
    run.options.zw = zw;
    // The refusal messages begin with this name, so the expected texts depend on it.
    run.pedfile = "ped.txt";
    long line = 1;
    for (const member& p : people) {
      individ* ind = getind(p.id);
      ind->markerdata = p.g;
      ind->parents[0] = getind(p.sire);
      ind->parents[1] = getind(p.dam);
      ind->crossgen = p.crossgen;
      ind->sexcode = p.sex;
      ind->pedline = ++line;
    }
  }

  messages correct() {
    messages m;
    // The inner capture takes standard error, the outer one standard output, so both come from a
    // single run of the loop.
    m.out = testutil::capture(
        [&] { m.err = testutil::capture([&] { postmarkerdata(run, engine); }, true); });
    return m;
  }

  // An inputerror has to pass out through both captures, since RefusesMissingSexCodes catches it
  // around this call.
  messages prepare() {
    messages m;
    m.out = testutil::capture(
        [&] { m.err = testutil::capture([&] { preparesexchromosome(run); }, true); });
    return m;
  }
};

genotype g(int a, int b) { return genotype(a, b); }
// A whole row for a map of one marker, where g() gives a single genotype.
std::vector<genotype> one(int a, int b) { return {genotype(a, b)}; }

// Under XY the males have one copy, under ZW the females. An unknown sex code, 0 or 3, is
// hemizygous under neither system.
TEST(Hemizygous, BySexCodeAndSystem) {
  runoptions xy, zw;
  zw.zw = true;
  individ ind;
  const struct {
    int sex;
    bool xy, zw;
  } rows[] = {{1, true, false}, {2, false, true}, {0, false, false}, {3, false, false}};
  for (const auto& r : rows) {
    ind.sexcode = r.sex;
    EXPECT_EQ(hemizygous(&ind, xy), r.xy) << r.sex;
    EXPECT_EQ(hemizygous(&ind, zw), r.zw) << r.sex;
  }
  // No individual at all answers false as well.
  EXPECT_FALSE(hemizygous(nullptr, xy));
}

TEST_F(Sexchromosome, MarkersOfTheSexChromosome) {
  family({{1, {}}}, false, 2, 3);
  // The map ends at marker 4, so k = 5 also checks an index just past the last chromosome.
  for (unsigned int k = 0; k < 6; k++) EXPECT_EQ(onsexchromosome(run, k), k == 3 || k == 4) << k;
  // 0 means that the map has no sex chromosome.
  run.options.sexchromosome = 0;
  for (unsigned int k = 0; k < 6; k++) EXPECT_FALSE(onsexchromosome(run, k)) << k;
  run.options.sexchromosome = 3;  // beyond the map
  for (unsigned int k = 0; k < 6; k++) EXPECT_FALSE(onsexchromosome(run, k)) << k;
}

// The transmission rules, each on one marker of the sex chromosome: sire 1
// (sex 1) and dam 2 (sex 2), their parents 11, 12 and 21, 22, children 5 and
// 6 of generation 2. What the loop writes and leaves.
TEST_F(Sexchromosome, TransmissionRules) {
  // The texts are compared whole, so they fix the order of the messages too. In the first row son
  // 5 has his 2 from dam 2 alone: the strict sweep finds no conflict, and the lenient one drops
  // the sire's 1 1, which no child informs, hence counts({0, 1}).
  struct row {
    const char* name;
    bool zw;
    std::vector<member> people;
    std::string out, err;
    // Only the individuals listed here are looked up; a row may leave out members whose result is
    // already fixed by the messages.
    std::map<int, genotype> after;
  } rows[] = {
      {"XY: a son's X is his mother's: 2 2 under a sire 1 1 is kept; the sire's X reaches no "
       "son, so nothing informs it",
       false,
       {{1, one(1, 1), 0, 0, 1, 1}, {2, one(2, 2), 0, 0, 1, 2}, {5, one(2, 2), 1, 2, 2, 1}},
       "Correction at 1, marker 0 (0;0)\n",
       counts({0, 1}),
       {{1, g(0, 0)}, {2, g(2, 2)}, {5, g(2, 2)}}},
      {"XY: the sex codes tell the mother, in whichever slot she is",
       false,
       {{1, one(2, 2), 0, 0, 1, 2}, {2, one(1, 1), 0, 0, 1, 1}, {5, one(2, 2), 1, 2, 2, 1}},
       "Correction at 2, marker 0 (0;0)\n",
       counts({0, 1}),
       {{1, g(2, 2)}, {2, g(0, 0)}, {5, g(2, 2)}}},
      {"XY: a son's allele not in his mother is cleared",
       false,
       {{1, one(1, 1), 0, 0, 1, 1}, {2, one(2, 2), 0, 0, 1, 2}, {5, one(1, 1), 1, 2, 2, 1}},
       "Clearing 5:0\nCorrection at 1, marker 0 (0;0)\nCorrection at 2, marker 0 (0;0)\n",
       counts({0, 2}),
       {{1, g(0, 0)}, {2, g(0, 0)}, {5, g(0, 0)}}},
      {"XY: a daughter's paternal allele is her father's one allele",
       false,
       {{1, one(1, 1), 0, 0, 1, 1}, {2, one(2, 2), 0, 0, 1, 2}, {5, one(1, 2), 1, 2, 2, 2}},
       "",
       counts({0, 0}),
       {{1, g(1, 1)}, {2, g(2, 2)}, {5, g(1, 2)}}},
      {"XY: a daughter without her father's allele is cleared",
       false,
       {{1, one(1, 1), 0, 0, 1, 1}, {2, one(2, 2), 0, 0, 1, 2}, {5, one(2, 2), 1, 2, 2, 2}},
       "Clearing 5:0\nCorrection at 1, marker 0 (0;0)\nCorrection at 2, marker 0 (0;0)\n",
       counts({0, 2}),
       {{1, g(0, 0)}, {2, g(0, 0)}, {5, g(0, 0)}}},
      {"XY: the father's X came from his mother, not from his father",
       false,
       {{11, one(1, 1), 0, 0, 0, 1}, {12, one(3, 3), 0, 0, 0, 2}, {1, {}, 11, 12, 1, 1},
        {2, one(2, 2), 0, 0, 1, 2}, {5, one(1, 2), 1, 2, 2, 2}},
       "Clearing 5:0\nCorrection at 2, marker 0 (0;0)\nCorrection at 11, marker 0 (0;0)\n"
       "Correction at 12, marker 0 (0;0)\n",
       counts({0, 3}),
       {{5, g(0, 0)}, {11, g(0, 0)}, {12, g(0, 0)}}},
      {"XY: a father's one allele is filled in from his daughter as one code; his own father "
       "informs nothing",
       false,
       {{11, one(1, 1), 0, 0, 0, 1}, {12, one(1, 3), 0, 0, 0, 2}, {1, {}, 11, 12, 1, 1},
        {2, one(2, 2), 0, 0, 1, 2}, {5, one(1, 2), 1, 2, 2, 2}},
       "Correction at 1, marker 0 (1;0)\nCorrection at 11, marker 0 (0;0)\n",
       counts({1, 0, 1}),
       {{1, g(1, 0)}, {2, g(2, 2)}, {5, g(1, 2)}, {11, g(0, 0)}, {12, g(1, 3)}}},
      {"XY: a father whose daughters require two alleles: too many, not a fill; the lenient "
       "sweep, which hands on open phases both ways, does not say so again",
       false,
       {{1, {}, 0, 0, 1, 1}, {2, one(3, 3), 0, 0, 1, 2}, {5, one(1, 3), 1, 2, 2, 2},
        {6, one(2, 3), 1, 2, 2, 2}},
       "",
       "Error, too many matches: 1\t0\n" + counts({0, 0}),
       {{1, g(0, 0)}, {5, g(1, 3)}, {6, g(2, 3)}}},
      {"XY: a founder father with one code is whole; no homozygous fill",
       false,
       {{1, one(5, 0), 0, 0, 0, 1}, {2, one(9, 9), 0, 0, 0, 2}, {5, one(5, 9), 1, 2, 2, 2}},
       "",
       counts({0, 0}),
       {{1, g(5, 0)}, {2, g(9, 9)}, {5, g(5, 9)}}},
      {"XY: a son's allele must come down to his mother from her parents",
       false,
       {{21, one(2, 2), 0, 0, 0, 1}, {22, one(2, 2), 0, 0, 0, 2}, {1, one(1, 1), 0, 0, 1, 1},
        {2, {}, 21, 22, 1, 2}, {5, one(1, 1), 1, 2, 2, 1}},
       "Clearing 5:0\nCorrection at 1, marker 0 (0;0)\nCorrection at 21, marker 0 (0;0)\n"
       "Correction at 22, marker 0 (0;0)\n",
       counts({0, 3}),
       {{5, g(0, 0)}}},
      {"ZW: a daughter's Z is her father's: 2 2 under a dam 1 1 is kept",
       true,
       {{1, one(2, 2), 0, 0, 1, 1}, {2, one(1, 1), 0, 0, 1, 2}, {5, one(2, 2), 1, 2, 2, 2}},
       "Correction at 2, marker 0 (0;0)\n",
       counts({0, 1}),
       {{1, g(2, 2)}, {2, g(0, 0)}, {5, g(2, 2)}}},
      {"ZW: a son without his mother's one allele is cleared",
       true,
       {{1, one(2, 2), 0, 0, 1, 1}, {2, one(1, 1), 0, 0, 1, 2}, {5, one(2, 2), 1, 2, 2, 1}},
       "Clearing 5:0\nCorrection at 1, marker 0 (0;0)\nCorrection at 2, marker 0 (0;0)\n",
       counts({0, 2}),
       {{5, g(0, 0)}}},
      {"ZW: a son with his mother's allele and one of his father's is kept",
       true,
       {{1, one(2, 2), 0, 0, 1, 1}, {2, one(1, 1), 0, 0, 1, 2}, {5, one(1, 2), 1, 2, 2, 1}},
       "",
       counts({0, 0}),
       {{1, g(2, 2)}, {2, g(1, 1)}, {5, g(1, 2)}}},
  };
  for (const row& r : rows) {
    family(r.people, r.zw);
    // prepare() is not run first, so these results come from the sweeps and their transmission
    // rules alone.
    const messages m = correct();
    EXPECT_EQ(m.out, r.out) << r.name;
    EXPECT_EQ(m.err, r.err) << r.name;
    // An individual entered without genotypes reads as 0 0. That is how the father of two
    // daughters who require 1 and 2 from him shows that neither code was filled in.
    for (const auto& [id, want] : r.after) EXPECT_EQ(gen(id), want) << r.name << ": " << id;
  }
}

TEST_F(Sexchromosome, AutosomesKeepTheirRules) {
  // The son of the first row above, on an autosome marker before the sex
  // chromosome: there the sire must have handed on a 2.
  family({{1, {g(1, 1), g(1, 1)}, 0, 0, 1, 1},
          {2, {g(2, 2), g(2, 2)}, 0, 0, 1, 2},
          {5, {g(2, 2), g(2, 2)}, 1, 2, 2, 1}},
         false, 1, 1);
  const messages m = correct();
  // At autosomal marker 0 the son's 2 2 contradicts the sire's 1 1, so his genotype is cleared and
  // both parents, now uninformed, lose theirs. At marker 1 only the dam hands on to him: his 2 2
  // and her 2 2 stay, and just the sire's 1 1 is dropped.
  EXPECT_EQ(m.out,
            "Clearing 5:0\nCorrection at 1, marker 0 (0;0)\nCorrection at 1, marker 1 (0;0)\n"
            "Correction at 2, marker 0 (0;0)\n");
  EXPECT_EQ(gen(5, 0), g(0, 0));
  EXPECT_EQ(gen(5, 1), g(2, 2));
  EXPECT_EQ(gen(2, 1), g(2, 2));
}

// An F1 or F2 needs code 1 or 2 even when untyped, a founder only when typed: in the second case
// the untyped founder 2 has code 0 and is not listed.
TEST_F(Sexchromosome, RefusesMissingSexCodes) {
  struct row {
    const char* name;
    std::vector<member> people;
    std::string message;  // empty: accepted
  } rows[] = {
      {"an F2 without a sex code",
       {{1, one(1, 1), 0, 0, 1, 1}, {2, one(2, 2), 0, 0, 1, 2}, {5, one(2, 2), 1, 2, 2, 0}},
       "ped.txt: the sex chromosome (chromosome 1) needs the sex code (column 4: 1 male, 2 "
       "female) of every F1 and F2 and of every founder typed on it; 1 individual lacks one: 5 "
       "(line 4, sex code 0)"},
      {"an F1 with the unknown code 3 and a typed founder without one",
       {{1, one(1, 1), 0, 0, 0, 0}, {2, {}, 0, 0, 0, 0}, {3, one(2, 2), 1, 2, 1, 3}},
       "ped.txt: the sex chromosome (chromosome 1) needs the sex code (column 4: 1 male, 2 "
       "female) of every F1 and F2 and of every founder typed on it; 2 individuals lack one: 1 "
       "(line 2, sex code 0), 3 (line 4, sex code 3)"},
      {"an untyped founder needs none",
       {{1, {}, 0, 0, 0, 0}, {2, {g(0, 0)}, 0, 0, 0, 2}, {3, one(2, 2), 1, 2, 1, 1}},
       ""},
  };
  for (const row& r : rows) {
    family(r.people);
    // The check returns its text without throwing, and prepare() must throw the very same text
    // below.
    EXPECT_EQ(sexcodeproblems(run), r.message) << r.name;
    // Accepted pedigrees end here; the rest concerns the refusal.
    if (r.message.empty()) continue;
    // Read before the attempt, to show that the refusal comes ahead of any clearing of this
    // genotype.
    const genotype before = gen(r.people.back().id);
    try {
      prepare();
      // Reached only if no exception was thrown; without it an accepted pedigree would pass
      // unnoticed.
      ADD_FAILURE() << r.name << ": accepted";
    } catch (const inputerror& e) {
      EXPECT_EQ(std::string(e.what()), r.message) << r.name;
    }
    EXPECT_EQ(gen(r.people.back().id), before) << r.name << ": nothing changed";
  }
}

TEST_F(Sexchromosome, RefusalListsTheFirstEightAndCounts) {
  std::vector<member> people = {{1, {}, 0, 0, 0, 1}, {2, {}, 0, 0, 0, 2}};
  for (int id = 10; id < 20; id++) people.push_back({id, {}, 1, 2, 2, 0});
  family(people);
  EXPECT_EQ(sexcodeproblems(run),
            "ped.txt: the sex chromosome (chromosome 1) needs the sex code (column 4: 1 male, 2 "
            "female) of every F1 and F2 and of every founder typed on it; 10 individuals lack "
            "one: 10 (line 4, sex code 0), 11 (line 5, sex code 0), 12 (line 6, sex code 0), 13 "
            "(line 7, sex code 0), 14 (line 8, sex code 0), 15 (line 9, sex code 0), 16 (line "
            "10, sex code 0), 17 (line 11, sex code 0) and 2 more");
}

// Both rows start from the same four individuals and differ only in the system, so the cleared
// calls move from males 1 and 5 to females 2 and 6. Kept are the calls on autosomal marker 0,
// homozygous calls such as 1 1, and 1 0, which has only one known code.
TEST_F(Sexchromosome, ClearsHeterozygousCallsOfHemizygousIndividuals) {
  struct row {
    const char* name;
    bool zw;
    std::string err;
    // Full rows over all three markers, so a call cleared in the wrong place shows up as well.
    std::vector<std::pair<int, std::vector<genotype>>> after;
  } rows[] = {
      {"XY: the males' calls of two codes on the X",
       false,
       "warning: 3 heterozygous calls of males on the sex chromosome (chromosome 2) are cleared "
       "before the correction, since a male has one X (markers counted from 0 in the map's "
       "order): individual 1 at marker 1 (1 2), individual 5 at marker 1 (3 4), individual 5 "
       "at marker 2 (2 1)\n"
       "Number of cleared heterozygous calls of males: 3\n",
       {{1, {g(1, 2), g(0, 0), g(1, 1)}},
        {2, {g(1, 2), g(1, 2), g(2, 1)}},
        {5, {g(1, 2), g(0, 0), g(0, 0)}},
        {6, {g(1, 2), g(3, 4), g(1, 0)}}}},
      {"ZW: the females' calls",
       true,
       "warning: 3 heterozygous calls of females on the sex chromosome (chromosome 2) are "
       "cleared before the correction, since a female has one Z (markers counted from 0 in the "
       "map's order): individual 2 at marker 1 (1 2), individual 2 at marker 2 (2 1), "
       "individual 6 at marker 1 (3 4)\n"
       "Number of cleared heterozygous calls of females: 3\n",
       {{1, {g(1, 2), g(1, 2), g(1, 1)}},
        {2, {g(1, 2), g(0, 0), g(0, 0)}},
        {5, {g(1, 2), g(3, 4), g(2, 1)}},
        {6, {g(1, 2), g(0, 0), g(1, 0)}}}},
  };
  for (const row& r : rows) {
    // Marker 0 is an autosome's, markers 1 and 2 the sex chromosome's.
    family({{1, {g(1, 2), g(1, 2), g(1, 1)}, 0, 0, 0, 1},
            {2, {g(1, 2), g(1, 2), g(2, 1)}, 0, 0, 0, 2},
            {5, {g(1, 2), g(3, 4), g(2, 1)}, 1, 2, 1, 1},
            {6, {g(1, 2), g(3, 4), g(1, 0)}, 1, 2, 1, 2}},
           r.zw, 2, 1);
    long warnings = 0;
    recorder changes;
    // Set after family(), which starts the run afresh for each row.
    run.options.warnings = &warnings;
    run.options.corrections = &changes;
    const messages m = prepare();
    EXPECT_EQ(m.out, "") << r.name;
    EXPECT_EQ(m.err, r.err) << r.name;
    // The counter rises by one for the whole message, not by one for each of the three calls it
    // lists.
    EXPECT_EQ(warnings, 1) << r.name;
    for (const auto& [id, row] : r.after) EXPECT_EQ(getind(id)->markerdata, row) << r.name << ": " << id;
    // Stops the test on a wrong number, since the first element is read next.
    ASSERT_EQ(changes.seen.size(), 3u) << r.name;
    const genotypechange& c = changes.seen[0];
    // Sweep 0 marks a change made before the correction loop has begun.
    EXPECT_EQ(c.sweep, 0);
    // The first hemizygous individual by number: male 1 under XY, female 2 under ZW. Both were
    // entered with 1 2 at marker 1, so the remaining checks hold for either system.
    EXPECT_EQ(c.id, r.zw ? 2 : 1);
    EXPECT_EQ(c.marker, 1u);
    EXPECT_EQ(c.why, genotypechange::heterozygoushemizygous);
    // The report keeps the codes as they were before the clearing, although the genotype itself is
    // already 0 0 when the test reads it.
    EXPECT_EQ(c.before[0], 1);
    EXPECT_EQ(c.before[1], 2);
    EXPECT_EQ(c.after[0], 0);
    EXPECT_EQ(c.after[1], 0);
  }
}

TEST_F(Sexchromosome, NothingToClearIsCountedAndNotWarned) {
  // The male has 1 1, which agrees with a single X, and the female may carry two codes.
  family({{1, one(1, 1), 0, 0, 0, 1}, {2, one(1, 2), 0, 0, 0, 2}});
  long warnings = 0;
  run.options.warnings = &warnings;
  const messages m = prepare();
  // The count is printed even when it is 0; only the warning is left out.
  EXPECT_EQ(m.err, "Number of cleared heterozygous calls of males: 0\n");
  EXPECT_EQ(warnings, 0);
}

TEST_F(Sexchromosome, WithoutASexChromosomeNothingHappens) {
  // With a sex chromosome this pedigree would be refused, since F2 5 has no sex code, and male 1
  // has a two-code call that would be cleared. Both must be left alone here.
  family({{1, one(1, 2), 0, 0, 0, 1}, {5, one(3, 4), 1, 0, 2, 0}});
  run.options.sexchromosome = 0;
  const messages m = prepare();
  EXPECT_EQ(m.out, "");
  // Not even the count line appears, unlike on a sex chromosome with nothing to clear.
  EXPECT_EQ(m.err, "");
  EXPECT_EQ(gen(1), g(1, 2));
  EXPECT_EQ(gen(5), g(3, 4));
}

TEST_F(Sexchromosome, WarningListsTheFirstEightCalls) {
  std::vector<member> people;
  // Ten males with one two-code call each: individuals 1 to 8 are named, 9 and 10 only counted.
  for (int id = 1; id <= 10; id++) people.push_back({id, one(1, 2), 0, 0, 0, 1});
  family(people);
  const messages m = prepare();
  EXPECT_NE(m.err.find("individual 8 at marker 0 (1 2) and 2 more\n"), std::string::npos) << m.err;
  // The number at the head covers all ten calls, not just the eight that are listed.
  EXPECT_NE(m.err.find("warning: 10 heterozygous calls"), std::string::npos) << m.err;
}

}  // namespace
