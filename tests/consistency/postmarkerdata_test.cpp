#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "consistency/correction.h"
#include "model/globals.h"
#include "pedigree.h"
#include "testutil.h"

namespace {

struct messages {
  std::string out, err;
};

std::string counts(std::initializer_list<int> sweeps) {
  std::string s;
  for (int n : sweeps) s += "Number of corrected genotypes: " + std::to_string(n) + "\n";
  return s;
}

class Postmarkerdata : public pedigree::pedigreetest {
 protected:
  messages correct() {
    messages m;
    m.out = testutil::capture(
        [&] { m.err = testutil::capture([&] { postmarkerdata(run, engine); }, true); });
    return m;
  }

  // Founder 5 (X) and founder 6 (Y, 9/9) with F2 children 11 and 12 whose
  // genotypes fix which code each of them has from X.
  void family(genotype x, genotype child11, genotype child12, bool xhasparents = false) {
    build(1, {{5, {x}, xhasparents ? 1 : 0, xhasparents ? 2 : 0},
              {6, {{9, 9}}},
              {11, {child11}, 5, 6, 2},
              {12, {child12}, 5, 6, 2}});
    if (xhasparents) build(1, {{1, {}}, {2, {}}});
  }

  void expectsetsempty() {
    for (int id = 1; id < INDCAP; id++) {
      if (run.individer[id]) {
        ASSERT_TRUE(run.individer[id]->allelesets.empty()) << id;
      }
    }
  }
};

}  // namespace

TEST_F(Postmarkerdata, SweepsMessagesAndResults) {
  struct row {
    const char* name;
    std::function<void()> setup;
    std::string out, err;
    std::function<void()> check;
  } rows[] = {
      {"nobody genotyped", [this] { build(1, {{1, {}, 2, 3}, {2, {}}, {3, {}}}); }, "",
       counts({0, 0}),
       [this] { EXPECT_TRUE(getind(1)->markerdata.empty()); }},
      {"strict fill of two required codes", [this] { family({0, 0}, {7, 9}, {2, 9}); },
       "Correction at 5, marker 0 (2;7)\n", counts({1, 0, 0}),
       [this] { EXPECT_EQ(gen(5), genotype(2, 7)); }},
      {"strict fill moves the known code", [this] { family({7, 0}, {2, 9}, {0, 0}); },
       "Correction at 5, marker 0 (2;7)\n", counts({1, 0, 0}),
       [this] { EXPECT_EQ(gen(5), genotype(2, 7)); }},
      {"strict fill of one code, then the founder rule", [this] { family({0, 0}, {4, 9}, {0, 0}); },
       "Correction at 5, marker 0 (4;0)\nCorrection at 5, marker 0 (4;4)\n",
       counts({1, 0, 1, 0, 0}), [this] { EXPECT_EQ(gen(5), genotype(4, 4)); }},
      {"strict fill of one code, not a founder", [this] { family({0, 0}, {4, 9}, {0, 0}, true); },
       "Correction at 5, marker 0 (4;0)\n", counts({1, 0, 0}),
       [this] {
         EXPECT_EQ(gen(5), genotype(4, 0));
         EXPECT_TRUE(getind(1)->markerdata.empty()) << "no code fills an unknown parent";
       }},
      {"too many matches", [this] { family({3, 0}, {5, 9}, {6, 9}); }, "",
       "Error, too many matches: 5\t0\n" + counts({0}) + "Error, too many matches: 5\t0\n" +
           counts({0}),
       [this] { EXPECT_EQ(gen(5), genotype(3, 0)); }},
      {"lenient founder rule", [this] { family({5, 0}, {5, 9}, {0, 0}); },
       "Correction at 5, marker 0 (5;5)\n", counts({0, 1, 0, 0}),
       [this] { EXPECT_EQ(gen(5), genotype(5, 5)); }},
      {"clearing, then the uninformed founders dropped",
       [this] { build(1, {{10, {{5, 6}}, 20, 21, 2}, {20, {{1, 1}}}, {21, {{2, 2}}}}); },
       "Clearing 10:0\nCorrection at 20, marker 0 (0;0)\nCorrection at 21, marker 0 (0;0)\n",
       counts({0, 2}),
       [this] {
         for (int id : {10, 20, 21}) EXPECT_EQ(gen(id), genotype(0, 0)) << id;
       }},
      {"the code 66 stays second",
       [this] {
         build(5, {{1, {{66, 3}, {66, 66}, {3, 66}, {66, 0}, {0, 66}}, 0, 0, 2}});
       },
       "", counts({0, 0}),
       [this] {
         const std::vector<genotype> after = {{3, 66}, {66, 66}, {3, 66}, {0, 66}, {0, 66}};
         EXPECT_EQ(getind(1)->markerdata, after);
       }},
  };
  for (const row& r : rows) {
    resetstate();
    r.setup();
    const messages m = correct();
    EXPECT_EQ(m.out, r.out) << r.name;
    EXPECT_EQ(m.err, r.err) << r.name;
    r.check();
    expectsetsempty();
  }
}

TEST_F(Postmarkerdata, LenientRuleDropsOnlyParentalGenerations) {
  // Founder 5 with a full genotype whose one child is untyped at the marker.
  for (int crossgen : {0, 1, 2}) {
    resetstate();
    build(1, {{5, {{3, 4}}, 0, 0, crossgen}, {6, {}}, {11, {{0, 0}}, 5, 6, 2}});
    const messages m = correct();
    if (crossgen < 2) {
      EXPECT_EQ(m.out, "Correction at 5, marker 0 (0;0)\n") << crossgen;
      EXPECT_EQ(m.err, counts({0, 1})) << crossgen << ": a sweep of clears only ends the loop";
      EXPECT_EQ(gen(5), genotype(0, 0));
    } else {
      EXPECT_EQ(m.out, "");
      EXPECT_EQ(m.err, counts({0, 0}));
      EXPECT_EQ(gen(5), genotype(3, 4));
    }
  }
}

TEST_F(Postmarkerdata, ChildlessIndividualsAreVisitedByTheCorrection) {
  // Individuals with genotypes but no children: the parental generations
  // lose the full genotypes that nothing informs, the F2 keeps them, and
  // its code 66 goes second. 7 has neither genotypes nor genotyped children
  // and is not visited.
  build(2, {{4, {{3, 4}, {66, 5}}, 0, 0, 0},
            {5, {{3, 4}, {66, 5}}, 0, 0, 1},
            {6, {{3, 4}, {66, 5}}, 0, 0, 2},
            {7, {}}});
  const messages m = correct();
  EXPECT_EQ(m.out,
            "Correction at 4, marker 0 (0;0)\nCorrection at 4, marker 1 (0;0)\n"
            "Correction at 5, marker 0 (0;0)\nCorrection at 5, marker 1 (0;0)\n");
  EXPECT_EQ(m.err, counts({0, 4}));
  for (int id : {4, 5}) {
    EXPECT_EQ(gen(id, 0), genotype(0, 0)) << id;
    EXPECT_EQ(gen(id, 1), genotype(0, 0)) << id;
  }
  EXPECT_EQ(gen(6, 0), genotype(3, 4));
  EXPECT_EQ(gen(6, 1), genotype(5, 66));
  EXPECT_TRUE(getind(7)->markerdata.empty());
  expectsetsempty();
}

TEST_F(Postmarkerdata, GenerationRisesOncePerGenotypedIndividualAndSweep) {
  family({0, 0}, {7, 9}, {2, 9});
  build(1, {{40, {}}, {41, {}, 40, 5}});  // no genotypes: no walks
  const int before = engine.generation;
  correct();
  EXPECT_EQ(engine.generation - before, 4 * 3);
  EXPECT_EQ(engine.shiftflagmode, 1);
}

TEST_F(Postmarkerdata, CreatesNoRecordsForUnusedNumbers) {
  family({0, 0}, {7, 9}, {2, 9});
  correct();
  int records = 0;
  for (int id = 0; id < INDCAP; id++) records += run.individer[id] != nullptr;
  EXPECT_EQ(records, 4);
  expectsetsempty();
}

TEST_F(Postmarkerdata, ContradictedFillIsNotMadeAgain) {
  // X (5) is missing; its children require 7 and 2 from it, but X's parents
  // (2, 7) and (3, 3) cannot give it both. The fill (2, 7) is cleared by the
  // next sweep's propagation and must not be made again, else the sweeps
  // would alternate for ever.
  build(1, {{1, {{2, 7}}}, {2, {{3, 3}}}});
  build(1, {{5, {{0, 0}}, 1, 2, 1}, {6, {{9, 9}}}, {11, {{7, 9}}, 5, 6, 2}, {12, {{2, 9}}, 5, 6, 2}});
  const messages m = correct();
  EXPECT_EQ(m.out,
            "Correction at 5, marker 0 (2;7)\nClearing 5:0\n"
            "Correction at 1, marker 0 (0;0)\nCorrection at 2, marker 0 (0;0)\n");
  EXPECT_EQ(m.err, counts({1, 0, 2}));
  EXPECT_EQ(gen(5), genotype(0, 0));
  EXPECT_EQ(gen(11), genotype(7, 9));
  EXPECT_EQ(gen(12), genotype(2, 9));
}

TEST_F(Postmarkerdata, FoundersWithoutGenotypeLines) {
  // F1 20 and 21 are typed at three markers, their parents 30..33 have no
  // line in the marker data file, F2 10 is typed.
  build(3, {{10, {{1, 2}, {1, 2}, {6, 5}}, 20, 21, 2},
            {20, {{1, 1}, {1, 3}, {0, 0}}, 30, 31, 1},
            {21, {{2, 2}, {2, 4}, {5, 5}}, 32, 33, 1},
            {30, {}}, {31, {}}, {32, {}}, {33, {}}});
  const messages m = correct();
  EXPECT_NE(m.out.find("Correction at 30, marker 0 (1;0)\n"), std::string::npos) << m.out;
  EXPECT_NE(m.out.find("Correction at 20, marker 2 (6;0)\n"), std::string::npos) << m.out;
  for (int id : {30, 31, 32, 33}) {
    ASSERT_EQ(getind(id)->markerdata.size(), 3u) << id << " got a full row when first filled";
  }
  // Homozygous F1 codes reach both grandparents; the founder rule of the
  // lenient sweep then makes them homozygous.
  EXPECT_EQ(gen(30, 0), genotype(1, 1));
  EXPECT_EQ(gen(31, 0), genotype(1, 1));
  EXPECT_EQ(gen(32, 0), genotype(2, 2));
  EXPECT_EQ(gen(33, 2), genotype(5, 5));
  EXPECT_EQ(gen(20, 2), genotype(6, 0));
  EXPECT_EQ(gen(10, 2), genotype(6, 5));
  expectsetsempty();
  EXPECT_EQ(m.err.substr(m.err.size() - counts({0}).size()), counts({0}));
}

TEST_F(Postmarkerdata, TellsTheProgressOfEverySweepFromTheCallingThread) {
  struct recorder : progresssink {
    std::thread::id caller = std::this_thread::get_id();
    std::vector<int> sweeps;
    bool elsewhere = false;
    void sweep(int n) override {
      sweeps.push_back(n);
      if (std::this_thread::get_id() != caller) elsewhere = true;
    }
  };
  // Strict fills at every marker, a strict sweep without changes, the
  // lenient one: three sweeps, over markers enough for two threads.
  const int markers = 40;
  auto row = [&](int a, int b) { return std::vector<genotype>(markers, genotype(a, b)); };
  for (unsigned int threads : {1u, 4u}) {
    resetstate();
    recorder r;
    run.options.progress = &r;
    run.options.threads = threads;
    build(markers, {{5, row(0, 0)}, {6, row(9, 9)}, {11, row(7, 9), 5, 6, 2}, {12, row(2, 9), 5, 6, 2}});
    EXPECT_EQ(correct().err, counts({markers, 0, 0}));
    EXPECT_EQ(r.sweeps, (std::vector<int>{1, 2, 3})) << threads << " threads";
    EXPECT_FALSE(r.elsewhere) << threads << " threads";
  }
}

// Codes beyond a byte, filled by workers that share the markers of one row:
// founder 5 without a genotype line gets (2, c) at every marker from its
// children 11 (c, 9) and 12 (2, 9), c = base + marker, the same on any number
// of threads; its row is wide exactly when some code needs it.
TEST_F(Postmarkerdata, FillsKeepCodesBeyondAByteOnAnyNumberOfThreads) {
  const int markers = 40;
  const struct {
    int base;
    bool wide;
  } cases[] = {{10, false}, {215, false}, {240, true}, {1000, true}, {-50, true}};
  for (const auto& c : cases) {
    std::vector<genotype> child11, child12, filled;
    std::string out;
    for (int m = 0; m < markers; m++) {
      const int code = c.base + m;
      child11.push_back(genotype(code, 9));
      child12.push_back(genotype(2, 9));
      filled.push_back(genotype(std::min(2, code), std::max(2, code)));
      out += "Correction at 5, marker " + std::to_string(m) + " (" +
             std::to_string(filled.back().first) + ";" + std::to_string(filled.back().second) +
             ")\n";
    }
    for (unsigned int threads : {1u, 2u, 4u}) {
      resetstate();
      build(markers, {{5, {}},
                      {6, std::vector<genotype>(markers, genotype(9, 9))},
                      {11, child11, 5, 6, 2},
                      {12, child12, 5, 6, 2}});
      run.options.threads = threads;
      messages m;
      m.out = testutil::capture(
          [&] { m.err = testutil::capture([&] { postmarkerdata(run, engine, 1); }, true); });
      const std::string where = std::to_string(c.base) + ", " + std::to_string(threads) + " threads";
      EXPECT_EQ(m.out, out) << where;
      EXPECT_EQ(m.err, counts({markers, 0, 0})) << where;
      EXPECT_TRUE(getind(5)->markerdata == filled) << where;
      EXPECT_EQ(getind(5)->markerdata.wide(), c.wide) << where;
      EXPECT_TRUE(getind(11)->markerdata == child11) << where;
      expectsetsempty();
    }
  }
}
