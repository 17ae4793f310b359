// tools/simulate.py keeps the files of every seed and option set: each case
// of the table below has a folder under tests/data/simulate holding the files
// the simulator wrote for it (and its stdout.txt and stderr.txt), made by the
// simulator of commit e0abc87, which held every haplotype as a list of
// pairs. However it holds them, the simulator must write the same files from
// the same random draws, and no other files.

#include <gtest/gtest.h>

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

}  // namespace
