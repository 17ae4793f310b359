// originprob-import as a user runs it: simulated crosses written as PLINK,
// VCF and BCF files by the tools of the field (plink1.9, plink2, bcftools,
// bgzip and tabix), converted and run, give the probabilities of the run on
// the original files; R/qtl's listeria gives those of R/qtl's calc.genoprob;
// and the table of bad inputs (docs/bad-input.md) with its messages and exit
// statuses.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <algorithm>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "programs/runargs.h"
#include "programs/runtool.h"
#include "testutil.h"

namespace {

bool have(const std::string& tool) { return system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0; }

// The first of `tools` (separated by spaces) that is not installed, or "".
std::string missingtool(const std::string& tools) {
  std::istringstream in(tools);
  for (std::string t; in >> t;)
    if (!have(t)) return t;
  return "";
}

// Runs a shell command in `dir`; its output goes to DIR/.log.
int shell(const testutil::tempdir& dir, const std::string& command) {
  const int rc = system(("cd '" + dir.path + "' && { " + command + "; } > .log 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

toolresult importer(const std::string& args, const testutil::tempdir& dir) {
  return runtool(ORIGINPROB_IMPORT_BIN, args, dir);
}

std::vector<std::string> lines(const std::string& text) { return mainutil::lines(text); }

std::vector<std::string> tabs(const std::string& line) {
  std::vector<std::string> f;
  std::istringstream in(line);
  for (std::string x; std::getline(in, x, '\t');) f.push_back(x);
  if (!line.empty() && line.back() == '\t') f.push_back("");
  return f;
}

// A record of an output file: the last grid position of its chromosome and
// its position lines.
struct record {
  int last = 0;
  std::vector<std::string> rows;
};

// The records of an output file by (chromosome, individual).
std::map<std::pair<int, int>, record> records(const std::string& text) {
  std::map<std::pair<int, int>, record> out;
  const std::vector<std::string> l = lines(text);
  int n = 0, k = 0;
  std::istringstream(l.at(0)) >> n >> k;
  size_t at = 1;
  for (int c = 0; c < k; c++) {
    int chromosome = 0, last = 0;
    std::istringstream(l.at(at++)) >> chromosome >> last;
    for (int r = 0; r < n; r++) {
      record& rec = out[{chromosome, std::stoi(l.at(at++))}];
      rec.last = last;
      while (at < l.size() && !l[at].empty()) rec.rows.push_back(l[at++]);
      at++;
    }
  }
  return out;
}

// The ids table: the input's id of every program number.
std::map<int, std::vector<std::string>> idstable(const std::string& text) {
  std::map<int, std::vector<std::string>> out;
  const std::vector<std::string> l = lines(text);
  EXPECT_EQ(l.at(0), "number\tfamily\tid\tgeneration\tsex\tline");
  for (size_t i = 1; i < l.size(); i++) {
    const std::vector<std::string> f = tabs(l[i]);
    out[std::stoi(f.at(0))] = f;
  }
  return out;
}

const std::string SIMULATE = std::string("python3 '") + SOURCE_DIR + "/tools/simulate.py'";
const std::string CROSSFILES = std::string("python3 '") + SOURCE_DIR + "/tests/import/crossfiles.py'";

}  // namespace

namespace {

// One way from the breeder's files (cross.ped, cross.map, lines.csv,
// pedigree.csv, cross.gmap of tests/import/crossfiles.py) through the tools
// of the field to the converter.
struct fileset {
  const char* name;
  const char* tools;    // needed on the PATH
  const char* make;     // the shell commands that make the files
  const char* options;  // the converter's input options
};

#define PLINKBED "plink1.9 --file cross --make-bed --out set"
#define PLINKVCF PLINKBED " && plink2 --bfile set --export vcf id-paste=iid --out set"
#define LINES "--lines lines.csv --line LW=1 --line MS=2"
#define VCFPEDIGREE "--pedigree pedigree.csv --line LW=1 --line MS=2 --genetic-map cross.gmap"

// PLINK writes cM with six decimals: the files the tools make take their
// positions from the genetic map; the text set written in full from its
// position column.
const fileset FILESETS[] = {
    {"TextWithPositions", "", "true", "--ped cross " LINES},
    {"PlinkBinary", "plink1.9", PLINKBED, "--bfile set " LINES " --genetic-map cross.gmap"},
    {"PlinkText", "plink1.9", PLINKBED " && plink1.9 --bfile set --recode --out text",
     "--ped text " LINES " --genetic-map cross.gmap"},
    {"Vcf", "plink1.9 plink2", PLINKVCF, "--vcf set.vcf " VCFPEDIGREE},
    {"VcfBgzipped", "plink1.9 plink2 bgzip tabix", PLINKVCF " && bgzip -c set.vcf > set.vcf.gz && tabix -p vcf set.vcf.gz",
     "--vcf set.vcf.gz " VCFPEDIGREE},
    {"Bcf", "plink1.9 plink2 bcftools", PLINKVCF " && bcftools view -Ob -o set.bcf set.vcf", "--vcf set.bcf " VCFPEDIGREE},
};

// Inbred founders, F2 families with four distinct grandparents; outbred
// founders (two alleles a marker, as PLINK holds them), full-sib F1.
struct simulated {
  const char* name;
  const char* simulate;
  const char* crossfiles;
};
const simulated CROSSES[] = {
    {"FourGrandparents", "--families 4 --f2 8 --chromosomes 3 --markers 15 --missing 0.05 --seed 11",
     "--four-grandparents"},
    {"OutbredFullSibs", "--founders outbred --alleles 2 --families 3 --f2 8 --chromosomes 3 --markers 15 --missing "
                        "0.05 --seed 12",
     ""},
};

class ImportRoundTrip : public testing::TestWithParam<std::tuple<fileset, simulated>> {};

// Every record of the converted run equals, line for line, the record of
// the same individual (through the ids table) in the run on the original files.
void samerecords(const std::string& original, const std::string& converted, const std::string& ids) {
  const auto want = records(original), got = records(converted);
  const auto table = idstable(ids);
  EXPECT_EQ(got.size(), want.size());
  size_t compared = 0;
  for (const auto& [key, rec] : got) {
    const std::vector<std::string>& rows = rec.rows;
    const std::vector<std::string>& who = table.at(key.second);
    ASSERT_EQ(who.at(3), "2") << "a record of an individual that is not an F2";
    const int number = std::stoi(who.at(2).substr(who.at(2).rfind('_') + 1));
    const auto w = want.find({key.first, number});
    ASSERT_NE(w, want.end()) << who.at(2) << " on chromosome " << key.first;
    EXPECT_EQ(rows, w->second.rows) << who.at(2) << " on chromosome " << key.first;
    compared += !rows.empty();
  }
  EXPECT_GT(compared, 0u);
}

}  // namespace

TEST_P(ImportRoundTrip, GivesTheRunOnTheOriginalFiles) {
  const fileset& files = std::get<0>(GetParam());
  const simulated& cross = std::get<1>(GetParam());
  if (!have("python3")) GTEST_SKIP() << "python3 is needed for the simulator";
  const std::string missing = missingtool(files.tools);
  if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
  testutil::tempdir dir;
  ASSERT_EQ(shell(dir, SIMULATE + " " + cross.simulate + " --out-dir sim && " + CROSSFILES + " sim . " +
                           cross.crossfiles),
            0)
      << testutil::slurp(dir.file(".log"));
  const auto original = mainutil::runargs(dir.path, {"--map", "orig/map.txt", "--pedigree", "orig/pedigree.txt",
                                                     "--genotypes", "orig/markerdata.txt", "--output", "orig.out",
                                                     "--step", "1", "--quiet"});
  ASSERT_EQ(original.status, 0) << original.err;
  ASSERT_EQ(shell(dir, files.make), 0) << testutil::slurp(dir.file(".log"));

  const toolresult r = importer(std::string(files.options) + " --out conv", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The command line printed last runs the converted data.
  const std::vector<std::string> out = lines(r.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "originprob --map conv.map --pedigree conv.pedigree --genotypes conv.genotypes --output "
                        "conv.output.txt --step 1");
  std::vector<std::string> args;
  std::istringstream words(out.back().substr(std::string("originprob ").size()));
  for (std::string w; words >> w;) args.push_back(w);
  args.push_back("--quiet");
  const auto converted = mainutil::runargs(dir.path, args);
  ASSERT_EQ(converted.status, 0) << converted.err;
  EXPECT_EQ(converted.err, original.err);
  samerecords(testutil::slurp(dir.file("orig.out")), testutil::slurp(dir.file("conv.output.txt")),
              testutil::slurp(dir.file("conv.ids.tsv")));
}

INSTANTIATE_TEST_SUITE_P(Crosses, ImportRoundTrip, testing::Combine(testing::ValuesIn(FILESETS), testing::ValuesIn(CROSSES)),
                         [](const testing::TestParamInfo<ImportRoundTrip::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

namespace {

struct rqtlpoint {
  double aa, ab, bb;
};

// R/qtl's probabilities by (individual, chromosome, position in cM as text
// with three decimals).
std::map<std::tuple<int, std::string, std::string>, rqtlpoint> rqtlprobs(const std::string& text) {
  std::map<std::tuple<int, std::string, std::string>, rqtlpoint> out;
  for (const std::string& l : lines(text)) {
    std::istringstream in(l);
    int i;
    std::string chr;
    double pos;
    rqtlpoint p;
    in >> i >> chr >> pos >> p.aa >> p.ab >> p.bb;
    char key[32];
    snprintf(key, sizeof key, "%.3f", pos);
    out[{i, chr, key}] = p;
  }
  return out;
}

// The records (individual, program chromosome) in which two neighbouring
// markers typed homozygous for opposite lines lie closer than 0.0316 cM: only
// two crossovers in that interval explain them, with a probability (below
// its recombination fraction squared, 1e-7) under the floor of 1e-7 that the
// walks put under every weight.
std::set<std::pair<int, int>> floorbound(const std::string& map, const std::string& markers,
                                         const std::string& genotypes) {
  std::vector<double> cm;
  for (const std::string& l : lines(markers)) {
    if (l.rfind("column", 0) == 0) continue;
    cm.push_back(std::stod(tabs(l).at(3)));
  }
  std::vector<int> chromosome;
  const std::vector<std::string> m = lines(map);
  const int k = std::stoi(m.at(0));
  for (int c = 1; c <= k; c++) chromosome.insert(chromosome.end(), (size_t)std::stoi(m.at((size_t)c)), c);
  std::set<std::pair<int, int>> out;
  for (const std::string& l : lines(genotypes)) {
    std::istringstream in(l);
    int id;
    in >> id;
    int last = 0, lastcolumn = -1;
    for (size_t col = 0; col < cm.size(); col++) {
      int a, b;
      in >> a >> b;
      if (a == 0 || b == 0) continue;
      const int state = a == b ? a : 3;
      if (lastcolumn >= 0 && chromosome[(size_t)lastcolumn] == chromosome[col] && state != 3 && last != 3 &&
          state != last && cm[col] - cm[(size_t)lastcolumn] < 0.0316)
        out.insert({id, chromosome[col]});
      last = state;
      lastcolumn = (int)col;
    }
  }
  return out;
}

// The input's name of every chromosome of the converted map.
std::vector<std::string> chromosomenames(const std::string& markers, const std::string& map) {
  std::vector<std::string> byname;
  for (const std::string& l : lines(markers))
    if (l.rfind("column", 0) != 0) byname.push_back(tabs(l).at(2));
  const std::vector<std::string> m = lines(map);
  std::vector<std::string> out;
  size_t column = 0;
  for (int c = 1; c <= std::stoi(m.at(0)); c++) {
    out.push_back(byname.at(column));
    column += (size_t)std::stoi(m.at((size_t)c));
  }
  return out;
}

}  // namespace

// R/qtl's listeria (120 F2 of an intercross, 133 markers on 19 autosomes and
// the X), written by write.cross, converted and run, against R/qtl's
// calc.genoprob (Haldane, error.prob 1e-10, the grid of the run: step 1 cM).
// p11 is compared with AA, p12 + p21 with AB, p22 with BB. The program
// writes six decimals (5e-7, 1e-6 for the sum); beyond that the two differ
// where the program's floor of 1e-7 under the walks' weights meets data that
// only a rare pattern explains (a double crossover of prior probability q
// shifts a posterior by about 1e-7 / q): listeria's rarest such patterns keep
// every difference below 2e-4 (5e-4 is allowed). Where q falls below the floor the floor
// decides and the models part: those records are left out (one in listeria:
// individual 86 on chromosome 13, typed CC and BB at markers 0.001 cM apart).
TEST(ImportListeria, AgreesWithRqtlsGenotypeProbabilities) {
  if (!have("Rscript") || system("Rscript -e 'library(qtl)' > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "R and R/qtl (r-cran-qtl) are needed";
  testutil::tempdir dir;
  ASSERT_EQ(shell(dir, std::string("Rscript '") + SOURCE_DIR + "/tests/import/listeria.R' ."), 0)
      << testutil::slurp(dir.file(".log"));
  const toolresult r = importer("--rqtl-csv listeria.csv --out L", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "warning: the 2 markers of the X chromosome (X) are left out: originprob does not analyse the X "
                   "chromosome\n");
  const auto run = mainutil::runargs(dir.path, {"--map", "L.map", "--pedigree", "L.pedigree", "--genotypes",
                                                "L.genotypes", "--output", "L.out", "--step", "1", "--quiet"});
  ASSERT_EQ(run.status, 0) << run.err;

  const auto rqtl = rqtlprobs(testutil::slurp(dir.file("rqtl-probs.txt")));
  const auto skip = floorbound(testutil::slurp(dir.file("L.map")), testutil::slurp(dir.file("L.markers.tsv")),
                               testutil::slurp(dir.file("L.genotypes")));
  EXPECT_EQ(skip, (std::set<std::pair<int, int>>{{86, 13}}));
  const auto ids = idstable(testutil::slurp(dir.file("L.ids.tsv")));
  const std::vector<std::string> names = chromosomenames(testutil::slurp(dir.file("L.markers.tsv")),
                                                         testutil::slurp(dir.file("L.map")));
  double largest = 0;
  size_t points = 0, records = 0;
  for (const auto& [key, rec] : ::records(testutil::slurp(dir.file("L.out")))) {
    if (skip.count({key.second, key.first})) continue;
    records++;
    const int individual = std::stoi(ids.at(key.second).at(2));  // R/qtl's row number
    const int first = rec.last - (int)rec.rows.size() + 1;
    for (size_t k = 0; k < rec.rows.size(); k++) {
      char pos[32];
      snprintf(pos, sizeof pos, "%.3f", (double)(first + (int)k));
      const auto q = rqtl.find({individual, names.at((size_t)key.first - 1), pos});
      ASSERT_NE(q, rqtl.end()) << individual << " " << key.first << " " << pos;
      double p[4];
      ASSERT_EQ(sscanf(rec.rows[k].c_str(), "%lf %lf %lf %lf", &p[0], &p[1], &p[2], &p[3]), 4);
      const double d = std::max({std::fabs(p[0] - q->second.aa), std::fabs(p[1] + p[2] - q->second.ab),
                                 std::fabs(p[3] - q->second.bb)});
      EXPECT_LT(d, 5e-4) << "individual " << individual << ", chromosome " << key.first << ", " << pos << " cM";
      largest = std::max(largest, d);
      points++;
    }
  }
  EXPECT_EQ(records, 120u * 19u - 1u);
  EXPECT_GT(points, 100000u);
  RecordProperty("largest_difference", std::to_string(largest));
}
