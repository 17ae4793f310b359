// The per-chromosome workflow (workflow/Snakefile), run locally by Snakemake
// with 2 cores on a simulated cross of 4 chromosomes: the merged output is one
// whole run byte for byte, the table is the table of that run, and every
// chromosome has its picture; with phenotypes, the scan after the merge, with
// the defaults (every chromosome of the map, the job's cores, paths from the
// config's folder); and the configs it refuses.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

struct shellresult {
  int status;
  std::string out;
};

shellresult shell(const testutil::tempdir& dir, const std::string& cmd) {
  const std::string out = dir.file(".shell");
  const int rc = system(("(" + cmd + ") < /dev/null > '" + out + "' 2>&1").c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, testutil::slurp(out)};
}

const std::string SNAKEFILE = SOURCE_DIR "/workflow/Snakefile";

// Whether the program has its command line yet: the per-chromosome jobs need
// `--chromosomes`.
bool havecommandline() {
  testutil::tempdir dir;
  const shellresult r = shell(dir, "timeout 20 '" ORIGINPROB_BIN "' --help");
  return r.out.find("--chromosomes") != std::string::npos;
}

#define NEED_COMMAND_LINE()                                                                          \
  if (!havecommandline())                                                                           \
  GTEST_SKIP() << "originprob --help does not list --chromosomes yet: the per-chromosome jobs of the " \
                  "workflow need the program's command line"

// A simulated cross of 4 chromosomes with outbred founders and missing
// genotypes, and its whole run through the dialogue.
struct cross {
  testutil::tempdir dir;
  std::string whole;  // the output file of the whole run

  cross() {
    const shellresult sim = shell(dir, "python3 '" SOURCE_DIR "/tools/simulate.py' --families 3 --f2 8 --chromosomes 4 "
                                       "--markers 6 --length 60 --founders outbred --missing 0.1 --seed 14 "
                                       "--no-rqtl --out-dir '" + dir.file("data") + "'");
    EXPECT_EQ(sim.status, 0) << sim.out;
    const testutil::runresult run =
        testutil::runprogram(dir.file("data"), "1\n1\nmap.txt\npedigree.txt\nmarkerdata.txt\nwhole.out\n");
    EXPECT_EQ(run.status, 0) << run.err;
    whole = testutil::slurp(dir.file("data/whole.out"));
    EXPECT_EQ(whole.substr(whole.find(' '), 3), " 4\n");
  }

  // A config for the cross; `extra` adds or overrides keys.
  std::string config(const std::string& name, const std::string& chromosomes, const std::string& bindir,
                     const std::string& extra = "") const {
    const std::string data = dir.file("data/");
    return dir.write(name, "map: " + data + "map.txt\npedigree: " + data + "pedigree.txt\ngenotypes: " + data +
                               "markerdata.txt\nstep: 1\nsexes: 1\nchromosomes: " + chromosomes +
                               "\noutdir: results\nbindir: " + bindir + "\nthreads: 1\n" + extra);
  }

  shellresult snakemake(const std::string& configfile, const std::string& options = "") const {
    return shell(dir, "cd '" + dir.path + "' && snakemake --snakefile '" + SNAKEFILE + "' --configfile '" + configfile +
                          "' --cores 2 " + options);
  }
};

// Checks a finished workflow: the merged output, the table and the pictures.
void checkresults(const cross& x, const std::string& expected, const std::vector<int>& chromosomes) {
  EXPECT_EQ(testutil::slurp(x.dir.file("results/originprob.out")), expected);
  x.dir.write("expected.out", expected);
  const shellresult csv = shell(x.dir, "'" TOOLS_DIR "/originprob-csv' '" + x.dir.file("expected.out") + "' --step 1");
  ASSERT_EQ(csv.status, 0);
  EXPECT_EQ(testutil::slurp(x.dir.file("results/originprob.csv")), csv.out);
  for (int c : chromosomes) {
    SCOPED_TRACE(c);
    const std::string svg = testutil::slurp(x.dir.file("results/plots/chromosome-" + std::to_string(c) + ".svg"));
    EXPECT_NE(svg.find("along chromosome " + std::to_string(c) + ", 24 individuals"), std::string::npos);
  }
}

TEST(Workflow, PerChromosomeJobsMergeToOneWholeRun) {
  NEED_COMMAND_LINE();
  ASSERT_EQ(system("command -v snakemake > /dev/null"), 0) << "snakemake is needed (scripts/test.sh installs it)";
  cross x;
  const shellresult r = x.snakemake(x.config("config.yaml", "[1, 2, 3, 4]", TOOLS_DIR));
  ASSERT_EQ(r.status, 0) << r.out;
  checkresults(x, x.whole, {1, 2, 3, 4});
  // Every chromosome was a job of its own, with the threads of its job.
  for (int c = 1; c <= 4; c++) {
    const std::string piece = testutil::slurp(x.dir.file("results/chromosomes/chromosome-" + std::to_string(c) + ".out"));
    EXPECT_EQ(piece.substr(piece.find(' '), 3), " 1\n") << c;
  }
}

// Some chromosomes: the merge is the output of one run on just those.
TEST(Workflow, SomeChromosomesMergeToARunOnThem) {
  NEED_COMMAND_LINE();
  cross x;
  const shellresult r = x.snakemake(x.config("config.yaml", "[4, 2]", TOOLS_DIR));
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string data = x.dir.file("data/");
  const shellresult run = shell(x.dir, "'" ORIGINPROB_BIN "' --map '" + data + "map.txt' --pedigree '" + data +
                                           "pedigree.txt' --genotypes '" + data + "markerdata.txt' --output '" +
                                           x.dir.file("some.out") + "' --step 1 --chromosomes 2,4");
  ASSERT_EQ(run.status, 0) << run.out;
  checkresults(x, testutil::slurp(x.dir.file("some.out")), {2, 4});
}

// A config that cannot be run is refused before any job, with a message
// naming the key.
TEST(Workflow, RefusesConfigsThatCannotBeRun) {
  ASSERT_EQ(system("command -v snakemake > /dev/null"), 0) << "snakemake is needed (scripts/test.sh installs it)";
  testutil::tempdir dir;
  const std::string base = "map: m\npedigree: p\ngenotypes: g\noutdir: out\n";
  struct refusal {
    std::string config, message;
  } cases[] = {
      {base + "step: 1\nchromosomes: [1, 1]\nbindir: " TOOLS_DIR "\n", "'chromosomes' names a chromosome twice"},
      {base + "step: 1\nchromosomes: [0, 1]\nbindir: " TOOLS_DIR "\n", "'chromosomes' must hold chromosome numbers"},
      {base + "step: 1\nchromosomes: [1.5]\nbindir: " TOOLS_DIR "\n", "'chromosomes' must hold chromosome numbers"},
      {base + "step: 1\nchromosomes: []\nbindir: " TOOLS_DIR "\n", "'chromosomes' must be a list"},
      {base + "step: 1\nbindir: " TOOLS_DIR "\n",
       "the config key 'chromosomes' is missing and the map " + dir.file("m") + " cannot be read"},
      {base + "step: 1\nchromosomes: [1]\nbindir: " TOOLS_DIR "\nphenotypes: p.csv\n", "'traits' must name the trait"},
      {base + "step: 1\nchromosomes: [1]\nbindir: " TOOLS_DIR "\nphenotypes: p.csv\ntraits: [w]\npermutations: -1\n",
       "'permutations' must be a whole number of at least 0"},
      {base + "step: 1\nchromosomes: [1]\nbindir: " TOOLS_DIR "\nphenotypes: p.csv\ntraits: [w]\ncovariates: 3\n",
       "'covariates' must be a list of column names"},
      {base + "step: 0\nchromosomes: [1]\nbindir: " TOOLS_DIR "\n", "'step' must be a positive number"},
      {base + "step: 1cM\nchromosomes: [1]\nbindir: " TOOLS_DIR "\n", "'step' must be a positive number"},
      {base + "step: 1\nsexes: 3\nchromosomes: [1]\nbindir: " TOOLS_DIR "\n", "'sexes' must be 1 or 2"},
      {base + "step: 1\nthreads: 0\nchromosomes: [1]\nbindir: " TOOLS_DIR "\n", "'threads' must be a whole number"},
      {"pedigree: p\ngenotypes: g\noutdir: out\nstep: 1\nchromosomes: [1]\n", "the config key 'map' is missing"},
      {base + "step: 1\nchromosomes: [1]\nbindir: " + dir.path + "\n", "there is no program originprob in bindir"},
      {base + "step: 1\nchromosomes: [1]\nbindir: " TOOLS_DIR "\nx_chromosome: X\n",
       "'x_chromosome' must be the map number of the sex chromosome"},
      {base + "step: 1\nchromosomes: [1]\nbindir: " TOOLS_DIR "\nheterogametic: female\n",
       "'heterogametic' needs 'x_chromosome'"},
      {base + "step: 1\nchromosomes: [1]\nbindir: " TOOLS_DIR "\nx_chromosome: 1\nheterogametic: ZW\n",
       "'heterogametic' must be male (XY) or female (ZW)"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.config);
    dir.write("bad.yaml", c.config);
    const shellresult r = shell(dir, "cd '" + dir.path + "' && snakemake --snakefile '" + SNAKEFILE +
                                         "' --configfile bad.yaml --cores 1 -n");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("originprob workflow: " + c.message), std::string::npos) << r.out;
  }
}

// With phenotypes, the scan follows the merge. The config lies in a folder
// of its own and names its files relative to it; Snakemake runs elsewhere;
// neither chromosomes nor threads are given: every chromosome of the map is a
// job, each with the 2 cores Snakemake has.
TEST(Workflow, ScansTheMergedOutputWithTheDefaults) {
  NEED_COMMAND_LINE();
  ASSERT_EQ(system("command -v snakemake > /dev/null"), 0) << "snakemake is needed (scripts/test.sh installs it)";
  testutil::tempdir dir;
  const shellresult sim = shell(dir, "python3 '" SOURCE_DIR "/tools/simulate.py' --families 3 --f2 20 --chromosomes 3 "
                                     "--markers 6 --length 60 --founders outbred --seed 9 --no-rqtl "
                                     "--qtl w:2:30:1:0.3:0.5 --out-dir '" + dir.file("data") + "'");
  ASSERT_EQ(sim.status, 0) << sim.out;
  ASSERT_EQ(mkdir(dir.file("conf").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("elsewhere").c_str(), 0755), 0);
  dir.write("conf/config.yaml", "map: ../data/map.txt\npedigree: ../data/pedigree.txt\ngenotypes: ../data/markerdata.txt\n"
                                "step: 1\noutdir: ../res\nbindir: " TOOLS_DIR "\nphenotypes: ../data/phenotypes.csv\n"
                                "traits: [w]\nfactors: [sex]\npermutations: 20\n");
  const shellresult r = shell(dir, "cd '" + dir.file("elsewhere") + "' && snakemake --snakefile '" + SNAKEFILE +
                                       "' --configfile ../conf/config.yaml --cores 2");
  ASSERT_EQ(r.status, 0) << r.out;
  // Three chromosome jobs of 2 threads, and the scan.
  size_t jobs = 0;
  for (size_t at = r.out.find("rule chromosome:"); at != std::string::npos; at = r.out.find("rule chromosome:", at + 1)) {
    jobs++;
    EXPECT_EQ(r.out.substr(r.out.find("threads:", at), 10), "threads: 2");
  }
  EXPECT_EQ(jobs, 3u);
  EXPECT_NE(r.out.find("rule scan:"), std::string::npos);

  // The merge is the whole run; the scan's tables are those of the scan run on it.
  const std::string data = dir.file("data/");
  const shellresult run = shell(dir, "'" ORIGINPROB_BIN "' --map '" + data + "map.txt' --pedigree '" + data +
                                         "pedigree.txt' --genotypes '" + data + "markerdata.txt' --output '" +
                                         dir.file("whole.out") + "' --step 1");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(testutil::slurp(dir.file("res/originprob.out")), testutil::slurp(dir.file("whole.out")));
  const shellresult scan = shell(dir, "cd '" + dir.path + "' && '" TOOLS_DIR "/originprob-scan' whole.out --phenotypes "
                                      "data/phenotypes.csv --trait w --factor sex --permutations 20 --step 1 "
                                      "--threads 1 -o positions.csv --peaks peaks.csv");
  ASSERT_EQ(scan.status, 0) << scan.out;
  EXPECT_EQ(testutil::slurp(dir.file("res/scan/peaks.csv")), testutil::slurp(dir.file("peaks.csv")));
  EXPECT_EQ(testutil::slurp(dir.file("res/scan/positions.csv")), testutil::slurp(dir.file("positions.csv")));
  EXPECT_NE(testutil::slurp(dir.file("res/scan/lod.svg")).find("class=\"marker\""), std::string::npos);
  const std::string page = testutil::slurp(dir.file("res/scan/report.html"));
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("<table class=\"peaks\" id=\"peaks\">"), std::string::npos);
  EXPECT_NE(testutil::slurp(dir.file("res/logs/scan.log")).find("permutations: 20"), std::string::npos);
}

// With a sex chromosome every chromosome job is given it, so the merged
// pieces are the whole run with --x-chromosome byte for byte (the X's line
// with its third word), and the scan gets the sex column.
TEST(Workflow, SexChromosomeJobsMergeToTheWholeRunWithIt) {
  NEED_COMMAND_LINE();
  ASSERT_EQ(system("command -v snakemake > /dev/null"), 0) << "snakemake is needed (scripts/test.sh installs it)";
  testutil::tempdir dir;
  const shellresult sim = shell(dir, "python3 '" SOURCE_DIR "/tools/simulate.py' --families 3 --f2 20 --chromosomes 3 "
                                     "--markers 6 --length 60 --founders outbred --seed 5 --no-rqtl --x-chromosome 3 "
                                     "--qtl w:3:30:1:0:0 --out-dir '" + dir.file("data") + "'");
  ASSERT_EQ(sim.status, 0) << sim.out;
  dir.write("config.yaml", "map: data/map.txt\npedigree: data/pedigree.txt\ngenotypes: data/markerdata.txt\n"
                           "step: 1\noutdir: res\nbindir: " TOOLS_DIR "\nthreads: 1\nx_chromosome: 3\n"
                           "phenotypes: data/phenotypes.csv\ntraits: [w]\npermutations: 20\n");
  const shellresult r = shell(dir, "cd '" + dir.path + "' && snakemake --snakefile '" + SNAKEFILE +
                                       "' --configfile config.yaml --cores 2");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string data = dir.file("data/");
  const shellresult run = shell(dir, "'" ORIGINPROB_BIN "' --map '" + data + "map.txt' --pedigree '" + data +
                                         "pedigree.txt' --genotypes '" + data + "markerdata.txt' --output '" +
                                         dir.file("whole.out") + "' --step 1 --x-chromosome 3");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string whole = testutil::slurp(dir.file("whole.out"));
  EXPECT_NE(whole.find("\n3 60 X\n"), std::string::npos);
  EXPECT_EQ(testutil::slurp(dir.file("res/originprob.out")), whole);
  const shellresult scan = shell(dir, "cd '" + dir.path + "' && '" TOOLS_DIR "/originprob-scan' whole.out --phenotypes "
                                      "data/phenotypes.csv --trait w --sex sex --permutations 20 --step 1 "
                                      "--threads 1 -o positions.csv --peaks peaks.csv");
  ASSERT_EQ(scan.status, 0) << scan.out;
  EXPECT_EQ(testutil::slurp(dir.file("res/scan/peaks.csv")), testutil::slurp(dir.file("peaks.csv")));
}

}  // namespace
