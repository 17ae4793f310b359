#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "consistency/flags.h"
#include "model/globals.h"
#include "pedigree.h"

using pedigree::person;

namespace {

// Exchanges the genotypes of a and b at marker m.
void swapcodes(individ* a, individ* b, unsigned int m) {
  const genotype g = a->markerdata[m];
  a->markerdata.set(m, b->markerdata[m]);
  b->markerdata.set(m, g);
}

class Trackpossible : public pedigree::pedigreetest {
 protected:
  double check(int id, unsigned int allele, unsigned int marker, unsigned int flag, int phase,
               int shift, int width) {
    const threadblock tb = bundle();
    const trackpossibleparams params = {nullptr};
    return getind(id)->trackpossible<false, false>(tb, allele, marker, flag, phase, shift, params,
                                                   width);
  }

  double collect(int id, unsigned int flag, int* linecode, unsigned int marker = 0) {
    const threadblock tb = bundle();
    const trackpossibleparams params = {linecode};
    return getind(id)->trackpossible<false, true>(tb, 0, marker, flag, 0, 0, params, 2);
  }
};

// Memo slot of a parent branch at marker residue 0, unfixed phase, shift
// mode 0: 4 x (phase -1 + 1) + 8 x parent flag + 16 x pairing bit + 32 x slot.
int slot(int parentflag, int k, int p, int mode = 0) {
  return 8 * parentflag + 16 * k + 32 * p + 64 * mode;
}

}  // namespace

TEST_F(Trackpossible, AbsentRelativeConstrainsNothingAndRecordsNothing) {
  const threadblock tb = bundle();
  int code = 5;
  const trackpossibleparams none = {nullptr}, rec = {&code};
  EXPECT_EQ((trackon<false, false>(nullptr, tb, 7, 0, 0, -1, 0, none, 2)), 1.0);
  EXPECT_EQ((trackon<false, true>(nullptr, tb, 7, 0, 0, 0, 0, rec, 2)), 1.0);
  EXPECT_EQ(code, 5);
}

TEST_F(Trackpossible, LeavesAndParentsWeighTheirOwnGenotype) {
  struct row {
    genotype g;
    int width;
    unsigned int allele, flag;
    double expected;
  } rows[] = {
      {{3, 5}, 0, 5, 0, 0.5}, {{3, 5}, 0, 4, 0, 0},   {{3, 5}, 0, 0, 0, 0.5},
      {{0, 0}, 0, 66, 0, 0},  {{0, 0}, 0, 7, 0, 0.5}, {{66, 1}, 0, 66, 0, 0.5},
      // A parent without grandparents: the homozygous rule weighs one ordering 1.0.
      {{4, 4}, 1, 4, 0, 1.0}, {{4, 4}, 1, 0, 0, 1.0}, {{4, 4}, 1, 4, 1, 1.0},
      {{4, 4}, 1, 5, 0, 0},   {{4, 6}, 1, 6, 0, 0.5}, {{4, 6}, 1, 5, 0, 0},
      {{0, 0}, 1, 9, 0, 1.0}, {{0, 0}, 1, 66, 0, 0},
  };
  for (const row& r : rows) {
    build(1, {{1, {r.g}}});
    EXPECT_EQ(check(1, r.allele, 0, r.flag, -1, 0, r.width), r.expected)
        << r.g.first << "/" << r.g.second << " width " << r.width << " allele " << r.allele;
  }
}

TEST_F(Trackpossible, ParentHandsOnFromTheGrandparentItsFlagNames) {
  // Parent (4, 6) with grandparents (4, 4) in slot 0 and (6, 6) in slot 1.
  build(1, {{1, {{4, 6}}, 2, 3}, {2, {{4, 4}}}, {3, {{6, 6}}}});
  EXPECT_EQ(check(1, 4, 0, 0, -1, 0, 1), 0.125);
  EXPECT_EQ(check(1, 6, 0, 1, -1, 0, 1), 0.125);
  EXPECT_EQ(check(1, 4, 0, 1, -1, 0, 1), 0);
  EXPECT_EQ(check(1, 6, 0, 0, -1, 0, 1), 0);
}

TEST_F(Trackpossible, ThreeGenerationsStatesAndPhases) {
  threegenerations();
  struct row {
    unsigned int flag;
    int phase;
    double expected;
  } rows[] = {
      {0, -1, std::ldexp(1.0, -7)}, {0, 0, std::ldexp(1.0, -7)}, {0, 1, 0},
      {2, -1, 0}, {4, -1, 0}, {6, -1, 0}, {2, 0, 0}, {6, 1, 0},
  };
  for (const row& r : rows) {
    engine.generation++;
    EXPECT_EQ(check(10, 0, 0, r.flag, r.phase, 0, 2), r.expected)
        << "flag " << r.flag << " phase " << r.phase;
  }
}

TEST_F(Trackpossible, ImpossibleBranchIsStampedForBothPairingBits) {
  threegenerations();
  EXPECT_EQ(check(10, 0, 0, 6, -1, 0, 2), 0);
  const uint64_t stamp = 1 * (uint64_t)engine.generation + 0;  // one marker
  // State 3 hands parent slot 1 the flag word 1; its branch fails for both
  // positions of X, the main branch (slot 0) is never reached.
  EXPECT_EQ(engine.impossible[slot(1, 0, 1)], stamp);
  EXPECT_EQ(engine.impossible[slot(1, 1, 1)], stamp);
  EXPECT_NE(engine.impossible[slot(1, 0, 0)], stamp);
  EXPECT_NE(engine.impossible[slot(1, 1, 0)], stamp);
}

TEST_F(Trackpossible, MemoServesTheSameGenerationOnlyAndOnlyItsMarker) {
  // Two markers with the same residue (0 and 4) of a five-marker map.
  threegenerations(5);
  EXPECT_EQ(check(10, 0, 0, 6, -1, 0, 2), 0);

  // Swapping the grandparents makes state 3 the explaining one.
  auto swapgrandparents = [this](unsigned int m) {
    swapcodes(getind(30), getind(31), m);
    swapcodes(getind(32), getind(33), m);
  };
  swapgrandparents(0);
  swapgrandparents(4);
  EXPECT_EQ(check(10, 0, 0, 6, -1, 0, 2), 0) << "the memo of this generation answers";
  EXPECT_EQ(check(10, 0, 4, 6, -1, 0, 2), std::ldexp(1.0, -7))
      << "a slot shared with another marker does not answer";
  engine.generation++;
  EXPECT_EQ(check(10, 0, 0, 6, -1, 0, 2), std::ldexp(1.0, -7)) << "stale after generation rises";
}

TEST_F(Trackpossible, MemoStampsOfEarlierGenerationsNeverComeBack) {
  // With 2^16 markers, N x generation reaches 2^32 after 2^16 generations: a
  // stamp taken modulo 2^32 would come back and let a branch found impossible
  // for an earlier individual answer for a later one. Both the path of the
  // walks' words (shift 0) and the general recursion (shift word 2) keep the
  // memo.
  const unsigned int N = 1u << 16;
  for (int shift : {0, 2}) {
    resetstate();
    threegenerations();
    run.markerposes.assign(N, 0.0);
    engine.generation = 1;
    EXPECT_EQ(check(10, 0, 0, 6, -1, shift, 2), 0) << "shift " << shift;
    // Swapping the grandparents makes state 3 the explaining one.
    swapcodes(getind(30), getind(31), 0);
    swapcodes(getind(32), getind(33), 0);
    enginestate fresh;
    const threadblock freshtb = makethreadblock(fresh, run);
    const trackpossibleparams params = {nullptr};
    const double want = getind(10)->trackpossible<false, false>(freshtb, 0, 0, 6, -1, shift,
                                                                params, 2);
    ASSERT_GT(want, 0) << "shift " << shift;
    engine.generation = 1 + (int)N;
    EXPECT_EQ(check(10, 0, 0, 6, -1, shift, 2), want) << "shift " << shift;
  }
}

TEST_F(Trackpossible, HomozygousGenotypeEvaluatesPairingBitOneOnce) {
  for (int shift : {0, 1}) {
    for (int mode : {0, 1}) {
      build(1, {{1, {{5, 5}}}});
      engine.shiftflagmode = mode;
      engine.generation++;
      EXPECT_EQ(check(1, 0, 0, 0, -1, shift, 2), 1.0) << "shift " << shift;

      // With a parent in slot 1 that cannot carry 5, only the slot of
      // pairing bit 1 (in this shift mode) is stamped.
      build(1, {{1, {{5, 5}}, 0, 2}, {2, {{6, 6}}}});
      EXPECT_EQ(check(1, 0, 0, 0, -1, shift, 2), 0);
      const uint64_t stamp = (uint64_t)engine.generation;
      EXPECT_EQ(engine.impossible[slot(0, 1, 1, mode)], stamp)
          << "shift " << shift << " mode " << mode;
      EXPECT_NE(engine.impossible[slot(0, 0, 1, mode)], stamp);
      EXPECT_NE(engine.impossible[slot(0, 1, 1, 1 - mode)], stamp);
    }
  }
}

TEST_F(Trackpossible, HeterozygousFirstPositionThatFitsIsTheResult) {
  // Both positions fit without relatives, but only the first one counts.
  build(1, {{1, {{1, 2}}}});
  EXPECT_EQ(check(1, 0, 0, 0, -1, 0, 2), 0.5);
  EXPECT_EQ(check(1, 0, 0, 0, 1, 0, 2), 0.5);
}

TEST_F(Trackpossible, CollectingFormRecordsTheLinesOfTheStatesPath) {
  // Lines: 30 and 32 (slot 0 of each parent) are line 1, 31 and 33 line 2,
  // so the recorded code of state s is 2 x bit 1 + bit 0 = s when the
  // slot-1 side is visited first.
  threegenerations();
  for (unsigned int s = 0; s < 4; s++) {
    int code = 0;
    EXPECT_EQ(collect(10, 2 * s, &code), std::ldexp(1.0, -5)) << "state " << s;
    EXPECT_EQ(code, (int)s) << "state " << s;
  }
  int code = 0;
  getind(10)->markerdata.set(0, genotype(9, 9));  // codes are not compared
  EXPECT_EQ(collect(10, 2, &code), std::ldexp(1.0, -5));
  EXPECT_EQ(code, 1);
  EXPECT_EQ(collect(10, 2, nullptr), std::ldexp(1.0, -5));
}

TEST_F(Trackpossible, CollectingFormRecordsNothingForAMissingGrandparent) {
  threegenerations();
  getind(21)->parents[0] = getind(21)->parents[1] = nullptr;
  for (unsigned int s = 0; s < 4; s++) {
    int code = 0;
    EXPECT_EQ(collect(10, 2 * s, &code), std::ldexp(1.0, -4)) << "state " << s;
    EXPECT_EQ(code, (int)(s & 1)) << "state " << s;
  }
}

TEST_F(Trackpossible, RelativesWithoutGenotypeLinesReadAsMissing) {
  // Parents and grandparents without marker data, and a parent whose
  // genotype row is shorter than the marker index.
  build(3, {{10, {{1, 2}, {1, 2}, {3, 4}}, 20, 21, 2},
            {20, {}, 30, 31, 1},
            {21, {{2, 2}}, 32, 33, 1},
            {30, {}}, {31, {}}, {32, {}}, {33, {}}});
  for (unsigned int m = 0; m < 3; m++) {
    for (unsigned int s = 0; s < 4; s++) {
      engine.generation++;
      EXPECT_GT(check(10, 0, m, 2 * s, -1, 0, 2), 0) << "marker " << m << " state " << s;
      int code = 0;
      EXPECT_GT(collect(10, 2 * s, &code, m), 0);
    }
  }
  // Marker 0: parent slot 1 (2, 2) must hand on 2, so phase 1 (1 to slot 1)
  // fails.
  EXPECT_EQ(check(10, 0, 0, 0, 1, 0, 2), 0);
}
