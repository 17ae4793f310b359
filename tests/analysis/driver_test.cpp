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

class Driver : public testutil::runtest {
 protected:
  void load() {
    run.discstep = 10;
    run.sexc = 1;
    run.baserec[0] = run.baserec[1] = -run.discstep / 50;
    testutil::capture([&] {
      FILE* f = fopen((DATA + "inbred.map").c_str(), "r");
      readmarkerinfo(run, f, "inbred.map");
      fclose(f);
      f = fopen((DATA + "inbred.ped").c_str(), "r");
      readped(run, f, "inbred.ped");
      fclose(f);
      f = fopen((DATA + "inbred.dat").c_str(), "r");
      readmarkerdata(run, f, "inbred.dat");
      fclose(f);
      postmarkerdata(run, engine);
    });
  }

  // Runs the driver into a temporary file; returns the file's text and sets
  // `console` to what it wrote on standard output.
  std::string rundriver(std::string& console) {
    FILE* out = tmpfile();
    console = testutil::capture([&] { doit<true>(out, run, engine); });
    rewind(out);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
    fclose(out);
    return text;
  }
};

TEST_F(Driver, RaisesGenerationPerIndividualAndChromosomeAndOnceAtTheEnd) {
  load();
  const int before = engine.generation;
  std::string console;
  rundriver(console);
  // Three individuals on three chromosomes with markers; the chromosome
  // without markers runs no walk.
  EXPECT_EQ(engine.generation, before + 3 * 3 + 1);
  EXPECT_EQ(run.dous.size(), 3u);  // individual 10, without genotypes, is gone
  EXPECT_TRUE(engine.reltree.empty());
  for (int m = 0; m < SHIFTMODES; m++) {
    EXPECT_EQ(engine.done[m].size(), run.markerposes.size());
    EXPECT_EQ(engine.factors[m].size(), run.markerposes.size());
    EXPECT_EQ(engine.cacheprobs[m].size(), run.markerposes.size());
  }
  // The parent cache was on for the analysis only.
  EXPECT_FALSE(engine.parentcache.on);
  EXPECT_EQ(engine.parentcache.entries.size(), run.markerposes.size());
}

TEST_F(Driver, SecondShiftModeCombinesBothWalks) {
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
  EXPECT_EQ(engine.shiftflagmode, 1);  // the last individual had one shift mode
}

TEST_F(Driver, IndividualListedTwiceHasTwoRecords) {
  load();
  run.dous.insert(run.dous.begin() + 1, getind(7));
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
