// The emission entry filled straight from the genotypes (engine/emissionfill.h)
// against the one that the tracking of the parents fills
// (emissionstep::fill): the same states pass and the same memo writes are
// kept, for every kind of genotype, absent relative and shift mode.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "consistency/tracking.h"
#include "engine/emissionfill.h"
#include "enginefixture.h"
#include "testutil.h"

using namespace enginefixture;

namespace {

// What an entry says, as text: the states that pass, then per state the
// memo writes (slot, and the slot that spares it or "always").
std::string describe(const emissionentry& e) {
  std::string r = "possible ";
  r.append(std::to_string(e.possible));
  for (int s = 0; s < 4; s++) {
    const int n = (e.writes >> (2 * s)) & 3;
    r.append(" | ").append(std::to_string(s)).append(":");
    for (int i = 0; i < n; i++) {
      r.append(" ").append(std::to_string(e.slot[s][i])).append("/");
      r += e.unless[s][i] == emissionentry::ALWAYS ? std::string("always")
                                                   : std::to_string(e.unless[s][i]);
    }
  }
  return r;
}

class EmissionFill : public walktest {
 protected:
  // Both fills of x at marker m in shift mode w, as text.
  std::pair<std::string, std::string> both(individ* x, unsigned int m, int w) {
    const threadblock tb = bundle();
    *tb.shiftflagmode = w;
    sizeparentcache(tb);
    emissionentry tracked, direct;
    emissionstep::fill(tracked, *x, tb, m, w);
    emissionfill::fill(direct, *x, tb, m, w);
    EXPECT_EQ(tracked.who, direct.who);
    EXPECT_EQ(tracked.stamp, direct.stamp);
    return {describe(tracked), describe(direct)};
  }
};

// Named cases with the states that must pass (bit s of `possible`).
TEST_F(EmissionFill, NamedGenotypesLetThroughTheStatesTheyAllow) {
  evenmap(4);
  const family f = makefamily();
  parentcacheguard on(engine.parentcache);
  for (int s = 0; s < 4; s++) {
    onlystate(f, 1, s);
    engine.generation++;  // the parent cache holds the genotypes of one generation
    const auto [tracked, direct] = both(f.x, 1, 0);
    EXPECT_EQ(direct, tracked) << "only state " << s;
    EXPECT_EQ(direct.substr(0, direct.find(" |")), "possible " + std::to_string(1 << s))
        << "only state " << s;
  }
  // Untyped everywhere: every state passes, nothing is written.
  f.x->markerdata.set(2, {0, 0});
  engine.generation++;
  const auto [tracked, direct] = both(f.x, 2, 1);
  EXPECT_EQ(direct, tracked);
  EXPECT_EQ(direct, "possible 15 | 0: | 1: | 2: | 3:");
}

// Random families: codes 0 (missing), 1 to 3 and the reserved 66, parents
// and grandparents absent now and then, both shift modes, the four memo
// slot groups of marker & 3.
TEST_F(EmissionFill, RandomFamiliesGiveTheEntryOfTheTracking) {
  evenmap(4);
  const family f = makefamily();
  parentcacheguard on(engine.parentcache);
  std::mt19937 rng(20261221);
  const int codes[] = {0, 1, 2, 3, 66};
  auto code = [&] { return codes[rng() % 5]; };
  int passing = 0, ruledout = 0;
  for (int round = 0; round < 20000; round++) {
    const unsigned int m = round % 4;
    for (individ* i : {f.x, f.p0, f.p1, f.g00, f.g01, f.g10, f.g11})
      i->markerdata.set(m, genotype(code(), code()));
    f.x->parents[0] = rng() % 8 ? f.p0 : nullptr;
    f.x->parents[1] = rng() % 8 ? f.p1 : nullptr;
    f.p0->parents[0] = rng() % 4 ? f.g00 : nullptr;
    f.p0->parents[1] = rng() % 4 ? f.g01 : nullptr;
    f.p1->parents[0] = rng() % 4 ? f.g10 : nullptr;
    f.p1->parents[1] = rng() % 4 ? f.g11 : nullptr;
    engine.generation++;
    const int w = (round / 4) % 2;
    const auto [tracked, direct] = both(f.x, m, w);
    ASSERT_EQ(direct, tracked) << "round " << round;
    (direct.rfind("possible 15 ", 0) == 0 ? passing : ruledout)++;
  }
  // Both kinds of marker are among the cases.
  EXPECT_GT(passing, 1000);
  EXPECT_GT(ruledout, 1000);
}

}  // namespace
