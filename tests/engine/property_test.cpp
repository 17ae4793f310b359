// The cached walk against the uncached one on many small random families and
// maps: one or two sexes, missing genotypes, markers sharing a position.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "consistency/flags.h"
#include "consistency/tracking.h"
#include "enginefixture.h"
#include "testutil.h"

using namespace enginefixture;

namespace {

const float NOLIMIT = (float)-1e15;

struct randomcase {
  unsigned int first, last;  // the chromosome walked
  int mode;
  family f;
};

// Normalised weights and log-likelihood of a finished walk.
struct outcome {
  double ll;
  double w[4];
};

outcome finish(double r, const double* p) {
  outcome o;
  const double s = sum4(p);
  o.ll = r + std::log(s);
  for (int k = 0; k < 4; k++) o.w[k] = p[k] / s;
  return o;
}

class WalkProperty : public walktest {
 protected:
  // A map of one or two chromosomes (the walk covers the last one, so that its
  // markers do not start at index 0), built the way the map reader builds it
  // with a step of 1, and a family whose genotypes are dropped down the
  // pedigree along the chromosome, then partly cleared.
  randomcase makecase(std::mt19937& rng) {
    resetstate();
    auto uni = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };

    const int sexes = uni(1, 2);
    const int before = chance(0.5) ? uni(1, 5) : 0;
    const int n = uni(2, 17);
    run.markerposes.clear();
    run.actrec[0].clear();
    run.actrec[1].clear();
    run.chromstarts.clear();
    std::vector<double> sexpos[2];
    for (int c = 0; c < (before ? 2 : 1); c++) {
      const int count = (before && c == 0) ? before : n;
      run.chromstarts.push_back((unsigned int)run.markerposes.size());
      double P[2] = {0, 0};
      for (int j = 0; j < count; j++) {
        for (int k = 0; k < 2; k++) {
          if (k == 1 && sexes == 1) {
            P[1] = P[0];
            continue;
          }
          const double start = uni(0, 3);
          const double step = chance(0.15) ? 0 : uni(5, 25);
          P[k] = j == 0 ? start : P[k] + step;
        }
        const double A = (P[0] + P[1]) * 0.5;
        const size_t m = run.markerposes.size();
        run.markerposes.push_back(A);
        for (int k = 0; k < 2; k++) {
          const double D = j > 0 ? A - run.markerposes[m - 1] : 0;
          if (j > 0 && D != 0)
            run.actrec[k].push_back((P[k] - sexpos[k].back()) * -0.02 / D);
          else
            run.actrec[k].push_back(-1.0);
          sexpos[k].push_back(P[k]);
        }
      }
    }
    run.chromstarts.push_back((unsigned int)run.markerposes.size());
    sizecaches();

    randomcase rc;
    rc.first = run.chromstarts[run.chromstarts.size() - 2];
    rc.last = run.chromstarts.back() - 1;
    rc.mode = uni(0, 1);
    rc.f = makefamily();

    // Drop alleles: each grandparent has two random alleles; each parent takes
    // one from each of its parents; the F2 takes from each parent the allele
    // that the state bit of that side names, the state changing along the map.
    int state = uni(0, 3);
    int pside[2] = {uni(0, 3), uni(0, 3)};  // which allele each parent takes from its parents
    for (unsigned int m = 0; m < run.markerposes.size(); m++) {
      if (run.actrec[0][m] != -1.0) {
        // Bit b of the state recombines with the distance of sex b.
        for (int b = 0; b < 2; b++) {
          if (chance(flip(sexpos[b][m] - sexpos[b][m - 1]))) state ^= 1 << b;
          for (int q = 0; q < 2; q++)
            if (chance(0.2)) pside[q] ^= 1 << b;
        }
      } else if (m > 0 && std::count(run.chromstarts.begin(), run.chromstarts.end(), m)) {
        state = uni(0, 3);
      }
      individ* gp[2][2] = {{rc.f.g00, rc.f.g01}, {rc.f.g10, rc.f.g11}};
      individ* par[2] = {rc.f.p0, rc.f.p1};
      int pg[2][2];  // parent q's alleles: [0] from its parent slot 0, [1] from slot 1
      for (int q = 0; q < 2; q++) {
        for (int h = 0; h < 2; h++) {
          const int a0 = uni(1, 4), a1 = uni(1, 4);
          gp[q][h]->markerdata.set(m, genotype(a0, a1));
          pg[q][h] = ((pside[q] >> h) & 1) ? a1 : a0;
        }
        par[q]->markerdata.set(m, genotype(pg[q][0], pg[q][1]));
      }
      const int x0 = pg[0][state & 1], x1 = pg[1][(state >> 1) & 1];
      rc.f.x->markerdata.set(m, chance(0.5) ? genotype(x0, x1) : genotype(x1, x0));
      for (individ* i : {rc.f.x, rc.f.p0, rc.f.p1, rc.f.g00, rc.f.g01, rc.f.g10, rc.f.g11}) {
        genotype g = i->markerdata[m];
        if (chance(0.5)) std::swap(g.first, g.second);
        if (chance(0.2)) g = {0, 0};
        else if (chance(0.05)) g.second = 0;
        i->markerdata.set(m, g);
      }
    }
    engine.shiftflagmode = rc.mode;
    return rc;
  }

  outcome cached(const randomcase& rc, int stoppos, int stopstate, int phase = -1) {
    const threadblock tb = bundle();
    double p[4] = {0.25, 0.25, 0.25, 0.25};
    const double r = rc.f.x->quickanalyze<true, noneturner>(tb, none, rc.first, rc.last, stoppos,
                                                            stopstate, phase, true, p, NOLIMIT);
    return finish(r, p);
  }

  outcome uncached(const randomcase& rc, int stoppos, int stopstate, int phase = -1) {
    const threadblock tb = bundle();
    double p[4] = {0.25, 0.25, 0.25, 0.25};
    const double r =
        fullwalk(rc.f.x, tb, (int)rc.first, (int)rc.last, stoppos, stopstate, phase, p);
    return finish(r, p);
  }
};

// Single-precision block entries: agreement to a few parts in a million of
// the likelihood, and of the weights.
void expectclose(const outcome& a, const outcome& b, double lltol, double wtol, const char* what,
                 int pos, int state) {
  ASSERT_TRUE(std::isfinite(a.ll)) << what << " " << pos << " " << state;
  ASSERT_TRUE(std::isfinite(b.ll)) << what << " " << pos << " " << state;
  EXPECT_NEAR(a.ll, b.ll, lltol) << what << " at " << pos << " state " << state;
  for (int k = 0; k < 4; k++)
    EXPECT_NEAR(a.w[k], b.w[k], wtol) << what << " at " << pos << " state " << state << " w" << k;
}

void expectsame(const outcome& a, const outcome& b, const char* what, int pos, int state) {
  EXPECT_EQ(a.ll, b.ll) << what << " at " << pos << " state " << state;
  for (int k = 0; k < 4; k++) EXPECT_EQ(a.w[k], b.w[k]) << what << " " << pos << " " << state;
}

const int CASES = 40;
const double LLTOL = 1e-4, WTOL = 1e-4;

}  // namespace

TEST_F(WalkProperty, CachedWalkMatchesTheFullWalk) {
  std::mt19937 rng(20240611);
  for (int c = 0; c < CASES; c++) {
    SCOPED_TRACE("case " + std::to_string(c));
    randomcase rc = makecase(rng);
    const outcome all = cached(rc, -1, 0);
    expectclose(all, uncached(rc, -1, 0), LLTOL, WTOL, "unforced", -1, 0);

    const int P0 = (int)run.markerposes[rc.first], P1 = (int)run.markerposes[rc.last];
    for (int p = P0; p <= P1; p++) {
      double sum = 0;
      for (int t = 0; t < 4; t++) {
        const outcome q = cached(rc, p, t);
        expectclose(q, uncached(rc, p, t), LLTOL, WTOL, "forced", p, t);
        sum += std::exp(q.ll - all.ll);
      }
      // The four forced walks share out the unforced likelihood, up to the
      // floors that the forcing adds. (A grid position below a first marker
      // at a fractional position lies on no interval: nothing is forced.)
      if (p >= run.markerposes[rc.first]) EXPECT_NEAR(sum, 1.0, 2e-4) << "at " << p;
      else EXPECT_NEAR(sum, 4.0, 1e-3) << "at " << p;
    }
  }
}

TEST_F(WalkProperty, StopMarkerCodesMatchTheFullWalk) {
  std::mt19937 rng(77);
  for (int c = 0; c < CASES; c++) {
    SCOPED_TRACE("case " + std::to_string(c));
    randomcase rc = makecase(rng);
    const outcome all = cached(rc, -1, 0);
    for (unsigned int m = rc.first; m <= rc.last; m++) {
      const int code = -1000 - (int)m;
      for (int t = 0; t < 4; t++) {
        for (int phase : {-1, 0, 1}) {
          const outcome q = cached(rc, code, t, phase);
          const outcome u = uncached(rc, code, t, phase);
          if (!std::isfinite(u.ll)) {
            // No state fits at the coded marker under this phase.
            EXPECT_FALSE(std::isfinite(q.ll) && q.ll > -1e14) << m << " " << t << " " << phase;
            continue;
          }
          const double d = u.ll - all.ll;
          if (d < -12) {
            // A forced state that the data rule out at the coded marker lives
            // on the floor alone; the tail starts from a unit vector where the
            // full walk starts from the floored weight, so the floors behind
            // the marker fall differently. Both stay far below the others.
            EXPECT_LT(q.ll, all.ll - 10) << m << " " << t << " " << phase;
            continue;
          }
          // The floors weigh more the less likely the forced state is.
          const double tol = d > -7 ? LLTOL : 10 * LLTOL;
          expectclose(q, u, tol, tol, "coded", (int)m, t);
        }
      }
    }
  }
}

TEST_F(WalkProperty, LockRestartsAndTailReuseChangeNothing) {
  std::mt19937 rng(4242);
  for (int c = 0; c < CASES; c++) {
    SCOPED_TRACE("case " + std::to_string(c));
    randomcase rc = makecase(rng);
    std::vector<int> stops;
    const int P0 = (int)run.markerposes[rc.first], P1 = (int)run.markerposes[rc.last];
    for (int p = P0; p <= P1; p += 3) stops.push_back(p);
    for (unsigned int m = rc.first; m <= rc.last; m++) stops.push_back(-1000 - (int)m);
    for (int stop : stops) {
      // All states and phases in one generation: the lock and the tails are shared.
      engine.generation++;
      outcome shared[4][3];
      const int phases[3] = {-1, 0, 1};
      for (int i = 0; i < 3; i++)
        for (int t = 0; t < 4; t++) shared[t][i] = cached(rc, stop, t, phases[i]);
      // Each alone, with every cache stale.
      for (int i = 0; i < 3; i++)
        for (int t = 0; t < 4; t++) {
          engine.generation++;
          const outcome alone = cached(rc, stop, t, phases[i]);
          if (std::isfinite(alone.ll) || std::isfinite(shared[t][i].ll))
            expectsame(shared[t][i], alone, "shared", stop, t);
        }
    }
  }
}

TEST_F(WalkProperty, EmissionAgreesWithTheTracking) {
  std::mt19937 rng(9);
  for (int c = 0; c < CASES; c++) {
    SCOPED_TRACE("case " + std::to_string(c));
    randomcase rc = makecase(rng);
    const threadblock tb = bundle();
    const trackpossibleparams params{nullptr};
    for (unsigned int m = rc.first; m < rc.last; m++) {
      for (int phase : {-1, 0, 1}) {
        for (int order = 0; order < 2; order++) {
          // Either the walk or the tracking fills the memo first.
          engine.generation++;
          bool possible[4];
          auto track = [&] {
            for (int s = 0; s < 4; s++)
              possible[s] = rc.f.x->trackpossible<false, false>(
                                tb, 0, m, 2 * s, phase, engine.shiftflagmode, params, 2) != 0;
          };
          if (order == 1) track();
          double p[4] = {0.25, 0.25, 0.25, 0.25};
          rc.f.x->realanalyze<4, noneturner>(tb, none, (int)m, (int)m + 1, -1000 - (int)m, -1,
                                             phase, false, p);
          if (order == 0) track();
          const bool any = possible[0] || possible[1] || possible[2] || possible[3];
          for (int s = 0; s < 4; s++) {
            if (!any) {
              EXPECT_TRUE(std::isnan(p[s]));
            } else {
              EXPECT_EQ(p[s] > 1e-7, possible[s]) << m << " " << phase << " " << s;
            }
          }
        }
      }
    }
  }
}

TEST_F(WalkProperty, EngineStatesShareOnlyTheRunData) {
  // Two engine states over one run data walk two individuals side by side,
  // their generation counters in step, as two workers of one analysis would;
  // each must give what one engine state gives for its individual alone.
  std::mt19937 rng(515);
  for (int c = 0; c < CASES / 4; c++) {
    SCOPED_TRACE("case " + std::to_string(c));
    randomcase rc = makecase(rng);
    // A second family, its genotypes those of the first with the grandparents
    // of each parent exchanged: another inheritance along the chromosome.
    family g;
    individ** parts[7] = {&g.x, &g.p0, &g.p1, &g.g00, &g.g01, &g.g10, &g.g11};
    const individ* from[7] = {rc.f.x, rc.f.p0, rc.f.p1, rc.f.g01, rc.f.g00, rc.f.g11, rc.f.g10};
    for (int i = 0; i < 7; i++) {
      *parts[i] = getind(500 + i);
      (*parts[i])->markerdata = from[i]->markerdata;
    }
    g.x->parents[0] = g.p0;
    g.x->parents[1] = g.p1;
    g.p0->parents[0] = g.g00;
    g.p0->parents[1] = g.g01;
    g.p1->parents[0] = g.g10;
    g.p1->parents[1] = g.g11;

    std::vector<int> stops;
    const int P0 = (int)run.markerposes[rc.first], P1 = (int)run.markerposes[rc.last];
    for (int p = P0; p <= P1; p++) stops.push_back(p);
    for (unsigned int m = rc.first; m <= rc.last; m++) stops.push_back(-1000 - (int)m);

    // The analysis stage: the parent cache on, one generation per stop point.
    auto walks = [&](enginestate& es, individ* who, std::vector<outcome>& out, int stop) {
      const threadblock tb = makethreadblock(es, run);
      for (int t = 0; t < 4; t++) {
        double p[4] = {0.25, 0.25, 0.25, 0.25};
        const double r = who->quickanalyze<true, noneturner>(tb, none, rc.first, rc.last, stop, t,
                                                             -1, true, p, NOLIMIT);
        out.push_back(finish(r, p));
      }
    };
    auto alone = [&](individ* who) {
      enginestate es;
      es.shiftflagmode = rc.mode;
      const parentcacheguard on(es.parentcache);
      sizeparentcache(makethreadblock(es, run));
      std::vector<outcome> out;
      for (int stop : stops) {
        es.generation++;
        walks(es, who, out, stop);
      }
      return out;
    };
    const std::vector<outcome> wantx = alone(rc.f.x), wanty = alone(g.x);

    enginestate a, b;
    a.shiftflagmode = b.shiftflagmode = rc.mode;
    const parentcacheguard ona(a.parentcache), onb(b.parentcache);
    sizeparentcache(makethreadblock(a, run));
    sizeparentcache(makethreadblock(b, run));
    std::vector<outcome> gotx, goty;
    for (int stop : stops) {
      a.generation++;
      b.generation++;
      walks(a, rc.f.x, gotx, stop);
      walks(b, g.x, goty, stop);
    }
    ASSERT_EQ(gotx.size(), wantx.size());
    bool differ = false;
    for (size_t i = 0; i < gotx.size(); i++) {
      const int stop = stops[i / 4], t = (int)(i % 4);
      if (std::isfinite(wantx[i].ll) || std::isfinite(gotx[i].ll))
        expectsame(gotx[i], wantx[i], "first", stop, t);
      if (std::isfinite(wanty[i].ll) || std::isfinite(goty[i].ll))
        expectsame(goty[i], wanty[i], "second", stop, t);
      differ = differ || wantx[i].ll != wanty[i].ll;
    }
    EXPECT_TRUE(differ) << "the two individuals give the same walks";
  }
}
