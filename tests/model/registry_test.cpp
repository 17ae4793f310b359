#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/clean.h"
#include "model/globals.h"

TEST(Registry, NumbersBelowOneAndBeyondCapacityNameNoRecord) {
  for (int n : {0, -3, INDCAP, INDCAP + 5}) {
    EXPECT_EQ(getind(n), nullptr) << n;
  }
  for (int i = 0; i < INDCAP; i++) ASSERT_EQ(individer[i], nullptr);
}

TEST(Registry, FirstLookupCreatesAZeroRecordAndLaterOnesReturnIt) {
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
  EXPECT_EQ(individer[7], a);
  EXPECT_EQ(getind(INDCAP - 1)->id, INDCAP - 1);
}

TEST(Registry, GenotypeBeyondTheStoredMarkersReadsAsMissing) {
  individ* a = getind(3);
  EXPECT_EQ(a->gen(0), genotype(0, 0));
  a->markerdata = {{1, 2}};
  EXPECT_EQ(a->gen(0), genotype(1, 2));
  EXPECT_EQ(a->gen(1), genotype(0, 0));
}

TEST(GlobalState, StartsAtItsInitialValues) {
  EXPECT_EQ(discstep, 0.1);
  EXPECT_EQ(sexc, 1);
  EXPECT_EQ(baserec[0], 0);
  EXPECT_EQ(baserec[1], 0);
  EXPECT_EQ(generation, 1);
  EXPECT_EQ(shiftflagmode, 0);
  EXPECT_TRUE(markerposes.empty() && chromstarts.empty() && markertranslation.empty());
  EXPECT_TRUE(dous.empty() && reltree.empty());
  for (int m = 0; m < SHIFTMODES; m++) {
    EXPECT_EQ(quickgen[m], 0);
    EXPECT_TRUE(done[m].empty() && factors[m].empty() && cacheprobs[m].empty());
  }
  for (int v : impossible) EXPECT_EQ(v, 0);
  EXPECT_EQ(TYPESEXES[0], 0);
  EXPECT_EQ(TYPESEXES[1], 1);
  EXPECT_EQ(WALKFAIL, -999999986991104.0);
}

TEST(ThreadBlock, PointsAtTheGlobals) {
  threadblock tb = makethreadblock();
  EXPECT_EQ(tb.generation, &generation);
  EXPECT_EQ(tb.shiftflagmode, &shiftflagmode);
  EXPECT_EQ(tb.quickmark, quickmark);
  EXPECT_EQ(tb.quickgen, quickgen);
  EXPECT_EQ(tb.lockpos, lockpos);
  EXPECT_EQ(tb.quickfactor, quickfactor);
  EXPECT_EQ(tb.quickmem, quickmem);
  EXPECT_EQ(tb.impossible, impossible);
  EXPECT_EQ(tb.done, done);
  EXPECT_EQ(tb.factors, factors);
  EXPECT_EQ(tb.cacheprobs, cacheprobs);
  EXPECT_EQ(tb.quickendfactor, quickendfactor);
  EXPECT_EQ(tb.quickendprobs, quickendprobs);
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
  for (auto& c : cases) {
    char buf[64];
    strcpy(buf, c.in);
    clean(buf);
    EXPECT_STREQ(buf, c.out) << "input: " << c.in;
  }
}
