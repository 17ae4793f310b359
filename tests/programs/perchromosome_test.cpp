// Runs of the program on some chromosomes, merged by originprob-merge, are the
// file of one run over all of them byte for byte, for every way tried of
// splitting a cross of four chromosomes among the runs; and each run writes
// the console lines of its chromosomes as a whole run does.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <string>
#include <vector>

#include "programs/runtool.h"
#include "testutil.h"

namespace {

// A cross of four chromosomes (two sex maps, outbred founders, missing
// genotypes), simulated once for all cases.
class PerChromosome : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new testutil::tempdir;
    const std::string cmd = "python3 '" SOURCE_DIR
                            "/tools/simulate.py' --families 2 --f2 6 --chromosomes 4 --markers 12 "
                            "--length 50 --sexes 2 --founders outbred --missing 0.1 --seed 41 "
                            "--no-rqtl --out-dir '" +
                            dir->path + "' > /dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }

  // Runs the program on the chromosomes `list` ("" for the whole map) into `out`.
  static toolresult run(const std::string& list, const std::string& out) {
    std::string args = "--map map.txt --pedigree pedigree.txt --genotypes markerdata.txt --step 1 "
                       "--sexes 2 --threads 3 --output " +
                       out;
    if (!list.empty()) args += " --chromosomes " + list;
    return runtool(ORIGINPROB_BIN, args, *dir);
  }

  static testutil::tempdir* dir;
};

testutil::tempdir* PerChromosome::dir = nullptr;

// The console lines of one chromosome's analysis in a run's standard output:
// from its "Chromosome c" line to its "Printing output" line.
std::string chromosomelines(const std::string& out, int c) {
  const std::string head = "Chromosome " + std::to_string(c) + "\n";
  const size_t from = out.find(head);
  if (from == std::string::npos) return "";
  const std::string tail = "Printing output\n";
  const size_t to = out.find(tail, from);
  return to == std::string::npos ? "" : out.substr(from, to + tail.size() - from);
}

TEST_F(PerChromosome, MergedRunsAreTheWholeRun) {
  const toolresult whole = run("", "whole.out");
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string want = testutil::slurp(dir->file("whole.out"));
  for (int c = 1; c <= 4; c++) ASSERT_NE(chromosomelines(whole.out, c), "") << c;

  // Each split: the runs it is made of, each with its --chromosomes list and
  // the chromosomes that list names.
  struct onerun {
    const char* list;
    std::vector<int> chromosomes;
  };
  const std::vector<std::vector<onerun>> splits = {
      {{"1", {1}}, {"2", {2}}, {"3", {3}}, {"4", {4}}},
      {{"1,2", {1, 2}}, {"3,4", {3, 4}}},
      {{"1,3", {1, 3}}, {"2,4", {2, 4}}},
      {{"4,1", {1, 4}}, {"2-3", {2, 3}}},
      {{"1", {1}}, {"2-4", {2, 3, 4}}},
      {{"1-4", {1, 2, 3, 4}}},
  };
  int piece = 0;
  for (const auto& split : splits) {
    std::string inputs;
    for (const onerun& one : split) {
      const std::string name = "piece" + std::to_string(piece++) + ".out";
      const toolresult r = run(one.list, name);
      ASSERT_EQ(r.status, 0) << one.list << ": " << r.err;
      // The console of a chromosome is that of the whole run; the others
      // are not analysed.
      for (int c = 1; c <= 4; c++) {
        const bool in = std::find(one.chromosomes.begin(), one.chromosomes.end(), c) !=
                        one.chromosomes.end();
        EXPECT_EQ(chromosomelines(r.out, c), in ? chromosomelines(whole.out, c) : "")
            << "chromosome " << c << " in the run on " << one.list;
      }
      inputs += name + " ";
    }
    const toolresult m = runtool(ORIGINPROB_MERGE_BIN, inputs + "-o merged.out", *dir);
    ASSERT_EQ(m.status, 0) << m.err;
    EXPECT_TRUE(testutil::slurp(dir->file("merged.out")) == want) << "split " << inputs;
  }
}

// An output file in a folder that takes no new file could only be written in
// place: every program refuses it before its work, naming the folder and the
// reason, and the file stays as it was. Root is not stopped by the folder's
// permissions, so the programs then run as nobody.
TEST_F(PerChromosome, OutputInAFolderWithoutNewFilesIsRefusedBeforeTheWork) {
  ASSERT_EQ(run("1", "one.out").status, 0);
  const std::string locked = dir->file("locked");
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  const std::string file = dir->write("locked/out.txt", "old\n");
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  ASSERT_EQ(chmod(dir->path.c_str(), 0755), 0);
  dir->write("pheno.csv", "id,w\n1,2.5\n");
  for (const char* input : {"map.txt", "pedigree.txt", "markerdata.txt", "one.out", "pheno.csv"})
    ASSERT_EQ(chmod(dir->file(input).c_str(), 0644), 0);
  const std::string asuser = geteuid() == 0 ? "--reuid=65534 --regid=65534 --clear-groups " : "";
  const std::string runner = geteuid() == 0 ? "/usr/bin/setpriv" : "/usr/bin/env";
  const std::string reason = "no temporary file can be made in its folder \"" + locked + "\" (" +
                             strerror(EACCES) + "); the file is written to one beside it and renamed when complete\n";
  struct program {
    const char* bin;
    std::string args, message;
  } programs[] = {
      {ORIGINPROB_BIN,
       "--map map.txt --pedigree pedigree.txt --genotypes markerdata.txt --step 1 --sexes 2 --threads 2 "
       "--output locked/out.txt",
       "cannot open output file \"locked/out.txt\": " + reason},
      {ORIGINPROB_MERGE_BIN, "one.out -o locked/out.txt",
       "originprob-merge: cannot open output file \"locked/out.txt\": " + reason},
      {ORIGINPROB_PLOT_BIN, "one.out --chromosome 1 -o locked/out.txt",
       "originprob-plot: cannot open picture \"locked/out.txt\": " + reason},
      {ORIGINPROB_SCAN_BIN, "one.out --phenotypes pheno.csv --trait w -o locked/out.txt",
       "originprob-scan: cannot open positions table \"locked/out.txt\": the folder \"locked\" does not allow new "
       "files (" + std::string(strerror(EACCES)) + "), so no temporary file can be written beside it\n"},
  };
  for (const program& p : programs) {
    SCOPED_TRACE(p.args);
    const toolresult r = runtool(runner.c_str(), asuser + "'" + p.bin + "' " + p.args, *dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, p.message);
    // Nothing of the work itself: no correction, no analysis.
    EXPECT_EQ(r.out.find("Chromosome"), std::string::npos) << r.out;
    EXPECT_EQ(testutil::slurp(file), "old\n");
    const toolresult ls = runtool("/bin/ls", "-A locked", *dir);
    EXPECT_EQ(ls.out, "out.txt\n");
  }
  chmod(locked.c_str(), 0755);
}

}  // namespace
