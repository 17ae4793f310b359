// The main program on a sex chromosome, before and in the correction: the
// refusal of missing or unknown sex codes, the clearing of heterozygous calls
// of hemizygous individuals with its warning and count, the correction under
// the sex chromosome's transmission and its rows in the corrections table.

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/runargs.h"
#include "testutil.h"

namespace {

using mainutil::runargs;
using testutil::tempdir;

// Two chromosomes of two markers; the two sexes' lists are alike.
const char* const MAP =
    "2 4\n"
    "2 1 2\n"
    "2 3 4\n"
    "1 0 10\n"
    "1 0 10\n"
    "1 0 20\n"
    "1 0 20\n";

// One family: founder 1 a male of line 1, founder 2 a female of line 2; F1
// males 3 and 5, females 4 and 6; F2 7 and 9 males, 8 and 10 females, of
// sire 3 and dam 4. `sex8` and `sex4` are the sex codes of 8 and 4.
std::string pedigree(int sex8 = 2, int sex4 = 2) {
  std::string s = "4\n1 0 0 1 1\n2 0 0 2 2\n3 2 1 1 0\n";
  s += "4 2 1 " + std::to_string(sex4) + " 0\n";
  s += "5 2 1 1 0\n6 2 1 2 0\n7 4 3 1 0\n";
  s += "8 4 3 " + std::to_string(sex8) + " 0\n";
  s += "9 4 3 1 0\n10 4 3 2 0\n";
  return s;
}

// The autosome is consistent. On the sex chromosome (markers 3 and 4) the
// F1 sons have their mother's 2 (and not their father's 1); F2 7 is called
// heterozygous at marker 4; F2 9's 3 at marker 3 is not his mother's.
const char* const DATA =
    "1 1 1 1 1 1 1 1 1\n"
    "2 2 2 2 2 2 2 2 2\n"
    "3 1 2 1 2 2 2 2 2\n"
    "4 1 2 1 2 1 2 1 2\n"
    "5 1 2 1 2 2 2 2 2\n"
    "6 1 2 1 2 1 2 1 2\n"
    "7 1 1 1 2 1 1 1 2\n"
    "8 1 2 2 2 2 1 2 2\n"
    "9 2 2 1 1 3 3 2 2\n"
    "10 1 2 1 2 1 2 2 2\n";

std::vector<std::string> options(const std::vector<std::string>& more) {
  std::vector<std::string> a = {"--map", "map.txt", "--pedigree", "ped.txt", "--genotypes",
                                "data.txt", "--output", "out.txt", "--step", "5",
                                "--sexes", "2", "--corrections", "corr.csv", "--threads", "2"};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

void writefixture(const tempdir& dir, const std::string& ped) {
  dir.write("map.txt", MAP);
  dir.write("ped.txt", ped);
  dir.write("data.txt", DATA);
}

TEST(SexCodes, MissingOrUnknownCodesAreRefusedBeforeAnythingIsWritten) {
  const struct {
    const char* name;
    std::string ped;
    std::string message;
  } rows[] = {
      {"an F2 without a sex code", pedigree(0),
       "ped.txt: the sex chromosome (chromosome 2) needs the sex code (column 4: 1 male, 2 "
       "female) of every F1 and F2 and of every founder typed on it; 1 individual lacks one: 8 "
       "(line 9, sex code 0)\n"},
      {"an F1 with the unknown code 3", pedigree(2, 3),
       "ped.txt: the sex chromosome (chromosome 2) needs the sex code (column 4: 1 male, 2 "
       "female) of every F1 and F2 and of every founder typed on it; 1 individual lacks one: 4 "
       "(line 5, sex code 3)\n"},
  };
  for (const auto& r : rows) {
    tempdir dir;
    writefixture(dir, r.ped);
    const auto run = runargs(dir.path, options({"--x-chromosome", "2"}));
    EXPECT_EQ(run.status, 1) << r.name;
    ASSERT_GE(run.err.size(), r.message.size()) << r.name << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - r.message.size()), r.message) << r.name << run.err;
    EXPECT_EQ(run.err.find("Number of corrected genotypes"), std::string::npos) << r.name;
    EXPECT_EQ(run.out.find("Clearing"), std::string::npos) << r.name;
    for (const char* f : {"out.txt", "corr.csv", "out.txt.run.json"})
      EXPECT_NE(access(dir.file(f).c_str(), F_OK), 0) << r.name << ": " << f;

    // Without a sex chromosome the codes are what they always were.
    const auto autosomes = runargs(dir.path, options({}));
    EXPECT_EQ(autosomes.status, 0) << r.name << autosomes.err;
  }
}

TEST(SexCodes, HeterozygousMalesAndTheTransmissionInTheCorrection) {
  tempdir dir;
  writefixture(dir, pedigree());
  const auto r = runargs(dir.path, options({"--x-chromosome", "2"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("warning: 1 heterozygous call of males on the sex chromosome "
                       "(chromosome 2) is cleared before the correction, since a male has one X "
                       "(markers counted from 0 in the map's order): individual 7 at marker 3 "
                       "(1 2)\nNumber of cleared heterozygous calls of males: 1\n"
                       "Number of corrected genotypes: "),
            std::string::npos)
      << r.err;
  // F2 9's 3 is cleared; the F1 sons' 2 2 under their father's 1 1 stay.
  EXPECT_NE(r.out.find("Clearing 9:2\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Clearing 3:"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Clearing 5:"), std::string::npos) << r.out;
  EXPECT_EQ(testutil::slurp(dir.file("corr.csv")),
            "sweep,individual,column,chromosome,position_cm,action,alleles_before,alleles_after,"
            "reason\n"
            "0,7,4,2,4,cleared,1/2,0/0,heterozygous_hemizygous\n"
            "1,9,3,2,0,cleared,3/3,0/0,inconsistent_with_parents\n"
            // The F1 5 and 6 have no children: nothing informs their genotypes.
            "2,5,1,1,0,cleared,1/2,0/0,uninformative_parent\n"
            "2,5,2,1,2,cleared,1/2,0/0,uninformative_parent\n"
            "2,5,3,2,0,cleared,2/2,0/0,uninformative_parent\n"
            "2,5,4,2,4,cleared,2/2,0/0,uninformative_parent\n"
            "2,6,1,1,0,cleared,1/2,0/0,uninformative_parent\n"
            "2,6,2,1,2,cleared,1/2,0/0,uninformative_parent\n"
            "2,6,3,2,0,cleared,1/2,0/0,uninformative_parent\n"
            "2,6,4,2,4,cleared,1/2,0/0,uninformative_parent\n");
  EXPECT_NE(testutil::slurp(dir.file("out.txt.run.json")).find("\"warnings\": 1"), std::string::npos);

  // ZW: the females have one Z; F2 8's 2 1 at marker 3 is cleared, 7's 1 2
  // stays.
  const auto zw = runargs(dir.path, options({"--x-chromosome", "2", "--heterogametic", "female"}));
  ASSERT_EQ(zw.status, 0) << zw.err;
  EXPECT_NE(zw.err.find("warning: 6 heterozygous calls of females on the sex chromosome "
                        "(chromosome 2) are cleared before the correction, since a female has "
                        "one Z (markers counted from 0 in the map's order): individual 4 at "
                        "marker 2 (1 2), individual 4 at marker 3 (1 2), individual 6 at marker "
                        "2 (1 2), individual 6 at marker 3 (1 2), individual 8 at marker 2 (2 "
                        "1), individual 10 at marker 2 (1 2)\n"
                        "Number of cleared heterozygous calls of females: 6\n"),
            std::string::npos)
      << zw.err;
}

}  // namespace
