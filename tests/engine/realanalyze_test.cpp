// The full walk: emission, floors, per-sex transitions, stop placement and the
// forced state.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "enginefixture.h"
#include "testutil.h"

using namespace enginefixture;

namespace {

// Transition of four weights over d steps with flip probabilities r0 (bit 0)
// and r1 (bit 1).
void move(double* p, double r0, double r1) {
  double T[4];
  for (int e = 0; e < 4; e++) T[e] = ((e & 1) ? r0 : 1 - r0) * ((e & 2) ? r1 : 1 - r1);
  double n[4] = {0, 0, 0, 0};
  for (int v = 0; v < 4; v++)
    for (int u = 0; u < 4; u++) n[v] += p[u] * T[u ^ v];
  for (int v = 0; v < 4; v++) p[v] = n[v];
}

class FullWalk : public walktest {
 protected:
  template <int N>
  double walk(individ* x, int a, int b, int stoppos, int stopstate, int phase, double* p) {
    const threadblock tb = bundle();
    return x->realanalyze<N, noneturner>(tb, none, a, b, stoppos, stopstate, phase, false, p);
  }
};

}  // namespace

TEST_F(FullWalk, EmptyStretchLeavesWeightsUntouched) {
  evenmap(5);
  family f = makefamily();
  onlystate(f, 3, 0);
  const int ends[][2] = {{3, 3}, {4, 3}, {0, 0}};
  for (auto& e : ends) {
    double p[4] = {0.1, 0.2, 0.3, 0.4};
    EXPECT_EQ(walk<0>(f.x, e[0], e[1], -1, 0, -1, p), 0);
    EXPECT_EQ(walk<2>(f.x, e[0], e[1], -1, 0, -1, p), 0);
    EXPECT_EQ(walk<4>(f.x, e[0], e[1], 35, 1, -1, p), 0);
    EXPECT_EQ(p[0], 0.1);
    EXPECT_EQ(p[1], 0.2);
    EXPECT_EQ(p[2], 0.3);
    EXPECT_EQ(p[3], 0.4);
  }
}

TEST_F(FullWalk, SharedPositionRunsEmissionAndFloorsOnly) {
  setmap({0, 0});
  family f = makefamily();
  onlystate(f, 0, 2);
  double p[4] = {0.25, 0.25, 0.25, 0.25};
  EXPECT_DOUBLE_EQ(walk<0>(f.x, 0, 1, -1, 0, -1, p), std::log(0.25));
  EXPECT_EQ(p[0], 1e-7);
  EXPECT_EQ(p[1], 1e-7);
  EXPECT_EQ(p[2], 1.0);
  EXPECT_EQ(p[3], 1e-7);
}

TEST_F(FullWalk, FloorLetsALaterMarkerBringAStateBack) {
  // State 0 alone at marker 0, state 3 alone at marker 1, no distance between:
  // only the floor keeps state 3 alive, so the walk stays finite.
  setmap({0, 0, 0});
  family f = makefamily();
  onlystate(f, 0, 0);
  onlystate(f, 1, 3);
  double p[4] = {0.25, 0.25, 0.25, 0.25};
  const double r = walk<0>(f.x, 0, 2, -1, 0, -1, p);
  EXPECT_DOUBLE_EQ(r, std::log(0.25) + std::log(1e-7));
  EXPECT_DOUBLE_EQ(p[3], 1.0);
  EXPECT_EQ(p[0], 1e-7);
  EXPECT_EQ(p[1], 1e-7);
  EXPECT_EQ(p[2], 1e-7);
}

TEST_F(FullWalk, EachStateBitFlipsWithItsOwnSex) {
  setmap({0, 10});
  run.actrec[0][1] = -0.02;
  run.actrec[1][1] = -0.05;
  family f = makefamily();
  double p[4] = {1, 0, 0, 0};
  EXPECT_EQ(walk<0>(f.x, 0, 1, -1, 0, -1, p), 0);
  const double r0 = flip(10, -0.02), r1 = flip(10, -0.05);
  EXPECT_DOUBLE_EQ(p[0], (1 - r0) * (1 - r1));
  EXPECT_DOUBLE_EQ(p[1], r0 * (1 - r1));
  EXPECT_DOUBLE_EQ(p[2], (1 - r0) * r1);
  EXPECT_DOUBLE_EQ(p[3], r0 * r1);
  EXPECT_DOUBLE_EQ(sum4(p), 1.0);
}

TEST_F(FullWalk, StopInsideAnIntervalSplitsItIntoTwoLegs) {
  setmap({0, 10});
  family f = makefamily();
  const double r4 = flip(4), r6 = flip(6);

  // Ending at the stop: only the first leg (4 steps) is walked.
  double p[4] = {1, 0, 0, 0};
  EXPECT_EQ(walk<4>(f.x, 0, 1, 4, 3, -1, p), 0);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 0);
  EXPECT_DOUBLE_EQ(p[3], r4 * r4);

  // Going on: the forced vector is carried over the other 6 steps; the floor
  // comes after that leg, not between the forcing and the leg.
  double q[4] = {1, 0, 0, 0};
  EXPECT_EQ(walk<0>(f.x, 0, 1, 4, 3, -1, q), 0);
  double e[4] = {0, 0, 0, r4 * r4};
  move(e, r6, r6);
  for (int k = 0; k < 4; k++) EXPECT_DOUBLE_EQ(q[k], e[k]) << k;

  // A negative stop state forces nothing; the two legs make one interval.
  double u[4] = {1, 0, 0, 0};
  EXPECT_EQ(walk<0>(f.x, 0, 1, 4, -1, -1, u), 0);
  double w[4] = {1, 0, 0, 0};
  move(w, r4, r4);
  move(w, r6, r6);
  for (int k = 0; k < 4; k++) EXPECT_NEAR(u[k], w[k], 1e-15) << k;
}

TEST_F(FullWalk, StopAtAMarkerPositionForcesInBothIntervals) {
  setmap({0, 10, 20});
  family f = makefamily();
  double p[4] = {0.25, 0.25, 0.25, 0.25};
  const double r = walk<0>(f.x, 0, 2, 10, 2, -1, p);
  // After the first interval: state 2 forced at its end, the rest floored.
  const double Z = 0.25 + 3e-7;
  EXPECT_DOUBLE_EQ(r, std::log(Z));
  // After the emission at marker 1 the state is forced again before the
  // second interval, so the floored weights do not come along.
  const double c = 0.25 / Z, r10 = flip(10);
  double e[4] = {0, 0, c, 0};
  move(e, r10, r10);
  for (int k = 0; k < 4; k++) EXPECT_DOUBLE_EQ(p[k], e[k]) << k;
}

TEST_F(FullWalk, GridPositionAUnitOfTheLastPlaceFromAMarkerLiesAtTheMarker) {
  // Marker 1 fully informative (state 0 only) at 10 + d steps, stop at 10
  // with state 2 forced. At the marker the forced state meets the emission
  // first: the walk's likelihood is the floor's 1e-7 alone. A stop 1e-6
  // steps past the marker comes after the emission, whose weight of 0.25
  // the walk then keeps in its log-likelihood.
  const double exactr = std::log(1e-7);
  struct {
    double d;
    bool atmarker;
  } cases[] = {{0, true}, {-6e-14, true}, {6e-14, true}, {-5e-10, true}, {5e-10, true},
               {-1e-6, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.d);
    setmap({0, 10 + c.d, 20});
    family f = makefamily();
    onlystate(f, 1, 0);
    double p[4] = {0.25, 0.25, 0.25, 0.25};
    const double r = walk<0>(f.x, 0, 2, 10, 2, -1, p);
    EXPECT_NEAR(r, c.atmarker ? exactr : std::log(0.25), 1e-9);
  }
}

TEST_F(FullWalk, StopMarkerCodeEndsAtTheMarkerWithTheStateKept) {
  setmap({0, 10, 20});
  family f = makefamily();
  onlystate(f, 1, 0);
  struct {
    int t;
    double kept;
  } cases[] = {{0, 1.0}, {1, 1e-7}, {2, 1e-7}, {3, 1e-7}};
  for (auto& c : cases) {
    double p[4] = {0.25, 0.25, 0.25, 0.25};
    EXPECT_DOUBLE_EQ(walk<4>(f.x, 1, 2, -1001, c.t, -1, p), std::log(0.25));
    for (int k = 0; k < 4; k++) EXPECT_EQ(p[k], k == c.t ? c.kept : 0.0) << c.t << " " << k;
  }
  // The same code on the previous interval is no stop there.
  double q[4] = {0.25, 0.25, 0.25, 0.25};
  walk<4>(f.x, 0, 1, -1001, 2, -1, q);
  EXPECT_GT(q[0], 0);
  EXPECT_GT(q[3], 0);
}

TEST_F(FullWalk, StopMarkerCodeWithAPlainWalkForcesAfterTheEmission) {
  setmap({0, 10, 20});
  family f = makefamily();
  side0(f, 1, 1);  // states 1 and 3 possible at marker 1
  double p[4] = {0.25, 0.25, 0.25, 0.25};
  const double r = walk<0>(f.x, 0, 2, -1001, 3, -1, p);
  EXPECT_DOUBLE_EQ(r, std::log(0.5));
  // State 3 (weight 0.5 after the emission) carried over the whole interval.
  const double r10 = flip(10);
  double e[4] = {0, 0, 0, 0.5};
  move(e, r10, r10);
  for (int k = 0; k < 4; k++) EXPECT_DOUBLE_EQ(p[k], e[k]) << k;
}

TEST_F(FullWalk, FixedPhaseAtAHomozygousCodedMarker) {
  setmap({0, 10});
  family f = makefamily();
  f.x->markerdata.set(0, genotype(5, 5));
  struct {
    int mode, stoppos, phase;
    bool ruledout;
  } cases[] = {
      {0, -1000, 0, true}, {0, -1000, 1, false}, {1, -1000, 0, false}, {1, -1000, 1, true},
      {0, -1000, -1, false}, {1, -1000, -1, false},
      {0, -1, 0, false},  // the phase applies only at the coded marker
      {0, -1000, 2, true}, {0, -1000, 3, false},  // only bit 0 picks the position
  };
  for (auto& c : cases) {
    engine.generation++;
    engine.shiftflagmode = c.mode;
    double p[4] = {0.25, 0.25, 0.25, 0.25};
    const double r = walk<4>(f.x, 0, 1, c.stoppos, -1, c.phase, p);
    if (c.ruledout) {
      EXPECT_TRUE(std::isinf(r) && r < 0) << c.mode << " " << c.phase;
      EXPECT_TRUE(std::isnan(p[0]));
    } else {
      EXPECT_EQ(r, 0) << c.mode << " " << c.phase;
    }
  }
}

TEST_F(FullWalk, NullWeightsWalkFromAQuarterEach) {
  evenmap(4);
  family f = makefamily();
  onlystate(f, 0, 1);
  side0(f, 1, 0);
  onlystate(f, 2, 2);
  for (int stop : {-1, 15, -1002}) {
    double p[4] = {0.25, 0.25, 0.25, 0.25};
    const double with = walk<0>(f.x, 0, 3, stop, 1, -1, p);
    EXPECT_EQ(walk<0>(f.x, 0, 3, stop, 1, -1, nullptr), with);
    EXPECT_TRUE(std::isfinite(with));
  }
}

TEST_F(FullWalk, SkipsTheFirstEmissionOnlyInTheSecondVariant) {
  setmap({0, 10, 20});
  family f = makefamily();
  onlystate(f, 0, 1);
  onlystate(f, 1, 1);
  double a[4] = {0.25, 0.25, 0.25, 0.25}, b[4] = {0.25, 0.25, 0.25, 0.25};
  const double ra = walk<0>(f.x, 0, 2, -1, 0, -1, a);
  const double rb = walk<2>(f.x, 0, 2, -1, 0, -1, b);
  const double r10 = flip(10);
  // State 1 alone at marker 0, then its share (1 - r)^2 of staying at marker 1.
  EXPECT_DOUBLE_EQ(ra, std::log(0.25) + 2 * std::log(1 - r10));
  // Without the emission at marker 0 the uniform start is carried unchanged
  // to marker 1, where only state 1 survives.
  EXPECT_DOUBLE_EQ(rb, std::log(0.25));
  EXPECT_LT(ra, rb);
}

TEST_F(FullWalk, NoSurvivingStateMakesTheWalkNonFinite) {
  setmap({0, 10, 20});
  family f = makefamily();
  f.x->markerdata.set(1, genotype(7, 8));
  f.p0->markerdata.set(1, genotype(1, 1));
  f.p1->markerdata.set(1, genotype(1, 1));
  double p[4] = {0.25, 0.25, 0.25, 0.25};
  const double r = walk<0>(f.x, 0, 2, -1, 0, -1, p);
  EXPECT_FALSE(std::isfinite(r));
}

TEST_F(FullWalk, RefusesAStretchOutsideTheMap) {
  evenmap(3);
  family f = makefamily();
  double p[4] = {0.25, 0.25, 0.25, 0.25};
  EXPECT_THROW(walk<0>(f.x, 1, 3, -1, 0, -1, p), std::out_of_range);
  EXPECT_THROW(walk<0>(f.x, -1, 1, -1, 0, -1, p), std::out_of_range);
  run.actrec[1].pop_back();
  EXPECT_THROW(walk<0>(f.x, 1, 2, -1, 0, -1, p), std::out_of_range);
}
