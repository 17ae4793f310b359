/*
 * Tests readqtlmas, the loader that takes its input from phenotype.txt and genotype_cor.txt in the
 * current directory and fills the shared run state. Each test builds an indataset, which moves the
 * process into a temporary directory, lets it write the two files and call the loader, and then
 * compares the return value, both output streams and run with what the texts call for. Tests that
 * load several times call resetstate first, because run would otherwise carry records and the
 * analysis list over from the case before. The last test passes the loaded state on to
 * postmarkerdata and doit, and parses the result file that comes out.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/driver.h"
#include "consistency/correction.h"
#include "input/readqtlmas.h"
#include "model/globals.h"
#include "testutil.h"

using testutil::capture;

namespace {

// Runs the loader in a fresh temporary directory that holds the two files
// (a file given as null is not written), and goes back afterwards.
struct loadresult {
  // The loader's return value. It stays true when single lines or records are skipped with a
  // message, and is false when a file cannot be opened or read, or a genotype record breaks off.
  bool ok;
  std::string out, err;
};

struct indataset {
  // A reference to the fixture's state, so what a load changes is seen by the test directly
  // through run.
  rundata& run;
  testutil::tempdir dir;
  // The directory to return to. If getcwd fails, the root directory stands in, so the destructor
  // still has somewhere to go.
  std::string back;
  explicit indataset(rundata& r) : run(r) {
    char cwd[PATH_MAX];
    back = getcwd(cwd, sizeof cwd) ? cwd : "/";
    // ASSERT_EQ returns from the function it stands in and cannot be used in a constructor, so a
    // failed change of directory is recorded and the test goes on.
    EXPECT_EQ(chdir(dir.path.c_str()), 0);
  }
  ~indataset() {
    // The destructor body runs before the members are destroyed, so the process has left the
    // temporary directory by the time dir goes away. The empty branch uses up the result of chdir;
    // there is nothing more to do on failure here.
    if (chdir(back.c_str()) != 0) {
    }
  }
  loadresult load(const char* pheno, const char* geno) {
    // A null text also removes a file left by an earlier load on the same object, so null means
    // absent in either case.
    if (pheno) dir.write("phenotype.txt", pheno);
    else unlink("phenotype.txt");
    if (geno) dir.write("genotype_cor.txt", geno);
    else unlink("genotype_cor.txt");
    loadresult r{};
    // The inner capture takes standard output and the outer one, with true, standard error, so one
    // run of the loader yields both texts separately.
    r.err = capture([&] { r.out = capture([&] { r.ok = readqtlmas(run); }); }, true);
    return r;
  }
};

const char* const HEADER = "ID sire dam sex generation trait\n";

// A genotype record: the number and `pairs` pairs, all (0, 0) except the ones given.
std::string genorecord(int num, const std::vector<std::pair<int, genotype>>& set = {},
                       int pairs = QTLMASPAIRS) {
  // Pairs that the caller does not set stay (0, 0), the code for a missing genotype. The keys in
  // set are zero-based marker indexes and have to be below pairs.
  std::vector<genotype> g(pairs, genotype(0, 0));
  for (auto& [k, v] : set) g[k] = v;
  std::string s = std::to_string(num);
  for (int k = 0; k < pairs; k++) {
    // A line break comes before every twentieth pair, starting with pair 0. The number thus stands
    // on a line of its own, and 6000 pairs fill 300 more lines, 301 in all; the line numbers
    // expected in the broken-record test rest on this.
    s += k % 20 ? " " : "\n";
    s += std::to_string(g[k].first) + " " + std::to_string(g[k].second);
  }
  return s + "\n";
}

void expectprepared(const rundata& run, int n) {
  SCOPED_TRACE(n);
  individ* p = run.individer[n];
  // A failed ASSERT leaves just this helper, not the test that called it; it keeps the lines below
  // from following a null pointer.
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->id, n);
  EXPECT_EQ(p->parents[0], nullptr);
  EXPECT_EQ(p->parents[1], nullptr);
  EXPECT_EQ(p->crossgen, 5);
  EXPECT_FALSE(p->sexflag);
  EXPECT_EQ(p->founderline, 1);
  EXPECT_EQ(p->markerdata, std::vector<genotype>(QTLMASPAIRS, genotype(0, 0)));
}

// The number of open file descriptors of this process.
int openfds() {
  int n = 0;
  // F_GETFD fails with -1 on a descriptor that is not open, so each open one adds 1. Callers
  // compare the count before and after a load, so descriptors the process holds anyway cancel out.
  for (int fd = 0; fd < 4096; fd++) n += fcntl(fd, F_GETFD) != -1;
  return n;
}

class QtlmasLoader : public testutil::runtest {};

}  // namespace

TEST_F(QtlmasLoader, BuildsTheFixedMapAndPreparesRecords) {
  run.discstep = 0.5;  // the positions do not depend on it
  run.baserec[0] = -0.002;
  run.baserec[1] = -0.003;
  indataset ds(run);
  const int fds = openfds();
  // A phenotype file with nothing but its header and a genotype file that ends at once leave the
  // bare result of the preparation to look at.
  loadresult r = ds.load(HEADER, "0\n");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(openfds(), fds) << "a file was left open";

  EXPECT_EQ(run.chromstarts, (std::vector<unsigned int>{0, 1000, 2000, 3000, 4000, 5000, 6000}));
  ASSERT_EQ(run.markerposes.size(), 6000u);
  for (int c = 0; c < 6; c++) {
    for (int i : {0, 1, 500, 999}) {
      // Positions start again at 0 on each chromosome, 0.1 apart: for c = 2 and i = 500, index
      // 2500 holds 50.0, not 250.0.
      EXPECT_DOUBLE_EQ(run.markerposes[c * 1000 + i], i * 0.1) << c << " " << i;
    }
  }
  for (int k = 0; k < 2; k++) {
    // Every marker, the first of each chromosome included, gets one step's exponent.
    EXPECT_EQ(run.actrec[k], std::vector<double>(6000, run.baserec[k]));
  }
  // Numbers 1 to 6999 get prepared records. 3500 samples the middle, and 7000 and 0 are the first
  // numbers outside on either side.
  for (int n : {1, 2, 3500, 6999}) expectprepared(run, n);
  EXPECT_EQ(run.individer[7000], nullptr);
  EXPECT_EQ(run.individer[0], nullptr);
  EXPECT_TRUE(run.dous.empty());
}

TEST_F(QtlmasLoader, PedigreeLinesSetParentsLevelsAndTheAnalysisList) {
  indataset ds(run);
  loadresult r = ds.load(
      // A header of numbers is still a header.
      "99 1 2 1 1\n"
      "12 3 4 1 2\n"
      "7001 7500 2 2 0\n"
      "8 0 0 2 1\n"
      "7002 7600 0 1 1\n"      // one parent named: no check
      "7003 7001 7002 1 3 17\n"  // both listed by now; a sixth column is ignored
      "12 3 4 1 2\n",          // listed again: analysed twice
      "0\n");
  EXPECT_TRUE(r.ok);
  // Parent 7500 lies above the prepared range and no line has listed it when 7001 is read, so the
  // pair is reported. Parent 2 is prepared, and 7003 passes because the lines of 7001 and 7002
  // come before its own.
  EXPECT_EQ(r.out, "PROBLEM 7001 7500 2\n");
  EXPECT_EQ(r.err, "");

  // The first line is skipped whatever it holds: had it been read as a record, 99 would have
  // parents 1 and 2.
  expectprepared(run, 99);

  individ* p12 = run.individer[12];
  EXPECT_EQ(p12->parents[0], run.individer[3]);
  EXPECT_EQ(p12->parents[1], run.individer[4]);
  EXPECT_EQ(p12->crossgen, 2);
  EXPECT_FALSE(p12->sexflag);
  EXPECT_EQ(p12->founderline, 1);

  individ* p7001 = run.individer[7001];
  ASSERT_NE(p7001, nullptr);
  EXPECT_EQ(p7001->parents[0], run.individer[7500]);
  EXPECT_EQ(p7001->parents[1], run.individer[2]);
  EXPECT_EQ(p7001->crossgen, 0);
  EXPECT_TRUE(p7001->sexflag);
  // A listed individual gets its founder line from its number: odd gives 2, even gives 1, as for
  // 12 and 8. Prepared records that no line lists keep 1 even when odd, as 99 shows.
  EXPECT_EQ(p7001->founderline, 2);
  // Being listed gives a number above the prepared range its full set of pairs, which lets it take
  // genotypes later.
  EXPECT_EQ(p7001->markerdata.size(), 6000u);
  // The parent that no line lists is a bare record.
  individ* p7500 = run.individer[7500];
  ASSERT_NE(p7500, nullptr);
  EXPECT_TRUE(p7500->markerdata.empty());
  EXPECT_EQ(p7500->crossgen, 0);
  EXPECT_EQ(p7500->founderline, 0);

  individ* p8 = run.individer[8];
  EXPECT_EQ(p8->parents[0], nullptr);
  EXPECT_EQ(p8->parents[1], nullptr);
  EXPECT_TRUE(p8->sexflag);
  EXPECT_EQ(p8->crossgen, 1);
  EXPECT_EQ(p8->founderline, 1);

  EXPECT_EQ(run.individer[7002]->parents[0], run.individer[7600]);
  EXPECT_EQ(run.individer[7002]->parents[1], nullptr);
  EXPECT_EQ(run.individer[7003]->founderline, 2);
  EXPECT_EQ(run.individer[7003]->crossgen, 3);

  // The list follows the order of the lines. 7001 is left out with generation 0 although it names
  // parents, while 8 gets in with generation 1 although it names none.
  EXPECT_EQ(run.dous,
            (std::vector<individ*>{p12, p8, run.individer[7002], run.individer[7003], p12}));
}

TEST_F(QtlmasLoader, LineWithFewerThanFourNumbersEndsThePedigree) {
  // None of these yields four numbers: three, none, none (the leading word stops the parsing
  // before the digits) and one. A line with exactly four is another case, which is skipped with a
  // message while reading goes on.
  const char* enders[] = {"11 1 2\n", "\n", "text 1 2 3 4\n", "11\n"};
  for (const char* ender : enders) {
    SCOPED_TRACE(ender);
    resetstate();
    indataset ds(run);
    std::string pheno = std::string(HEADER) + "10 1 2 1 1\n" + ender + "13 1 2 1 1\n";
    loadresult r = ds.load(pheno.c_str(), "0\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(run.dous, (std::vector<individ*>{run.individer[10]}));
    expectprepared(run, 11);
    // The line of 13 is well formed, so its untouched record shows that reading stopped at the
    // line before it.
    expectprepared(run, 13);
  }
}

TEST_F(QtlmasLoader, LongPhenotypeLinesFitTheLineBuffer) {
  // Trait columns to nearly 16,384 bytes: still one line.
  std::string pheno = std::string(HEADER) + "10 1 2 1 1";
  while (pheno.size() < 16000) pheno += " 1 2 3 4 5";
  // Each round adds 10 characters to a text shorter than 16000, so the line ends below 16,384
  // bytes with its line break included.
  pheno += "\n13 1 2 1 1\n";
  indataset ds(run);
  loadresult r = ds.load(pheno.c_str(), "0\n");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(run.dous, (std::vector<individ*>{run.individer[10], run.individer[13]}));
  // A line read in two pieces could have its rest taken for a record such as "1 2 3 4 5", which
  // would change one of the numbers 1 to 5.
  for (int n = 1; n <= 5; n++) expectprepared(run, n);
}

TEST_F(QtlmasLoader, RefusesUnusablePhenotypeLinesAndGoesOn) {
  // The bounds are tried from just outside: 0 and 2000000 for an individual, -1 and 2000000 for a
  // parent, and one step beyond each end of the 32-bit range. Parent 0 is allowed and means no
  // parent.
  struct {
    const char* line;
    const char* expect;
  } cases[] = {
      {"20 1 2 1", "phenotype.txt, line 3: four numbers"},
      {"0 1 2 1 1", "phenotype.txt, line 3: individual number 0 lies outside 1..1999999"},
      {"-3 1 2 1 1", "individual number -3"},
      {"2000000 1 2 1 1", "individual number 2000000"},
      {"20 -1 2 1 1", "phenotype.txt, line 3: parent number -1 lies outside 0..1999999"},
      {"20 1 -5 1 1", "parent number -5"},
      {"20 2000000 2 1 1", "parent number 2000000"},
      {"20 1 2147483648 1 1", "phenotype.txt, line 3: a number does not fit in a 32-bit integer"},
      {"20 1 2 1 -2147483649", "does not fit in a 32-bit integer"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.line);
    resetstate();
    indataset ds(run);
    // A good line before the refused one, so that nothing can be taken over from it.
    std::string pheno = std::string(HEADER) + "21 3 4 2 7\n" + c.line + "\n30 5 6 1 1\n";
    loadresult r = ds.load(pheno.c_str(), "0\n");
    EXPECT_TRUE(r.ok);
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line skipped"), std::string::npos) << r.err;
    // One line break in the error text means one message, so the good lines around the refused one
    // are not complained about.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    // The refused line must not be applied in part: 20 keeps no parent, level or place in the
    // list, even where its first columns were readable.
    expectprepared(run, 20);
    EXPECT_EQ(run.dous, (std::vector<individ*>{run.individer[21], run.individer[30]}));
    EXPECT_EQ(run.individer[30]->parents[0], run.individer[5]);
  }
  // On the first record line as well.
  resetstate();
  indataset ds(run);
  loadresult r = ds.load("header\n20 1 2 1\n30 5 6 1 1\n", "0\n");
  // Here no good record comes before the refused line, so the message and the untouched record
  // cannot depend on one.
  EXPECT_NE(r.err.find("phenotype.txt, line 2: four numbers"), std::string::npos) << r.err;
  expectprepared(run, 20);
  EXPECT_EQ(run.dous, (std::vector<individ*>{run.individer[30]}));
}

TEST_F(QtlmasLoader, GenotypesGoToTheMarkersInMapOrder) {
  indataset ds(run);
  // Indexes 999 and 1000 are the last marker of chromosome 1 and the first of chromosome 2, and
  // 5999 is the last of all, so a shift at a chromosome boundary would show.
  const std::string geno = genorecord(5, {{0, {1, 2}}, {999, {3, 4}}, {1000, {66, 5}}, {5999, {7, 8}}}) +
                           genorecord(7001, {{10, {-3, 1000000}}}) +
                           genorecord(6, {{0, {9, 9}}}) +
                           genorecord(6, {{1, {2, 2}}}) +  // replaces the first record of 6
                           "0\n" + genorecord(5, {{0, {4, 4}}});  // after the end: ignored
  loadresult r = ds.load("h\n7001 1 2 1 1\n", geno.c_str());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  std::vector<genotype> want5(6000, genotype(0, 0));
  want5[0] = {1, 2};
  want5[999] = {3, 4};
  want5[1000] = {66, 5};
  want5[5999] = {7, 8};
  EXPECT_EQ(run.individer[5]->markerdata, want5);
  // The second record of 6 replaces the first whole: marker 0 goes back from (9, 9) to (0, 0)
  // although the later record sets only marker 1.
  std::vector<genotype> want6(6000, genotype(0, 0));
  want6[1] = {2, 2};
  EXPECT_EQ(run.individer[6]->markerdata, want6);
  EXPECT_EQ(run.individer[7001]->markerdata[10], genotype(-3, 1000000));
  EXPECT_EQ(run.individer[7001]->markerdata[0], genotype(0, 0));
}

TEST_F(QtlmasLoader, GenotypeDataEndsAtZeroOrAtAnUnpreparedNumber) {
  struct {
    std::string geno;
    const char* out;
    bool read5;
  } cases[] = {
      {"0\n" + genorecord(5, {{0, {1, 1}}}), "", false},
      {"", "", false},
      {genorecord(9000, {{0, {2, 2}}}) + genorecord(5, {{0, {1, 1}}}), "Stopping at 9000\n", false},
      // Named as a parent but never listed: no prepared record either.
      {genorecord(7500) + genorecord(5, {{0, {1, 1}}}), "Stopping at 7500\n", false},
      {genorecord(5, {{0, {1, 1}}}) + genorecord(9000), "Stopping at 9000\n", true},
      // Text where a number is due ends the data like the end of the file.
      {genorecord(5, {{0, {1, 1}}}) + "end\n", "", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.geno.substr(0, 20));
    resetstate();
    indataset ds(run);
    // Naming 7500 as a parent creates a bare record for it, so the cases can tell a number that
    // has a record without marker data from 9000, which no line names.
    loadresult r = ds.load("h\n7001 7500 2 1 1\n", c.geno.c_str());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, std::string("PROBLEM 7001 7500 2\n") + c.out);
    EXPECT_EQ(r.err, "");
    // Where the stop comes before the record of 5, that individual keeps its prepared (0, 0),
    // although a complete record for it follows in the text.
    EXPECT_EQ(run.individer[5]->markerdata[0], c.read5 ? genotype(1, 1) : genotype(0, 0));
    // Either outcome is accepted for 9000, no record or a bare one, as long as it holds no
    // genotypes.
    if (run.individer[9000]) {
      EXPECT_TRUE(run.individer[9000]->markerdata.empty());
    }
    EXPECT_TRUE(run.individer[7500]->markerdata.empty());
  }
}

TEST_F(QtlmasLoader, BrokenGenotypeRecordEndsTheGenotypesWithFailure) {
  // Lines 1 to 301 hold the record of 6; the record of 5 starts on line 302
  // with two pairs and goes on with `tail` on line 304.
  const std::string rest = genorecord(7, {{0, {1, 1}}});
  struct {
    std::string tail;
    const char* expect;
  } cases[] = {
      {"", "line 303: pair 3 of 6000 of the record of individual 5 cannot be read (the file ends)"},
      {"9\n", "line 304: pair 3 of 6000 of the record of individual 5 cannot be read (the file ends)"},
      {"9 x 1 1\n" + rest, "line 304: pair 3 of 6000 of the record of individual 5 cannot be read "
                            "(\"x\" is not a number); genotype reading ends here"},
      {"x 1 1\n" + rest, "genotype_cor.txt, line 304: pair 3 of 6000"},
      {"9 x\n" + rest, "genotype_cor.txt, line 304: pair 3 of 6000"},
      {"9 4294967296\n" + rest, "cannot be read (a number does not fit in a 32-bit integer)"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.tail.substr(0, 12));
    resetstate();
    indataset ds(run);
    const std::string geno = genorecord(6, {{0, {2, 2}}}) + "5 1 2\n3 4\n" + c.tail;
    loadresult r = ds.load("h\n7 1 2 1 1\n", geno.c_str());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
    // rfind with start 0 can match only at the beginning, so this tests that the message starts
    // with the file name and line.
    EXPECT_EQ(r.err.rfind("genotype_cor.txt, line ", 0), 0u) << r.err;
    EXPECT_EQ(run.individer[6]->markerdata[0], genotype(2, 2));
    // Pairs read before the break are kept and the rest stay missing. Pair 3 stays (0, 0) even
    // where its first number, 9, was read.
    std::vector<genotype> want(6000, genotype(0, 0));
    want[0] = {1, 2};
    want[1] = {3, 4};
    // The pair that cannot be read is not a copy of the one before.
    EXPECT_EQ(run.individer[5]->markerdata, want);
    // In the cases that append a complete record of 7, it must not be read: after a broken record
    // the reader cannot know where the next one starts.
    EXPECT_EQ(run.individer[7]->markerdata[0], genotype(0, 0));
  }
}

TEST_F(QtlmasLoader, SkipsGenotypeRecordsOutsideTheRegistry) {
  struct {
    std::string number;
    const char* expect;
  } cases[] = {
      {"-4", "genotype_cor.txt, line 1: individual number -4 lies outside 1..1999999; record skipped"},
      {"2000000", "individual number 2000000 lies outside"},
      {"99999999999", "genotype_cor.txt, line 1: an individual number does not fit in a 32-bit"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.number);
    resetstate();
    indataset ds(run);
    std::string skipped = genorecord(1, {{0, {3, 3}}});
    // Swaps the leading "1" for the number under test; the 6000 pairs behind it stay as they are.
    skipped.replace(0, 1, c.number);
    const std::string geno = skipped + genorecord(5, {{0, {1, 1}}});
    loadresult r = ds.load(HEADER, geno.c_str());
    EXPECT_TRUE(r.ok);
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(run.individer[1]->markerdata[0], genotype(0, 0));
    // The record of 5 is read correctly only if the pairs of the skipped record were consumed too;
    // otherwise its first pair would be taken for the next individual number.
    EXPECT_EQ(run.individer[5]->markerdata[0], genotype(1, 1));
  }
  // A skipped record that breaks off ends the genotypes as well.
  resetstate();
  indataset ds(run);
  loadresult r = ds.load(HEADER, "-4 1 1\n");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.err.find("pair 2 of 6000 of the skipped record of individual -4 cannot be read"),
            std::string::npos)
      << r.err;
}

TEST_F(QtlmasLoader, MissingFileIsReportedAndChangesNothing) {
  struct {
    bool pheno, geno;
    const char* expect;
  } cases[] = {
      {false, true, "cannot open \"phenotype.txt\": No such file or directory"},
      {true, false, "cannot open \"genotype_cor.txt\": No such file or directory"},
      {false, false, "phenotype.txt"},
  };
  for (auto& c : cases) {
    resetstate();
    indataset ds(run);
    const int fds = openfds();
    loadresult r = ds.load(c.pheno ? "h\n5 1 2 1 1\n" : nullptr, c.geno ? "0\n" : nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
    EXPECT_EQ(openfds(), fds) << "a file was left open";
    // Nothing may be set even when only the second file is missing, so both files have to be open
    // before the loader builds the map or prepares records.
    EXPECT_TRUE(run.markerposes.empty());
    EXPECT_TRUE(run.chromstarts.empty());
    EXPECT_EQ(run.individer[1], nullptr);
    EXPECT_TRUE(run.dous.empty());
  }
}

TEST_F(QtlmasLoader, FileThatCannotBeReadIsAFailure) {
  // A directory opens like a file, but reading it fails: that is no empty file.
  for (const char* name : {"phenotype.txt", "genotype_cor.txt"}) {
    SCOPED_TRACE(name);
    resetstate();
    indataset ds(run);
    ds.dir.write("phenotype.txt", "h\n5 1 2 1 1\n");
    ds.dir.write("genotype_cor.txt", "0\n");
    // mkdir fails on a name that exists, so the plain file has to go first.
    unlink(name);
    ASSERT_EQ(mkdir(name, 0700), 0);
    loadresult r{};
    // The loader is called directly because ds.load would write or remove the two files, and one
    // of the names is now a directory.
    r.err = capture([&] { r.out = capture([&] { r.ok = readqtlmas(run); }); }, true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err.rfind(std::string(name) + ":", 0) == 0 ||
                  r.err.rfind(std::string(name) + ", line", 0) == 0,
              true)
        << r.err;
    EXPECT_NE(r.err.find("cannot be read"), std::string::npos) << r.err;
  }
}

TEST_F(QtlmasLoader, LoadedStateCarriesTheCorrectionAndTheAnalysis) {
  run.discstep = 0.1;
  run.baserec[0] = run.baserec[1] = -run.discstep / 50;
  // Founders 1 and 5 of line 2 (odd numbers), 2 and 6 of line 1; the F1 3
  // and 4; the F2 10 and 12. Typed markers: 100 and 900 of chromosome 1, 3500
  // of chromosome 4; the rest is missing.
  const char* pheno =
      "ID sire dam sex generation\n"
      "1 0 0 1 0\n2 0 0 2 0\n5 0 0 1 0\n6 0 0 2 0\n"
      "3 1 2 1 1\n4 5 6 2 1\n"
      "10 3 4 1 2\n12 3 4 2 2\n";
  // The three arguments go to markers 100, 900 and 3500; genorecord fills the others with (0, 0).
  auto typed = [](genotype m100, genotype m900, genotype m3500) {
    return std::vector<std::pair<int, genotype>>{{100, m100}, {900, m900}, {3500, m3500}};
  };
  const std::string geno =
      genorecord(1, typed({2, 2}, {2, 2}, {2, 2})) + genorecord(5, typed({2, 2}, {2, 2}, {2, 2})) +
      genorecord(2, typed({1, 1}, {1, 1}, {0, 0})) +  // 3500 follows from 3 and 1
      genorecord(6, typed({1, 1}, {1, 1}, {1, 1})) +
      genorecord(3, typed({1, 2}, {1, 2}, {1, 2})) + genorecord(4, typed({1, 2}, {1, 2}, {1, 2})) +
      genorecord(10, typed({1, 1}, {2, 2}, {1, 2})) + genorecord(12, typed({1, 2}, {0, 0}, {0, 0})) +
      "0\n";
  indataset ds(run);
  loadresult r = ds.load(pheno, geno.c_str());
  ASSERT_TRUE(r.ok) << r.err;
  // The four are 3, 4, 10 and 12; the founders have generation 0 and are not analysed.
  ASSERT_EQ(run.dous.size(), 4u);

  // The records prepared for numbers that the dataset does not use (no
  // parents, no genotypes, not analysed) would each take the correction loop
  // through 6000 markers, a minute for nothing here; they are made bare
  // records, which the loop passes over.
  for (int n = 1; n < QTLMASPREPARED; n++) {
    if (n != 1 && n != 2 && n != 3 && n != 4 && n != 5 && n != 6 && n != 10 && n != 12) {
      // Checked before clearing, so that no record with real genotypes is emptied unnoticed.
      ASSERT_EQ(run.individer[n]->markerdata, std::vector<genotype>(QTLMASPAIRS, genotype(0, 0)));
      run.individer[n]->markerdata.clear();
    }
  }

  std::string err;
  // The captures are nested the other way round from load: here the outer one returns standard
  // output and the inner one standard error.
  std::string out = capture([&] { err = capture([&] { postmarkerdata(run, engine); }, true); });
  EXPECT_NE(err.find("Number of corrected genotypes: "), std::string::npos) << err;
  EXPECT_EQ(err.find("too many matches"), std::string::npos) << err;
  EXPECT_EQ(out.find("Clearing"), std::string::npos) << out;
  EXPECT_NE(out.find("Correction at 2, marker 3500 ("), std::string::npos) << out;
  const genotype filled = run.individer[2]->markerdata[3500];
  // Individual 3 is (1, 2) at this marker and its parent 1 is (2, 2), so the 2 came from 1 and the
  // 1 has to come from 2. The correction may put it in either half of the pair.
  EXPECT_TRUE(filled.first == 1 || filled.second == 1) << filled.first << " " << filled.second;

  // The process is still inside the temporary directory of ds, so out.txt is created there.
  FILE* f = fopen("out.txt", "w");
  ASSERT_NE(f, nullptr);
  out = capture([&] { doit<true>(f, run, engine); });
  // Closing flushes the buffered output; the file is read back below and could be incomplete
  // without it.
  fclose(f);
  for (int c = 1; c <= 6; c++)
    EXPECT_NE(out.find("Chromosome " + std::to_string(c) + "\n"), std::string::npos) << c;
  EXPECT_NE(out.find("\n10,000: "), std::string::npos) << out.substr(0, 2000);

  // The header, then per chromosome its line (last position 99.9, truncated)
  // and four records of 100 grid positions each.
  std::istringstream file(testutil::slurp("out.txt"));
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  // Four analysed individuals and six chromosomes.
  EXPECT_EQ(line, "4 6");
  std::vector<std::vector<double>> f2;  // positions of individual 10 on chromosome 1
  for (int c = 1; c <= 6; c++) {
    ASSERT_TRUE(std::getline(file, line));
    ASSERT_EQ(line, std::to_string(c) + " 99");
    // The order of the analysis list, which is that of the phenotype lines, repeated for each
    // chromosome.
    for (int id : {3, 4, 10, 12}) {
      ASSERT_TRUE(std::getline(file, line));
      ASSERT_EQ(line, std::to_string(id)) << "chromosome " << c;
      for (int p = 0; p < 100; p++) {
        ASSERT_TRUE(std::getline(file, line));
        std::vector<double> v(4);
        ASSERT_EQ(sscanf(line.c_str(), "%lf\t%lf\t%lf\t%lf", &v[0], &v[1], &v[2], &v[3]), 4)
            << line;
        // The four columns are the shares of the four line combinations at one position, so they
        // have to add up to 1 within the printed precision.
        EXPECT_NEAR(v[0] + v[1] + v[2] + v[3], 1.0, 1e-5) << id << " " << c << " " << p;
        if (id == 10 && c == 1) f2.push_back(v);
      }
      // An empty line closes each record; it has to be consumed before the next number or
      // chromosome line.
      ASSERT_TRUE(std::getline(file, line));
      EXPECT_EQ(line, "");
    }
  }
  EXPECT_FALSE(std::getline(file, line)) << line;

  // Individual 10 carries line 1 from both sides at marker 100 (position 10)
  // and line 2 from both sides at marker 900 (position 90).
  ASSERT_EQ(f2.size(), 100u);
  EXPECT_GT(f2[10][0], 0.99);
  EXPECT_GT(f2[90][3], 0.99);
}
