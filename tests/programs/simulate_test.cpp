// tools/simulate.py keeps the files of every seed and option set: each case
// of the table below has a folder under tests/data/simulate holding the files
// the simulator wrote for it (and its stdout.txt and stderr.txt), made by the
// simulator of commit e0abc87, which held every haplotype as a list of
// pairs. However it holds them, the simulator must write the same files from
// the same random draws, and no other files.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>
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

// Runs the simulator on every case and compares what it writes with the
// case's folder under tests/data/simulate.
void comparewithfixtures(const simcase* begin, const simcase* end) {
  testutil::tempdir dir;
  for (const simcase* it = begin; it != end; ++it) {
    const simcase& c = *it;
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

TEST(Simulator, WritesTheFilesOfEverySeedAsItAlwaysHas) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  comparewithfixtures(std::begin(CASES), std::end(CASES));
}

// ---- the sex chromosome ----

// Each case's files, made by the simulator that first held a sex chromosome.
const simcase XCASES[] = {
    // XY, inbred, both cross directions: the R/qtl file with sex and pgm, missing
    // genotypes, the truth and a QTL on the X.
    {"inb-x-rqtl-qtl-truth",
     "--families 2 --f2 6 --chromosomes 2 --markers 5 --x-chromosome 2 --missing 0.1 --truth --qtl w:2:50:1:0.5:0.5 "
     "--seed 3"},
    // XY with two sex maps: the X first, its male list a copy of the female one.
    {"inb-x-2s-truth", "--families 2 --f2 3 --chromosomes 2 --markers 4 --sexes 2 --x-chromosome 1 --truth --step 2.5 --seed 9"},
    // ZW, outbred, two sex maps, a QTL on the Z.
    {"out-zw-2s-qtl-truth",
     "--founders outbred --sexes 2 --families 2 --f2 4 --chromosomes 3 --markers 4 --x-chromosome 1 --heterogametic "
     "female --missing 0.2 --truth --qtl q:1:30:1:1:1 --seed 17"},
    // ZW, inbred: the R/qtl file with the sexes swapped.
    {"inb-zw-rqtl", "--families 3 --f2 4 --chromosomes 2 --markers 3 --x-chromosome 2 --heterogametic female --seed 4"},
};

TEST(SimulatorSexChromosome, WritesTheFilesOfEverySeedAsItAlwaysHas) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  comparewithfixtures(std::begin(XCASES), std::end(XCASES));
}

struct pedrow {
  int sire = 0, dam = 0, sex = 0, line = 0, family = 0;
  bool f2 = false;
};

// The pedigree as the simulator writes it: a count line, then per individual
// `id dam sire sex line` (the dam in the second column).
std::map<int, pedrow> readpedigree(const std::string& text) {
  std::map<int, pedrow> out;
  std::istringstream in(text);
  int family = 0, left = 0, index = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::vector<int> v;
    for (int x; f >> x;) v.push_back(x);
    if (left == 0 && v.size() == 1) {
      left = v[0] + 6;
      index = 0;
      family++;
      continue;
    }
    if (v.size() != 5) continue;
    out[v[0]] = {v[2], v[1], v[3], v[4], family, index >= 6};
    index++;
    left--;
  }
  return out;
}

// The genotypes of every individual, in map order (the simulator's columns
// follow the map unless shuffled).
std::map<int, std::vector<std::pair<int, int>>> readgenotypes(const std::string& text) {
  std::map<int, std::vector<std::pair<int, int>>> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    int id, a, b;
    f >> id;
    while (f >> a >> b) out[id].push_back({a, b});
  }
  return out;
}

// truth.txt: (id, chromosome) -> the origins at the grid positions, and the positions.
struct truthfile {
  std::map<std::pair<int, int>, std::vector<int>> origins;
  std::map<int, std::set<int>> positions;  // chromosome -> grid positions
};
truthfile readtruth(const std::string& text) {
  truthfile t;
  std::istringstream in(text);
  std::string header;
  std::getline(in, header);
  for (int id, c, p, o; in >> id >> c >> p >> o;) {
    t.origins[{id, c}].push_back(o);
    t.positions[c].insert(p);
  }
  return t;
}

// The position lists of the map file, per chromosome and sex list.
std::vector<std::vector<std::vector<double>>> readmaplists(const std::string& text, int sexes) {
  std::istringstream in(text);
  int nchrom, nmark;
  in >> nchrom >> nmark;
  for (int c = 0; c < nchrom; c++) {
    int n;
    in >> n;
    for (int i = 0, col; i < n; i++) in >> col;
  }
  std::vector<std::vector<std::vector<double>>> lists(nchrom);
  for (int c = 0; c < nchrom; c++)
    for (int s = 0; s < sexes; s++) {
      int k;
      in >> k;
      std::vector<double> pos;
      double sum = 0;
      for (int i = 0; i < nmark / nchrom; i++) {
        double d;
        in >> d;
        sum += d;
        pos.push_back(sum);
      }
      lists[c].push_back(pos);
    }
  return lists;
}

bool has(const std::pair<int, int>& g, int a) { return g.first == a || g.second == a; }

struct xcase {
  const char* name;
  const char* options;  // with --x-chromosome 2 of 3 chromosomes of 6 markers
  bool zw;
  int sexes;
};

const xcase XDESIGNS[] = {
    {"XYInbred", "--founders inbred", false, 1},
    {"XYOutbredTwoMaps", "--founders outbred --alleles 5 --sexes 2", false, 2},
    {"ZWInbredTwoMaps", "--founders inbred --sexes 2 --heterogametic female", true, 2},
    {"ZWOutbred", "--founders outbred --alleles 5 --heterogametic female", true, 1},
};

// Transmission on the sex chromosome: the heterogametic sex carries one copy,
// from its homogametic parent; the homogametic sex carries its heterogametic
// parent's copy whole; the families alternate the cross direction; the truth
// puts a hemizygous F2 on the diagonal and holds the digit of the whole copy
// fixed at the line of the founder it came from; the grid and the crossovers
// are those of the homogametic sex's map.
TEST(SimulatorSexChromosome, HandsTheSexChromosomeDownByItsOwnRules) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  testutil::tempdir dir;
  for (const xcase& c : XDESIGNS) {
    SCOPED_TRACE(c.name);
    const std::string out = c.name;
    const toolresult r = runtool("python3", std::string("'") + SOURCE_DIR + "/tools/simulate.py' " + c.options +
                                                " --families 4 --f2 12 --chromosomes 3 --markers 6 --x-chromosome 2 "
                                                "--missing 0.1 --truth --step 2 --seed 12 --no-rqtl --out-dir " + out,
                                 dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.zw ? "(chromosome 2: Z, females hemizygous)" : "(chromosome 2: X, males hemizygous)"),
              std::string::npos)
        << r.out;
    const auto ped = readpedigree(testutil::slurp(dir.file(out + "/pedigree.txt")));
    const auto geno = readgenotypes(testutil::slurp(dir.file(out + "/markerdata.txt")));
    const truthfile truth = readtruth(testutil::slurp(dir.file(out + "/truth.txt")));
    const auto lists = readmaplists(testutil::slurp(dir.file(out + "/map.txt")), c.sexes);
    ASSERT_EQ(ped.size(), 4u * 18);
    const int hetero = c.zw ? 2 : 1;
    std::map<int, int> founderline[2];  // per family: the line of the founder sire and dam
    for (const auto& [id, p] : ped) {
      ASSERT_TRUE(p.sex == 1 || p.sex == 2) << id;
      if (p.sire == 0) founderline[p.sex - 1][p.family] = p.line;
    }
    for (int fam = 1; fam <= 4; fam++) {
      EXPECT_EQ(founderline[0][fam], fam % 2 == 1 ? 1 : 2) << "family " << fam;
      EXPECT_EQ(founderline[1][fam], 3 - founderline[0][fam]) << "family " << fam;
    }
    int hemi = 0, homo = 0, recombinant = 0;
    for (const auto& [id, p] : ped) {
      SCOPED_TRACE(id);
      const auto& g = geno.at(id);
      ASSERT_EQ(g.size(), 18u);
      for (int m = 6; m < 12; m++) {
        const auto x = g[m];
        if (p.sex == hetero) {
          EXPECT_EQ(x.first, x.second) << "marker " << m;  // `a a` or `0 0`
        }
        if (p.sire == 0 || x.first == 0) continue;
        const auto& fromhomo = geno.at(hetero == 1 ? p.dam : p.sire)[m];
        const auto& fromhetero = geno.at(hetero == 1 ? p.sire : p.dam)[m];
        ASSERT_EQ(fromhetero.first, fromhetero.second);
        if (p.sex == hetero) {
          EXPECT_TRUE(has(fromhomo, x.first)) << "marker " << m;
        } else {
          // The heterogametic parent's one allele, and one of the other parent's.
          const bool ok = (x.first == fromhetero.first && has(fromhomo, x.second)) ||
                          (x.second == fromhetero.first && has(fromhomo, x.first));
          EXPECT_TRUE(ok) << "marker " << m;
        }
      }
      if (!p.f2) continue;
      // The truth on the sex chromosome.
      const std::vector<int>& o = truth.origins.at({id, 2});
      const int wholeline = founderline[hetero == 1 ? 1 : 0][p.family];  // XY: the dam's; ZW: the sire's
      bool changes = false;
      for (size_t k = 0; k < o.size(); k++) {
        if (p.sex == hetero) {
          EXPECT_TRUE(o[k] == 0 || o[k] == 3) << "position " << k << ": " << o[k];
        } else {
          const int whole = hetero == 1 ? o[k] / 2 : o[k] % 2;
          EXPECT_EQ(whole, wholeline - 1) << "position " << k;
        }
        changes |= k > 0 && o[k] != o[k - 1];
      }
      (p.sex == hetero ? hemi : homo)++;
      recombinant += changes;
    }
    EXPECT_GT(hemi, 5);
    EXPECT_GT(homo, 5);
    EXPECT_GT(recombinant, 0);  // the homogametic parents recombine
    // The grid of the sex chromosome lies on the homogametic sex's map; with
    // two maps its other list is a copy.
    const std::vector<double>& own = lists[1][c.sexes == 2 && !c.zw ? 1 : 0];
    std::set<int> grid;
    for (int p = (int)(own.front() / 2); p <= (int)(own.back() / 2); p++) grid.insert(p);
    EXPECT_EQ(truth.positions.at(2), grid);
    if (c.sexes == 2) {
      EXPECT_EQ(lists[1][0], lists[1][1]);
      EXPECT_NE(lists[0][0], lists[0][1]);  // the autosomes keep a map per sex
    }
  }
}

std::vector<std::string> splitcsv(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, ',')) cells.push_back(cell);
  if (!line.empty() && line.back() == ',') cells.push_back("");
  return cells;
}

bool haverqtl() { return system("Rscript -e 'suppressMessages(library(qtl))' > /dev/null 2>&1") == 0; }

// The R/qtl file of a cross with a sex chromosome: the chromosome named X,
// the columns sex (1 for the hemizygous sex) and pgm (the cross direction:
// 1 where the hemizygous F1 parent's copy came from line 2), hemizygous
// genotypes as homozygous, the others of the classes their direction allows;
// and, where R/qtl is installed, R/qtl reads it as an X whose genotypes, by
// calc.genoprob at the markers, are those of the truth.
TEST(SimulatorSexChromosome, WritesRqtlsXWithSexAndDirection) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  const bool withr = haverqtl();
  testutil::tempdir dir;
  for (const bool zw : {false, true}) {
    SCOPED_TRACE(zw ? "ZW" : "XY");
    const std::string out = zw ? "zw" : "xy";
    const toolresult r =
        runtool("python3", std::string("'") + SOURCE_DIR + "/tools/simulate.py' --families 4 --f2 10 --chromosomes 2 " +
                               "--markers 5 --length 60 --x-chromosome 2 --missing 0.05 --truth --seed 21 " +
                               (zw ? "--heterogametic female " : "") + "--out-dir " + out,
                dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto ped = readpedigree(testutil::slurp(dir.file(out + "/pedigree.txt")));
    std::istringstream in(testutil::slurp(dir.file(out + "/rqtl.csv")));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "id,pheno,sex,pgm,c1m1,c1m2,c1m3,c1m4,c1m5,c2m1,c2m2,c2m3,c2m4,c2m5");
    std::getline(in, line);
    EXPECT_EQ(line, ",,,,1,1,1,1,1,X,X,X,X,X");
    std::getline(in, line);
    EXPECT_EQ(splitcsv(line).size(), 14u);
    const int hetero = zw ? 2 : 1;
    std::set<std::string> seen[3];  // classes on the X: hemizygous, pgm 0, pgm 1
    int rows = 0;
    while (std::getline(in, line)) {
      const auto cells = splitcsv(line);
      ASSERT_EQ(cells.size(), 14u) << line;
      const int id = std::stoi(cells[0]);
      SCOPED_TRACE(id);
      const pedrow& p = ped.at(id);
      ASSERT_TRUE(p.f2);
      EXPECT_EQ(cells[2], p.sex == hetero ? "1" : "0");
      // The family's founder of the sex that gives the hemizygous F1 its copy:
      // XY the dam, ZW the sire; odd families have a line-1 sire.
      const int sireline = p.family % 2 == 1 ? 1 : 2;
      const int sourceline = zw ? sireline : 3 - sireline;
      EXPECT_EQ(cells[3], sourceline == 2 ? "1" : "0");
      const int kind = p.sex == hetero ? 0 : 1 + (sourceline - 1);
      for (int m = 9; m < 14; m++) seen[kind].insert(cells[m]);
      rows++;
    }
    EXPECT_EQ(rows, 40);
    seen[0].erase("-");
    seen[1].erase("-");
    seen[2].erase("-");
    EXPECT_EQ(seen[0], (std::set<std::string>{"AA", "BB"}));
    EXPECT_EQ(seen[1], (std::set<std::string>{"AA", "AB"}));
    EXPECT_EQ(seen[2], (std::set<std::string>{"AB", "BB"}));
    if (!withr) continue;
    // R/qtl's most likely full genotype at every typed marker of the X,
    // written as the simulator's origin code 0..3 (line through the sire,
    // line through the dam; ZW transposed, as R/qtl's father is our dam).
    const std::string script =
        "suppressMessages(library(qtl)); x <- read.cross('csv', '" + out + "', 'rqtl.csv', genotypes = c('AA', 'AB', "
        "'BB'), alleles = c('A', 'B'), crosstype = 'f2'); stopifnot(class(x\\$geno\\$X) == 'X'); "
        "x <- calc.genoprob(x, step = 0, error.prob = 1e-4); "
        "pr <- qtl:::reviseXdata('f2', 'full', getsex(x), prob = x\\$geno\\$X\\$prob, cross.attr = attributes(x)); "
        "g <- apply(pr, c(1, 2), function(v) dimnames(pr)[[3]][which.max(v)]); "
        "write.table(cbind(x\\$pheno\\$id, g), 'rqtlx.txt', quote = FALSE, row.names = FALSE, col.names = FALSE)";
    // (in double quotes for the shell, so every $ is escaped)
    const toolresult rr = runtool("Rscript", "-e \"" + script + "\"", dir);
    ASSERT_EQ(rr.status, 0) << rr.err;
    EXPECT_EQ(rr.err.find("Warning"), std::string::npos) << rr.err;
    // Grid positions of the markers (step 1, one map): those of the third row.
    std::istringstream rows2(testutil::slurp(dir.file(out + "/rqtl.csv")));
    for (int k = 0; k < 3; k++) std::getline(rows2, line);
    const auto cm = splitcsv(line);
    const truthfile truth = readtruth(testutil::slurp(dir.file(out + "/truth.txt")));
    const std::map<std::string, int> code = zw ? std::map<std::string, int>{{"AA", 0}, {"ABf", 2}, {"ABr", 1},
                                                                           {"BB", 3}, {"AY", 0}, {"BY", 3}}
                                               : std::map<std::string, int>{{"AA", 0}, {"ABf", 1}, {"ABr", 2},
                                                                           {"BB", 3}, {"AY", 0}, {"BY", 3}};
    std::istringstream got(testutil::slurp(dir.file("rqtlx.txt")));
    int agree = 0, total = 0;
    for (std::string l; std::getline(got, l);) {
      std::istringstream f(l);
      int id;
      f >> id;
      const std::vector<int>& o = truth.origins.at({id, 2});
      for (int m = 0; m < 5; m++) {
        std::string g;
        f >> g;
        ASSERT_TRUE(code.count(g)) << g;
        // The grid position nearest to the marker (positions from 0).
        const int p = (int)std::lround(std::stod(cm[9 + m]));
        agree += code.at(g) == o.at((size_t)p);
        total++;
      }
    }
    EXPECT_EQ(total, 200);
    EXPECT_GE(agree, 195);  // all but the odd missing genotype next to a crossover
  }
}

// A QTL at the first marker of the sex chromosome adds the effects of the
// output's columns at the true origin: a hemizygous F2 on the diagonal (A or
// -A only), one of the homogametic sex by the line through the sire and the
// line through the dam.
TEST(SimulatorSexChromosome, AddsTheEffectsOfTheColumnsAtASexChromosomeQtl) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  testutil::tempdir dir;
  for (const bool zw : {false, true}) {
    SCOPED_TRACE(zw ? "ZW" : "XY");
    const std::string out = zw ? "zw" : "xy";
    const toolresult r = runtool(
        "python3", std::string("'") + SOURCE_DIR + "/tools/simulate.py' --families 4 --f2 30 --chromosomes 2 " +
                       "--markers 5 --founders outbred --x-chromosome 1 --truth --qtl t:1:0:1:10:100 --noise 0 " +
                       "--trait-mean 0 --seed 8 " + (zw ? "--heterogametic female " : "") + "--out-dir " + out,
        dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto ped = readpedigree(testutil::slurp(dir.file(out + "/pedigree.txt")));
    const truthfile truth = readtruth(testutil::slurp(dir.file(out + "/truth.txt")));
    std::istringstream in(testutil::slurp(dir.file(out + "/phenotypes.csv")));
    std::string line;
    std::getline(in, line);
    ASSERT_EQ(line, "id,family,sex,t");
    const double a[4] = {1, 0, 0, -1}, d[4] = {0, 1, 1, 0}, i[4] = {0, 1, -1, 0};
    std::set<int> classes[2];  // origins met: hemizygous, homogametic
    while (std::getline(in, line)) {
      const auto cells = splitcsv(line);
      ASSERT_EQ(cells.size(), 4u);
      const int id = std::stoi(cells[0]);
      const int o = truth.origins.at({id, 1}).front();
      const bool hemi = ped.at(id).sex == (zw ? 2 : 1);
      classes[hemi ? 0 : 1].insert(o);
      EXPECT_DOUBLE_EQ(std::stod(cells[3]), a[o] + 10 * d[o] + 100 * i[o]) << id;
    }
    EXPECT_EQ(classes[0], (std::set<int>{0, 3}));
    EXPECT_EQ(classes[1], (std::set<int>{0, 1, 2, 3}));
  }
}

// --phenotypes-for reads an output file whose chromosome line carries a third
// word, as that of a sex chromosome does.
TEST(SimulatorSexChromosome, ReadsTheSexChromosomeLineOfAnOutputFile) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  testutil::tempdir dir;
  dir.write("out.txt", "2 1\n1 1 X\n5\n0\t0\t1\t0\n0\t0\t1\t0\n\n6\n1\t0\t0\t0\n0\t0\t0\t1\n\n");
  dir.write("ped.txt", "2\n1 0 0 1 1\n2 0 0 2 2\n3 2 1 1 0\n4 2 1 2 0\n8 2 1 1 0\n9 2 1 2 0\n5 4 3 2 0\n6 4 3 1 0\n");
  const toolresult r = runtool("python3", std::string("'") + SOURCE_DIR + "/tools/simulate.py' --phenotypes-for out.txt " +
                                              "--pedigree ped.txt --qtl t:1:1:1:10:100 --noise 0 --trait-mean 0 --out-dir .",
                               dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testutil::slurp(dir.file("phenotypes.csv")), "id,family,sex,t\n5,1,2,-90.0000\n6,1,1,-1.0000\n");
}

// Mistakes in the sex chromosome's options are refused before anything is
// written.
TEST(SimulatorSexChromosome, RefusesMistakenOptions) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  struct refusal {
    const char* options;
    const char* message;
  } cases[] = {
      {"--chromosomes 2 --x-chromosome 3", "--x-chromosome 3: there are only 2 chromosomes"},
      {"--x-chromosome 0", "must be a whole number of at least 1, not 0"},
      {"--heterogametic female", "--heterogametic needs --x-chromosome"},
      {"--x-chromosome 1 --heterogametic both", "invalid choice: 'both'"},
      {"--x-chromosome 1 --phenotypes-for out.txt --pedigree ped.txt --qtl t:1:1:1:0:0",
       "--x-chromosome does not go with --phenotypes-for"},
  };
  testutil::tempdir dir;
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.options);
    const toolresult r =
        runtool("python3", std::string("'") + SOURCE_DIR + "/tools/simulate.py' " + c.options + " --out-dir sim", dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.file("sim")));
  }
}

}  // namespace
