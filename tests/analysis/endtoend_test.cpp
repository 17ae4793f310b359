// The analysis stage end to end: the built program run through its dialogue on
// small fixtures, its output file checked line by line.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "crosses.h"
#include "testutil.h"

namespace {

const std::string DATA = std::string(TESTDATA_DIR) + "/analysis/";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) v.push_back(l);
  return v;
}

bool positionline(const std::string& l, double v[4]) {
  char tail;
  return sscanf(l.c_str(), "%lf\t%lf\t%lf\t%lf%c", &v[0], &v[1], &v[2], &v[3], &tail) == 4;
}

// The fixture files copied into a fresh directory.
struct inbredrun {
  testutil::tempdir dir;
  testutil::runresult r;
  explicit inbredrun(const std::string& data = "inbred.dat") {
    for (const char* f : {"inbred.map", "inbred.ped"}) dir.write(f, testutil::slurp(DATA + f));
    dir.write("inbred.dat", testutil::slurp(DATA + data));
    r = testutil::runprogram(dir.path, "10\n1\ninbred.map\ninbred.ped\ninbred.dat\nout.txt\n");
  }
};

TEST(EndToEnd, InbredCrossOutputLineByLine) {
  inbredrun run;
  ASSERT_EQ(run.r.status, 0) << run.r.err;
  const std::vector<std::string> got = lines(testutil::slurp(run.dir.file("out.txt")));
  const std::vector<std::string> want = lines(testutil::slurp(DATA + "inbred.expected"));
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    double w[4], g[4];
    if (positionline(want[i], w)) {
      ASSERT_TRUE(positionline(got[i], g)) << "line " << i + 1 << ": " << got[i];
      EXPECT_EQ(got[i].size() + 1, 36u) << "line " << i + 1;
      // The 1e-7 floor of the walks leaves up to a few 1e-5 on states that the
      // genotypes rule out next to a double recombinant.
      for (int k = 0; k < 4; k++) EXPECT_NEAR(g[k], w[k], 1e-4) << "line " << i + 1 << ": " << got[i];
    } else {
      EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
    }
  }
}

TEST(EndToEnd, InbredCrossConsole) {
  inbredrun run;
  ASSERT_EQ(run.r.status, 0) << run.r.err;
  // The analysis lines of standard output: from the first chromosome line on,
  // leaving out nothing but the correction messages written before it.
  const std::string out = run.r.out;
  const size_t at = out.find("Chromosome 1\n");
  ASSERT_NE(at, std::string::npos) << out;
  const std::vector<std::string> got = lines(out.substr(at));
  const std::vector<std::string> want = lines(testutil::slurp(DATA + "inbred.console"));
  ASSERT_EQ(got.size(), want.size()) << out.substr(at);
  for (size_t i = 0; i < want.size(); i++) {
    int gid, wid;
    double gb, gt, wb, wt;
    if (sscanf(want[i].c_str(), "%d,000: %lf\t%lf", &wid, &wb, &wt) == 3) {
      ASSERT_EQ(sscanf(got[i].c_str(), "%d,000: %lf\t%lf", &gid, &gb, &gt), 3) << got[i];
      EXPECT_EQ(got[i].substr(0, got[i].find(':') + 2), want[i].substr(0, want[i].find(':') + 2));
      EXPECT_EQ(gid, wid);
      EXPECT_NEAR(gb, wb, 2e-6) << got[i];
      EXPECT_NEAR(gt, wt, 2e-6) << got[i];
      // One shift mode: the best and the combined log-likelihood are one number.
      EXPECT_EQ(got[i].substr(got[i].find(' ') + 1, got[i].find('\t') - got[i].find(' ') - 1),
                got[i].substr(got[i].find('\t') + 1))
          << got[i];
    } else {
      EXPECT_EQ(got[i], want[i]) << "console line " << i + 1;
    }
  }
  EXPECT_EQ(run.r.err.find("Chromosome 4 has no markers"), run.r.err.rfind("Chromosome 4 has no markers"));
  EXPECT_NE(run.r.err.find("Chromosome 4 has no markers"), std::string::npos) << run.r.err;
  EXPECT_EQ(run.r.err.find("Chromosome 1 has"), std::string::npos) << run.r.err;
}

TEST(EndToEnd, Code66AtTheFirstMarkerMasksAndMerges) {
  inbredrun run("inbred66.dat");
  ASSERT_EQ(run.r.status, 0) << run.r.err;
  const std::string text = testutil::slurp(run.dir.file("out.txt"));
  const crosses::output out = crosses::parseoutput(text);
  ASSERT_EQ(out.chroms.size(), 4u);
  // Chromosome 1 starts at the marker with 66: every individual has it
  // itself or in a relative, so of columns 1 and 2 and of columns 0 and 3 at
  // most one keeps weight.
  for (const crosses::record& rec : out.chroms[0].records)
    for (const auto& l : rec.lines) {
      EXPECT_TRUE(l[1] == 0 || l[2] == 0) << rec.id;
      EXPECT_TRUE(l[0] == 0 || l[3] == 0) << rec.id;
    }
  // 7 is (66, 66): both origin bits are cleared, all weight is in column 0.
  for (const auto& l : out.chroms[0].records[0].lines) EXPECT_EQ(l, (std::array<double, 4>{1, 0, 0, 0}));
  // 9 is (66, 2), stored as (2, 66): the second position clears origin bit 1.
  for (const auto& l : out.chroms[0].records[2].lines) {
    EXPECT_EQ(l[2], 0);
    EXPECT_EQ(l[3], 0);
    EXPECT_NEAR(l[0] + l[1], 1, 4e-6);
  }
  // The other chromosomes start elsewhere: their records are as without 66.
  const crosses::output plain = crosses::parseoutput(testutil::slurp(DATA + "inbred.expected"));
  for (int c = 1; c < 4; c++)
    for (size_t j = 0; j < 3; j++) {
      const auto& got = out.chroms[c].records[j].lines;
      const auto& want = plain.chroms[c].records[j].lines;
      ASSERT_EQ(got.size(), want.size());
      for (size_t p = 0; p < got.size(); p++)
        for (int k = 0; k < 4; k++) EXPECT_NEAR(got[p][k], want[p][k], 1e-4);
    }
}

TEST(EndToEnd, NoIndividualWithGenotypesLeavesHeaderAndChromosomeLines) {
  // Genotypes for the founders and the F1 only: every F2 is removed.
  std::string data;
  for (const std::string& l : lines(testutil::slurp(DATA + "inbred.dat")))
    if (atoi(l.c_str()) <= 6) data += l + "\n";
  testutil::tempdir dir;
  dir.write("inbred.map", testutil::slurp(DATA + "inbred.map"));
  dir.write("inbred.ped", testutil::slurp(DATA + "inbred.ped"));
  dir.write("inbred.dat", data);
  const testutil::runresult r =
      testutil::runprogram(dir.path, "10\n1\ninbred.map\ninbred.ped\ninbred.dat\nout.txt\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testutil::slurp(dir.file("out.txt")), "0 4\n1 2\n2 0\n3 3\n4 0\n");
  const std::string out = r.out;
  const size_t at = out.find("Chromosome 1\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(out.substr(at),
            "Chromosome 1\nPrinting output\nChromosome 2\nPrinting output\n"
            "Chromosome 3\nPrinting output\nChromosome 4\nPrinting output\n");
}

// A family of inbred founders, four F1 and `f2` F2 on one chromosome whose
// markers lie at `positions` (cM).
crosses::cross inbredcross(std::vector<double> positions, int f2, double step) {
  crosses::options o;
  o.chromosomes = 1;
  o.minmarkers = o.maxmarkers = (int)positions.size();
  o.f2 = f2;
  o.missing = o.halfmissing = 0;
  o.step = step;
  crosses::cross x = crosses::simulate(5, o);
  x.chroms[0].pos[0] = x.chroms[0].pos[1] = positions;
  return x;
}

TEST(EndToEnd, ChromosomeOfFiveThousandPositionsKeepsEveryLine) {
  const crosses::cross x = inbredcross({0, 1500, 3000, 4999}, 2, 1);
  testutil::tempdir dir;
  const testutil::runresult r = testutil::runprogram(dir.path, crosses::writeinputs(dir, x));
  ASSERT_EQ(r.status, 0) << r.err;
  const crosses::output out = crosses::parseoutput(testutil::slurp(dir.file("out.txt")));
  ASSERT_EQ(out.n, 2);
  ASSERT_EQ(out.chroms.size(), 1u);
  EXPECT_EQ(out.chroms[0].p1, 4999);
  for (const crosses::record& rec : out.chroms[0].records) {
    ASSERT_EQ(rec.lines.size(), 5000u);
    for (const auto& l : rec.lines) EXPECT_NEAR(l[0] + l[1] + l[2] + l[3], 1, 4e-6);
  }
  // Before each line appended to a text longer than 50,000 bytes: the
  // record's index and the text's length.
  std::string want;
  for (int j = 0; j < 2; j++)
    for (int i = 0; i < 5000; i++)
      if (36 * i > 50000) want += std::to_string(j) + "\t" + std::to_string(36 * i) + "\n";
  std::string got;
  for (const std::string& l : lines(r.out)) {
    int a, b;
    char tail;
    if (sscanf(l.c_str(), "%d\t%d%c", &a, &b, &tail) == 2) got += l + "\n";
  }
  EXPECT_EQ(got, want);
}

TEST(EndToEnd, PositionsBeforeTheFirstMarkerAndOnASingleMarkerFollowTheGenotype) {
  // Step 1 cM, markers at 3.5 and 9 cM: grid positions 3 (before the first
  // marker) to 9. Then a chromosome of one marker at 2.5 cM: one position, 2.
  crosses::cross x = inbredcross({3.5, 9}, 4, 1);
  crosses::chromosome single;
  single.pos[0] = single.pos[1] = {2.5};
  x.chroms.push_back(single);
  for (auto& fam : x.families)
    for (crosses::person& p : fam) p.geno.push_back(p.geno[0]);
  // Every F2 fully informative at the first marker: homozygous 1, homozygous
  // 2, heterozygous.
  const std::array<int, 2> first[4] = {{1, 1}, {2, 2}, {1, 2}, {2, 1}};
  for (int i = 0; i < 4; i++) {
    x.families[0][6 + i].geno[0] = first[i];
    x.families[0][6 + i].geno[1] = first[i];
    x.families[0][6 + i].geno[2] = first[i];
  }
  testutil::tempdir dir;
  const testutil::runresult r = testutil::runprogram(dir.path, crosses::writeinputs(dir, x));
  ASSERT_EQ(r.status, 0) << r.err;
  const crosses::output out = crosses::parseoutput(testutil::slurp(dir.file("out.txt")));
  ASSERT_EQ(out.chroms.size(), 2u);
  const std::array<double, 4> want[4] = {
      {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0.5, 0.5, 0}, {0, 0.5, 0.5, 0}};
  for (int i = 0; i < 4; i++) {
    const crosses::record& before = out.chroms[0].records[i];
    ASSERT_EQ(before.lines.size(), 7u);
    const crosses::record& one = out.chroms[1].records[i];
    ASSERT_EQ(one.lines.size(), 1u);
    for (int k = 0; k < 4; k++) {
      EXPECT_NEAR(before.lines[0][k], want[i][k], 1e-5) << "F2 " << i << " before the first marker";
      EXPECT_NEAR(one.lines[0][k], want[i][k], 1e-5) << "F2 " << i << " on the single marker";
    }
  }
}

TEST(EndToEnd, GridPositionsAtAndBelowMinus1000StayWithinBounds) {
  // Positions of -1000 steps and below reach the walks as stop-marker codes,
  // some naming markers of the chromosome, most naming none.
  const crosses::cross x = inbredcross({-1010, -1004.5, -999, -990}, 3, 1);
  testutil::tempdir dir;
  const testutil::runresult r = testutil::runprogram(dir.path, crosses::writeinputs(dir, x));
  ASSERT_EQ(r.status, 0) << r.err;
  const crosses::output out = crosses::parseoutput(testutil::slurp(dir.file("out.txt")));
  ASSERT_EQ(out.chroms.size(), 1u);
  EXPECT_EQ(out.chroms[0].p1, -990);
  for (const crosses::record& rec : out.chroms[0].records) {
    ASSERT_EQ(rec.lines.size(), 21u);
    for (const auto& l : rec.lines) {
      const double sum = l[0] + l[1] + l[2] + l[3];
      EXPECT_TRUE(std::fabs(sum - 1) < 4e-6 || sum == 0) << rec.id;
    }
  }
}

TEST(EndToEnd, MarkerPositionsBeyondTheGridRangeAreRefused) {
  // 3e9 steps does not fit the grid positions, which the walks take as ints.
  testutil::tempdir dir;
  dir.write("map.txt", "1 2\n2 1 2\n0 0 3000000000\n");
  dir.write("ped.txt", testutil::slurp(DATA + "inbred.ped"));
  dir.write("data.txt", "7 1 1 1 1\n");
  const testutil::runresult r =
      testutil::runprogram(dir.path, "1\n1\nmap.txt\nped.txt\ndata.txt\nout.txt\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("chromosome 1"), std::string::npos) << r.err;
  struct stat st;
  EXPECT_NE(stat(dir.file("out.txt").c_str(), &st), 0) << "a partial output file is left";
}

TEST(EndToEnd, OutputThatCannotBeWrittenFailsNamingTheFile) {
  struct {
    const char* name;
    std::string output;
    const char* says;
  } cases[] = {
      {"full disk", "/dev/full", "/dev/full"},
      {"directory", "adir", "adir"},
  };
  for (auto& c : cases) {
    inbredrun setup;  // a first run in the directory checks the fixture
    ASSERT_EQ(setup.r.status, 0);
    mkdir(setup.dir.file("adir").c_str(), 0700);
    const testutil::runresult r = testutil::runprogram(
        setup.dir.path, "10\n1\ninbred.map\ninbred.ped\ninbred.dat\n" + c.output + "\n");
    EXPECT_NE(r.status, 0) << c.name;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
    struct stat st;
    EXPECT_EQ(stat(setup.dir.file("adir").c_str(), &st), 0) << c.name;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
  }
}

TEST(EndToEnd, GrandparentsWithoutFounderLinesAreRefusedBeforeAnyOutput) {
  // The pedigree without its fifth column: every line code is -1.
  std::string ped;
  for (const std::string& l : lines(testutil::slurp(DATA + "inbred.ped"))) {
    int v[5];
    const int n = sscanf(l.c_str(), "%d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4]);
    ped += n >= 4 ? std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) +
                        " " + std::to_string(v[3]) + "\n"
                  : l + "\n";
  }
  testutil::tempdir dir;
  dir.write("inbred.map", testutil::slurp(DATA + "inbred.map"));
  dir.write("inbred.ped", ped);
  dir.write("inbred.dat", testutil::slurp(DATA + "inbred.dat"));
  const testutil::runresult r =
      testutil::runprogram(dir.path, "10\n1\ninbred.map\ninbred.ped\ninbred.dat\nout.txt\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("inbred.ped, line "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("individual 7"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("line code -1"), std::string::npos) << r.err;
  struct stat st;
  EXPECT_NE(stat(dir.file("out.txt").c_str(), &st), 0) << "a partial output file is left";
  // The refusal comes before the output file is opened: an earlier output stays.
  dir.write("out.txt", "earlier\n");
  const testutil::runresult again =
      testutil::runprogram(dir.path, "10\n1\ninbred.map\ninbred.ped\ninbred.dat\nout.txt\n");
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, r.err);
  EXPECT_EQ(testutil::slurp(dir.file("out.txt")), "earlier\n");
}

TEST(EndToEnd, ExampleDatasetGivesOneLinePerGridPosition) {
  testutil::tempdir dir;
  for (const char* f : {"map.txt", "pedigree.txt", "markerdata.txt"})
    dir.write(f, testutil::slurp(std::string(SOURCE_DIR) + "/examples/" + f));
  const testutil::runresult r =
      testutil::runprogram(dir.path, "1\n1\nmap.txt\npedigree.txt\nmarkerdata.txt\nout.txt\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const crosses::output out = crosses::parseoutput(testutil::slurp(dir.file("out.txt")));
  EXPECT_EQ(out.n, 20);
  ASSERT_EQ(out.k, 2);
  // First markers at 0 and 2 cM, last at 78 (0 + 12 + 9 + 15 + 7 + 11 + 14 +
  // 10) and 70 (2 + 18 + 13 + 9 + 16 + 12) cM.
  const int p0[2] = {0, 2}, p1[2] = {78, 70};
  for (int c = 0; c < 2; c++) {
    EXPECT_EQ(out.chroms[c].p1, p1[c]);
    for (const crosses::record& rec : out.chroms[c].records) {
      EXPECT_EQ(rec.lines.size(), (size_t)(p1[c] - p0[c] + 1)) << rec.id;
      for (const auto& l : rec.lines) EXPECT_NEAR(l[0] + l[1] + l[2] + l[3], 1, 4e-6) << rec.id;
    }
  }
  EXPECT_EQ(crosses::parsells(r.out).size(), 40u);
}

}  // namespace
