// A run with a sex chromosome (--x-chromosome, --heterogametic): the map of
// the homogametic sex on it and the warning about the other sex's list, the
// chromosome line's third word, the columns of each sex, the log-likelihood
// lines, the run record, the same bytes at every thread count; and the
// refusal of a sex chromosome beyond the map.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "programs/runargs.h"
#include "testutil.h"

namespace {

using mainutil::runargs;
using testutil::tempdir;

// Two chromosomes of two markers, a map per sex: chromosome 2 lies at 0 and
// 20 cM on the map of sex 1 (male) and at 5 and 35 cM on that of sex 2.
const char* const MAP =
    "2 4\n"
    "2 1 2\n"
    "2 3 4\n"
    "1 0 10\n"
    "1 0 10\n"
    "1 0 20\n"
    "1 5 30\n";
// One family: founder 1 a male of line 1, founder 2 a female of line 2; F1
// males 3 and 5, females 4 and 6; F2 7 and 9 males, 8 and 10 females, of sire
// 3 and dam 4.
const char* const PED =
    "4\n"
    "1 0 0 1 1\n"
    "2 0 0 2 2\n"
    "3 2 1 1 0\n"
    "4 2 1 2 0\n"
    "5 2 1 1 0\n"
    "6 2 1 2 0\n"
    "7 4 3 1 0\n"
    "8 4 3 2 0\n"
    "9 4 3 1 0\n"
    "10 4 3 2 0\n";
// On chromosome 2 only F2 8 is typed (1 1): every state of every F2 fits.
const char* const DATA =
    "1 1 1 1 1 0 0 0 0\n"
    "2 2 2 2 2 0 0 0 0\n"
    "3 1 2 1 2 0 0 0 0\n"
    "4 1 2 1 2 0 0 0 0\n"
    "5 1 2 1 2 0 0 0 0\n"
    "6 1 2 1 2 0 0 0 0\n"
    "7 1 1 1 2 0 0 0 0\n"
    "8 1 2 2 2 1 1 0 0\n"
    "9 2 2 1 1 0 0 0 0\n"
    "10 1 2 1 2 0 0 0 0\n";

void writefixture(const tempdir& dir) {
  dir.write("map.txt", MAP);
  dir.write("ped.txt", PED);
  dir.write("data.txt", DATA);
}

std::vector<std::string> runwith(const std::vector<std::string>& more) {
  std::vector<std::string> a = {"--map", "map.txt", "--pedigree", "ped.txt", "--genotypes", "data.txt",
                                "--output", "out.txt", "--step", "1", "--sexes", "2", "--threads", "2"};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// The position lines of the record of `id` under the chromosome line `head`.
std::vector<std::string> record(const std::string& out, const std::string& head, int id) {
  const std::vector<std::string> ls = mainutil::lines(out);
  std::vector<std::string> r;
  size_t i = 0;
  while (i < ls.size() && ls[i] != head) i++;
  for (i++; i < ls.size() && ls[i] != std::to_string(id); i++) {
  }
  for (i++; i < ls.size() && !ls[i].empty(); i++) r.push_back(ls[i]);
  return r;
}

// The console lines of the analysis of chromosome c.
std::string chromosomelines(const std::string& out, int c) {
  const std::string head = "Chromosome " + std::to_string(c) + "\n";
  const size_t from = out.find(head);
  if (from == std::string::npos) return "";
  const size_t to = out.find("Printing output\n", from);
  return out.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

struct layoutcase {
  std::string name;
  std::vector<std::string> options;
  std::string head;       // the sex chromosome's line of the output
  std::string maplines;   // the console's position lines of its two markers
  std::string warning;    // about the other sex's list
  std::string male, female;  // the position line of every grid position of F2 7 and 8
  std::string record;        // the run record's members of the sex chromosome
};

void PrintTo(const layoutcase& c, std::ostream* os) { *os << c.name; }

class SexChromosomeRun : public testing::TestWithParam<layoutcase> {};

TEST_P(SexChromosomeRun, WritesTheHomogameticMapTheThirdWordAndTheColumnsOfEachSex) {
  const layoutcase& c = GetParam();
  tempdir dir;
  writefixture(dir);
  const auto r = runargs(dir.path, runwith(c.options));
  ASSERT_EQ(r.status, 0) << r.err;
  // The map of chromosome 2 is the homogametic sex's; the warning names the
  // line of the other list.
  EXPECT_NE(r.out.find("0.000000\n10.000000\n" + c.maplines + "2 chromosomes"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("warning: " + c.warning + "\n"), std::string::npos) << r.err;
  const std::string out = testutil::slurp(dir.file("out.txt"));
  const std::vector<std::string> ls = mainutil::lines(out);
  ASSERT_GE(ls.size(), 2u);
  EXPECT_EQ(ls[0], "4 2");
  EXPECT_EQ(ls[1], "1 10");
  // The autosome's records and chromosome line have two words, the sex chromosome's three.
  EXPECT_NE(std::find(ls.begin(), ls.end(), c.head), ls.end()) << out;
  const int first = std::stoi(c.maplines), last = std::stoi(c.maplines.substr(c.maplines.find('\n') + 1));
  const std::vector<std::string> male = record(out, c.head, 7), female = record(out, c.head, 8);
  EXPECT_EQ(male, std::vector<std::string>((size_t)(last - first + 1), c.male));
  EXPECT_EQ(female, std::vector<std::string>((size_t)(last - first + 1), c.female));
  // The log-likelihood lines of the two-state walk: every state fits.
  const std::string lines = chromosomelines(r.out, 2);
  for (int id : {7, 8, 9, 10})
    EXPECT_NE(lines.find(std::to_string(id) + ",000: 0.000000\t0.000000\n"), std::string::npos) << lines;
  const std::string json = testutil::slurp(dir.file("out.txt.run.json"));
  EXPECT_NE(json.find("  \"sexes\": 2,\n" + c.record + "  \"chromosomes\": [1, 2],\n"), std::string::npos) << json;
  // The map's warning is counted with the run's others (it is the only one).
  EXPECT_NE(json.find("  \"warnings\": 1,\n"), std::string::npos) << json;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SexChromosomeRun,
    testing::Values(
        // XY: the female's map (5, 35 cM). A male on the diagonal by the line
        // of his dam's parent; a female's first digit the line of her sire's
        // mother (2), the second by the state.
        layoutcase{"Xy",
                   {"--x-chromosome", "2"},
                   "2 35 X",
                   "5.000000\n35.000000\n",
                   "map.txt, line 6: chromosome 2 is the sex chromosome, which only the female recombines: its "
                   "positions are those of the map of sex 2 (the female) alone, and the map of sex 1, which places "
                   "marker 1 elsewhere, is not used",
                   "0.500000\t0.000000\t0.000000\t0.500000",
                   "0.000000\t0.000000\t0.500000\t0.500000",
                   "  \"sex_chromosome\": 2,\n  \"heterogametic\": \"male\",\n"},
        // ZW: the male's map (0, 20 cM). A male's second digit the line of
        // his dam's father (1), the first by the state; a female (one Z) on
        // the diagonal by the line of her sire's parent.
        layoutcase{"Zw",
                   {"--x-chromosome", "2", "--heterogametic", "female"},
                   "2 20 Z",
                   "0.000000\n20.000000\n",
                   "map.txt, line 7: chromosome 2 is the sex chromosome, which only the male recombines: its "
                   "positions are those of the map of sex 1 (the male) alone, and the map of sex 2, which places "
                   "marker 1 elsewhere, is not used",
                   "0.500000\t0.000000\t0.500000\t0.000000",
                   "0.500000\t0.000000\t0.000000\t0.500000",
                   "  \"sex_chromosome\": 2,\n  \"heterogametic\": \"female\",\n"},
        // --heterogametic male is the default.
        layoutcase{"XyNamed",
                   {"--heterogametic", "male", "--x-chromosome", "2"},
                   "2 35 X",
                   "5.000000\n35.000000\n",
                   "map.txt, line 6: chromosome 2 is the sex chromosome, which only the female recombines: its "
                   "positions are those of the map of sex 2 (the female) alone, and the map of sex 1, which places "
                   "marker 1 elsewhere, is not used",
                   "0.500000\t0.000000\t0.000000\t0.500000",
                   "0.000000\t0.000000\t0.500000\t0.500000",
                   "  \"sex_chromosome\": 2,\n  \"heterogametic\": \"male\",\n"}),
    [](const testing::TestParamInfo<layoutcase>& info) { return info.param.name; });

// Without --x-chromosome the chromosome is an autosome at the mean of the two
// maps: two words, no warning, no members of the record.
TEST(SexChromosomeRun, WithoutTheOptionEveryChromosomeIsAnAutosome) {
  tempdir dir;
  writefixture(dir);
  const auto r = runargs(dir.path, runwith({}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("0.000000\n10.000000\n2.500000\n27.500000\n2 chromosomes"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("sex chromosome"), std::string::npos) << r.err;
  const std::vector<std::string> ls = mainutil::lines(testutil::slurp(dir.file("out.txt")));
  EXPECT_NE(std::find(ls.begin(), ls.end(), "2 27"), ls.end());
  const std::string json = testutil::slurp(dir.file("out.txt.run.json"));
  EXPECT_EQ(json.find("sex_chromosome"), std::string::npos);
  EXPECT_EQ(json.find("heterogametic"), std::string::npos);
}

// With one map the sex chromosome keeps its positions, and nothing is warned.
TEST(SexChromosomeRun, OneMapForBothSexesIsTheMapOfTheSexChromosome) {
  tempdir dir;
  dir.write("map.txt", "2 4\n2 1 2\n2 3 4\n1 0 10\n1 5 30\n");
  dir.write("ped.txt", PED);
  dir.write("data.txt", DATA);
  std::vector<std::string> args = runwith({"--x-chromosome", "2"});
  args[11] = "1";  // --sexes 1
  const auto r = runargs(dir.path, args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("0.000000\n10.000000\n5.000000\n35.000000\n2 chromosomes"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("warning: "), std::string::npos) << r.err;
  const std::vector<std::string> ls = mainutil::lines(testutil::slurp(dir.file("out.txt")));
  EXPECT_NE(std::find(ls.begin(), ls.end(), "2 35 X"), ls.end());
}

// A sex chromosome beyond the map is refused once the map is read, before any
// output: status 1, the message naming the map, no output file and no record.
TEST(SexChromosomeRun, BeyondTheMapIsRefused) {
  tempdir dir;
  writefixture(dir);
  for (const char* n : {"3", "2147483647"}) {
    SCOPED_TRACE(n);
    const auto r = runargs(dir.path, runwith({"--x-chromosome", n}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("map.txt: --x-chromosome names chromosome ") + n +
                         ", but the map has 2 chromosomes\n");
    EXPECT_EQ(r.out.find("Pedigree"), std::string::npos) << r.out;
    EXPECT_NE(access(dir.file("out.txt").c_str(), F_OK), 0);
    EXPECT_NE(access(dir.file("out.txt.run.json").c_str(), F_OK), 0);
  }
}

// The dialogue's questions are those of every run; the option goes with it
// as with the options, and the file is the same.
TEST(SexChromosomeRun, GoesWithTheDialogue) {
  tempdir dir;
  writefixture(dir);
  const auto a = runargs(dir.path, runwith({"--x-chromosome", "2"}));
  ASSERT_EQ(a.status, 0) << a.err;
  const std::string withoptions = testutil::slurp(dir.file("out.txt"));
  const auto b = runargs(dir.path, {"--x-chromosome", "2", "--threads", "2"},
                         "1\n2\nmap.txt\nped.txt\ndata.txt\ndialogue.txt\n");
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(testutil::slurp(dir.file("dialogue.txt")), withoptions);
  EXPECT_EQ(b.err, a.err);
}

// A simulated cross with a sex chromosome, outbred founders and both cross
// directions: one thread and several give the same bytes.
TEST(SexChromosomeRun, ThreadsKeepTheBytes) {
  tempdir dir;
  const std::string cmd = "python3 '" SOURCE_DIR
                          "/tools/simulate.py' --families 3 --f2 8 --chromosomes 3 --markers 8 --sexes 2 "
                          "--founders outbred --missing 0.1 --x-chromosome 2 --seed 5 --no-rqtl --out-dir '" +
                          dir.path + "' > /dev/null";
  ASSERT_EQ(system(cmd.c_str()), 0);
  std::string first, console;
  for (const char* threads : {"1", "3", "8"}) {
    SCOPED_TRACE(threads);
    const auto r = runargs(dir.path, {"--map", "map.txt", "--pedigree", "pedigree.txt", "--genotypes",
                                      "markerdata.txt", "--output", "out.txt", "--step", "1", "--sexes", "2",
                                      "--x-chromosome", "2", "--threads", threads});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = testutil::slurp(dir.file("out.txt"));
    EXPECT_NE(out.find("\n2 "), std::string::npos);
    if (first.empty()) {
      first = out;
      console = r.out;
      const std::vector<std::string> ls = mainutil::lines(out);
      EXPECT_EQ(std::count_if(ls.begin(), ls.end(),
                              [](const std::string& l) { return l.size() > 2 && l.substr(l.size() - 2) == " X"; }),
                1);
      continue;
    }
    EXPECT_EQ(out, first);
    EXPECT_EQ(r.out, console);
  }
}

}  // namespace

namespace {

// An F2 of two male parents on the sex chromosome is refused before any
// output: status 1, the message naming the pedigree line, no output file.
TEST(SexChromosomeRun, ParentsOfOneSexAreRefused) {
  tempdir dir;
  dir.write("map.txt", MAP);
  std::string ped = PED;
  ped.replace(ped.find("7 4 3 1 0"), 9, "7 5 3 1 0");
  dir.write("ped.txt", ped);
  dir.write("data.txt", DATA);
  const auto r = runargs(dir.path, runwith({"--x-chromosome", "2"}));
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> err = mainutil::lines(r.err);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(),
            "ped.txt, line 8: F2 individual 7 has two parents of sex code 1 (3 and 5); on the sex chromosome "
            "(chromosome 2) one parent must be a male (1) and the other a female (2)");
  EXPECT_NE(access(dir.file("out.txt").c_str(), F_OK), 0);
  // Without the sex chromosome the family is analysed as always.
  EXPECT_EQ(runargs(dir.path, runwith({})).status, 0);
}

}  // namespace
