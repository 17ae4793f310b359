// originprob-import as a user runs it: simulated crosses written as PLINK,
// VCF and BCF files by the tools of the field (plink1.9, plink2, bcftools,
// bgzip and tabix), converted and run, give the probabilities of the run on
// the original files; R/qtl's listeria gives those of R/qtl's calc.genoprob;
// and the table of bad inputs (docs/bad-input.md) with its messages and exit
// statuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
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
  // The stream splits on white space, so a list such as "plink1.9 plink2" is tried name by name,
  // and an empty list, as for a file set that needs no tools, falls through to "".
  for (std::string t; in >> t;)
    if (!have(t)) return t;
  return "";
}

// Runs a shell command in `dir`; its output goes to DIR/.log.
int shell(const testutil::tempdir& dir, const std::string& command) {
  // The braces make the redirection cover the whole command, chains with && included, and it takes
  // effect after the cd, so .log lies in the temporary directory. A later call writes over the log
  // of the one before, so a failure has to print it at once.
  const int rc = system(("cd '" + dir.path + "' && { " + command + "; } > .log 2>&1").c_str());
  // -1 stands for a shell that did not exit normally, such as one ended by a signal, so that it
  // cannot pass for status 0.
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
  // getline yields no field after a final tab, so an empty last column has to be added by hand:
  // "3\tf\tC\t1\t1\t" gives six fields, the last one empty. Without this the line column of an F1
  // or F2 would be absent rather than empty.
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
  // The header gives n individuals and k chromosomes. A chromosome then opens with its number and
  // last grid position, followed by n records, each made of an individual's number, its position
  // lines and an empty line. The header lines are read with at(), which throws when the text ends
  // too soon, so a cut file fails the test.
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
  // The callers pick fields by position (2 is the id, 3 the generation), so a changed column order
  // has to show up here.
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
// id-paste=iid names the VCF samples by individual id alone, without the family id in front,
// because the converter looks the sample names up in the pedigree table.
#define PLINKVCF PLINKBED " && plink2 --bfile set --export vcf id-paste=iid --out set"
// The founders' lines are called LW and MS, while the converter works with the numbers 1 and 2, so
// the options give each name its number.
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
    {"VcfBgzipped", "plink1.9 plink2 bgzip tabix",
     PLINKVCF " && bgzip -c set.vcf > set.vcf.gz && tabix -p vcf set.vcf.gz", "--vcf set.vcf.gz " VCFPEDIGREE},
    {"Bcf", "plink1.9 plink2 bcftools", PLINKVCF " && bcftools view -Ob -o set.bcf set.vcf",
     "--vcf set.bcf " VCFPEDIGREE},
};

// Inbred founders, F2 families with four distinct grandparents; outbred
// founders (two alleles a marker, as PLINK holds them), full-sib F1.
struct simulated {
  const char* name;
  const char* simulate;
  const char* crossfiles;
};
// The seeds are fixed, so a run can be repeated on the same data. Both crosses have a share of
// missing genotypes, so the code for an untyped marker passes through each format as well.
const simulated CROSSES[] = {
    {"FourGrandparents", "--families 4 --f2 8 --chromosomes 3 --markers 15 --missing 0.05 --seed 11",
     "--four-grandparents"},
    {"OutbredFullSibs",
     "--founders outbred --alleles 2 --families 3 --f2 8 --chromosomes 3 --markers 15 --missing "
     "0.05 --seed 12",
     ""},
};

// Six file sets times two crosses make twelve tests, each skipped by itself when one of its tools
// is absent.
class ImportRoundTrip : public testing::TestWithParam<std::tuple<fileset, simulated>> {};

// Every record of the converted run equals, line for line, the record of
// the same individual (through the ids table) in the run on the original files.
void samerecords(const std::string& original, const std::string& converted, const std::string& ids) {
  // The function returns void because a failed ASSERT leaves it with a plain return. That ends
  // this function, not the test that called it.
  const auto want = records(original), got = records(converted);
  const auto table = idstable(ids);
  EXPECT_EQ(got.size(), want.size());
  size_t compared = 0;
  for (const auto& [key, rec] : got) {
    const std::vector<std::string>& rows = rec.rows;
    // The second part of the key is the converter's own number for the individual; the ids table
    // turns it back into the id in the input.
    const std::vector<std::string>& who = table.at(key.second);
    ASSERT_EQ(who.at(3), "2") << "a record of an individual that is not an F2";
    // Takes the digits after the last underscore, so an id ending in _17 gives 17, the number used
    // in the original files. Without an underscore rfind returns npos, npos + 1 wraps to 0 and the
    // whole id is read as the number.
    const int number = std::stoi(who.at(2).substr(who.at(2).rfind('_') + 1));
    const auto w = want.find({key.first, number});
    ASSERT_NE(w, want.end()) << who.at(2) << " on chromosome " << key.first;
    EXPECT_EQ(rows, w->second.rows) << who.at(2) << " on chromosome " << key.first;
    // Counts the records that have position lines, so that two outputs with nothing but empty
    // records cannot pass the check below.
    compared += !rows.empty();
  }
  EXPECT_GT(compared, 0u);
}

}  // namespace

// The simulated cross is run once as it is and once after a detour through the tools and the
// converter, and the two outputs are compared. Each stage reads files that an earlier one left in
// the same directory, so a failed stage stops the test with an ASSERT.
TEST_P(ImportRoundTrip, GivesTheRunOnTheOriginalFiles) {
  const fileset& files = std::get<0>(GetParam());
  const simulated& cross = std::get<1>(GetParam());
  if (!have("python3")) GTEST_SKIP() << "python3 is needed for the simulator";
  const std::string missing = missingtool(files.tools);
  if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
  testutil::tempdir dir;
  // Leaves the breeder's files for the tools in this directory and, under orig, the files that the
  // first run reads.
  ASSERT_EQ(
      shell(dir, SIMULATE + " " + cross.simulate + " --out-dir sim && " + CROSSFILES + " sim . " + cross.crossfiles), 0)
      << testutil::slurp(dir.file(".log"));
  const auto original =
      mainutil::runargs(dir.path, {"--map", "orig/map.txt", "--pedigree", "orig/pedigree.txt", "--genotypes",
                                   "orig/markerdata.txt", "--output", "orig.out", "--step", "1", "--quiet"});
  ASSERT_EQ(original.status, 0) << original.err;
  ASSERT_EQ(shell(dir, files.make), 0) << testutil::slurp(dir.file(".log"));

  const toolresult r = importer(std::string(files.options) + " --out conv", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The command line printed last runs the converted data.
  const std::vector<std::string> out = lines(r.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(),
            "originprob --map conv.map --pedigree conv.pedigree --genotypes conv.genotypes --output "
            "conv.output.txt --step 1");
  std::vector<std::string> args;
  // Splitting on blanks is enough, since no file name in the line has one: "originprob --map
  // conv.map ..." becomes the arguments --map, conv.map and so on.
  std::istringstream words(out.back().substr(std::string("originprob ").size()));
  for (std::string w; words >> w;) args.push_back(w);
  args.push_back("--quiet");
  const auto converted = mainutil::runargs(dir.path, args);
  ASSERT_EQ(converted.status, 0) << converted.err;
  // Standard error carries the counts of corrected genotypes, so equal text shows that the
  // correction found as much to do in both sets.
  EXPECT_EQ(converted.err, original.err);
  samerecords(testutil::slurp(dir.file("orig.out")), testutil::slurp(dir.file("conv.output.txt")),
              testutil::slurp(dir.file("conv.ids.tsv")));
}

INSTANTIATE_TEST_SUITE_P(Crosses, ImportRoundTrip,
                         testing::Combine(testing::ValuesIn(FILESETS), testing::ValuesIn(CROSSES)),
                         [](const testing::TestParamInfo<ImportRoundTrip::ParamType>& info) {
                           // Gives names such as Vcf_OutbredFullSibs; googletest needs unique
                           // names made of letters, digits and underscores.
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
    // A position printed with three decimals serves as the key, because doubles that come from two
    // programs may differ in their last digits: 3 and 3.0000001 both become 3.000.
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
  // cm and chromosome run parallel to the allele pairs of a genotype line: entry col of both
  // belongs to the marker in pair col.
  std::vector<double> cm;
  for (const std::string& l : lines(markers)) {
    if (l.rfind("column", 0) == 0) continue;
    cm.push_back(std::stod(tabs(l).at(3)));
  }
  std::vector<int> chromosome;
  const std::vector<std::string> m = lines(map);
  const int k = std::stoi(m.at(0));
  // stoi stops at the first blank, so it reads the marker count that starts a chromosome's line:
  // the lines "2 3", "2 1 2" and "1 3" give two chromosomes with 2 and 1 markers, hence the
  // entries 1, 1, 2.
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
      // A call with a missing allele cannot be one side of the interval. It leaves last and
      // lastcolumn as they were, so two typed markers with untyped ones between them count as
      // neighbours.
      if (a == 0 || b == 0) continue;
      const int state = a == b ? a : 3;
      // The test on lastcolumn must come first, because -1 is no index. At 0.0316 cM, or 0.000316
      // Morgans, the recombination fraction is about 0.000316 and its square about 1e-7, the
      // floor. A 1 1 followed by a 2 2 at a distance of 0.001 cM is such a case.
      if (lastcolumn >= 0 && chromosome[(size_t)lastcolumn] == chromosome[col] && state != 3 && last != 3 &&
          state != last && cm[col] - cm[(size_t)lastcolumn] < 0.0316)
        out.insert({id, chromosome[col]});
      // A heterozygote is remembered too, so 1 1, 1 2, 2 2 in a row is not recorded: one crossover
      // is enough for each of its two steps.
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
  // The index of a chromosome's first marker. With marker counts 2 and 1 it is 0 and then 2, so
  // the names come from the first and third markers of the table. This needs the table and the map
  // to list the markers in the same order.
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
  EXPECT_EQ(r.err,
            "warning: the 2 markers of the X chromosome (X) are left out: originprob does not analyse the X "
            "chromosome\n");
  const auto run = mainutil::runargs(dir.path, {"--map", "L.map", "--pedigree", "L.pedigree", "--genotypes",
                                                "L.genotypes", "--output", "L.out", "--step", "1", "--quiet"});
  ASSERT_EQ(run.status, 0) << run.err;

  const auto rqtl = rqtlprobs(testutil::slurp(dir.file("rqtl-probs.txt")));
  const auto skip = floorbound(testutil::slurp(dir.file("L.map")), testutil::slurp(dir.file("L.markers.tsv")),
                               testutil::slurp(dir.file("L.genotypes")));
  // Pins the records left out to the one known case, so that the exclusion cannot grow unnoticed
  // and hide other differences.
  EXPECT_EQ(skip, (std::set<std::pair<int, int>>{{86, 13}}));
  const auto ids = idstable(testutil::slurp(dir.file("L.ids.tsv")));
  const std::vector<std::string> names =
      chromosomenames(testutil::slurp(dir.file("L.markers.tsv")), testutil::slurp(dir.file("L.map")));
  double largest = 0;
  size_t points = 0, records = 0;
  // The :: is needed because the counter declared above hides the function of the same name.
  for (const auto& [key, rec] : ::records(testutil::slurp(dir.file("L.out")))) {
    // The output is keyed by chromosome and then individual, the set by individual and then
    // chromosome, hence the swap.
    if (skip.count({key.second, key.first})) continue;
    records++;
    const int individual = std::stoi(ids.at(key.second).at(2));  // R/qtl's row number
    // The rows end at the chromosome's last grid position, so 101 rows with last = 100 start at 0.
    // At step 1 a grid position is also the position in cM, which makes first + k the one to look
    // up.
    const int first = rec.last - (int)rec.rows.size() + 1;
    for (size_t k = 0; k < rec.rows.size(); k++) {
      char pos[32];
      snprintf(pos, sizeof pos, "%.3f", (double)(first + (int)k));
      // R/qtl's table has the chromosomes under their input names, while the output numbers them
      // from 1, hence the - 1 into the list of names.
      const auto q = rqtl.find({individual, names.at((size_t)key.first - 1), pos});
      ASSERT_NE(q, rqtl.end()) << individual << " " << key.first << " " << pos;
      double p[4];
      ASSERT_EQ(sscanf(rec.rows[k].c_str(), "%lf %lf %lf %lf", &p[0], &p[1], &p[2], &p[3]), 4);
      const double d = std::max(
          {std::fabs(p[0] - q->second.aa), std::fabs(p[1] + p[2] - q->second.ab), std::fabs(p[3] - q->second.bb)});
      EXPECT_LT(d, 5e-4) << "individual " << individual << ", chromosome " << key.first << ", " << pos << " cM";
      largest = std::max(largest, d);
      points++;
    }
  }
  // 19 autosomes for 120 individuals are 2280 records, less the one left out: 2279. Without this
  // count and the next, a short output would pass after few comparisons.
  EXPECT_EQ(records, 120u * 19u - 1u);
  EXPECT_GT(points, 100000u);
  RecordProperty("largest_difference", std::to_string(largest));
}

namespace {

// A small cross of every format: founders A (line 1) and B (line 2), F1 C
// and D, F2 E and G; three markers on chromosomes 1 and 2.
const char* const FAM = "f A 0 0 1 -9\nf B 0 0 2 -9\nf C A B 1 -9\nf D A B 2 -9\nf E C D 1 -9\nf G C D 2 -9\n";
// The columns are chromosome, name, cM, bp and the two alleles. MAP and GMAP give the markers the
// same positions, so the PLINK and VCF sets describe one and the same cross.
const char* const BIM = "1\trs1\t0\t1000\tA\tG\n1\trs2\t10\t2000\tC\tT\n2\trs3\t5\t3000\tA\tC\n";
// Six samples, two bytes a variant: A and B homozygous, the others heterozygous.
const std::string BED = std::string("\x6c\x1b\x01", 3) + std::string("\xAC\x0A\xAC\x0A\xAC\x0A", 6);
const char* const LINESCSV = "id,line\nA,1\nB,2\n";
const char* const MAP = "1 rs1 0 1000\n1 rs2 10 2000\n2 rs3 5 3000\n";
const char* const PED =
    "f A 0 0 1 -9 A A C C A A\nf B 0 0 2 -9 G G T T C C\nf C A B 1 -9 A G C T A C\nf D A B 2 -9 A G C T A C\n"
    "f E C D 1 -9 A G C T A C\nf G C D 2 -9 A G C T A C\n";
// The same pedigree as a table for the VCF rows: ids without a family, NA for the parents of
// founders and an empty line field for the others.
const char* const PEDCSV = "id,sire,dam,sex,line\nA,NA,NA,1,1\nB,NA,NA,2,2\nC,A,B,1,\nD,A,B,2,\nE,C,D,1,\nG,C,D,2,\n";
const char* const GMAP = "chromosome,bp,cM\n1,1000,0\n1,2000,10\n2,3000,5\n";

// samples holds the sample names joined by tabs and records holds whole lines, so a row can add a
// name, cut a record short or give no records. An empty format leaves out the header line that
// defines GT.
std::string vcfwith(const std::string& samples, const std::string& records,
                    const std::string& format = "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n") {
  return "##fileformat=VCFv4.2\n##contig=<ID=1>\n##contig=<ID=2>\n" + format +
         "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t" + samples + "\n" + records;
}
// Must stay above VCF, whose initializer reads it: dynamic initialization within a file runs in
// the order of definition.
const std::string SAMPLES = "A\tB\tC\tD\tE\tG";
const std::string VCF = vcfwith(SAMPLES,
                                "1\t1000\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t1/1\t0/1\t0/1\t0/1\t0/1\n"
                                "1\t2000\trs2\tC\tT\t.\t.\t.\tGT\t0/0\t1/1\t0/1\t0/1\t0/1\t0/1\n"
                                "2\t3000\trs3\tA\tC\t.\t.\t.\tGT\t0/0\t1/1\t0/1\t0/1\t0/1\t0/1\n");
const char* const RQTL = "id,m1,m2,m3\n,1,1,2\n,0,10,5\ni1,A,H,B\ni2,H,H,D\n";

using files = std::vector<std::pair<std::string, std::string>>;

// Without arguments the set is valid; a row replaces the parts it wants to spoil. The names match
// the options in BFILE below, and lines.csv is included so that founders without a line do not
// draw a message other than the one expected.
files bedset(const std::string& fam = FAM, const std::string& bim = BIM, const std::string& bed = BED) {
  return {{"x.fam", fam}, {"x.bim", bim}, {"x.bed", bed}, {"lines.csv", LINESCSV}};
}
files pedset(const std::string& map = MAP, const std::string& ped = PED) {
  return {{"x.map", map}, {"x.ped", ped}, {"lines.csv", LINESCSV}};
}
files vcfset(const std::string& vcf = VCF, const std::string& pedigree = PEDCSV) {
  return {{"x.vcf", vcf}, {"ped.csv", pedigree}, {"gm.csv", GMAP}};
}

struct badinput {
  const char* name;
  files given;
  std::string args;  // --out conv is added
  // 0 for input that is converted with a warning, 1 for input that is refused, 2 for a mistake in
  // the options.
  int status;
  std::string err;  // the whole of standard error
};

const char* const BFILE = "--bfile x --lines lines.csv";
const char* const PEDX = "--ped x --lines lines.csv";
const char* const VCFX = "--vcf x.vcf --pedigree ped.csv --genetic-map gm.csv";

}  // namespace

namespace {

// Begins the messages of status 1 and 2; warnings come without it. It is a plain pointer, so one
// side of the first + has to be a std::string, hence the conversions in the rows.
const char* const E = "originprob-import: ";
const char* const X = "\n";

std::vector<badinput> badinputs() {
  // A second C makes seven samples. They still fit into two bytes a variant, so the .bed file
  // given with them has the expected 9 bytes and the duplicate is reported instead of a wrong
  // size.
  const std::string famtwice = std::string(FAM) + "f C A B 1 -9\n";
  std::string bim3 = BIM;
  bim3.replace(bim3.find("rs3"), 3, "rs1");
  // The messages are compared whole, numbers included. BedSizeMismatch appends one byte, so 10 are
  // found where 3 + 3 x 2 = 9 are needed; PedFieldCount adds a line with four alleles, so it has
  // 10 fields where 6 + 2 x 3 = 12 are needed. A change to the small cross therefore changes the
  // texts expected here.
  return {
      {"BedSizeMismatch", bedset(FAM, BIM, BED + "x"), BFILE, 1,
       std::string(E) +
           "x.bed: 10 bytes, but the 3 markers of x.bim and the 6 samples of x.fam need 3 + 3 x 2 = 9 "
           "bytes" +
           X},
      {"BedNotPlink", bedset(FAM, BIM, "\x1f\x8b\x08" + BED.substr(3)), BFILE, 1,
       std::string(E) + "x.bed: not a PLINK .bed file (it does not start with the bytes 6c 1b)" + X},
      {"BedSampleMajor", bedset(FAM, BIM, std::string("\x6c\x1b\x00", 3) + BED.substr(3)), BFILE, 1,
       std::string(E) +
           "x.bed: a sample-major .bed file (third byte 00, not 01); write it anew with plink --bfile "
           "PREFIX --make-bed" +
           X},
      {"BedCallOfAbsentAllele", bedset(FAM, "1 rs1 0 1000 A 0\n1 rs2 10 2000 C T\n2 rs3 5 3000 A C\n"), BFILE, 1,
       std::string(E) +
           "x.bed: variant 1 (rs1, x.bim, line 1), sample B of family f (x.fam, line 2): a call of "
           "allele 2, which the .bim file gives as 0 (no allele)" +
           X},
      {"FamFieldCount", bedset("f A 0 0 1\n"), BFILE, 1,
       std::string(E) +
           "x.fam, line 1: 5 fields, but a line of a .fam file has 6: family, id, father, mother, sex "
           "and phenotype" +
           X},
      {"BimPositionNotANumber", bedset(FAM, "1 rs1 0 1000 A G\n1 rs2 1O 2000 C T\n2 rs3 5 3000 A C\n"), BFILE, 1,
       std::string(E) + "x.bim, line 2: \"1O\" is not a number: the genetic position of marker rs2 was expected" + X},
      {"DuplicatedId", bedset(famtwice, BIM, BED.substr(0, 3) + "\xAC\x2A\xAC\x2A\xAC\x2A"), BFILE, 1,
       std::string(E) +
           "x.fam, line 7: the individual C (family f) is listed a second time (first at x.fam, line "
           "3)" +
           X},
      {"DuplicatedMarker", bedset(FAM, bim3), BFILE, 1,
       std::string(E) +
           "x.bim, line 3: the marker rs1 is listed a second time (first at x.bim, line 1); every "
           "marker needs a name of its own" +
           X},
      {"FounderWithoutLine",
       {{"x.map", MAP}, {"x.ped", PED}, {"lines.csv", "id,line\nA,1\n"}},
       PEDX,
       1,
       std::string(E) +
           "1 founder without a line (give it in a line column of the pedigree or with --lines FILE): "
           "B (family f) (x.ped, line 2)" +
           X},
      {"FounderLineNotNamed",
       {{"x.map", MAP}, {"x.ped", PED}, {"lines.csv", "id,line\nA,LW\nB,MS\n"}},
       std::string(PEDX) + " --line LW=1",
       1,
       std::string(E) +
           "1 founder with a line that is neither 1 nor 2 nor named by --line NAME=1|2: B (family f) "
           "(line MS)" +
           X},
      {"GenerationsThatFitNothing",
       pedset(MAP, std::string(PED) + "f H C A 1 -9 A G C T A C\nf I E 0 2 -9 A G C T A C\n"), PEDX, 1,
       std::string(E) +
           "2 individuals of the pedigree fit none of the generations (a founder has no parents, an F1 "
           "two founder parents, an F2 two F1 parents): H (family f) (x.ped, line 7): its parents are an "
           "F1 and a founder; I (family f) (x.ped, line 8): only one parent is known" +
           X},
      {"ZeroPositionColumn", pedset("1 rs1 0 1000\n1 rs2 0 2000\n2 rs3 0 3000\n"), PEDX, 1,
       std::string(E) +
           "x.map: the genetic position (cM) is 0 for every marker: the file holds physical positions "
           "only; give a genetic map (--genetic-map FILE), a rate (--cm-per-mb RATE), or, for a column "
           "of Morgans or cM, its unit (--cm-unit)" +
           X},
      {"PhysicalPositionsOnly", pedset("1 rs1 1000\n1 rs2 2000\n2 rs3 3000\n"), PEDX, 1,
       std::string(E) +
           "x.map holds no genetic positions (cM), and physical positions alone cannot be converted: "
           "give a genetic map (--genetic-map FILE) or a rate (--cm-per-mb RATE); --cm-unit applies to "
           "a column of genetic positions only" +
           X},
      {"PedFieldCount", pedset(MAP, std::string(PED) + "f H C D 1 -9 A G C T\n"), PEDX, 1,
       std::string(E) +
           "x.ped, line 7: 10 fields, but the 3 markers of the .map file need 6 + 2 x 3 = 12 (family, "
           "id, father, mother, sex, phenotype, then two alleles a marker)" +
           X},
      {"VcfSampleMissingFromPedigree", vcfset(vcfwith(SAMPLES + "\tZ\tY", "")), VCFX, 1,
       std::string(E) + "x.vcf: 2 samples are missing from the pedigree ped.csv: Z, Y" + X},
      {"VcfPloidyThree", vcfset(vcfwith(SAMPLES, "1\t1000\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t1/1\t0/1\t0/1/1\t0/1\t0/1\n")),
       VCFX, 1,
       std::string(E) +
           "x.vcf, variant 1 (rs1 at 1:1000), sample D: a call of 3 alleles; only haploid and diploid "
           "calls can be converted" +
           X},
      {"VcfAlleleBeyondTheVariant",
       vcfset(vcfwith(SAMPLES, "1\t1000\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t1/1\t0/1\t0/1\t0/2\t0/1\n")), VCFX, 1,
       std::string(E) +
           "x.vcf, variant 1 (rs1 at 1:1000), sample E: allele 2 is called, but the variant has 2 "
           "alleles (0 to 1)" +
           X},
      {"VcfWithoutGenotypes", vcfset(vcfwith(SAMPLES, "", "")), VCFX, 1,
       std::string(E) + "x.vcf: the header defines no GT field: the file holds no genotype calls" + X},
      {"VcfDamagedRecord", vcfset(vcfwith(SAMPLES, "1\t1000\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t1/1\n")), VCFX, 1,
       std::string(E) + "x.vcf, variant 1: the record cannot be read: too few columns" + X},
      {"PedigreeTableWithoutDam", vcfset(VCF, "id,sire,mum\nA,NA,NA\n"), VCFX, 1,
       std::string(E) + "ped.csv, line 1: the header names no column dam (it needs id, sire and dam)" + X},
      {"RqtlUnknownCodes",
       {{"x.csv", "id,m1,m2\n,1,1\n,0,10\ni1,AA,1\n"}},
       "--rqtl-csv x.csv",
       1,
       std::string(E) +
           "x.csv: the genotype codes 1, AA are neither R/qtl's A, H, B, D, C nor those that write.cross "
           "makes of two allele letters; name them with --rqtl-genotypes AA,AB,BB,notBB,notAA" +
           X},
      {"RqtlNoMapRow",
       {{"x.csv", "id,m1,m2\n,1,1\ni1,A,B\n"}},
       "--rqtl-csv x.csv",
       1,
       std::string(E) +
           "x.csv: no row of marker positions after the chromosomes: the converter needs the map in cM "
           "(the third line, empty above the phenotype columns)" +
           X},
      {"MissingFam",
       {{"x.bim", BIM}, {"x.bed", BED}},
       "--bfile x",
       1,
       std::string(E) + "cannot open .fam file \"x.fam\": No such file or directory" + X},
  };
}

}  // namespace

namespace {

// Valid input that draws a warning: the files are written.
std::vector<badinput> warnings() {
  const std::string W = "warning: ";
  // The genetic map of the second row ends at bp 1500. rs2 at 2000 lies beyond it and takes the 5
  // cM of that end, and chromosome 2 has no points at all, so rs3 is left out.
  return {
      {"WarnPedigreeIdWithoutGenotypes", vcfset(VCF, std::string(PEDCSV) + "H,C,D,1,\n"), VCFX, 0,
       W + "1 individual of the pedigree has no genotypes and is analysed as untyped: H" + X},
      {"WarnGeneticMapMissesAChromosome",
       {{"x.vcf", VCF}, {"ped.csv", PEDCSV}, {"gm.csv", "1 1000 0\n1 1500 5\n"}},
       VCFX,
       0,
       W +
           "gm.csv does not cover all of chromosome 1 (bp 1000 to 1500): 1 of its markers lies past its ends and takes "
           "the position of the nearer end" +
           X + W + "gm.csv does not cover chromosome 2: its marker is left out" + X},
      {"WarnXChromosomeLeftOut", pedset("1 rs1 0 1000\n1 rs2 10 2000\nX rs3 5 3000\n"), PEDX, 0,
       W + "the marker of the X chromosome (X) is left out: originprob does not analyse the X chromosome" + X},
      {"WarnLinesOfStrangers",
       {{"x.map", MAP}, {"x.ped", PED}, {"lines.csv", "id,line\nA,1\nB,2\nQ,1\n"}},
       PEDX,
       0,
       W +
           "1 individual of the table of lines is not in the pedigree and is passed over; the first: lines.csv, line "
           "4 (Q)" +
           X},
  };
}

// Mistakes on the command line: status 2, nothing read.
std::vector<badinput> mistakes() {
  const std::string H = " (see originprob-import --help)\n";
  // The options are judged before the files they name: RqtlWithPedigree names l.csv and TwoInputs
  // a .bed set, neither of which is given, and the message is still about the options.
  return {
      {"NoInput",
       {},
       "",
       2,
       E + std::string("give one input: --bfile PREFIX, --ped PREFIX, --vcf FILE or --rqtl-csv FILE") + H},
      {"TwoInputs", pedset(), "--ped x --bfile x", 2,
       E + std::string("give one input: --bfile PREFIX, --ped PREFIX, --vcf FILE or --rqtl-csv FILE") + H},
      {"TwoPositionOptions", pedset(), "--ped x --cm-unit M --cm-per-mb 1", 2,
       E + std::string("--cm-unit, --genetic-map and --cm-per-mb exclude each other: give one of them") + H},
      {"UnitNeitherCmNorM", pedset(), "--ped x --cm-unit Mb", 2,
       E + std::string("--cm-unit needs cM or M, not \"Mb\"") + H},
      {"RateNotPositive", pedset(), "--ped x --cm-per-mb -1", 2,
       E + std::string("--cm-per-mb needs a positive number of cM per Mb, such as 0.5, not \"-1\"") + H},
      {"LineWithoutNumber", pedset(), "--ped x --line LW", 2,
       E + std::string("--line needs NAME=1 or NAME=2, not \"LW\"") + H},
      {"LineNamedTwice", pedset(), "--ped x --line LW=1 --line LW=2", 2, E + std::string("--line names LW twice") + H},
      {"SexesThree", pedset(), "--ped x --sexes 3", 2, E + std::string("--sexes needs 1 or 2, not \"3\"") + H},
      {"ChromosomesList", pedset(), "--ped x --chromosomes 1,,2", 2,
       E + std::string("--chromosomes needs numbers, ranges such as 2-5 and names, separated by commas, not \"1,,2\"") +
           H},
      {"VcfWithoutPedigree", vcfset(), "--vcf x.vcf --cm-per-mb 1", 2,
       E + std::string("--vcf needs --pedigree FILE: a VCF file has no parent columns") + H},
      {"VcfWithoutPositions", vcfset(), "--vcf x.vcf --pedigree ped.csv", 2,
       E +
           std::string("--vcf needs --genetic-map FILE or --cm-per-mb RATE: a VCF file holds physical positions only "
                       "(--cm-unit is for a column of genetic positions)") +
           H},
      {"RqtlWithPedigree",
       {{"x.csv", RQTL}},
       "--rqtl-csv x.csv --lines l.csv",
       2,
       E +
           std::string("--rqtl-csv makes its own pedigree of founders, F1 and F2: --pedigree, --lines and --line do "
                       "not apply") +
           H},
      {"OutputOverInput", pedset(), "--ped x --lines lines.csv --out x", 2,
       E + std::string("--out x would write x.map over the input x.map; the files written need names of their own") +
           H},
      {"UnknownOption", pedset(), "--ped x --step 1", 2,
       E + std::string("The following arguments were not expected: 1 --step") + H},
  };
}

class ImportBadInput : public testing::TestWithParam<badinput> {};

const char* const WRITTEN[] = {"conv.map",     "conv.pedigree",    "conv.genotypes",
                               "conv.ids.tsv", "conv.markers.tsv", "conv.report.txt"};

}  // namespace

// The whole of standard error and the exit status; the six files are written
// when the status is 0 and else not at all, and no temporary file is left.
TEST_P(ImportBadInput, MessageAndStatus) {
  const badinput& b = GetParam();
  testutil::tempdir dir;
  for (const auto& [name, bytes] : b.given) dir.write(name, bytes);
  // A row may bring its own --out, as OutputOverInput does; a second one is then not added.
  const std::string args = b.args.find("--out") == std::string::npos ? b.args + " --out conv" : b.args;
  const toolresult r = importer(args, dir);
  EXPECT_EQ(r.status, b.status);
  EXPECT_EQ(r.err, b.err);
  for (const char* f : WRITTEN) EXPECT_EQ(std::filesystem::exists(dir.file(f)), b.status == 0) << f;
  for (const auto& e : std::filesystem::directory_iterator(dir.path))
    EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
  // The inputs must come through unchanged, above all where --out x would put x.map over the
  // input.
  for (const auto& [name, bytes] : b.given) EXPECT_EQ(testutil::slurp(dir.file(name)), bytes) << name;
}

namespace {

std::vector<badinput> allrows() {
  std::vector<badinput> all = badinputs();
  for (auto* more : {&warnings, &mistakes}) {
    // Kept in a variable because begin() and end() must belong to the same vector; two calls would
    // build two.
    const std::vector<badinput> v = (*more)();
    all.insert(all.end(), v.begin(), v.end());
  }
  return all;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Rows, ImportBadInput, testing::ValuesIn(allrows()),
                         [](const testing::TestParamInfo<badinput>& info) { return std::string(info.param.name); });

namespace {

// The files that the options make of the small PLINK text set.
struct optioncase {
  const char* name;
  std::string map;  // the .map given
  std::string options;
  std::string written;  // PREFIX.map
  std::string markers;  // the cm column of PREFIX.markers.tsv, joined by spaces
  std::string err;
};

std::vector<optioncase> optioncases() {
  // 2 chromosomes and 3 markers, then a line for each chromosome: the first has 2 markers, numbers
  // 1 and 2, the second has 1, number 3. The rows append the position lines.
  const std::string twochromosomes = "2 3\n2 1 2\n1 3\n";
  // A position line is a sex number, the first marker's position and then the distances from
  // marker to marker, while the markers table holds positions. At 2.5 cM per Mb, 1000 and 2000 bp
  // are 0.0025 and 0.005 cM, which the map has as 0.0025 0.0025. With --cm-unit M, 0.1 becomes 10
  // cM, and markers given at 10 and 0 come out sorted.
  return {
      {"PositionsInCm", MAP, "", twochromosomes + "1 0 10\n1 5\n", "0 10 5", ""},
      {"TwoSexes", MAP, "--sexes 2", twochromosomes + "1 0 10\n2 0 10\n1 5\n2 5\n", "0 10 5", ""},
      {"PositionsInMorgans", "1 rs1 0 1000\n1 rs2 0.1 2000\n2 rs3 0.05 3000\n", "--cm-unit M",
       twochromosomes + "1 0 10\n1 5\n", "0 10 5", ""},
      {"RatePerMb", MAP, "--cm-per-mb 2.5", twochromosomes + "1 0.0025 0.0025\n1 0.0075\n", "0.0025 0.005 0.0075", ""},
      {"ChosenChromosome", MAP, "--chromosomes chr2", "1 1\n1 1\n1 5\n", "5", ""},
      {"UnsortedMarkers", "1 rs1 10 1000\n1 rs2 0 2000\n2 rs3 5 3000\n", "", twochromosomes + "1 0 10\n1 5\n",
       "0 10 5", ""},
      {"NamedX", MAP, "--x-chromosome 2", twochromosomes + "1 0 10\n1 5\n", "0 10 5",
       "warning: 2 heterozygous calls of males on the sex chromosome X (2 in the input), of which a male has one "
       "copy: kept as they are, originprob clears them as genotyping errors; the first: C (family f) at rs3, E "
       "(family f) at rs3\n"},
  };
}

class ImportOptions : public testing::TestWithParam<optioncase> {};

}  // namespace

TEST_P(ImportOptions, MapAndMarkersTables) {
  const optioncase& c = GetParam();
  testutil::tempdir dir;
  for (const auto& [name, bytes] : pedset(c.map)) dir.write(name, bytes);
  const toolresult r = importer("--ped x --lines lines.csv --out conv " + c.options, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(testutil::slurp(dir.file("conv.map")), c.written);
  std::string cm;
  // Skips the header and collects the fourth field, joined by blanks so that one comparison checks
  // both the values and their order.
  for (const std::string& l : lines(testutil::slurp(dir.file("conv.markers.tsv"))))
    if (l.rfind("column", 0) != 0) cm += (cm.empty() ? "" : " ") + tabs(l).at(3);
  EXPECT_EQ(cm, c.markers);
  // The printed command has to repeat --sexes 2 when the map was written for two sexes, and must
  // not mention it in the other cases.
  EXPECT_EQ(lines(r.out).back().find("--sexes 2") != std::string::npos, c.options == "--sexes 2");
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportOptions, testing::ValuesIn(optioncases()),
                         [](const testing::TestParamInfo<optioncase>& info) { return std::string(info.param.name); });

// The tables that lead back to the input, and the report, for the small set.
TEST(ImportTables, IdsMarkersAndReport) {
  testutil::tempdir dir;
  for (const auto& [name, bytes] : pedset()) dir.write(name, bytes);
  const toolresult r = importer("--ped x --lines lines.csv --out conv", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "originprob-import: 6 individuals (2 founders, 2 F1, 2 F2 in 1 family), 3 markers on 2 chromosomes\n"
            "wrote conv.map conv.pedigree conv.genotypes conv.ids.tsv conv.markers.tsv conv.report.txt\n"
            "run it with:\n"
            "originprob --map conv.map --pedigree conv.pedigree --genotypes conv.genotypes --output conv.output.txt "
            "--step 1\n");
  // Founders have their line in the last field; for the F1 and F2 that field is empty, which
  // leaves a tab at the end of the text line.
  EXPECT_EQ(testutil::slurp(dir.file("conv.ids.tsv")),
            "number\tfamily\tid\tgeneration\tsex\tline\n1\tf\tA\t0\t1\t1\n2\tf\tB\t0\t2\t2\n3\tf\tC\t1\t1\t\n"
            "4\tf\tD\t1\t2\t\n5\tf\tE\t2\t1\t\n6\tf\tG\t2\t2\t\n");
  EXPECT_EQ(testutil::slurp(dir.file("conv.markers.tsv")),
            "column\tname\tchromosome\tcm\tbp\talleles\n1\trs1\t1\t0\t1000\tA,G\n2\trs2\t1\t10\t2000\tC,T\n"
            "3\trs3\t2\t5\t3000\tA,C\n");
  // The first line counts the F2. The others give number, dam, sire, sex and line, with 0 for
  // none: E is 5, with dam 4 (D) and sire 3 (C). The two F1 stand twice, and the exact comparison
  // makes that repeat part of the expected layout.
  EXPECT_EQ(testutil::slurp(dir.file("conv.pedigree")),
            "2\n1 0 0 1 1\n2 0 0 2 2\n3 2 1 1 0\n4 2 1 2 0\n3 2 1 1 0\n4 2 1 2 0\n5 4 3 1 0\n6 4 3 2 0\n");
  // Alleles become 1 and 2 in the order of the alleles column: at rs1 A is 1 and G is 2, so
  // founder B, typed G G, has 2 2, and the heterozygotes from C on have 1 2.
  EXPECT_EQ(testutil::slurp(dir.file("conv.genotypes")),
            "1 1 1 1 1 1 1\n2 2 2 2 2 2 2\n3 1 2 1 2 1 2\n4 1 2 1 2 1 2\n5 1 2 1 2 1 2\n6 1 2 1 2 1 2\n");
  const std::string report = testutil::slurp(dir.file("conv.report.txt"));
  for (const char* part : {"Input: PLINK text file set x.ped, x.map\n", "  founders: 2 (1 of line 1, 1 of line 2)\n",
                           "  F2: 2 in 1 family (one pair of F1 parents each)\n",
                           "  identifiers: renumbered 1 to 6 in pedigree order (conv.ids.tsv leads back to the "
                           "input's ids)\n",
                           "Markers: 3 read, 3 written on 2 chromosomes\n", "  chromosome 2 (2 in the input): 1 marker\n",
                           "  positions: the genetic positions of x.map in cM\n", "Warnings: 0\n"})
    EXPECT_NE(report.find(part), std::string::npos) << part << "\nin\n" << report;
}
