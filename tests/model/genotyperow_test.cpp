#include "model/genotyperow.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Codes that a byte holds stay in the narrow form, every one kept exactly.
TEST(Genotyperow, ByteCodesStayNarrow) {
  genotyperow row;
  row.resize(4);
  EXPECT_EQ(row.size(), 4u);
  EXPECT_FALSE(row.wide());
  const std::vector<genotype> codes = {{0, 0}, {66, 1}, {254, 254}, {1, 66}};
  for (size_t k = 0; k < codes.size(); k++) row.set(k, codes[k]);
  EXPECT_FALSE(row.wide());
  for (size_t k = 0; k < codes.size(); k++) EXPECT_EQ(row[k], codes[k]) << k;
  EXPECT_EQ(row.codes(), codes);
}

// The first code outside 0..254 turns the row wide, in the middle of the row:
// the codes read before it read the same after it, and the new one reads as
// stored.
TEST(Genotyperow, OutsideCodeWidensKeepingEveryCode) {
  const struct {
    genotype stored;
  } cases[] = {{{255, 1}}, {{1, 256}}, {{1000, 1000}}, {{INT_MAX, 2}}, {{-1, 3}},
               {{INT_MIN, 0}}, {{-3, 1000000}}};
  for (const auto& c : cases) {
    genotyperow row = std::vector<genotype>{{1, 2}, {66, 3}, {0, 0}, {254, 7}, {5, 5}};
    ASSERT_FALSE(row.wide());
    const std::vector<genotype> before = row.codes();
    row.set(2, c.stored);
    EXPECT_TRUE(row.wide()) << c.stored.first << " " << c.stored.second;
    EXPECT_EQ(row.size(), 5u);
    for (size_t k = 0; k < row.size(); k++)
      EXPECT_EQ(row.at(k), k == 2 ? c.stored : before[k]) << k;
    // Once wide, the row stays wide and takes byte codes as they are.
    row.set(2, genotype(9, 9));
    EXPECT_TRUE(row.wide());
    EXPECT_EQ(row[2], genotype(9, 9));
    row.set(4, c.stored);
    EXPECT_EQ(row[4], c.stored);
  }
}

// Every way a row is made or grown keeps the codes, wide ones included.
TEST(Genotyperow, BuildingKeepsCodes) {
  const std::vector<genotype> narrow = {{1, 2}, {0, 66}};
  const std::vector<genotype> wide = {{1, 2}, {300, -4}};

  genotyperow a = narrow;
  EXPECT_FALSE(a.wide());
  EXPECT_EQ(a, narrow);
  genotyperow b = wide;
  EXPECT_TRUE(b.wide());
  EXPECT_EQ(b, wide);

  genotyperow c;
  for (const genotype& g : wide) c.push_back(g);
  EXPECT_TRUE(c.wide());
  EXPECT_EQ(c, b);

  genotyperow d;
  d.assign(3, genotype(1000, 1));
  EXPECT_EQ(d, (std::vector<genotype>(3, genotype(1000, 1))));
  d.resize(5);
  EXPECT_EQ(d[4], genotype(0, 0));
  EXPECT_EQ(d[0], genotype(1000, 1));
  d.resize(1);
  EXPECT_EQ(d, (std::vector<genotype>{{1000, 1}}));

  genotyperow e = narrow;
  e.resize(4, genotype(3, 4));
  EXPECT_EQ(e, (std::vector<genotype>{{1, 2}, {0, 66}, {3, 4}, {3, 4}}));

  // A narrow and a wide row with the same codes are equal.
  genotyperow f = narrow;
  f.widen();
  EXPECT_TRUE(f.wide());
  EXPECT_EQ(f, genotyperow(narrow));
  EXPECT_FALSE(f == b);

  // Clearing empties the row and gives it the narrow form back.
  f.clear();
  EXPECT_TRUE(f.empty());
  EXPECT_FALSE(f.wide());
}

}  // namespace
