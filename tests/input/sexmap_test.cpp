// The map of the sex chromosome: its markers at their positions on the
// homogametic sex's list alone (XY: the female's, the second; ZW: the male's,
// the first; one list: that list), the autosomes at the mean as always, and
// the warning when the other sex's list differs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/readers.h"
#include "model/globals.h"
#include "testutil.h"

using testutil::capture;
using testutil::stream;

namespace {

// Chromosome 1: 0 and 10 cM on both lists; chromosome 2: 0 and 20 cM on the
// first list, 4 and 34 on the second.
const char* const TWOLISTS = "2 4\n2 1 2\n2 3 4\n1 0 10\n1 0 10\n1 0 20\n1 4 30\n";
const char* const ONELIST = "2 4\n2 1 2\n2 3 4\n1 0 10\n1 4 30\n";
// Chromosome 2's lists alike.
const char* const SAMELISTS = "2 4\n2 1 2\n2 3 4\n1 0 10\n1 0 10\n1 4 30\n1 4 30\n";

struct mapcase {
  std::string name;
  const char* map;
  int sexes;
  int sexchromosome;
  bool zw;
  std::vector<double> positions;  // of the four markers, in steps of 0.5 cM
  std::string warning;            // on standard error; empty for none
};

void PrintTo(const mapcase& c, std::ostream* os) { *os << c.name; }

class SexChromosomeMap : public testing::TestWithParam<mapcase> {};

TEST_P(SexChromosomeMap, PlacesTheMarkersOnTheHomogameticSexsList) {
  const mapcase& c = GetParam();
  rundata run;
  long warnings = 0;
  run.options.warnings = &warnings;
  run.discstep = 0.5;
  run.sexc = c.sexes;
  run.baserec[0] = run.baserec[1] = -run.discstep / 50;
  run.options.sexchromosome = c.sexchromosome;
  run.options.zw = c.zw;
  std::string out;
  FILE* f = stream(c.map);
  const std::string err = capture([&] { out = capture([&] { readmarkerinfo(run, f, "map.txt"); }); }, true);
  fclose(f);
  EXPECT_EQ(run.markerposes, c.positions);
  // The console's position lines are the positions used.
  std::string lines;
  for (double x : c.positions) lines += std::to_string(x) + "\n";
  EXPECT_NE(out.find(lines), std::string::npos) << out;
  EXPECT_EQ(err, c.warning.empty() ? "" : "warning: " + c.warning + "\n");
  EXPECT_EQ(warnings, c.warning.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SexChromosomeMap,
    testing::Values(
        mapcase{"NoSexChromosome", TWOLISTS, 2, 0, false, {0, 20, 4, 54}, ""},
        mapcase{"XyFemaleList", TWOLISTS, 2, 2, false, {0, 20, 8, 68},
                "map.txt, line 6: chromosome 2 is the sex chromosome, which only the female recombines: its "
                "positions are those of the map of sex 2 (the female) alone, and the map of sex 1, which places "
                "marker 1 elsewhere, is not used"},
        mapcase{"ZwMaleList", TWOLISTS, 2, 2, true, {0, 20, 0, 40},
                "map.txt, line 7: chromosome 2 is the sex chromosome, which only the male recombines: its "
                "positions are those of the map of sex 1 (the male) alone, and the map of sex 2, which places "
                "marker 1 elsewhere, is not used"},
        // The lists of chromosome 1 are alike: the autosome is as always, nothing warned.
        mapcase{"XyOnAChromosomeOfLikeLists", TWOLISTS, 2, 1, false, {0, 20, 4, 54}, ""},
        mapcase{"LikeListsWarnNothing", SAMELISTS, 2, 2, false, {0, 20, 8, 68}, ""},
        mapcase{"OneList", ONELIST, 1, 2, false, {0, 20, 8, 68}, ""},
        mapcase{"OneListZw", ONELIST, 1, 2, true, {0, 20, 8, 68}, ""},
        // A number beyond the map names no chromosome here (the program refuses it after the reader).
        mapcase{"BeyondTheMap", TWOLISTS, 2, 3, false, {0, 20, 4, 54}, ""}),
    [](const testing::TestParamInfo<mapcase>& info) { return info.param.name; });

}  // namespace
