// The cached walk: block search and index, block entries, the lock, the tail
// cache, thresholds and the staleness of every cache.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "consistency/tracking.h"
#include "engine/blockindex.h"
#include "enginefixture.h"
#include "testutil.h"

using namespace enginefixture;

namespace {

const float NOLIMIT = (float)-1e15;

class CachedWalk : public walktest {
 protected:
  template <bool resume>
  double quick(individ* x, unsigned int a, unsigned int b, int stoppos, int stopstate, double* p,
               float threshold = NOLIMIT, int phase = -1) {
    const threadblock tb = bundle();
    return x->quickanalyze<resume, noneturner>(tb, none, a, b, stoppos, stopstate, phase,
                                               stoppos != -1, p, threshold);
  }

  // Ten markers 10 steps apart with genotypes that leave every marker but 1,
  // 2, 5 and 7 some information, and the caches sized.
  family tenmarkers() {
    evenmap(10);
    sizecaches();
    family f = makefamily();
    for (int m = 0; m < 10; m += 3) side0(f, m, (m / 3) & 1);
    onlystate(f, 4, 1);
    onlystate(f, 8, 3);
    return f;
  }
};

class BlockIndex : public walktest {};

void quarter(double* p) { p[0] = p[1] = p[2] = p[3] = 0.25; }

// Likelihood of a finished walk: its log-likelihood with the total of the
// weights it leaves.
double total(double r, const double* p) { return r + std::log(sum4(p)); }

}  // namespace

TEST_F(BlockIndex, DyadicLayoutForTenMarkers) {
  const struct {
    unsigned int s, B, idx;
  } cases[] = {{0, 2, 0}, {2, 2, 1}, {4, 2, 2}, {6, 2, 3}, {8, 2, 4},
               {0, 4, 5}, {4, 4, 6}, {0, 8, 7}};
  for (auto& c : cases) EXPECT_EQ(blockindex(10, c.s, c.B), c.idx) << c.s << "," << c.B;
  // Every block inside a map gets an entry below the map's length.
  for (unsigned int n = 2; n < 70; n++)
    for (unsigned int B = 2; B <= n; B *= 2)
      for (unsigned int s = 0; s + B <= n; s += B) EXPECT_LT(blockindex(n, s, B), n);
}

TEST_F(CachedWalk, StepSequences) {
  const struct {
    bool resume;
    unsigned int a, b;
    int stoppos, stopstate;
    const char* steps;
  } cases[] = {
      {true, 0, 9, -1, 0, "block(0,8) single(8)"},
      {true, 0, 9, 55, 2, "block(0,4) single(4) lock(5) single(5) block(6,2) single(8)"},
      {true, 0, 9, -1005, 2, "block(0,4) single(4) lock(5) tail(5)"},
      {true, 0, 9, -1005, -1, "block(0,4) single(4) lock(5) single(5) block(6,2) single(8)"},
      {true, 0, 9, 40, 1,
       "block(0,2) single(2) lock(3) single(3) single(4) single(5) block(6,2) single(8)"},
      {true, 0, 9, -1000, 3, "lock(0) tail(0)"},
      {false, 0, 2, -1, 0, "single(0) single(1)"},
      {false, 0, 4, -1, 0, "block(0,2) block(2,2)"},
      {false, 0, 8, -1, 0, "block(0,4) block(4,4)"},
      {true, 0, 8, -1, 0, "block(0,8)"},
      {true, 3, 9, -1, 0, "single(3) block(4,4) single(8)"},
  };
  for (auto& c : cases) {
    resetstate();
    family f = tenmarkers();
    tracing();
    double p[4];
    quarter(p);
    const double r = c.resume ? quick<true>(f.x, c.a, c.b, c.stoppos, c.stopstate, p)
                              : quick<false>(f.x, c.a, c.b, c.stoppos, c.stopstate, p);
    EXPECT_TRUE(std::isfinite(r));
    EXPECT_EQ(toptrace(), c.steps) << c.a << ".." << c.b << " stop " << c.stoppos;
  }
}

TEST_F(CachedWalk, BlocksAreComputedOnceFromFourStartStates) {
  family f = tenmarkers();
  tracing();
  double p[4];
  quarter(p);
  quick<true>(f.x, 0, 9, -1, 0, p);
  EXPECT_EQ(toptrace(true), "compute(0,8) block(0,8) single(8)");
  // The four start-state walks of block (0,8) are each built of two blocks of
  // 4, computed during the first of them.
  EXPECT_EQ(toptrace(true, 1),
            "compute(0,4) block(0,4) compute(4,4) block(4,4) block(0,4) block(4,4) "
            "block(0,4) block(4,4) block(0,4) block(4,4)");
  // A second walk takes everything from the cache.
  tracing();
  quarter(p);
  quick<true>(f.x, 0, 9, -1, 0, p);
  EXPECT_EQ(toptrace(true), "block(0,8) single(8)");
  EXPECT_EQ(engine.enginetrace.steps.size(), 2u);
}

TEST_F(CachedWalk, BlockOnASecondChromosomeKeepsGlobalAlignment) {
  std::vector<double> pos = {0, 10, 20};
  for (int j = 0; j < 10; j++) pos.push_back(j * 10);
  setmap(pos);
  run.chromstarts = {0, 3, 13};
  sizecaches();
  family f = makefamily();
  side0(f, 5, 1);
  tracing();
  double p[4];
  quarter(p);
  quick<true>(f.x, 3, 12, -1, 0, p);
  EXPECT_EQ(toptrace(), "single(3) block(4,4) block(8,4)");
}

TEST_F(CachedWalk, SingleIntervalIsTheFullWalk) {
  family f = tenmarkers();
  const threadblock tb = bundle();
  for (int stop : {-1, 12, 10, -1001}) {
    for (int state : {0, 3}) {
      double a[4], b[4];
      quarter(a);
      quarter(b);
      engine.generation++;
      const double ra = quick<true>(f.x, 1, 2, stop, state, a);
      const double rb = f.x->realanalyze<0, noneturner>(tb, none, 1, 2, stop, state, -1, true, b);
      if (stop == -1001) {
        // The coded stop ends the cached walk in the tail. Marker 1 is
        // untyped, so its emission step keeps the four weights of 1/4 (a
        // normaliser of 1). The full walk carries the forced state's 1/4 over
        // the interval; the tail keeps that 1/4 in its log-likelihood and
        // carries the unit vector of the state: the same likelihood, its
        // weights four times the full walk's.
        EXPECT_EQ(rb, 0) << state;
        EXPECT_EQ(ra, std::log(0.25)) << state;
        for (int k = 0; k < 4; k++) EXPECT_EQ(b[k], 0.25 * a[k]) << state << " " << k;
        EXPECT_GT(a[state], 0.5) << state;
        continue;
      }
      EXPECT_EQ(ra, rb) << stop;
      for (int k = 0; k < 4; k++) EXPECT_EQ(a[k], b[k]);
    }
  }
}

TEST_F(CachedWalk, GridPositionAUnitOfTheLastPlaceFromAMarkerLiesAtTheMarker) {
  // Ten markers 10 steps apart, marker 4 fully informative; the stop at 40
  // with each state forced gives the likelihoods of the marker exactly on
  // the grid when the marker stands a few units of the last place away,
  // before or after it, in the full walk and in the cached one.
  auto likelihoods = [&](double d, bool cached) {
    std::vector<double> pos;
    for (int j = 0; j < 10; j++) pos.push_back(j * 10 + (j == 4 ? d : 0));
    setmap(pos);
    sizecaches();
    family f = makefamily();
    onlystate(f, 4, 1);
    side0(f, 7, 0);
    engine.generation++;
    std::vector<double> l;
    for (int t = 0; t < 4; t++) {
      double p[4];
      quarter(p);
      const threadblock tb = bundle();
      const double r = cached ? quick<true>(f.x, 0, 9, 40, t, p)
                              : f.x->realanalyze<0, noneturner>(tb, none, 0, 9, 40, t, -1,
                                                                false, p);
      l.push_back(total(r, p));
    }
    return l;
  };
  for (bool cached : {false, true}) {
    const std::vector<double> exact = likelihoods(0, cached);
    for (double d : {5.684341886080802e-14, -5.684341886080802e-14, 5e-10, -5e-10}) {
      SCOPED_TRACE(std::to_string(d) + (cached ? " cached" : " full"));
      const std::vector<double> l = likelihoods(d, cached);
      for (int t = 0; t < 4; t++) EXPECT_NEAR(l[t], exact[t], 1e-9) << t;
    }
  }
}

TEST_F(CachedWalk, EmptyStretch) {
  family f = tenmarkers();
  double p[4] = {0.1, 0.2, 0.3, 0.4};
  EXPECT_EQ(quick<false>(f.x, 4, 4, -1, 0, p), 0);
  EXPECT_EQ(quick<true>(f.x, 5, 4, -1, 0, p), 0);
  EXPECT_EQ(p[3], 0.4);
  // A walk that restarts from the lock ignores its first marker.
  quarter(p);
  const double r = quick<true>(f.x, 0, 9, 55, 0, p);
  ASSERT_TRUE(std::isfinite(r));
  double q[4] = {0.1, 0.2, 0.3, 0.4};
  EXPECT_EQ(quick<true>(f.x, 5, 5, 55, 1, q), engine.quickfactor[0]);
  EXPECT_EQ(q[0], engine.quickmem[0][0]);
}

TEST_F(CachedWalk, FourForcedWalksShareTheLock) {
  family f = tenmarkers();
  for (int stop : {55, 40, 3, -1005, -1000, -1008}) {
    engine.generation++;
    double value[4], weights[4][4];
    tracing();
    for (int t = 0; t < 4; t++) {
      quarter(weights[t]);
      value[t] = quick<true>(f.x, 0, 9, stop, t, weights[t]);
      ASSERT_TRUE(std::isfinite(value[t]));
    }
    // Only the first took the lock; the other three restarted from it.
    int locks = 0, restarts = 0;
    for (const tracestep& s : engine.enginetrace.steps) {
      if (s.depth != 0) continue;
      locks += s.what == tracestep::lock;
      restarts += s.what == tracestep::restart;
    }
    EXPECT_EQ(locks, 1) << stop;
    EXPECT_EQ(restarts, 3) << stop;
    // Each gives what a walk from the first marker gives.
    for (int t = 0; t < 4; t++) {
      engine.generation++;
      double p[4];
      quarter(p);
      EXPECT_EQ(quick<true>(f.x, 0, 9, stop, t, p), value[t]) << stop << " " << t;
      for (int k = 0; k < 4; k++) EXPECT_EQ(p[k], weights[t][k]);
    }
  }
}

TEST_F(CachedWalk, TailIsReusedWithItsLock) {
  family f = tenmarkers();
  double p[4];
  tracing();
  double first[3];
  const int phases[3] = {-1, 0, 1};
  for (int i = 0; i < 3; i++) {
    quarter(p);
    first[i] = quick<true>(f.x, 0, 9, -1003, 2, p, NOLIMIT, phases[i]);
  }
  // The tail behind marker 3 was walked once, by the first walk (the other
  // walks of depth 1 are the start-state walks of block (0,2)).
  EXPECT_EQ(toptrace(false, 0), "block(0,2) single(2) lock(3) tail(3) restart(3) tail(3) restart(3) tail(3)");
  const std::string inner = toptrace(false, 1);
  const std::string tail = "block(4,4) single(8)";
  ASSERT_GE(inner.size(), tail.size());
  EXPECT_EQ(inner.substr(inner.size() - tail.size()), tail);
  EXPECT_EQ(inner.find(tail), inner.size() - tail.size());
  for (int i = 0; i < 3; i++) {
    engine.generation++;
    quarter(p);
    EXPECT_EQ(quick<true>(f.x, 0, 9, -1003, 2, p, NOLIMIT, phases[i]), first[i]) << i;
  }
}

TEST_F(CachedWalk, TailAboveZeroIsComputedAgain) {
  // Untyped markers behind the coded marker, and a tail that ends with a
  // block: the block factors carry ln 4 and the tail comes out above 0, which
  // counts as not computed.
  evenmap(10);
  sizecaches();
  family f = makefamily();
  onlystate(f, 1, 2);
  side0(f, 3, 0);
  double p[4], v[3];
  for (int i = 0; i < 3; i++) {
    tracing();
    quarter(p);
    v[i] = quick<true>(f.x, 0, 8, -1005, 1, p);
    EXPECT_NEAR(engine.quickendfactor[0][1], std::log(4.0), 1e-6);
    EXPECT_EQ(toptrace(), i == 0 ? "block(0,4) single(4) lock(5) tail(5)" : "restart(5) tail(5)");
    // The tail walk, at depth 1, is walked by every walk.
    const std::string inner = toptrace(false, 1);
    if (i > 0) {
      EXPECT_EQ(inner, "block(6,2)");
    }
    EXPECT_EQ(inner.substr(inner.size() - 10), "block(6,2)");
  }
  EXPECT_EQ(v[1], v[0]);
  EXPECT_EQ(v[2], v[0]);
}

TEST_F(CachedWalk, ThresholdAbandonsWalks) {
  family f = tenmarkers();
  double p[4];
  quarter(p);
  const double full = quick<true>(f.x, 0, 9, -1, 0, p);
  ASSERT_TRUE(std::isfinite(full));
  ASSERT_LT(full, -1);

  // A threshold at the walk's own value abandons it; one just below does not.
  engine.generation++;
  quarter(p);
  EXPECT_EQ(quick<true>(f.x, 0, 9, -1, 0, p, (float)full + 0.01f), WALKFAIL);
  engine.generation++;
  quarter(p);
  EXPECT_EQ(quick<true>(f.x, 0, 9, -1, 0, p, (float)full - 0.01f), full);

  // Failing in a single step records no hopeless lock, even with the stop
  // point ahead.
  engine.generation++;
  tracing();
  quarter(p);
  EXPECT_EQ(quick<true>(f.x, 1, 9, 55, 0, p, 0.0f), WALKFAIL);
  EXPECT_EQ(toptrace(), "single(1)");
  EXPECT_NE(engine.quickgen[0], engine.generation);
}

TEST_F(CachedWalk, NoLimitFailsOnlyWhenNonFinite) {
  family f = tenmarkers();
  double p[4];
  quarter(p);
  EXPECT_NE(quick<true>(f.x, 0, 9, -1, 0, p), WALKFAIL);
  // A marker where no state survives.
  f.x->markerdata.set(6, genotype(7, 8));
  f.p0->markerdata.set(6, genotype(1, 1));
  engine.generation++;
  quarter(p);
  EXPECT_EQ(quick<true>(f.x, 0, 9, -1, 0, p), WALKFAIL);
  engine.generation++;
  quarter(p);
  EXPECT_EQ(quick<false>(f.x, 0, 8, -1, 0, p), WALKFAIL);
}

TEST_F(CachedWalk, HopelessLockStopsLaterWalksAtOnce) {
  family f = tenmarkers();
  double p[4];
  tracing();
  quarter(p);
  // Abandoned right after the first block, with its stop point still ahead.
  EXPECT_EQ(quick<true>(f.x, 0, 9, 55, 0, p, 100.0f), WALKFAIL);
  EXPECT_EQ(toptrace(), "block(0,4) hopeless(0,4)");
  EXPECT_EQ(engine.quickgen[0], engine.generation);
  EXPECT_EQ(engine.lockpos[0], 55);
  EXPECT_EQ(engine.quickfactor[0], WALKFAIL);

  // Any later walk with that stop point and a threshold above F fails at once.
  for (float th : {-1e10f, -5.0f, NOLIMIT}) {
    tracing();
    quarter(p);
    EXPECT_EQ(quick<true>(f.x, 0, 9, 55, 1, p, th), WALKFAIL);
    ASSERT_EQ(engine.enginetrace.steps.size(), 1u);
    EXPECT_EQ(engine.enginetrace.steps[0].what, tracestep::restart);
  }
  // Another stop point walks normally, and so does the same one a generation later.
  quarter(p);
  EXPECT_TRUE(std::isfinite(quick<true>(f.x, 0, 9, 56, 1, p)));
  engine.generation++;
  quarter(p);
  EXPECT_NE(quick<true>(f.x, 0, 9, 55, 1, p), WALKFAIL);
}

TEST_F(CachedWalk, HopelessLockOnlyWhenTheStopLiesAhead) {
  family f = tenmarkers();
  double p[4];
  quarter(p);
  // No stop point, or one behind the failing block: no lock of any kind.
  EXPECT_EQ(quick<true>(f.x, 0, 9, -1, 0, p, 100.0f), WALKFAIL);
  EXPECT_NE(engine.quickgen[0], engine.generation);
  tracing();
  quarter(p);
  EXPECT_EQ(quick<true>(f.x, 6, 9, 55, 0, p, 100.0f), WALKFAIL);
  EXPECT_EQ(toptrace(), "block(6,2)");
  EXPECT_NE(engine.quickgen[0], engine.generation);
  quarter(p);
  EXPECT_EQ(quick<true>(f.x, 6, 9, -1003, 0, p, 100.0f), WALKFAIL);
  EXPECT_NE(engine.quickgen[0], engine.generation);
}

TEST_F(CachedWalk, StaleEntriesAreNeverReused) {
  family f = tenmarkers();
  double p[4];
  quarter(p);
  const double before = quick<true>(f.x, 0, 9, -1, 0, p);
  const int oldgen = engine.generation;
  EXPECT_EQ(engine.done[0][blockindex(10, 0, 8)], oldgen);

  // Other genotypes under a new generation: the old entries still hold the
  // old values but must be recomputed.
  engine.generation++;
  onlystate(f, 2, 2);
  onlystate(f, 6, 0);
  tracing();
  quarter(p);
  const double after = quick<true>(f.x, 0, 9, -1, 0, p);
  EXPECT_EQ(toptrace(true), "compute(0,8) block(0,8) single(8)");
  double q[4];
  quarter(q);
  const threadblock tb = bundle();
  const double ref = fullwalk(f.x, tb, 0, 9, -1, 0, -1, q);
  EXPECT_NEAR(total(after, p), total(ref, q), 1e-4);
  EXPECT_GT(std::fabs(after - before), 0.1);

  // The same stop point a generation later does not restart from the lock.
  quarter(p);
  quick<true>(f.x, 0, 9, 55, 0, p);
  engine.generation++;
  tracing();
  quarter(p);
  quick<true>(f.x, 0, 9, 55, 0, p);
  EXPECT_EQ(engine.enginetrace.top().front().what, tracestep::compute);
  EXPECT_EQ(toptrace(), "block(0,4) single(4) lock(5) single(5) block(6,2) single(8)");
}

TEST_F(CachedWalk, ZeroFilledEntriesAreNeverValid) {
  family f = tenmarkers();
  ASSERT_NE(engine.generation, 0);
  tracing();
  double p[4];
  quarter(p);
  quick<true>(f.x, 0, 9, -1, 0, p);
  EXPECT_EQ(toptrace(true), "compute(0,8) block(0,8) single(8)");
  EXPECT_NE(engine.factors[0][blockindex(10, 0, 8)][0], 0.0f);
}

TEST_F(CachedWalk, BlockCacheShorterThanTheMapIsSizedToIt) {
  evenmap(10);
  family f = makefamily();
  side0(f, 3, 1);
  for (int m = 0; m < SHIFTMODES; m++) {
    engine.done[m].clear();
    engine.factors[m].assign(3, factorentry{});
    engine.cacheprobs[m].clear();
  }
  double p[4];
  quarter(p);
  const double r = quick<true>(f.x, 0, 9, -1, 0, p);
  EXPECT_TRUE(std::isfinite(r));
  EXPECT_EQ(engine.done[0].size(), 10u);
  EXPECT_EQ(engine.factors[0].size(), 10u);
  EXPECT_EQ(engine.cacheprobs[0].size(), 10u);
}

TEST_F(CachedWalk, PerModeTablesUseTheCurrentShiftMode) {
  family f = tenmarkers();
  engine.shiftflagmode = 1;
  double p[4];
  quarter(p);
  EXPECT_TRUE(std::isfinite(quick<true>(f.x, 0, 9, -1005, 2, p)));
  EXPECT_EQ(engine.quickgen[1], engine.generation);
  EXPECT_EQ(engine.lockpos[1], -1005);
  EXPECT_EQ(engine.quickmark[1], 5);
  EXPECT_EQ(engine.done[1][blockindex(10, 0, 4)], engine.generation);
  EXPECT_LE(engine.quickendfactor[1][2], 0);
  EXPECT_EQ(engine.quickgen[0], 0);
  EXPECT_EQ(engine.done[0][blockindex(10, 0, 4)], 0);
  EXPECT_EQ(engine.quickendfactor[0][2], 0);

  engine.shiftflagmode = SHIFTMODES;
  quarter(p);
  EXPECT_THROW(quick<true>(f.x, 0, 9, -1, 0, p), std::out_of_range);
  engine.shiftflagmode = -1;
  EXPECT_THROW(quick<true>(f.x, 0, 9, -1, 0, p), std::out_of_range);
}

TEST_F(CachedWalk, RefusesCallerErrors) {
  family f = tenmarkers();
  double p[4];
  quarter(p);
  EXPECT_THROW(quick<true>(f.x, 0, 10, -1, 0, p), std::out_of_range);
  EXPECT_THROW(quick<true>(f.x, 0, 9, -1005, 4, p), std::out_of_range);
  EXPECT_THROW(quick<true>(f.x, 0, 9, -1, 0, nullptr), std::invalid_argument);
}

TEST_F(CachedWalk, TraceIsOffUnlessSwitchedOn) {
  family f = tenmarkers();
  double p[4];
  quarter(p);
  const double untraced = quick<true>(f.x, 0, 9, 55, 1, p);
  EXPECT_TRUE(engine.enginetrace.steps.empty());
  EXPECT_EQ(engine.enginetrace.depth, 0);
  // Tracing records the steps without changing what the walk computes.
  engine.generation++;
  tracing();
  quarter(p);
  EXPECT_EQ(quick<true>(f.x, 0, 9, 55, 1, p), untraced);
  EXPECT_FALSE(engine.enginetrace.steps.empty());
  EXPECT_EQ(engine.enginetrace.depth, 0);
}

TEST_F(CachedWalk, StopPointsInOneIntervalShareTheWayThere) {
  // With the parent cache on (the analysis stage), the first walk of a
  // generation with its stop point strictly inside interval 5 -> 6 leaves a
  // snapshot of its way there; walks with other stop points inside that
  // interval continue from it and take the lock as they would have.
  family f = tenmarkers();
  const parentcacheguard on(engine.parentcache);
  sizeparentcache(bundle());
  enginestate alone;
  alone.reuse.on = false;
  const parentcacheguard aloneon(alone.parentcache);
  sizeparentcache(makethreadblock(alone, run));
  const struct {
    int stoppos, stopstate;
    float threshold;
    const char* steps;
  } cases[] = {
      {52, 0, NOLIMIT, "block(0,4) single(4) lock(5) single(5) block(6,2) single(8)"},
      {55, 2, NOLIMIT, "prefix(5) lock(5) single(5) block(6,2) single(8)"},
      {55, 3, NOLIMIT, "restart(5) single(5) block(6,2) single(8)"},
      {58, 1, NOLIMIT, "prefix(5) lock(5) single(5) block(6,2) single(8)"},
      // Another threshold: the way there is walked again.
      {56, 1, -1e10f, "block(0,4) single(4) lock(5) single(5) block(6,2) single(8)"},
      {57, 1, -1e10f, "prefix(5) lock(5) single(5) block(6,2) single(8)"},
      // On a marker the stop point lies in two intervals: no snapshot.
      {50, 0, NOLIMIT, "block(0,4) lock(4) single(4) single(5) block(6,2) single(8)"},
      {53, 0, NOLIMIT, "block(0,4) single(4) lock(5) single(5) block(6,2) single(8)"},
      {45, 0, NOLIMIT, "block(0,4) lock(4) single(4) single(5) block(6,2) single(8)"},
      {41, 0, NOLIMIT, "prefix(4) lock(4) single(4) single(5) block(6,2) single(8)"},
      // A stop-marker code takes no snapshot and leaves the last one.
      {-1004, 0, NOLIMIT, "block(0,4) lock(4) tail(4)"},
      {49, 0, NOLIMIT, "prefix(4) lock(4) single(4) single(5) block(6,2) single(8)"},
  };
  for (auto& c : cases) {
    tracing();
    double p[4];
    quarter(p);
    const double r = quick<true>(f.x, 0, 9, c.stoppos, c.stopstate, p, c.threshold);
    EXPECT_EQ(toptrace(), c.steps) << c.stoppos;
    // The same walk alone, in a generation of its own and without reuse.
    alone.generation++;
    const threadblock tb = makethreadblock(alone, run);
    double q[4];
    quarter(q);
    const double want = f.x->quickanalyze<true, noneturner>(tb, none, 0, 9, c.stoppos,
                                                            c.stopstate, -1, true, q, c.threshold);
    EXPECT_EQ(r, want) << c.stoppos;
    for (int k = 0; k < 4; k++) EXPECT_EQ(q[k], p[k]) << c.stoppos;
  }
  // A generation later nothing is reused.
  engine.generation += 2000;
  tracing();
  double p[4];
  quarter(p);
  quick<true>(f.x, 0, 9, 55, 0, p);
  EXPECT_EQ(toptrace(), "block(0,4) single(4) lock(5) single(5) block(6,2) single(8)");
}
