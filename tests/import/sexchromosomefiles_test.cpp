// originprob-import with the sex chromosome kept, on files made by the tools
// of the field: plink1.9 (the X as 23, and as 19 under --chr-set 18), plink2
// (the X by name; a VCF with haploid calls of males), bcftools (+fixploidy:
// haploid male calls, written as BCF), R/qtl's write.cross (an F2 with sex
// and pgm columns); and what the converter refuses on the sex chromosome.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

bool have(const std::string& tool) { return system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0; }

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

struct result {
  int status;
  std::string out, err;
};

result importer(const std::string& args, const testutil::tempdir& dir) {
  const std::string out = dir.file(".out"), err = dir.file(".err");
  const int rc =
      system(("cd '" + dir.path + "' && '" + ORIGINPROB_IMPORT_BIN + "' " + args + " > '" + out + "' 2> '" + err + "'")
                 .c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, testutil::slurp(out), testutil::slurp(err)};
}

// The lines of the report from `first` to the empty line after it.
std::string section(const std::string& report, const std::string& first) {
  const size_t at = report.find("\n" + first);
  if (at == std::string::npos) return "";
  const size_t end = report.find("\n\n", at + 1);
  return report.substr(at + 1, end == std::string::npos ? std::string::npos : end - at);
}

// Founders A (line 1, male) and B (line 2, female), F1 C (male) and D, F2 E
// (male) and G; two markers on chromosome 1, two on the X, one each on Y,
// XY and MT. The male E is heterozygous at rs3.
const char* const MAP =
    "1 rs1 0 1000\n1 rs2 10 2000\nX rs3 0 3000\nX rs4 20 4000\nY rs5 0 5000\nXY rs6 0 6000\nMT rs7 0 7000\n";
const char* const PED =
    "f A 0 0 1 -9 A A C C G G T T A A A A A A\n"
    "f B 0 0 2 -9 G G T T A A C C G G G G G G\n"
    "f C A B 1 -9 A G C T A A C C A A A G A A\n"
    "f D A B 2 -9 A G C T G A T C 0 0 A G G G\n"
    "f E C D 1 -9 A A C T A G T T A A A G A A\n"
    "f G C D 2 -9 G G C C A A C T 0 0 A A G G\n";
const char* const LINES = "id,line\nA,1\nB,2\n";
const char* const PEDCSV = "id,sire,dam,sex,line\nA,0,0,1,1\nB,0,0,2,2\nC,A,B,1,\nD,A,B,2,\nE,C,D,1,\nG,C,D,2,\n";
// The same calls as a diploid VCF, for bcftools +fixploidy.
const char* const DIPLOID =
    "##fileformat=VCFv4.2\n##contig=<ID=1>\n##contig=<ID=X>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tA\tB\tC\tD\tE\tG\n"
    "1\t1000\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t1/1\t0/1\t0/1\t0/0\t1/1\n"
    "1\t2000\trs2\tC\tT\t.\t.\t.\tGT\t0/0\t1/1\t0/1\t0/1\t0/1\t0/0\n"
    "X\t3000\trs3\tA\tG\t.\t.\t.\tGT\t0/0\t1/1\t0/0\t0/1\t0/1\t0/0\n"
    "X\t4000\trs4\tC\tT\t.\t.\t.\tGT\t0/0\t1/1\t0/0\t0/1\t1/1\t0/1\n";

struct toolcase {
  const char* name;
  const char* tools;
  std::string make;     // the shell commands that make the files
  std::string options;  // the converter's options
  std::string input;    // the X's name in the input
  std::string map;      // conv.map
  std::string genotypes;
  std::string family;  // the family column of the ids table
  std::string afterx;  // the report's line on PLINK's codes after the X, or ""
  std::string calls;   // the report's line on the calls of the sex with one copy
  std::string err;
};

const std::string PEDIGREE =
    "2\n1 0 0 1 1\n2 0 0 2 2\n3 2 1 1 0\n4 2 1 2 0\n3 2 1 1 0\n4 2 1 2 0\n5 4 3 1 0\n6 4 3 2 0\n";
const std::string BEDROWS =
    "1 2 2 2 2 1 1 1 1\n2 1 1 1 1 2 2 2 2\n3 1 2 1 2 2 2 2 2\n"
    "4 1 2 1 2 1 2 1 2\n5 2 2 1 2 1 2 1 1\n6 1 1 2 2 2 2 1 2\n";
const std::string CMMAP = "2 4\n2 1 2\n2 3 4\n1 0 10\n1 0 20\n";
const std::string BPMAP = "2 4\n2 1 2\n2 3 4\n1 5 5\n1 15 5\n";  // 5000 cM per Mb
const std::string HET = "warning: 1 heterozygous call of males on the sex chromosome X (";
const std::string HETEND =
    "), of which a male has one copy: kept as it is, originprob clears it as a genotyping "
    "error; the first: E";

std::string after(const std::string& x, int n) {
  auto code = [&](int k) { return std::to_string(n + k); };
  return "  PLINK's numbering (the X after " + code(-1) + " autosomes, as plink --chr-set " + code(-1) +
         " writes it): the codes after the X left out: " + code(1) + " (Y): 1 marker, " + code(2) +
         " (XY, the pseudo-autosomal region): 1 marker, " + code(3) + " (MT): 1 marker\n" + x;
}

std::vector<toolcase> toolcases() {
  const std::string calls =
      "  calls of males on X: 0 haploid calls written as homozygous; 1 heterozygous call kept "
      "(originprob clears them)\n";
  return {
      {"Plink19Numbered", "plink1.9", "plink1.9 --file x --make-bed --out s",
       "--bfile s --lines lines.csv "
       "--x-chromosome 23",
       "23", CMMAP, BEDROWS, "f", after("", 23), calls, HET + "23 in the input" + HETEND + " (family f) at rs3\n"},
      {"Plink19ChrSet", "plink1.9", "plink1.9 --chr-set 18 --file x --make-bed --out s",
       "--bfile s --lines lines.csv --x-chromosome 19", "19", CMMAP, BEDROWS, "f", after("", 19), calls,
       HET + "19 in the input" + HETEND + " (family f) at rs3\n"},
      {"Plink2Named", "plink2", "plink2 --pedmap x --make-bed --out s",
       "--bfile s --lines lines.csv --x-chromosome chrX", "X", CMMAP,
       "1 2 2 2 2 1 1 2 2\n2 1 1 1 1 2 2 1 1\n3 1 2 1 2 2 2 1 1\n4 1 2 1 2 1 2 1 2\n5 2 2 1 2 1 2 2 2\n"
       "6 1 1 2 2 2 2 1 2\n",
       "f", "", calls, HET + "X in the input" + HETEND + " (family f) at rs3\n"},
      {"Plink2VcfHaploidMales", "plink1.9 plink2",
       "plink1.9 --file x --make-bed --out s && plink2 --bfile s --export vcf id-paste=iid --out v",
       "--vcf v.vcf --pedigree ped.csv --cm-per-mb 5000 --x-chromosome X", "X", BPMAP,
       "1 1 1 1 1 2 2 2 2\n2 2 2 2 2 1 1 1 1\n3 1 2 1 2 1 1 1 1\n4 1 2 1 2 1 2 1 2\n5 1 1 1 2 1 2 2 2\n"
       "6 2 2 1 1 1 1 1 2\n",
       "", "",
       "  calls of males on X: 5 haploid calls written as homozygous; 1 heterozygous call kept (originprob clears "
       "them)\n",
       HET + "X in the input" + HETEND + " at rs3\n"},
      {"BcftoolsFixploidyBcf", "bcftools",
       "printf 'A M\\nB F\\nC M\\nD F\\nE M\\nG F\\n' > sex.txt && printf 'X 1 1000000 M 1\\n* * * M 2\\n* * * F 2\\n' "
       "> ploidy.txt && bcftools +fixploidy d.vcf -- -s sex.txt -p ploidy.txt | bcftools view -Ob -o h.bcf -",
       "--vcf h.bcf --pedigree ped.csv --cm-per-mb 5000 --x-chromosome X", "X", BPMAP,
       "1 1 1 1 1 1 1 1 1\n2 2 2 2 2 2 2 2 2\n3 1 2 1 2 1 1 1 1\n4 1 2 1 2 1 2 1 2\n5 1 1 1 2 1 1 2 2\n"
       "6 2 2 1 1 1 1 1 2\n",
       "", "",
       "  calls of males on X: 6 haploid calls written as homozygous; 0 heterozygous calls kept (originprob clears "
       "them)\n",
       ""},
  };
}

class SexChromosomeFiles : public testing::TestWithParam<toolcase> {};

}  // namespace

// The map (the X last), the pedigree and ids table with every sex, the
// genotypes (haploid calls of males homozygous), the report's section, the
// console's line and the command with --x-chromosome.
TEST_P(SexChromosomeFiles, MapSexesCallsAndReport) {
  const toolcase& c = GetParam();
  const std::string missing = missingtool(c.tools);
  if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
  testutil::tempdir dir;
  dir.write("x.map", MAP);
  dir.write("x.ped", PED);
  dir.write("lines.csv", LINES);
  dir.write("ped.csv", PEDCSV);
  dir.write("d.vcf", DIPLOID);
  ASSERT_EQ(shell(dir, c.make), 0) << testutil::slurp(dir.file(".log"));
  const result r = importer(c.options + " --out conv", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.out,
            "originprob-import: 6 individuals (2 founders, 2 F1, 2 F2 in 1 family), 4 markers on 2 "
            "chromosomes\nsex chromosome X: chromosome 2 of the map (" +
                c.input +
                " in the input): give originprob --x-chromosome 2\n"
                "wrote conv.map conv.pedigree conv.genotypes conv.ids.tsv conv.markers.tsv conv.report.txt\n"
                "run it with:\noriginprob --map conv.map --pedigree conv.pedigree --genotypes conv.genotypes "
                "--output conv.output.txt --step 1 --x-chromosome 2\n");
  EXPECT_EQ(testutil::slurp(dir.file("conv.map")), c.map);
  EXPECT_EQ(testutil::slurp(dir.file("conv.pedigree")), PEDIGREE);
  EXPECT_EQ(testutil::slurp(dir.file("conv.genotypes")), c.genotypes);
  const std::string f = c.family;
  EXPECT_EQ(testutil::slurp(dir.file("conv.ids.tsv")),
            "number\tfamily\tid\tgeneration\tsex\tline\n1\t" + f + "\tA\t0\t1\t1\n2\t" + f + "\tB\t0\t2\t2\n3\t" + f +
                "\tC\t1\t1\t\n4\t" + f + "\tD\t1\t2\t\n5\t" + f + "\tE\t2\t1\t\n6\t" + f + "\tG\t2\t2\t\n");
  const std::string option = c.options.substr(c.options.rfind(' ') + 1);
  EXPECT_EQ(section(testutil::slurp(dir.file("conv.report.txt")), "Sex chromosome:"),
            "Sex chromosome: X (XY: a male has one X, from his mother)\n"
            "  chromosome 2 of the map (the last): " +
                c.input + " of the input (--x-chromosome " + option + "), 2 markers\n" + c.afterx +
                "  Y, XY (the pseudo-autosomal region, which recombines in both sexes) and MT are not the sex "
                "chromosome: their markers are left out (counted under \"on Y, XY, MT or 0\")\n"
                "  sexes: 3 male, 3 female, 0 without a sex (0)\n" +
                c.calls +
                "  haploid calls of females or individuals without a sex on X, kept as one allele and a missing one: "
                "0\n  originprob needs: --x-chromosome 2\n");
}

INSTANTIATE_TEST_SUITE_P(Tools, SexChromosomeFiles, testing::ValuesIn(toolcases()),
                         [](const testing::TestParamInfo<toolcase>& info) { return std::string(info.param.name); });

// ZW (--heterogametic female): the females have one Z, so their heterozygous
// calls are counted, and the command passes --heterogametic female on.
TEST(SexChromosomeFilesZw, FemalesHaveOneCopy) {
  if (!have("plink1.9")) GTEST_SKIP() << "plink1.9 is not installed";
  testutil::tempdir dir;
  dir.write("x.map", MAP);
  dir.write("x.ped", PED);
  dir.write("lines.csv", LINES);
  ASSERT_EQ(shell(dir, "plink1.9 --file x --make-bed --out s"), 0) << testutil::slurp(dir.file(".log"));
  const result r = importer("--bfile s --lines lines.csv --x-chromosome 23 --heterogametic female --out conv", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "warning: 3 heterozygous calls of females on the sex chromosome Z (23 in the input), of which a female "
            "has one copy: kept as they are, originprob clears them as genotyping errors; the first: D (family f) at "
            "rs3, D (family f) at rs4, G (family f) at rs4\n");
  EXPECT_NE(r.out.find("sex chromosome Z: chromosome 2 of the map (23 in the input): give originprob --x-chromosome 2 "
                       "--heterogametic female\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("--step 1 --x-chromosome 2 --heterogametic female\n"), std::string::npos) << r.out;
  const std::string report = testutil::slurp(dir.file("conv.report.txt"));
  EXPECT_NE(report.find("Sex chromosome: Z (ZW: a female has one Z, from her father)\n"), std::string::npos);
  EXPECT_NE(report.find("  calls of females on Z: 0 haploid calls written as homozygous; 3 heterozygous calls kept "
                        "(originprob clears them)\n"),
            std::string::npos);
  EXPECT_NE(report.find("  originprob needs: --x-chromosome 2 --heterogametic female\n"), std::string::npos);
  EXPECT_EQ(testutil::slurp(dir.file("conv.genotypes")), BEDROWS);
}

namespace {

std::vector<std::vector<std::string>> csvrows(const std::string& text, char sep) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream l(line);
    for (std::string x; std::getline(l, x, sep);) f.push_back(x);
    if (!line.empty() && line.back() == sep) f.push_back("");
    rows.push_back(f);
  }
  return rows;
}

}  // namespace

// R/qtl's write.cross of an F2 with an X, a sex and a pgm column: every F2
// keeps its sex (R/qtl's 0 female, 1 male), and the F2 of each pgm get F1
// parents whose sire's mother is of line 1 (pgm 0) or line 2 (pgm 1); the
// F1 sire's X is his mother's, homozygous.
TEST(SexChromosomeFilesRqtl, SexAndPgmOfWriteCross) {
  if (!have("Rscript") || system("Rscript -e 'library(qtl)' > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "R and R/qtl (r-cran-qtl) are needed";
  testutil::tempdir dir;
  dir.write("w.R",
            "suppressMessages(library(qtl))\nset.seed(7)\n"
            "m <- sim.map(c(40, 30), n.mar=c(3, 3), include.x=TRUE, eq.spacing=TRUE)\n"
            "x <- sim.cross(m, type='f2', n.ind=8)\n"
            "x$pheno$sex <- c(0,1,0,1,0,1,0,1)\nx$pheno$pgm <- c(0,0,1,1,0,0,1,1)\n"
            "x$pheno$id <- paste0('r', 1:8)\nwrite.cross(x, 'csv', filestem='f2x')\n");
  ASSERT_EQ(shell(dir, "Rscript w.R"), 0) << testutil::slurp(dir.file(".log"));
  const result r = importer("--rqtl-csv f2x.csv --x-chromosome X --out conv", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.out.find("sex chromosome X: chromosome 2 of the map (X in the input): give originprob --x-chromosome 2\n"),
      std::string::npos)
      << r.out;
  const auto csv = csvrows(testutil::slurp(dir.file("f2x.csv")), ',');
  ASSERT_EQ(csv.size(), 11u);
  ASSERT_EQ(csv[0][1], "sex");
  ASSERT_EQ(csv[0][2], "pgm");
  const auto ids = csvrows(testutil::slurp(dir.file("conv.ids.tsv")), '\t');
  ASSERT_EQ(ids.size(), 17u);
  // The F2 rows come first, numbered 1 to 8, then the implicit families.
  const char* implicit[8][3] = {{"implicit_founder_line1", "1", "1"},
                                {"implicit_founder_line2", "2", "2"},
                                {"implicit_F1_sire", "1", ""},
                                {"implicit_F1_dam", "2", ""},
                                {"implicit_founder_line2_sire", "1", "2"},
                                {"implicit_founder_line1_dam", "2", "1"},
                                {"implicit_F1_sire_pgm0", "1", ""},
                                {"implicit_F1_dam_pgm0", "2", ""}};
  for (size_t k = 0; k < 8; k++) {
    EXPECT_EQ(ids[1 + k][2], csv[3 + k][3]);
    EXPECT_EQ(ids[1 + k][4], csv[3 + k][1] == "1" ? "1" : "2") << k;
    EXPECT_EQ(ids[9 + k][2], implicit[k][0]);
    EXPECT_EQ(ids[9 + k][4], implicit[k][1]);
    EXPECT_EQ(ids[9 + k][5], implicit[k][2]);
  }
  // The pedigree: the block of each direction, its F2 with the F1 of their pgm
  // (numbers 11 and 12 for pgm 1, 15 and 16 for pgm 0).
  const auto ped = csvrows(testutil::slurp(dir.file("conv.pedigree")), ' ');
  size_t f2 = 0;
  for (const auto& row : ped)
    if (row.size() == 5 && std::stoi(row[0]) <= 8) {
      const int pgm = std::stoi(csv[2 + (size_t)std::stoi(row[0])][2]);
      EXPECT_EQ(row[1], pgm == 1 ? "12" : "16") << row[0];
      EXPECT_EQ(row[2], pgm == 1 ? "11" : "15") << row[0];
      EXPECT_EQ(row[3], ids[(size_t)std::stoi(row[0])][4]);
      f2++;
    }
  EXPECT_EQ(f2, 8u);
  // The F1 sires' X: their mothers' line, homozygous; the F1 dams heterozygous.
  const auto genotypes = csvrows(testutil::slurp(dir.file("conv.genotypes")), ' ');
  ASSERT_EQ(genotypes.size(), 16u);
  const char* x[4] = {"2", "1", "1", "1"};  // 11 and 12 (pgm 1), 15 and 16 (pgm 0): first allele on the X
  const size_t rows[4] = {10, 11, 14, 15};
  for (size_t k = 0; k < 4; k++) {
    EXPECT_EQ(genotypes[rows[k]][7], x[k]) << k;
    EXPECT_EQ(genotypes[rows[k]][8], k % 2 ? "2" : x[k]) << k;
  }
  const std::string report = testutil::slurp(dir.file("conv.report.txt"));
  EXPECT_NE(report.find("  the cross direction from the column pgm: 4 F2 of pgm 0, 4 of pgm 1 (the F1 sire's mother "
                        "of line 2)\n"),
            std::string::npos);
  EXPECT_NE(report.find("  sexes: 8 male, 8 female, 0 without a sex (0)\n"), std::string::npos);
}

namespace {

// A bad input of the sex chromosome: the files given, the arguments, the
// exit status and the whole of standard error.
struct badinput {
  const char* name;
  std::vector<std::pair<std::string, std::string>> given;
  std::string args;
  int status;
  std::string err;
};

const std::string E = "originprob-import: ";
const std::string H = " (see originprob-import --help)\n";

std::vector<std::pair<std::string, std::string>> pedset(const std::string& ped = PED) {
  return {{"x.map", MAP}, {"x.ped", ped}, {"lines.csv", LINES}};
}

std::string withsex(const std::string& ped, const std::string& from, const std::string& to) {
  std::string s = ped;
  s.replace(s.find(from), from.size(), to);
  return s;
}

std::vector<badinput> badinputs() {
  const std::string PEDX = "--ped x --lines lines.csv";
  const std::string RQTL = "sex,pgm,m1,x1\n,,1,X\n,,0,0\n0,0,H,A\n1,3,A,B\n";
  return {
      {"XNotInTheInput", pedset(), PEDX + " --x-chromosome 7", 1,
       "warning: the 2 markers of the X chromosome (X) are left out: originprob does not analyse the X chromosome\n" +
           E +
           "x.map: --x-chromosome names 7, but no marker lies on a chromosome of that name (the input's "
           "chromosomes: 1, X, Y, XY, MT)\n"},
      {"XSexUnknown", pedset(withsex(PED, "f E C D 1", "f E C D 0")), PEDX + " --x-chromosome X", 1,
       E + "1 individual without a sex (1 male, 2 female): E (family f) (x.ped, line 5); the sex chromosome needs "
           "the sex of every F1 and F2 and of every founder with genotypes: give it in the sex column of the "
           "pedigree (or of a --pedigree table)\n"},
      {"XSexesDiffer",
       {{"x.map", MAP},
        {"x.ped", PED},
        {"lines.csv", LINES},
        {"p.csv", "id,sire,dam,sex\nA,0,0,1\nB,0,0,2\nC,A,B,1\nD,A,B,2\nE,C,D,2\nG,C,D,2\n"}},
       PEDX + " --pedigree p.csv --x-chromosome X",
       1,
       E + "p.csv, line 6: the individual E (family f) is recorded as female, but as male in x.ped (x.ped, line 5); "
           "the sex chromosome needs the sex of every individual\n"},
      {"XRqtlWithoutSex",
       {{"r.csv", "pgm,m1,x1,x2\n,1,X,X\n,0,0,5\n0,H,A,A\n1,A,B,B\n"}},
       "--rqtl-csv r.csv --x-chromosome X",
       1,
       E + "2 individuals without a sex (1 male, 2 female): 1 (r.csv, line 4), 2 (r.csv, line 5); the sex "
           "chromosome needs the sex of every F1 and F2 and of every founder with genotypes: give it in a column sex "
           "of the R/qtl csv file (female or male, f or m, 0 or 1)\n"},
      {"XRqtlPgm",
       {{"r.csv", RQTL}},
       "--rqtl-csv r.csv --x-chromosome X",
       1,
       E + "r.csv, line 5: the pgm column holds \"3\"; it gives the line of the F1 sire's mother, 0 (A) or 1 (B)\n"},
      {"XNamesThePseudoautosomalRegion", pedset(), PEDX + " --x-chromosome chrXY", 2,
       E +
           "--x-chromosome names chrXY, which is not the sex chromosome of the model (Y, the pseudo-autosomal XY, MT "
           "and 0 are left out)" +
           H},
      {"HeterogameticWithoutX", pedset(), PEDX + " --heterogametic female", 2,
       E + "--heterogametic goes with --x-chromosome NAME, which names the sex chromosome" + H},
      {"HeterogameticNeitherSex", pedset(), PEDX + " --x-chromosome X --heterogametic ZW", 2,
       E + "--heterogametic needs male or female, not \"ZW\"" + H},
      {"HeterogameticFemaleRqtl",
       {{"r.csv", RQTL}},
       "--rqtl-csv r.csv --x-chromosome X --heterogametic female",
       2,
       E + "--rqtl-csv holds an XY cross (R/qtl's sex and pgm columns): --heterogametic female does not apply" + H},
      {"WarnHeterozygousMale", pedset(), PEDX + " --x-chromosome X", 0,
       "warning: 1 heterozygous call of males on the sex chromosome X (X in the input), of which a male has one "
       "copy: kept as it is, originprob clears it as a genotyping error; the first: E (family f) at rs3\n"},
  };
}

class SexChromosomeBadInput : public testing::TestWithParam<badinput> {};

const char* const WRITTEN[] = {"conv.map",     "conv.pedigree",    "conv.genotypes",
                               "conv.ids.tsv", "conv.markers.tsv", "conv.report.txt"};

}  // namespace

// The status and the whole of standard error; the six files written when the
// status is 0 and else none, no temporary file left, the inputs untouched.
TEST_P(SexChromosomeBadInput, MessageAndStatus) {
  const badinput& b = GetParam();
  testutil::tempdir dir;
  for (const auto& [name, bytes] : b.given) dir.write(name, bytes);
  const result r = importer(b.args + " --out conv", dir);
  EXPECT_EQ(r.status, b.status);
  EXPECT_EQ(r.err, b.err);
  for (const char* f : WRITTEN) EXPECT_EQ(std::filesystem::exists(dir.file(f)), b.status == 0) << f;
  for (const auto& e : std::filesystem::directory_iterator(dir.path))
    EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
  for (const auto& [name, bytes] : b.given) EXPECT_EQ(testutil::slurp(dir.file(name)), bytes) << name;
}

INSTANTIATE_TEST_SUITE_P(Rows, SexChromosomeBadInput, testing::ValuesIn(badinputs()),
                         [](const testing::TestParamInfo<badinput>& info) { return std::string(info.param.name); });
