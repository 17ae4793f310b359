// originprob-scan on the sex chromosome: its LODs and estimates against R's
// lm() of the same models on crosses simulated with an X (or a Z), the
// thresholds of the sex chromosome reported apart, and its refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "programs/runtool.h"
#include "testutil.h"

namespace {

const std::string SIMULATE = std::string("python3 '") + SOURCE_DIR + "/tools/simulate.py'";
const std::string FIXTURES = std::string(SOURCE_DIR) + "/tests/data/xscan/";

bool havepython() { return system("python3 -c 'import argparse' > /dev/null 2>&1") == 0; }
bool haveR() { return system("Rscript -e 'invisible(lm(1 ~ 1))' > /dev/null 2>&1") == 0; }

int shell(const testutil::tempdir& dir, const std::string& command) {
  return system(("cd '" + dir.path + "' && " + command).c_str());
}

toolresult scantool(const std::string& args, const testutil::tempdir& dir) {
  return runtool(ORIGINPROB_SCAN_BIN, args, dir);
}

// A simulated cross with its sex chromosome 2 and a QTL there, written as an
// output file of the true origins with noise (the sex chromosome's noise in
// the columns that the sex and the direction allow).
void simulate(const testutil::tempdir& dir, const std::string& args, const char* letter) {
  ASSERT_EQ(shell(dir, SIMULATE + " --chromosomes 2 --markers 6 --length 40 --x-chromosome 2 --truth --no-rqtl "
                               "--qtl w:2:20:1:0.5:0.4 --sex-effect 0.7 " + args + " > /dev/null"),
            0);
  ASSERT_EQ(shell(dir, "python3 '" + FIXTURES + "truthoutput.py' . 2 0.3 5 " + letter + " > output.txt"), 0);
}

// Fields of a line split at commas (or at spaces).
std::vector<std::string> split(const std::string& line, char by) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, by);) out.push_back(f);
  return out;
}

// The rows of the positions table on chromosome `c`, by position.
std::map<std::string, std::map<std::string, std::string>> positions(const std::string& table, const std::string& c) {
  std::map<std::string, std::map<std::string, std::string>> out;
  std::stringstream in(table);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> header = split(line, ',');
  while (std::getline(in, line)) {
    const std::vector<std::string> f = split(line, ',');
    if (f.size() < header.size() || f[1] != c) continue;
    for (size_t k = 0; k < header.size(); k++) out[f[2]][header[k]] = f[k];
  }
  return out;
}

// A field against R's value: both NA, or within `tolerance`.
void expectsame(const std::string& ours, const std::string& r, double tolerance, const std::string& what) {
  if (r == "NA") {
    EXPECT_EQ(ours, "NA") << what;
    return;
  }
  ASSERT_NE(ours, "NA") << what << " (R: " << r << ")";
  EXPECT_NEAR(std::stod(ours), std::stod(r), tolerance) << what;
}

struct xcase {
  const char* name;
  const char* simulate;    // further options of the simulator
  const char* letter;      // X or Z
  bool heterogametictoo;   // the heterogametic F2 keep their trait values
  bool withd, withi;       // d, i estimated somewhere on the sex chromosome
};

const xcase CASES[] = {
    {"XY, both cross directions, both sexes", "--families 4 --f2 30 --seed 3", "X", true, true, true},
    {"XY, one cross direction", "--families 1 --f2 80 --seed 4", "X", true, false, false},
    {"XY, both directions, the females alone", "--families 4 --f2 30 --seed 5", "X", false, true, false},
    {"ZW, both cross directions, both sexes", "--families 4 --f2 30 --seed 6 --heterogametic female", "Z", true, true,
     true},
};

TEST(XScanProgram, LodsAndEstimatesOnTheSexChromosomeAreThoseOfLmInR) {
  if (!havepython() || !haveR()) GTEST_SKIP() << "needs python3 and R";
  for (const xcase& k : CASES) {
    SCOPED_TRACE(k.name);
    testutil::tempdir dir;
    simulate(dir, k.simulate, k.letter);
    if (!k.heterogametictoo) {
      // The heterogametic sex's trait values removed (sex 1 under XY).
      ASSERT_EQ(shell(dir, "awk -F, 'NR == 1 || $3 != 1' phenotypes.csv > p.csv && mv p.csv phenotypes.csv"), 0);
    }
    const toolresult r = scantool("output.txt --phenotypes phenotypes.csv --trait w --sex sex -o pos.csv", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(shell(dir, "Rscript '" + FIXTURES + "xmodels.R' output.txt phenotypes.csv w 2 " + k.letter +
                             " > r.txt"),
              0);
    const auto ours = positions(testutil::slurp(dir.file("pos.csv")), "2");
    std::stringstream rlines(testutil::slurp(dir.file("r.txt")));
    int compared = 0;
    bool anyd = false, anyi = false;
    for (std::string line; std::getline(rlines, line);) {
      const std::vector<std::string> f = split(line, ' ');
      ASSERT_EQ(f.size(), 9u) << line;
      const auto at = ours.find(f[0]);
      ASSERT_NE(at, ours.end()) << "no row at position " << f[0];
      const auto& row = at->second;
      const std::string where = "position " + f[0];
      EXPECT_EQ(row.at("n"), f[1]) << where;
      expectsame(row.at("lod_ad"), f[2], 1e-6, where + " lod_ad");
      expectsame(row.at("lod_adi"), f[3], 1e-6, where + " lod_adi");
      const bool adi = row.at("model") == "adi";
      expectsame(row.at("a"), adi ? f[4] : f[7], 1e-5, where + " a");
      expectsame(row.at("d"), adi ? f[5] : f[8], 1e-5, where + " d");
      if (adi) expectsame(row.at("i"), f[6], 1e-5, where + " i");
      anyd = anyd || row.at("d") != "NA";
      anyi = anyi || row.at("lod_adi") != "NA";
      compared++;
    }
    EXPECT_EQ(compared, 41);
    EXPECT_EQ(anyd, k.withd);
    EXPECT_EQ(anyi, k.withi);
  }
}

// The line of the summary that starts with `start`.
std::string summaryline(const std::string& text, const std::string& start) {
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, start.size(), start) == 0) return line;
  return "";
}

// The words of a line.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string threedecimals(const std::string& v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%.3f", std::stod(v));
  return buf;
}

TEST(XScanProgram, TheSexChromosomesThresholdsComeApartInTheSummaryAndThePeaks) {
  if (!havepython()) GTEST_SKIP() << "needs python3";
  testutil::tempdir dir;
  simulate(dir, "--families 4 --f2 30 --seed 3", "X");
  const toolresult r = scantool("output.txt --phenotypes phenotypes.csv --trait w --sex sex -o pos.csv "
                                "--peaks peaks.csv --permutations 200 --threads 2",
                                dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // Both chromosomes have 41 positions: each takes half the level.
  EXPECT_NE(r.out.find("the sex chromosome X permuted apart from the autosomes (rows exchanged only within sex and "
                       "cross direction), as R/qtl's perm.Xsp: the thresholds above are the autosomes' at the levels "
                       "1 - (1 - level)^0.5000 (5%: 2.532%, 1%: 0.501%), those of X below at 1 - (1 - level)^0.5000"),
            std::string::npos)
      << r.out;
  // The summary's two tables of thresholds: the autosomes' first, then the X's.
  const size_t x = r.out.find("genome-wide thresholds of the sex chromosome:");
  ASSERT_NE(x, std::string::npos);
  const std::string autosomes = summaryline(r.out.substr(0, x), "  w      lod_adi"),
                    sex = summaryline(r.out.substr(x), "  w      lod_adi");
  ASSERT_FALSE(autosomes.empty());
  ASSERT_FALSE(sex.empty());
  const std::string a5 = words(autosomes)[2], x5 = words(sex)[2];
  EXPECT_NE(a5, x5);
  // The peaks table: each peak with the thresholds of its part of the genome.
  const std::string peaks = testutil::slurp(dir.file("peaks.csv"));
  std::stringstream in(peaks);
  std::string line;
  std::getline(in, line);
  std::map<std::string, std::vector<std::string>> bychromosome;
  while (std::getline(in, line)) bychromosome[split(line, ',')[1]] = split(line, ',');
  ASSERT_EQ(bychromosome.size(), 2u);
  EXPECT_EQ(threedecimals(bychromosome["1"][16]), a5);
  EXPECT_EQ(threedecimals(bychromosome["2"][16]), x5);
  // The QTL on X is found and significant there.
  EXPECT_EQ(bychromosome["2"][15], "true");
  EXPECT_NEAR(std::stod(bychromosome["2"][2]), 20, 6);
  EXPECT_NE(summaryline(r.out, "  w      2 (X)"), "");
}

}  // namespace

namespace {

// A small output file: chromosome 1 an autosome, chromosome 2 the sex
// chromosome X, three positions each. Individuals 11 to 14 are males (one
// copy: the diagonal), 15 and 16 females whose X from the sire is of line 1
// (columns 11 and 12), 17 and 18 females of line 2 (columns 21 and 22).
// `swap` gives male 12 a heterozygous position, `mixed` gives female 16 both
// lines of the sire's X.
std::string smallfile(bool swap = false, bool mixed = false) {
  std::string text = "8 2\n1 2\n";
  const char* autosome[3] = {"0.25\t0.25\t0.25\t0.25", "0.1\t0.2\t0.3\t0.4", "0.4\t0.3\t0.2\t0.1"};
  for (int id = 11; id <= 18; id++) {
    text += std::to_string(id) + "\n";
    for (int p = 0; p < 3; p++) text += std::string(autosome[(id + p) % 3]) + "\n";
    text += "\n";
  }
  text += "2 2 X\n";
  for (int id = 11; id <= 18; id++) {
    text += std::to_string(id) + "\n";
    for (int p = 0; p < 3; p++) {
      const double q = 0.1 + 0.1 * ((id * 3 + p * 5) % 9);
      char line[128];
      if (id <= 14)
        snprintf(line, sizeof line, "%.6f\t0\t0\t%.6f", q, 1 - q);
      else if (id <= 16)
        snprintf(line, sizeof line, "%.6f\t%.6f\t0\t0", q, 1 - q);
      else
        snprintf(line, sizeof line, "0\t0\t%.6f\t%.6f", q, 1 - q);
      if (swap && id == 12 && p == 1) snprintf(line, sizeof line, "0.5\t0.5\t0\t0");
      if (mixed && id == 16 && p == 2) snprintf(line, sizeof line, "0\t0\t0.5\t0.5");
      text += std::string(line) + "\n";
    }
    text += "\n";
  }
  return text;
}

const char* const PHENOTYPES =
    "id,sex,w\n11,1,3.1\n12,M,2.2\n13,male,4.0\n14,1,2.9\n15,2,5.5\n16,F,4.1\n17,female,6.2\n18,2,5.0\n";

struct refusal {
  const char* name;
  std::string output, phenotypes, args;
  const char* message;  // what standard error must hold
  std::string ids = {};  // an ids table ids.tsv, where one is given
};

TEST(XScanProgram, RefusesASexChromosomeWithoutTheSexOrWithASexTheRecordsContradict) {
  const std::string nosex = "id,w\n11,3.1\n12,2.2\n13,4.0\n14,2.9\n15,5.5\n16,4.1\n17,6.2\n18,5.0\n";
  std::string missing = PHENOTYPES, unknown = PHENOTYPES;
  missing.replace(missing.find("16,F"), 4, "16,NA");
  unknown.replace(unknown.find("13,male"), 7, "13,x");
  const refusal cases[] = {
      {"no sex at all", smallfile(), nosex, "",
       "phenotypes.csv: chromosome 2 of output.txt is the sex chromosome X, and 8 individuals scanned there (trait w) "
       "have no sex: 11 (line 2), 12 (line 3), 13 (line 4), 14 (line 5), 15 (line 6), ...; give the column of the sex "
       "with --sex COLUMN (or an --ids table with a sex column), or leave the chromosome out with --chromosomes\n"},
      {"a missing sex", smallfile(), missing, "--sex sex",
       "phenotypes.csv: chromosome 2 of output.txt is the sex chromosome X, and 1 individual scanned there (trait w) "
       "has no sex: 16 (line 7); give each one a sex (1, M or male; 2, F or female) in column \"sex\" of "
       "phenotypes.csv (--sex), or leave the chromosome out with --chromosomes\n"},
      {"a sex that is no sex", smallfile(), unknown, "--sex sex",
       "phenotypes.csv, line 4: individual 13 has the sex \"x\" in column \"sex\" (--sex), which is none of 1, M, "
       "male (male), 2, F, female (female), NA, 0 or empty (none)\n"},
      {"a male with two copies", smallfile(true), PHENOTYPES, "--sex sex",
       "output.txt, line 49: individual 12 is male, with one copy of the sex chromosome X, but its record on "
       "chromosome 2 has probabilities in the columns 12 or 21 (of two copies); is its sex right?\n"},
      {"a female with both lines of the fixed copy", smallfile(false, true), PHENOTYPES, "--sex sex",
       "output.txt, line 69: individual 16 is female, with two copies of the sex chromosome X, one of them fixed by "
       "the pedigree, but its record on chromosome 2 has probabilities of both lines for that copy (the first digit "
       "of the columns); is its sex right?\n"},
      {"a sex of the ids table that is no sex", smallfile(), "id,w\npig11,3.1\npig12,2.2\npig13,4.0\n",
       "--ids ids.tsv",
       "ids.tsv: individual pig12 (number 12) has the sex \"x\", which is none of 1 (male), 2 (female) or 0 (none)\n",
       "number\tid\tsex\n11\tpig11\t1\n12\tpig12\tx\n13\tpig13\t1\n"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::tempdir dir;
    dir.write("output.txt", c.output);
    dir.write("phenotypes.csv", c.phenotypes);
    if (!c.ids.empty()) dir.write("ids.tsv", c.ids);
    const toolresult r =
        scantool("output.txt --phenotypes phenotypes.csv --trait w -o pos.csv --peaks peaks.csv " + c.args, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string("originprob-scan: ") + c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("pos.csv")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("peaks.csv")));
  }
}

TEST(XScanProgram, TheSexComesFromTheColumnOrTheIdsTableAndChromosomesCanLeaveTheSexChromosomeOut) {
  testutil::tempdir dir;
  dir.write("output.txt", smallfile());
  dir.write("phenotypes.csv", PHENOTYPES);
  const toolresult bycolumn = scantool("output.txt --phenotypes phenotypes.csv --trait w --sex sex", dir);
  ASSERT_EQ(bycolumn.status, 0) << bycolumn.err;
  // The same sexes through the ids table (original ids pig11 .. pig18).
  std::string ids = "number\tfamily\tid\tgeneration\tsex\tline\n", named = "id,w\n";
  const char* w[8] = {"3.1", "2.2", "4.0", "2.9", "5.5", "4.1", "6.2", "5.0"};
  for (int id = 11; id <= 18; id++) {
    ids += std::to_string(id) + "\tfam\tpig" + std::to_string(id) + "\t2\t" + (id <= 14 ? "1" : "2") + "\t0\n";
    named += "pig" + std::to_string(id) + "," + w[id - 11] + "\n";
  }
  dir.write("ids.tsv", ids);
  dir.write("named.csv", named);
  const toolresult byids = scantool("output.txt --phenotypes named.csv --trait w --ids ids.tsv", dir);
  ASSERT_EQ(byids.status, 0) << byids.err;
  EXPECT_EQ(byids.out, bycolumn.out);
  // Eight individuals, a null model of sex and direction (2 parameters
  // besides the intercept): a alone has 8 - 4 degrees of freedom left; both
  // lines of the sire's X are there, so d is estimated too.
  const auto x = positions(bycolumn.out, "2");
  ASSERT_EQ(x.size(), 3u);
  for (const auto& [p, row] : x) {
    EXPECT_EQ(row.at("n"), "8") << p;
    EXPECT_NE(row.at("lod_ad"), "NA") << p;
    EXPECT_EQ(row.at("lod_full"), "NA") << p;
  }
  // Without the sex, --chromosomes 1 leaves the sex chromosome out of the scan.
  dir.write("nosex.csv", "id,w\n11,3.1\n12,2.2\n13,4.0\n14,2.9\n15,5.5\n16,4.1\n17,6.2\n18,5.0\n");
  const toolresult left = scantool("output.txt --phenotypes nosex.csv --trait w --chromosomes 1", dir);
  ASSERT_EQ(left.status, 0) << left.err;
  EXPECT_TRUE(positions(left.out, "2").empty());
  EXPECT_EQ(positions(left.out, "1"), positions(bycolumn.out, "1"));
}

TEST(XScanProgram, ThePictureLabelsTheSexChromosomeAndDrawsItsOwnThresholdsAcrossIt) {
  if (!havepython()) GTEST_SKIP() << "needs python3";
  testutil::tempdir dir;
  simulate(dir, "--families 4 --f2 30 --seed 3", "X");
  const toolresult r = scantool("output.txt --phenotypes phenotypes.csv --trait w --sex sex -o pos.csv "
                                "--permutations 100 --threads 2 --plot lod.svg --effects eff.svg",
                                dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = testutil::slurp(dir.file("lod.svg"));
  EXPECT_NE(svg.find("font-size=\"12\">X</text>"), std::string::npos);
  EXPECT_NE(svg.find("class=\"chromlabel\" x="), std::string::npos);  // chromosome 1 by its number
  // The 5% lines of the a + d + i model: the autosomes' across chromosome 1,
  // the X's across chromosome 2, with the summary's values.
  const size_t x = r.out.find("genome-wide thresholds of the sex chromosome:");
  ASSERT_NE(x, std::string::npos);
  const std::string a5 = words(summaryline(r.out.substr(0, x), "  w      lod_adi"))[2];
  const std::string x5 = words(summaryline(r.out.substr(x), "  w      lod_adi"))[2];
  std::vector<std::string> values;
  const std::string mark = "class=\"threshold lod_adi p5\" data-value=\"";
  for (size_t at = 0; (at = svg.find(mark, at)) != std::string::npos;) {
    at += mark.size();
    values.push_back(threedecimals(svg.substr(at, svg.find('"', at) - at)));
  }
  EXPECT_EQ(values, (std::vector<std::string>{a5, x5}));
  // The effects at the significant peak on X name the sex chromosome.
  EXPECT_NE(testutil::slurp(dir.file("eff.svg")).find("w: chromosome 2 (X) at step "), std::string::npos);
}

// The small file as a ZW species would have it: the sexes swapped, and the
// homogametic F2's fixed copy in the second digit (columns 12 and 21 swapped).
std::string aszw(const std::string& xy) {
  std::string out;
  std::stringstream in(xy);
  bool sex = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "2 2 X") {
      sex = true;
      line = "2 2 Z";
    } else if (sex && line.find('\t') != std::string::npos) {
      std::vector<std::string> f = split(line, '\t');
      std::swap(f[1], f[2]);
      line = f[0] + "\t" + f[1] + "\t" + f[2] + "\t" + f[3];
    }
    out += line + "\n";
  }
  return out;
}

TEST(XScanProgram, ZwGivesTheNumbersOfXyWithTheSexesAndTheDigitsExchanged) {
  testutil::tempdir dir;
  dir.write("xy.txt", smallfile());
  dir.write("zw.txt", aszw(smallfile()));
  dir.write("xy.csv", PHENOTYPES);
  dir.write("zw.csv", "id,sex,w\n11,2,3.1\n12,F,2.2\n13,female,4.0\n14,2,2.9\n15,1,5.5\n16,M,4.1\n17,male,6.2\n"
                      "18,1,5.0\n");
  const toolresult xy = scantool("xy.txt --phenotypes xy.csv --trait w --sex sex", dir);
  const toolresult zw = scantool("zw.txt --phenotypes zw.csv --trait w --sex sex", dir);
  ASSERT_EQ(xy.status, 0) << xy.err;
  ASSERT_EQ(zw.status, 0) << zw.err;
  const auto x = positions(xy.out, "2"), z = positions(zw.out, "2");
  ASSERT_EQ(x.size(), 3u);
  ASSERT_EQ(z.size(), 3u);
  for (const auto& [p, row] : x) {
    SCOPED_TRACE(p);
    for (const char* same : {"n", "lod_ad", "f_ad", "lod_adi", "lod_i", "a", "se_a", "d", "se_d", "se_i", "model"})
      EXPECT_EQ(z.at(p).at(same), row.at(same)) << same;
    // i = p12 - p21 changes its sign with the digits.
    ASSERT_NE(row.at("i"), "NA");
    EXPECT_NEAR(std::stod(z.at(p).at("i")), -std::stod(row.at("i")), 1e-5);
  }
  EXPECT_EQ(positions(zw.out, "1"), positions(xy.out, "1"));
}

TEST(XScanProgram, AnAutosomeOnlyFileIgnoresTheSexColumn) {
  testutil::tempdir dir;
  std::string file = smallfile();
  file = file.substr(0, file.find("2 2 X\n"));
  file.replace(0, 3, "8 1");
  dir.write("output.txt", file);
  dir.write("phenotypes.csv", "id,sex,w\n11,1,3.1\n12,?,2.2\n13,male,4.0\n14,NA,2.9\n15,2,5.5\n16,F,4.1\n17,9,6.2\n"
                              "18,2,5.0\n");
  const toolresult without = scantool("output.txt --phenotypes phenotypes.csv --trait w", dir);
  const toolresult with = scantool("output.txt --phenotypes phenotypes.csv --trait w --sex sex", dir);
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(with.status, 0);
  EXPECT_EQ(with.out, without.out);
  EXPECT_EQ(with.err, without.err);
}

}  // namespace
