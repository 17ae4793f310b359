/*
 * Exercises the registry of individuals, the reset of the run, the block of pointers given to a
 * thread, and the trimming of a line's end. The fixture tests work on the shared run and engine
 * and need them fresh at the start. Records come into being when getind first asks for a number
 * and stay in their slot of run.individer until resetstate empties it. expectfresh states what
 * fresh means, and it is applied both to an untouched run and to one that was filled and then
 * reset, so the two are held to the same values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "model/clean.h"
#include "model/globals.h"
#include "testutil.h"

namespace {

// Every member of the run data and of the engine state at the value of a
// fresh run.
void expectfresh(const rundata& run, const enginestate& es) {
  EXPECT_EQ(run.discstep, 0.1);
  EXPECT_EQ(run.sexc, 1);
  EXPECT_EQ(run.baserec[0], 0);
  EXPECT_EQ(run.baserec[1], 0);
  EXPECT_TRUE(run.markerposes.empty() && run.chromstarts.empty() &&
              run.markertranslation.empty());
  EXPECT_TRUE(run.actrec[0].empty() && run.actrec[1].empty());
  EXPECT_TRUE(run.dous.empty());
  // size() counts the records made so far, not the slots: it is 0 here although each index below
  // INDCAP can be read and gives null.
  EXPECT_EQ(run.individer.size(), 0u);
  // ASSERT stops at the first filled slot instead of reporting up to INDCAP of them. It leaves
  // only this function, so the engine checks below are then skipped while the calling test goes
  // on.
  for (int i = 0; i < INDCAP; i++) ASSERT_EQ(run.individer[i], nullptr) << i;

  // A member added to the engine state needs a check here and a changed value in
  // ResetGivesAFreshRun, or a reset that forgets it passes unnoticed.
  EXPECT_EQ(es.generation, 1);
  EXPECT_EQ(es.shiftflagmode, 0);
  for (int m = 0; m < SHIFTMODES; m++) {
    EXPECT_EQ(es.quickmark[m], 0);
    EXPECT_EQ(es.quickgen[m], 0);
    EXPECT_EQ(es.lockpos[m], 0);
    EXPECT_EQ(es.quickfactor[m], 0);
    for (int s = 0; s < 4; s++) {
      EXPECT_EQ(es.quickmem[m][s], 0);
      EXPECT_EQ(es.quickendfactor[m][s], 0);
      for (int t = 0; t < 4; t++) EXPECT_EQ(es.quickendprobs[m][s][t], 0);
    }
    EXPECT_TRUE(es.done[m].empty() && es.factors[m].empty() && es.cacheprobs[m].empty());
    EXPECT_TRUE(es.weightcache[m].empty());
  }
  for (uint64_t v : es.impossible) EXPECT_EQ(v, 0u);
  EXPECT_FALSE(es.parentcache.on);
  EXPECT_TRUE(es.parentcache.entries.empty());
  EXPECT_TRUE(es.legcache.empty());
  EXPECT_TRUE(es.reltree.empty());
  EXPECT_FALSE(es.enginetrace.on);
  EXPECT_EQ(es.enginetrace.depth, 0);
  EXPECT_TRUE(es.enginetrace.steps.empty());
}

// The empty classes only give the tests their suite names; set-up and tear-down come from
// testutil::runtest.
class Registry : public testutil::runtest {};
class RunState : public testutil::runtest {};
class ThreadBlock : public testutil::runtest {};

}  // namespace

TEST_F(Registry, NumbersBelowOneAndBeyondCapacityNameNoRecord) {
  // The valid numbers are 1 to INDCAP - 1, so 0 and INDCAP are the nearest refused ones on either
  // side.
  for (int n : {0, -3, INDCAP, INDCAP + 5}) {
    EXPECT_EQ(getind(n), nullptr) << n;
  }
  // A refused lookup must not leave a record behind in some slot.
  for (int i = 0; i < INDCAP; i++) ASSERT_EQ(run.individer[i], nullptr);
  EXPECT_EQ(run.individer.size(), 0u);
}

TEST_F(Registry, FirstLookupCreatesAZeroRecordAndLaterOnesReturnIt) {
  individ* a = getind(7);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->id, 7);
  EXPECT_EQ(a->crossgen, 0);
  EXPECT_EQ(a->parents[0], nullptr);
  EXPECT_EQ(a->parents[1], nullptr);
  EXPECT_FALSE(a->sexflag);
  EXPECT_EQ(a->founderline, 0);
  EXPECT_TRUE(a->markerdata.empty());
  EXPECT_TRUE(a->allelesets.empty());
  EXPECT_EQ(getind(7), a);
  EXPECT_EQ(run.individer[7], a);
  EXPECT_EQ(getind(INDCAP - 1)->id, INDCAP - 1);
  // Number 7 was asked for twice and INDCAP - 1 once, which makes two records, not three.
  EXPECT_EQ(run.individer.size(), 2u);
}

TEST_F(Registry, GenotypeBeyondTheStoredMarkersReadsAsMissing) {
  individ* a = getind(3);
  EXPECT_EQ(a->gen(0), genotype(0, 0));
  a->markerdata = {{1, 2}};
  EXPECT_EQ(a->gen(0), genotype(1, 2));
  // Index 1 is just past the single stored genotype.
  EXPECT_EQ(a->gen(1), genotype(0, 0));
}

TEST_F(Registry, TwoRunsHaveRecordsOfTheirOwn) {
  rundata other;
  individ* a = getind(5);
  individ* b = other.getind(5);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  a->crossgen = 2;
  EXPECT_EQ(b->crossgen, 0);
  EXPECT_EQ(other.individer[5], b);
  // The free function getind works on run, so the same number in another rundata leaves this slot
  // alone.
  EXPECT_EQ(run.individer[5], a);
}

TEST_F(RunState, StartsAtItsInitialValues) {
  expectfresh(run, engine);
  EXPECT_EQ(TYPESEXES[0], 0);
  EXPECT_EQ(TYPESEXES[1], 1);
  EXPECT_EQ(WALKFAIL, -999999986991104.0);
}

TEST_F(RunState, ResetGivesAFreshRun) {
  // Every member away from its initial value.
  run.discstep = 2.5;
  run.sexc = 2;
  run.baserec[0] = run.baserec[1] = -0.05;
  run.markerposes = {0, 10, 20};
  run.actrec[0] = run.actrec[1] = {-1, -0.02, -0.02};
  run.chromstarts = {0, 3};
  run.markertranslation = {1, 2, 3};
  individ* a = getind(4);
  // Needs INDCAP above 1999, since getind gives null beyond the capacity. The high number shows
  // that the reset reaches slots far from the first ones.
  individ* b = getind(1999);
  a->parents[0] = b;
  // The same record is listed twice here and again in reltree, so a reset that freed records
  // through these lists instead of their slots would free it more than once.
  run.dous = {a, a};

  engine.generation = 77;
  engine.shiftflagmode = 1;
  for (int m = 0; m < SHIFTMODES; m++) {
    engine.quickmark[m] = engine.quickgen[m] = engine.lockpos[m] = 3;
    engine.quickfactor[m] = -4;
    for (int s = 0; s < 4; s++) {
      engine.quickmem[m][s] = engine.quickendfactor[m][s] = 0.5;
      for (int t = 0; t < 4; t++) engine.quickendprobs[m][s][t] = 0.25;
    }
    engine.done[m].assign(3, 77);
    engine.factors[m].assign(3, factorentry{{1, 2, 3, 4}});
    engine.cacheprobs[m].resize(3);
    engine.weightcache[m].resize(3);
  }
  for (uint64_t& v : engine.impossible) v = 123;
  engine.parentcache.on = true;
  engine.parentcache.entries.resize(3);
  engine.legcache.resize(3);
  engine.reltree = {a, b};
  engine.enginetrace.on = true;
  engine.enginetrace.depth = 2;
  engine.enginetrace.add(tracestep::single, 1, 1);

  resetstate();
  expectfresh(run, engine);
  // The numbers can be given out again.
  individ* c = getind(4);
  ASSERT_NE(c, nullptr);
  // The new record may lie at the address of the old one, so its content is checked and not its
  // pointer.
  EXPECT_EQ(c->parents[0], nullptr);
  EXPECT_EQ(run.individer[1999], nullptr);
}

TEST_F(ThreadBlock, PointsAtOneEngineStateAndTheRunData) {
  const threadblock t = bundle();
  EXPECT_EQ(t.generation, &engine.generation);
  EXPECT_EQ(t.shiftflagmode, &engine.shiftflagmode);
  // Arrays decay to the address of their first element and need no &, unlike the single members.
  // Equal addresses show that the block refers to the engine state and holds no copy.
  EXPECT_EQ(t.quickmark, engine.quickmark);
  EXPECT_EQ(t.quickgen, engine.quickgen);
  EXPECT_EQ(t.lockpos, engine.lockpos);
  EXPECT_EQ(t.quickfactor, engine.quickfactor);
  EXPECT_EQ(t.quickmem, engine.quickmem);
  EXPECT_EQ(t.impossible, engine.impossible);
  EXPECT_EQ(t.done, engine.done);
  EXPECT_EQ(t.factors, engine.factors);
  EXPECT_EQ(t.cacheprobs, engine.cacheprobs);
  EXPECT_EQ(t.quickendfactor, engine.quickendfactor);
  EXPECT_EQ(t.quickendprobs, engine.quickendprobs);
  EXPECT_EQ(t.parentcache, &engine.parentcache);
  EXPECT_EQ(t.weightcache, engine.weightcache);
  EXPECT_EQ(t.legcache, &engine.legcache);
  EXPECT_EQ(t.reltree, &engine.reltree);
  EXPECT_EQ(t.enginetrace, &engine.enginetrace);
  EXPECT_EQ(t.run, &run);

  // The bundle of another engine state over the same run data shares the
  // run data only.
  enginestate other;
  // The block holds addresses inside other and is valid only while other lives.
  const threadblock u = makethreadblock(other, run);
  EXPECT_EQ(u.run, &run);
  EXPECT_EQ(u.generation, &other.generation);
  EXPECT_EQ(u.impossible, other.impossible);
  EXPECT_EQ(u.parentcache, &other.parentcache);
  EXPECT_EQ(u.legcache, &other.legcache);
  EXPECT_EQ(u.enginetrace, &other.enginetrace);
}

TEST(Clean, StripsTrailingControlAndHighBytesOnly) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"map.txt\n", "map.txt"},
      {"map.txt\r\n", "map.txt"},
      {"map.txt\t\r\n", "map.txt"},
      {"map.txt \n", "map.txt "},
      {"map\tfile.txt\n", "map\tfile.txt"},
      {"\r\n\t", ""},
      {"", ""},
      {"name\xc3\xa9", "name"},
      {"name\x01x", "name\x01x"},
  };
  // The cut runs back from the end and stops at the first byte to keep: "map.txt\t\r\n" loses
  // three bytes, "map.txt \n" only one because the space stays, and the control byte in
  // "name\x01x" is shielded by the x.
  for (auto& c : cases) {
    char buf[64];
    // clean changes its argument in place, so the literal is copied first; strcpy checks no
    // length, so a case must fit 64 bytes with its terminator.
    strcpy(buf, c.in);
    clean(buf);
    EXPECT_STREQ(buf, c.out) << "input: " << c.in;
  }
}
