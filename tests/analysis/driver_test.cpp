// The driver run in this process on the inbred fixture: the state it leaves,
// and individuals that the pedigree reader never lists (two shift modes,
// listed twice).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/driver.h"
#include "consistency/correction.h"
#include "crosses.h"
#include "input/readers.h"
#include "model/globals.h"
#include "testutil.h"

namespace {

const std::string DATA = std::string(TESTDATA_DIR) + "/analysis/";

void load() {
  discstep = 10;
  sexc = 1;
  baserec[0] = baserec[1] = -discstep / 50;
  testutil::capture([] {
    FILE* f = fopen((DATA + "inbred.map").c_str(), "r");
    readmarkerinfo(f, "inbred.map");
    fclose(f);
    f = fopen((DATA + "inbred.ped").c_str(), "r");
    readped(f, "inbred.ped");
    fclose(f);
    f = fopen((DATA + "inbred.dat").c_str(), "r");
    readmarkerdata(f, "inbred.dat");
    fclose(f);
    postmarkerdata();
  });
}

// Runs the driver into a temporary file; returns the file's text and sets
// `console` to what it wrote on standard output.
std::string rundriver(std::string& console) {
  FILE* out = tmpfile();
  console = testutil::capture([&] { doit<true>(out); });
  rewind(out);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
  fclose(out);
  return text;
}

TEST(Driver, RaisesGenerationPerIndividualAndChromosomeAndOnceAtTheEnd) {
  load();
  const int before = generation;
  std::string console;
  rundriver(console);
  // Three individuals on three chromosomes with markers; the chromosome
  // without markers runs no walk.
  EXPECT_EQ(generation, before + 3 * 3 + 1);
  EXPECT_EQ(dous.size(), 3u);  // individual 10, without genotypes, is gone
  EXPECT_TRUE(reltree.empty());
  for (int m = 0; m < SHIFTMODES; m++) {
    EXPECT_EQ(done[m].size(), markerposes.size());
    EXPECT_EQ(factors[m].size(), markerposes.size());
    EXPECT_EQ(cacheprobs[m].size(), markerposes.size());
  }
}

TEST(Driver, SecondShiftModeCombinesBothWalks) {
  load();
  // An individual of generation level below 2 is analysed in two shift modes.
  getind(8)->crossgen = 1;
  std::string console;
  const crosses::output out = crosses::parseoutput(rundriver(console));
  ASSERT_EQ(out.n, 3);
  const std::vector<crosses::llline> lls = crosses::parsells(console);
  ASSERT_EQ(lls.size(), 9u);
  for (const crosses::llline& l : lls) {
    ASSERT_TRUE(std::isfinite(l.best)) << l.id;
    if (l.id == 8) {
      // total = best + log(sum of exp(mode - best)), one mode being the best.
      EXPECT_GT(l.total, l.best + 1e-6);
      EXPECT_LE(l.total, l.best + std::log(2.0) + 1e-6);
    } else {
      EXPECT_EQ(l.best, l.total);
    }
  }
  for (const crosses::chromout& c : out.chroms)
    for (const crosses::record& r : c.records)
      for (const auto& v : r.lines) EXPECT_NEAR(v[0] + v[1] + v[2] + v[3], 1, 4e-6) << r.id;
  EXPECT_EQ(shiftflagmode, 1);  // the last individual had one shift mode
}

TEST(Driver, IndividualListedTwiceHasTwoRecords) {
  load();
  dous.insert(dous.begin() + 1, getind(7));
  std::string console;
  const crosses::output out = crosses::parseoutput(rundriver(console));
  ASSERT_EQ(out.n, 4);
  for (const crosses::chromout& c : out.chroms) {
    ASSERT_EQ(c.records.size(), 4u);
    EXPECT_EQ(c.records[0].id, 7);
    EXPECT_EQ(c.records[1].id, 7);
    EXPECT_EQ(c.records[0].lines, c.records[1].lines) << "chromosome " << c.number;
  }
}

}  // namespace
