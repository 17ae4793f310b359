// The scan's model on the sex chromosome: the classes of the individuals, the
// permutations of the sex chromosome apart (each row kept in its class, the
// maxima those of scans of the exchanged rows), and d and i left out where
// they cannot be estimated.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "outputfile/reader.h"
#include "qtl/hkscan.h"
#include "qtl/phenotypes.h"
#include "qtl/sexchromosome.h"

namespace {

// A cross of `n` F2 on an autosome (chromosome 1) and a sex chromosome
// (chromosome 2, `letter`), six positions each: the sexes alternate (odd
// numbers the heterogametic sex), the homogametic ones of line 2 of the fixed
// copy where `both` and their number is a multiple of 4. Probabilities drawn
// from `seed`, the allowed columns only on the sex chromosome.
std::string crossfile(int n, char letter, bool both, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(0.05, 1.0);
  std::string text = std::to_string(n) + " 2\n";
  for (int c = 1; c <= 2; c++) {
    text += c == 1 ? "1 5\n" : std::string("2 5 ") + letter + "\n";
    for (int id = 1; id <= n; id++) {
      text += std::to_string(id) + "\n";
      const bool hemizygous = id % 2 == 1, line2 = both && id % 4 == 0;
      for (int p = 0; p < 6; p++) {
        double w[4] = {u(g), u(g), u(g), u(g)};
        if (c == 2) {
          if (hemizygous) {
            w[1] = w[2] = 0;
          } else if (letter == 'X') {
            (line2 ? w[0] : w[2]) = 0;
            (line2 ? w[1] : w[3]) = 0;
          } else {
            (line2 ? w[0] : w[1]) = 0;
            (line2 ? w[2] : w[3]) = 0;
          }
        }
        const double s = w[0] + w[1] + w[2] + w[3];
        char line[128];
        snprintf(line, sizeof line, "%.6f\t%.6f\t%.6f\t%.6f\n", w[0] / s, w[1] / s, w[2] / s, w[3] / s);
        text += line;
      }
      text += "\n";
    }
  }
  return text;
}

// The trait of every individual, with its sex, classified on the sex chromosome.
scan::traitdata crosstrait(const outputfile& file, char letter, unsigned seed) {
  std::mt19937 g(seed);
  std::normal_distribution<double> noise(0, 1);
  phenotable table;
  table.numeric.resize(1);
  for (int id = 1; id <= file.individuals; id++) {
    table.ids.push_back(id);
    table.lines.push_back(id + 1);
    table.numeric[0].push_back(10 + noise(g) + (id % 3 == 0 ? 0.8 : 0));
  }
  scan::traitdata t = scan::maketrait(scan::recordindex(file, "cross"), table, "w", 0, {}, {}, {});
  const int heterogametic = letter == 'Z' ? 2 : 1;
  for (size_t k = 0; k < t.y.size(); k++)
    t.sex.push_back(file.chromosomes[0].records[(size_t)t.record[k]].id % 2 == 1 ? heterogametic : 3 - heterogametic);
  t.sexclasses[2] = scan::classify(file.chromosomes[1], t, "cross");
  return t;
}

TEST(SexChromosomeModel, ClassesComeFromTheSexAndTheColumnsOfTheRecord) {
  struct row {
    char letter;
    int sex;
    std::array<double, 4> p;
    int expected;
  };
  const row rows[] = {
      {'X', 1, {0.3, 0, 0, 0.7}, scan::HEMIZYGOUS},  {'X', 2, {0.3, 0.7, 0, 0}, scan::FIXEDLINE1},
      {'X', 2, {0, 0, 0.4, 0.6}, scan::FIXEDLINE2},  {'X', 2, {1, 0, 0, 0}, scan::FIXEDLINE1},
      {'X', 1, {0, 0, 0, 0}, scan::NOCLASS},         {'Z', 2, {0.5, 0, 0, 0.5}, scan::HEMIZYGOUS},
      {'Z', 1, {0.3, 0, 0.7, 0}, scan::FIXEDLINE1},  {'Z', 1, {0, 0.2, 0, 0.8}, scan::FIXEDLINE2},
  };
  for (const row& r : rows) {
    outputchromosome c;
    c.number = 2;
    c.sex = r.letter;
    c.count = 1;
    c.records.push_back({5, 10, {r.p}, 1});
    scan::traitdata t;
    t.record = {0};
    t.y = {1};
    t.sex = {r.sex};
    EXPECT_EQ(scan::classify(c, t, "f")[0], r.expected) << r.letter << " sex " << r.sex << " " << r.p[0] << " "
                                                        << r.p[1] << " " << r.p[2] << " " << r.p[3];
  }
}

// The largest LOD of a model over the positions of one chromosome.
double largest(const scan::chromosomescan& c, bool adi) {
  double best = NAN;
  for (const scan::positionfit& f : c.fits) {
    const double v = adi ? f.lod_adi : f.lod_ad;
    if (!std::isnan(v) && (std::isnan(best) || v > best)) best = v;
  }
  return best;
}

// The trait with row j taking the phenotype of row perm[j].
scan::traitdata permuted(const scan::traitdata& t, const std::vector<int>& perm) {
  scan::traitdata p = t;
  for (size_t j = 0; j < perm.size(); j++) p.y[j] = t.y[(size_t)perm[j]];
  return p;
}

TEST(SexChromosomeModel, PermutationsOfTheSexChromosomeKeepEachRowInItsClassAndFindTheMaximaOfTheirScans) {
  for (const char letter : {'X', 'Z'}) {
    SCOPED_TRACE(letter);
    const outputfile file = readoutputtext(crossfile(48, letter, true, 7), "cross");
    const scan::traitdata t = crosstrait(file, letter, 11);
    const std::vector<int>& classes = t.sexclasses.at(2);
    const scan::permutationmaxima m = scan::permute(file, t, 6, 3, 0, 2);
    ASSERT_EQ(m.xad.size(), 6u);
    ASSERT_EQ(m.xadi.size(), 6u);
    const scan::traitdata xt = scan::sextrait(t, classes, letter);
    for (int k = 0; k < 6; k++) {
      SCOPED_TRACE(k);
      const std::vector<int> xperm = scan::permutation(3, 0, (uint64_t)k, (int)t.y.size(), xt.stratum);
      for (size_t j = 0; j < xperm.size(); j++) ASSERT_EQ(classes[(size_t)xperm[j]], classes[j]);
      const std::vector<scan::chromosomescan> sx = scan::scantrait(file, permuted(t, xperm));
      EXPECT_NEAR(m.xad[(size_t)k], largest(sx[1], false), 1e-9);
      EXPECT_NEAR(m.xadi[(size_t)k], largest(sx[1], true), 1e-9);
      // The autosome: all rows exchanged, its maxima apart.
      const std::vector<int> aperm = scan::permutation(3, 0, (uint64_t)k, (int)t.y.size());
      const std::vector<scan::chromosomescan> sa = scan::scantrait(file, permuted(t, aperm));
      EXPECT_NEAR(m.ad[(size_t)k], largest(sa[0], false), 1e-9);
      EXPECT_NEAR(m.adi[(size_t)k], largest(sa[0], true), 1e-9);
    }
  }
}

TEST(SexChromosomeModel, DAndIAreNotEstimatedWithoutBothLinesOfTheFixedCopy) {
  struct scase {
    const char* name;
    bool both;
    bool withd, withi;
  };
  const scase cases[] = {{"one line of the fixed copy: a alone", false, false, false},
                         {"both lines: a, d and i", true, true, true}};
  for (const scase& c : cases) {
    SCOPED_TRACE(c.name);
    const outputfile file = readoutputtext(crossfile(40, 'X', c.both, 5), "cross");
    const scan::traitdata t = crosstrait(file, 'X', 3);
    const std::vector<scan::chromosomescan> s = scan::scantrait(file, t);
    ASSERT_EQ(s.size(), 2u);
    for (const scan::positionfit& f : s[1].fits) {
      EXPECT_EQ(f.n, 40);
      EXPECT_TRUE(std::isfinite(f.lod_ad));
      EXPECT_TRUE(std::isfinite(f.ad_a));
      EXPECT_EQ(std::isfinite(f.ad_d), c.withd);
      EXPECT_EQ(std::isfinite(f.lod_adi), c.withi);
      EXPECT_EQ(std::isfinite(f.i), c.withi);
    }
  }
}

}  // namespace
