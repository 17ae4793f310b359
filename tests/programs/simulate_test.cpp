// tools/simulate.py keeps the files of every seed and option set: each case
// of the table below has a folder under tests/data/simulate holding the files
// the simulator wrote for it (and its stdout.txt and stderr.txt), made by the
// simulator of commit e0abc87, which held every haplotype as a list of
// pairs. However it holds them, the simulator must write the same files from
// the same random draws, and no other files.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "programs/runtool.h"
#include "testutil.h"

namespace {

bool havepython() { return system("python3 -c 'import argparse' > /dev/null 2>&1") == 0; }

// The names of the files in a folder.
std::set<std::string> filenames(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

struct simcase {
  const char* name;  // the folder of its files under tests/data/simulate, and its --out-dir
  const char* options;
};

const simcase CASES[] = {
    // Inbred founders, one sex map: the R/qtl file, missing genotypes, the truth.
    {"inb-1s-missing-truth", "--families 2 --f2 4 --chromosomes 2 --markers 6 --missing 0.2 --truth --seed 3"},
    // Two sex maps (no R/qtl file, a line on stderr), a step that is not whole.
    {"inb-2s-step-truth",
     "--families 1 --f2 5 --chromosomes 2 --markers 5 --sexes 2 --sex-ratio 2 --missing 0.1 --step 2.5 --truth "
     "--seed 8"},
    // Columns in random order, with the R/qtl file and a trait whose QTL are
    // between markers and at the last marker.
    {"inb-shuffle-qtl",
     "--families 1 --f2 6 --chromosomes 3 --markers 4 --length 50 --shuffle-columns --missing 0.25 "
     "--qtl w:2:12.5:1:0.5:0.5 --qtl w:3:50:0.3:0:0 --covariate age:1 --seed 5"},
    // One marker a chromosome (no interval to cross), a QTL at it, --no-rqtl.
    {"inb-one-marker-no-rqtl",
     "--families 1 --f2 3 --chromosomes 2 --markers 1 --no-rqtl --truth --qtl s:1:0:1:0:0 --seed 2"},
    // Families without F2.
    {"inb-no-f2", "--families 2 --f2 0 --chromosomes 1 --markers 3 --truth --seed 6"},
    // A long chromosome: many crossovers in every meiosis.
    {"inb-long-2s-truth",
     "--families 1 --f2 3 --chromosomes 1 --markers 30 --length 1500 --sexes 2 --missing 0.1 --step 50 --truth "
     "--seed 13"},
    // Outbred founders with allele codes of two digits, several traits,
    // covariates, sex and family effects and missing trait values.
    {"out-1s-alleles12-qtl",
     "--founders outbred --alleles 12 --divergence 0.5 --families 2 --f2 5 --chromosomes 3 --markers 4 --missing 0.3 "
     "--qtl a:1:20:1:0.5:0.3 --qtl b:3:0:0.5:0:1 --qtl b:3:100:0.2:0.1:0 --covariate age:0.5 --covariate dose:-1 "
     "--sex-effect 0.2 --family-effect 1 --missing-phenotype 0.2 --trait-mean 3 --noise 0.5 --seed 11"},
    // Outbred biallelic founders, two sex maps, shuffled columns, a prefix and
    // an output name.
    {"out-2s-shuffle-prefix",
     "--founders outbred --alleles 2 --sexes 2 --shuffle-columns --families 2 --f2 3 --chromosomes 2 --markers 7 "
     "--truth --qtl t:2:33.3:1:0:1 --prefix x_ --output-name out.txt --seed 21"},
    // Two markers a chromosome, lines of the same allele frequencies, half the
    // genotypes missing, traits without noise.
    {"out-2s-two-markers",
     "--founders outbred --alleles 3 --divergence 0 --sexes 2 --families 1 --f2 4 --chromosomes 2 --markers 2 "
     "--missing 0.5 --truth --qtl q:1:40:1:1:1 --noise 0 --seed 30"},
};

TEST(Simulator, WritesTheFilesOfEverySeedAsItAlwaysHas) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  testutil::tempdir dir;
  for (const simcase& c : CASES) {
    SCOPED_TRACE(c.name);
    const std::string want = std::string(TESTDATA_DIR) + "/simulate/" + c.name;
    const toolresult r = runtool(
        "python3", std::string("'") + SOURCE_DIR + "/tools/simulate.py' " + c.options + " --out-dir " + c.name, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, testutil::slurp(want + "/stdout.txt"));
    EXPECT_EQ(r.err, testutil::slurp(want + "/stderr.txt"));
    std::set<std::string> files = filenames(want);
    files.erase("stdout.txt");
    files.erase("stderr.txt");
    ASSERT_GE(files.size(), 4u);  // at least the map, pedigree, genotype and answers files
    EXPECT_EQ(filenames(dir.file(c.name)), files);
    for (const std::string& f : files) {
      SCOPED_TRACE(f);
      EXPECT_EQ(testutil::slurp(dir.file(std::string(c.name) + "/" + f)), testutil::slurp(want + "/" + f));
    }
  }
}

}  // namespace
