/*
 * Tests how one individual's genotype at one marker passes codes to its parents' allele sets, or
 * is cleared when no assignment of its two codes to the two parents is possible. The fixture
 * builds a small pedigree around individual 10 with parents 20 and 21, runs the propagation, and
 * collects both parents' sets, 10's genotype and the printed text. Hand-written families pin the
 * strict and lenient results, the growth of the sets and the effect of a clearing on a later walk.
 * The last test runs two engine states over the same random families, one with the parent cache
 * off and one with it on, and requires equal results and equal memos.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "consistency/propagation.h"
#include "consistency/tracking.h"
#include "model/globals.h"
#include "pedigree.h"
#include "testutil.h"

using pedigree::person;

namespace {

struct outcome {
  std::set<int> p0, p1;  // allele sets of parent slots 0 and 1 afterwards
  genotype x;            // X's genotype afterwards
  std::string out;       // standard output
};

class Fixparents : public pedigree::pedigreetest {
 protected:
  // Works on individual 10, so the pedigree must be built first. The sets are read after the call
  // and hold whatever they held before it plus the codes handed on.
  outcome propagate(bool lenient, unsigned int marker = 0) {
    engine.generation++;
    outcome o;
    const threadblock tb = bundle();
    o.out = testutil::capture([&] { getind(10)->fixparents(tb, marker, lenient); });
    o.p0 = set(20, marker);
    o.p1 = set(21, marker);
    o.x = gen(10, marker);
    return o;
  }
};

}  // namespace

TEST_F(Fixparents, PhasesDecideWhatReachesTheParents) {
  struct row {
    const char* name;
    std::function<void()> setup;
    // Expected values in the order of outcome: set of slot 0, set of slot 1, X's genotype, output.
    // With X (1, 2) and both parents (1, 2), either code can come from either parent: strict hands
    // on nothing, lenient gives {1, 2} to both.
    outcome strict, lenient;
  } rows[] = {
      {"phase 0 alone (three generations)", [this] { threegenerations(); },
       {{1}, {2}, {1, 2}, ""}, {{1}, {2}, {1, 2}, ""}},
      {"open phase",
       [this] { build(1, {{10, {{1, 2}}, 20, 21}, {20, {{1, 2}}}, {21, {{1, 2}}}}); },
       {{}, {}, {1, 2}, ""}, {{1, 2}, {1, 2}, {1, 2}, ""}},
      {"no phase",
       [this] { build(1, {{10, {{5, 6}}, 20, 21}, {20, {{1, 1}}}, {21, {{2, 2}}}}); },
       {{}, {}, {0, 0}, "Clearing 10:0\n"}, {{}, {}, {0, 0}, "Clearing 10:0\n"}},
      {"homozygous: phase 1 alone",
       [this] { build(1, {{10, {{7, 7}}, 20, 21}, {20, {{7, 1}}}, {21, {{2, 7}}}}); },
       {{7}, {7}, {7, 7}, ""}, {{7}, {7}, {7, 7}, ""}},
      {"one known code, slot 1 cannot carry it",
       [this] { build(1, {{10, {{3, 0}}, 20, 21}, {20, {{3, 4}}}, {21, {{5, 6}}}}); },
       {{3}, {}, {3, 0}, ""}, {{3}, {}, {3, 0}, ""}},
      {"one known code, both can carry it",
       [this] { build(1, {{10, {{3, 0}}, 20, 21}, {20, {{3, 4}}}, {21, {{3, 6}}}}); },
       {{}, {}, {3, 0}, ""}, {{3}, {3}, {3, 0}, ""}},
      {"missing genotype inserts nothing",
       [this] { build(1, {{10, {{0, 0}}, 20, 21}, {20, {{3, 4}}}, {21, {{5, 6}}}}); },
       {{}, {}, {0, 0}, ""}, {{}, {}, {0, 0}, ""}},
      {"parents without genotype lines",
       [this] { build(1, {{10, {{1, 2}}, 20, 21}, {20, {}}, {21, {{2, 2}}}}); },
       {{1}, {2}, {1, 2}, ""}, {{1}, {2}, {1, 2}, ""}},
      {"missing homozygous parent reached through grandparents",
       [this] {
         // Parent 20 has no genotype, but both its parents are (1, 1), so it can pass 1 and not 2.
         // That rules out the swapped phase, and the strict run can already hand 1 to slot 0 and 2
         // to slot 1.
         build(1, {{10, {{1, 2}}, 20, 21}, {20, {}, 30, 31}, {21, {}, 32, 33},
                   {30, {{1, 1}}}, {31, {{1, 1}}}, {32, {{2, 2}}}, {33, {}}});
       },
       {{1}, {2}, {1, 2}, ""}, {{1}, {2}, {1, 2}, ""}},
  };
  for (const row& r : rows) {
    for (bool lenient : {false, true}) {
      // Each run starts afresh because the one before may have filled the parents' sets or cleared
      // X.
      resetstate();
      r.setup();
      const outcome o = propagate(lenient);
      const outcome& e = lenient ? r.lenient : r.strict;
      const std::string where = std::string(r.name) + (lenient ? ", lenient" : ", strict");
      EXPECT_EQ(o.p0, e.p0) << where;
      EXPECT_EQ(o.p1, e.p1) << where;
      EXPECT_EQ(o.x, e.x) << where;
      EXPECT_EQ(o.out, e.out) << where;
      // The flag mode ends at 1 on every path, also when X was cleared.
      EXPECT_EQ(engine.shiftflagmode, 1) << where;
      EXPECT_TRUE(set(10).empty()) << where << ": X's own set is not touched";
    }
  }
}

TEST_F(Fixparents, FoundersAreNeverCleared) {
  for (genotype g : {genotype(5, 6), genotype(66, 66), genotype(0, 66), genotype(9, 0)}) {
    build(1, {{10, {g}}});
    EXPECT_EQ(propagate(false).out, "") << g.first << "/" << g.second;
    // Checked besides the output, so that a change made without a message would show too.
    EXPECT_EQ(gen(10), g);
  }
}

TEST_F(Fixparents, SetsGrowToTheIndividualsMarkersAndKeepTheirContents) {
  build(3, {{10, {{1, 2}, {7, 7}, {3, 3}}, 20, 21}, {20, {}}, {21, {{2, 2}, {7, 8}, {3, 4}}}});
  // Gives parent 21 a set for marker 0 alone, holding 9. The propagation at marker 1 must then
  // lengthen the row from 1 to 3 without losing that 9.
  getind(21)->allelesets.cover(1);
  getind(21)->allelesets.store();
  getind(21)->allelesets[0].insert(9);
  propagate(false, 1);
  EXPECT_EQ(getind(20)->allelesets.size(), 3u);
  EXPECT_EQ(getind(21)->allelesets.size(), 3u);
  EXPECT_EQ(getind(10)->allelesets.size(), 3u);
  // Codes arrive only in parents: X has a length but no sets of its own.
  EXPECT_TRUE(getind(20)->allelesets.stored());
  EXPECT_TRUE(getind(21)->allelesets.stored());
  EXPECT_FALSE(getind(10)->allelesets.stored());
  EXPECT_EQ(set(20, 1), std::set<int>{7});
  EXPECT_EQ(set(21, 1), std::set<int>{7});
  EXPECT_EQ(set(21, 0), std::set<int>{9});
  EXPECT_TRUE(set(20, 0).empty() && set(20, 2).empty());

  // Marker 0 then adds to the existing set, without resizing it.
  propagate(false, 0);
  // X is (1, 2) and parent 21 is (2, 2), so 2 can come from slot 1 alone; it joins the 9 already
  // there, and 1 goes to slot 0.
  EXPECT_EQ(set(21, 0), (std::set<int>{2, 9}));
  EXPECT_EQ(set(20, 0), std::set<int>{1});
  EXPECT_EQ(set(20, 1), std::set<int>{7});
}

TEST_F(Fixparents, ClearedGenotypeIsMissingForLaterWalks) {
  // X is cleared at marker 0; its child (1, 9), which X's (5, 6) could not
  // explain, is then explained by a missing X that had 1 from parent (1, 1).
  build(1, {{10, {{5, 6}}, 20, 21}, {20, {{1, 1}}}, {21, {{2, 2}}}, {40, {{1, 9}}, 10, 0, 2}});
  EXPECT_EQ(propagate(false).out, "Clearing 10:0\n");
  engine.generation++;
  const threadblock tb = bundle();
  // Called directly because propagate works on individual 10. The 9 cannot come from X, whose
  // parents carry 1 and 2, so it falls to the absent second parent and X's set receives 1.
  EXPECT_EQ(testutil::capture([&] { getind(40)->fixparents(tb, 0, false); }), "");
  EXPECT_EQ(gen(40), genotype(1, 9));
  EXPECT_EQ(set(10), std::set<int>{1});
}

TEST_F(Fixparents, DecidesAsTheTrackingWithItsCacheOnRandomFamilies) {
  // The propagation decides the phases on truth values while the parent
  // cache is off (the correction loop); with the cache on it runs the
  // tracking of the walks. Both must clear, hand on and stamp the memo alike,
  // on families with missing codes, 66, half-calls, negative codes and absent
  // relatives.
  std::mt19937 rng(2718);
  const int codes[] = {0, 1, 2, 3, 66, -5};
  auto pick = [&] { return codes[std::uniform_int_distribution<int>(0, 5)(rng)]; };
  // True once in n draws on average: coin(6) drops a parent link in about one family of six.
  auto coin = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng) == 0; };
  const int markers = 8;
  enginestate cached;
  int cleared = 0, handed = 0;
  for (int round = 0; round < 300; round++) {
    auto row = [&] {
      std::vector<genotype> g;
      // The second code is 1 in at least two of three draws, so relatives often share a code and
      // not nearly every genotype is contradicted.
      for (int m = 0; m < markers; m++) g.emplace_back(pick(), coin(3) ? pick() : 1);
      return g;
    };
    build(markers, {{10, row(), coin(6) ? 0 : 20, coin(6) ? 0 : 21, 2},
                    {20, row(), coin(4) ? 0 : 30, coin(4) ? 0 : 31, 1},
                    {21, row(), coin(4) ? 0 : 32, coin(4) ? 0 : 33, 1},
                    {30, row()}, {31, row()}, {32, row()}, {33, row()}});
    individ* x = getind(10);
    for (int m = 0; m < markers; m++) {
      const genotype before = x->markerdata[m];
      outcome o[2];
      bool result[2];
      // Both engines get the same generation number; otherwise their memo stamps would differ even
      // when the walks agree.
      const int generation = engine.generation + 1;
      const bool lenient = coin(2);
      for (int e = 0; e < 2; e++) {
        enginestate& es = e == 0 ? engine : cached;
        es.generation = generation;
        // The first pass may have cleared X and filled sets, so genotype and sets are put back
        // before each pass. Room is made after the release, since propagatecodes is called here
        // without fixparents around it.
        x->markerdata.set(m, before);
        for (int id : {10, 20, 21}) getind(id)->allelesets.release();
        makeallelesetroom(*x, (unsigned int)m);
        const threadblock tb = makethreadblock(es, run);
        sizeparentcache(tb);
        const parentcacheguard on(es.parentcache);
        // Comes after the guard is built, so that the flag is off during the first pass.
        if (e == 0) es.parentcache.on = false;
        result[e] = propagatecodes(*x, tb, (unsigned int)m, lenient);
        o[e].x = x->markerdata[m];
        // An absent parent has no set to read; its expected set stays empty in both outcomes.
        if (x->parents[0]) o[e].p0 = set(20, (unsigned int)m);
        if (x->parents[1]) o[e].p1 = set(21, (unsigned int)m);
        EXPECT_EQ(es.shiftflagmode, 1);
      }
      ASSERT_EQ(result[0], result[1]) << "round " << round << " marker " << m;
      ASSERT_EQ(o[0].x, o[1].x) << "round " << round << " marker " << m;
      ASSERT_EQ(o[0].p0, o[1].p0) << "round " << round << " marker " << m;
      ASSERT_EQ(o[0].p1, o[1].p1) << "round " << round << " marker " << m;
      for (int slot = 0; slot < 128; slot++)
        ASSERT_EQ(engine.impossible[slot], cached.impossible[slot])
            << "round " << round << " marker " << m << " slot " << slot;
      cleared += result[0];
      handed += !o[0].p0.empty() || !o[0].p1.empty();
    }
  }
  // Both outcomes are common.
  EXPECT_GT(cleared, 200);
  // There are 300 * 8 = 2400 trials, so each floor asks for more than one in twelve.
  EXPECT_GT(handed, 200);
}
