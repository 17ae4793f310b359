// The driver run in this process on the inbred fixture: the state it leaves,
// and individuals that the pedigree reader never lists (two shift modes,
// listed twice).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/driver.h"
#include "consistency/correction.h"
#include "crosses.h"
#include "engine/blockindex.h"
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
  // One thread: every individual is analysed with this engine state.
  run.options.threads = 1;
  const int before = engine.generation;
  std::string console;
  rundriver(console);
  // Three individuals on three chromosomes with markers; the chromosome
  // without markers runs no walk.
  EXPECT_EQ(engine.generation, before + 3 * 3 + 1);
  EXPECT_EQ(run.dous.size(), 3u);  // individual 10, without genotypes, is gone
  EXPECT_TRUE(engine.reltree.empty());
  // The tables were held for the longest chromosome, not the whole map, and
  // the block cache only for the one shift mode of these F2.
  size_t markers = 0, blocks = 0;
  for (size_t c = 0; c + 1 < run.chromstarts.size(); c++) {
    const unsigned int first = run.chromstarts[c], end = run.chromstarts[c + 1];
    if (end <= first) continue;
    markers = std::max<size_t>(markers, end - first);
    blocks = std::max<size_t>(blocks, windowblocks(first, end, 32));
  }
  ASSERT_EQ(markers, 3u);
  EXPECT_EQ(engine.done[0].size(), blocks);
  EXPECT_EQ(engine.factors[0].size(), blocks);
  EXPECT_EQ(engine.cacheprobs[0].size(), blocks);
  EXPECT_TRUE(engine.done[1].empty() && engine.factors[1].empty() && engine.cacheprobs[1].empty());
  EXPECT_FALSE(engine.window.on);
  // The parent cache was on for the analysis only.
  EXPECT_FALSE(engine.parentcache.on);
  EXPECT_EQ(engine.parentcache.entries.size(), markers);
}

TEST_F(Driver, SecondShiftModeCombinesBothWalks) {
  // First with every individual in one shift mode.
  load();
  std::string console1;
  const crosses::output one = crosses::parseoutput(rundriver(console1));
  const std::vector<crosses::llline> lls1 = crosses::parsells(console1);

  // Then an individual of generation level below 2, analysed in two shift
  // modes. The shift mode changes only which of the two equal codes of a
  // homozygous genotype the tracking tries, and the memo's slots, so the two
  // whole-chromosome walks are the same walk: the best is the one-mode value
  // and the total is exactly best + ln 2.
  resetstate();
  load();
  getind(8)->crossgen = 1;
  run.options.threads = 1;  // for the engine state that the last individual leaves
  std::string console;
  const crosses::output out = crosses::parseoutput(rundriver(console));
  ASSERT_EQ(out.n, 3);
  const std::vector<crosses::llline> lls = crosses::parsells(console);
  ASSERT_EQ(lls.size(), 9u);
  ASSERT_EQ(lls1.size(), 9u);
  for (size_t i = 0; i < lls.size(); i++) {
    const crosses::llline& l = lls[i];
    ASSERT_TRUE(std::isfinite(l.best)) << l.id;
    ASSERT_EQ(l.id, lls1[i].id);
    EXPECT_EQ(l.best, lls1[i].best) << l.id;
    if (l.id == 8) {
      // Both numbers are printed with six decimals.
      EXPECT_NEAR(l.total, l.best + std::log(2.0), 2 * 5e-7 + 1e-12) << l.id;
    } else {
      EXPECT_EQ(l.best, l.total);
      EXPECT_EQ(l.total, lls1[i].total);
    }
  }
  // Each mode's walks carry half of the weight: the origin probabilities are
  // those of one mode.
  ASSERT_EQ(out.chroms.size(), one.chroms.size());
  for (size_t c = 0; c < out.chroms.size(); c++) {
    ASSERT_EQ(out.chroms[c].records.size(), one.chroms[c].records.size());
    for (size_t r = 0; r < out.chroms[c].records.size(); r++) {
      const crosses::record& two = out.chroms[c].records[r];
      const crosses::record& single = one.chroms[c].records[r];
      ASSERT_EQ(two.id, single.id);
      ASSERT_EQ(two.lines.size(), single.lines.size()) << two.id;
      for (size_t p = 0; p < two.lines.size(); p++)
        for (int k = 0; k < 4; k++)
          EXPECT_NEAR(two.lines[p][k], single.lines[p][k], 1e-6) << two.id << " line " << p;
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
