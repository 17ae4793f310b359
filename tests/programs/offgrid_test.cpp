// A marker that running sums of distances leave a few units of the last place
// off a grid position is taken as lying on it: the run writes the file of a
// map with the positions exact, byte for byte, at grid steps that put the
// markers on the grid and at steps that do not.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/runargs.h"
#include "testutil.h"

namespace {

const std::string DATA = std::string(TESTDATA_DIR) + "/offgrid/";
const std::string EXAMPLE = std::string(SOURCE_DIR) + "/examples/";

testutil::runresult runwith(const std::string& dir, const std::string& map,
                            const std::string& step, const std::string& out) {
  return mainutil::runargs(dir, {"--map", DATA + map, "--pedigree", EXAMPLE + "pedigree.txt",
                                 "--genotypes", EXAMPLE + "markerdata.txt", "--output", out,
                                 "--step", step, "--threads", "2"});
}

TEST(OffGrid, MarkersAUnitOfTheLastPlaceOffTheGridGiveTheFileOfExactPositions) {
  testutil::tempdir work;
  for (const char* step : {"1", "0.1", "0.5", "3.5"}) {
    SCOPED_TRACE(std::string("step ") + step);
    const testutil::runresult off = runwith(work.path, "offgrid-map.txt", step, "off.txt");
    const testutil::runresult on = runwith(work.path, "ongrid-map.txt", step, "on.txt");
    ASSERT_EQ(off.status, 0) << off.err;
    ASSERT_EQ(on.status, 0) << on.err;
    const std::string offfile = testutil::slurp(work.file("off.txt"));
    ASSERT_GT(offfile.size(), 1000u);
    EXPECT_TRUE(offfile == testutil::slurp(work.file("on.txt")));
    // The map lines print the positions with six decimals: the same.
    EXPECT_EQ(off.out, on.out);
    EXPECT_EQ(off.err, on.err);
  }
}

}  // namespace
