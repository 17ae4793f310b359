// The tracking at the individual under study, with and without the parent
// cache, against a literal recursive evaluation that keeps its own memo: the
// same results and the same memo contents after every call.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "consistency/flags.h"
#include "consistency/tracking.h"
#include "model/globals.h"
#include "testutil.h"

namespace {

// Independent model of the tracking, with its own memo. It holds references to run and engine
// rather than copies, so changes the test makes to the generation or shift mode reach both
// evaluations at once.
struct reference {
  const rundata& run;
  const enginestate& engine;
  uint64_t memo[128] = {};

  reference(const rundata& r, const enginestate& e) : run(r), engine(e) {}

  // Sums the branch's words into an index below 128. Marker 6 with shiftp 0, phasep 0, flagp 1, k
  // 1, p 1 and mode 0 gives 2 + 4 + 8 + 16 + 32 = 62. Unusual words can leave the range: shiftp
  // and phasep both -1, with the rest 0, give -4. The result is then -1, and that branch is not
  // memoized.
  int slot(unsigned int marker, int shiftp, int phasep, int flagp, int k, int p) const {
    const long long v = (long long)(marker & 3u) + 4LL * ((long long)shiftp + phasep + 1) +
                        8LL * flagp + 16LL * k + 32LL * p + 64LL * (engine.shiftflagmode & 1);
    return v >= 0 && v < 128 ? (int)v : -1;
  }

  // Width 2 is the individual itself, 1 a parent and 0 a grandparent. Each position c of the
  // genotype pairs allele with one code. Parent f must then hand on allele, and the other parent
  // the remaining code. The position's value is its base weight times both branch values, so one
  // impossible branch makes it 0.
  double track(const individ* x, unsigned int allele, unsigned int marker, unsigned int flag,
               int phaseflag, int shiftflag, int width) {
    // An absent relative is the neutral factor 1.0, so it rules nothing out.
    if (!x) return 1.0;
    const genotype gt = x->gen(marker);
    const int g[2] = {gt.first, gt.second};
    int cfirst = 0, clast = 1, P = -1;
    // With phase -1 or below width 2 both positions are tried. Otherwise only phaseflag is, its
    // low bit choosing the position and the rest going up in P: phase 3 tries position 1 with P =
    // 1, phase -2 position 0 with P = -1.
    if (!(phaseflag == -1 || width < 2)) {
      cfirst = clast = phaseflag;
      P = phaseflag >> 1;
    }
    // Unique per generation and marker, since marker is below the marker count: 9 markers,
    // generation 2 and marker 4 give 22. Widening before the multiplication keeps large products
    // from wrapping at 32 bits.
    const uint64_t stamp = (uint64_t)run.markerposes.size() * (uint64_t)engine.generation + marker;
    double result = 0;
    // Stops at the first position with a nonzero value, so two fitting positions are not added up.
    for (int c = cfirst; c <= clast && result == 0; c++) {
      unsigned int a = allele;
      if (markermiss<false>(a, (unsigned int)g[c & 1])) continue;
      if (width == 0) {
        result += 0.5;
        continue;
      }
      const int f = flag & 1;
      const int k = (c & 1) ^ ((shiftflag ^ f) & 1);
      double base = 0.5;
      // Swapping two equal codes changes nothing, so only the pairing with k = 1 is evaluated, at
      // full weight. With flag and shift 0 that is c = 1.
      if (g[0] == g[1]) {
        if (k == 0) continue;
        base = 1.0;
      }
      int fl[2], ph[2], sh[2], sl[2];
      // Only the call at width 2 gets memo slots. At lower widths the index is -1, for which has
      // answers false and put does nothing.
      for (int p = 0; p < 2; p++) {
        fl[p] = upflagit((int)(flag >> 1), p, width);
        ph[p] = upflagit(P, p, width >> 1);
        sh[p] = upflagit(shiftflag >> 1, p, width >> 2);
        sl[p] = width == 2 ? slot(marker, sh[p], ph[p], fl[p], k, p) : -1;
      }
      auto has = [&](int s) { return s >= 0 && memo[s] == stamp; };
      auto put = [&](int s) {
        if (s >= 0) memo[s] = stamp;
      };
      // A stamp means the branch was already found to be 0 for this generation and marker. Nonzero
      // values are never recorded.
      if (has(sl[f])) continue;
      double t;
      if (has(sl[1 - f])) {
        t = 0;
      } else {
        // The branch of parent 1 - f goes first. If it is 0, parent f is not evaluated and its
        // slot stays unstamped. This order shows in the memo contents, which the test compares.
        t = track(x->parents[1 - f], (unsigned int)g[1 - (c & 1)], marker, (unsigned int)fl[1 - f],
                  ph[1 - f], sh[1 - f], width >> 1);
        if (t == 0) put(sl[1 - f]);
      }
      base *= t;
      if (base == 0) continue;
      const double t2 =
          track(x->parents[f], a, marker, (unsigned int)fl[f], ph[f], sh[f], width >> 1);
      if (t2 == 0) put(sl[f]);
      if (t2 * base != 0) result += t2 * base;
    }
    return result;
  }
};

class Parentcache : public testutil::runtest {
 protected:
  // X 1 with parents 2, 3 and grandparents 4..7; relatives absent or without
  // genotype lines at random, genotypes from a few codes with 0 and 66.
  void randompedigree(std::mt19937& rng, int markers) {
    run.markerposes.assign((size_t)markers, 0.0);
    const int codes[] = {0, 1, 2, 3, 66, 1, 2};
    std::uniform_int_distribution<int> code(0, 6), coin(0, 5);
    for (int id = 1; id <= 7; id++) {
      individ* x = getind(id);
      x->markerdata.clear();
      if (coin(rng) > 0)
        for (int m = 0; m < markers; m++)
          x->markerdata.push_back(genotype(codes[code(rng)], codes[code(rng)]));
      // The individuals are reused from round to round, so old links go before new ones are drawn.
      x->parents[0] = x->parents[1] = nullptr;
    }
    // A coin of 0, one chance in six, leaves the parent out.
    auto link = [&](int child, int p0, int p1) {
      getind(child)->parents[0] = coin(rng) ? getind(p0) : nullptr;
      getind(child)->parents[1] = coin(rng) ? getind(p1) : nullptr;
    };
    link(1, 2, 3);
    link(2, 4, 5);
    link(3, 6, 7);
  }

  void compareruns(bool cacheon) {
    std::mt19937 rng(cacheon ? 99 : 98);
    const threadblock tb = bundle();
    const trackpossibleparams params{nullptr};
    // Lives through all rounds, so its memo keeps stamps of earlier generations, which must no
    // longer answer.
    reference ref(run, engine);
    const int markers = 9;
    const int phases[] = {-1, -1, -1, 0, 1, 2, 3, -2, -3};
    const int shifts[] = {0, 1, 0, 1, 2, 3, -1};
    std::uniform_int_distribution<int> marker(0, markers - 1), state(0, 3), phase(0, 8),
        shift(0, 6), flagpick(0, 9), anyflag(0, 15);
    for (int round = 0; round < 400; round++) {
      // The pedigree is about to change. Without a new generation, stamps from the last one would
      // answer for it.
      engine.generation++;
      randompedigree(rng, markers);
      sizeparentcache(tb);
      const parentcacheguard guard(engine.parentcache);
      // The run without the cache goes through the same sizing and guard, and only then clears the
      // switch.
      if (!cacheon) engine.parentcache.on = false;
      const individ* x = getind(1);
      for (int call = 0; call < 60; call++) {
        // The mode may change between calls of one generation, so both halves of the memo fill up.
        engine.shiftflagmode = shift(rng) % 2;
        const unsigned int m = (unsigned int)marker(rng);
        // Eight draws in ten give the even words 0, 2, 4 and 6, the form the filter check below
        // uses for states 0 to 3. The rest range over 0 to 15.
        const unsigned int flag = flagpick(rng) < 8 ? 2u * (unsigned int)state(rng)
                                                    : (unsigned int)anyflag(rng);
        const int ph = phases[phase(rng)];
        // Mostly the current mode, as the callers pass; other words now and then.
        const int pick = shifts[shift(rng)];
        const int sh = pick == 0 ? engine.shiftflagmode : pick;
        const double want = ref.track(x, 0, m, flag, ph, sh, 2);
        const double got = x->trackpossible<false, false>(tb, 0, m, flag, ph, sh, params, 2);
        // Exact equality, without a tolerance. A failed ASSERT leaves this helper, so one mismatch
        // does not set off a string of later ones.
        ASSERT_EQ(got, want) << "round " << round << " marker " << m << " flag " << flag
                             << " phase " << ph << " shift " << sh;
        ASSERT_EQ(std::memcmp(ref.memo, engine.impossible, sizeof engine.impossible), 0)
            << "memo differs after round " << round << " call " << call;
        // The emission filter of the walks on the same memo.
        if (studysite::handles(0, ph, engine.shiftflagmode) && call % 3 == 0) {
          // The value 1e-31 lies under the 1e-30 limit. State 1 must therefore become 0 without
          // being tracked, leaving no stamp.
          double a[4] = {0.25, 1e-31, 0.5, 0.25}, b[4] = {0.25, 1e-31, 0.5, 0.25};
          studysite(*x, tb, m).filter(a, ph, engine.shiftflagmode);
          // States run in ascending order, because a stamp left by one state can answer for the
          // next.
          for (int s = 0; s < 4; s++) {
            if (b[s] < 1e-30)
              b[s] = 0;
            else if (ref.track(x, 0, m, 2u * (unsigned int)s, ph, engine.shiftflagmode, 2) == 0)
              b[s] = 0;
          }
          for (int s = 0; s < 4; s++) ASSERT_EQ(a[s], b[s]) << "state " << s;
          ASSERT_EQ(std::memcmp(ref.memo, engine.impossible, sizeof engine.impossible), 0);
        }
      }
    }
  }
};

}  // namespace

TEST_F(Parentcache, TrackingMatchesTheRecursiveEvaluationWithTheCacheOff) { compareruns(false); }

TEST_F(Parentcache, TrackingMatchesTheRecursiveEvaluationWithTheCacheOn) { compareruns(true); }

TEST_F(Parentcache, EntriesOfAnEarlierGenerationOrIndividualAreNotUsed) {
  // Parent 2 of X 1 carries (1, 1); its parents are absent. Handing it allele
  // 2 is impossible, allele 1 possible.
  run.markerposes.assign(1, 0.0);
  individ* x = getind(1);
  individ* y = getind(8);
  individ* p = getind(2);
  // Both individuals share parent p, whose only code is 1. The first code of x fits it, while
  // neither code of y does.
  x->markerdata = {genotype(1, 3)};
  y->markerdata = {genotype(2, 3)};
  p->markerdata = {genotype(1, 1)};
  x->parents[0] = p;
  y->parents[0] = p;
  const threadblock tb = bundle();
  sizeparentcache(tb);
  const parentcacheguard guard(engine.parentcache);
  engine.generation++;
  EXPECT_GT(studysite(*x, tb, 0).parentvalue(0, 0, 0), 0);
  // Same generation, another individual under study: its own entry.
  EXPECT_EQ(studysite(*y, tb, 0).parentvalue(0, 0, 0), 0);
  // Asked again after y, x must still get its own answer and not the 0 just found for y.
  EXPECT_GT(studysite(*x, tb, 0).parentvalue(0, 0, 0), 0);
  // A new generation with a changed genotype is evaluated afresh.
  engine.generation++;
  p->markerdata = {genotype(2, 2)};
  EXPECT_EQ(studysite(*x, tb, 0).parentvalue(0, 0, 0), 0);
}
