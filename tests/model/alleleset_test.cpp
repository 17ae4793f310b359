// The compact allele set answers what the correction loop asks exactly as an
// ordered set of ints does: the count up to "more than two", the smallest and
// largest (the lone) code, presence, the union with an individual's own codes.

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/alleleset.h"

namespace {

// The compact set against the ordered set it stands for.
void expectlike(const alleleset& s, const std::set<int>& ref, const std::vector<int>& probes,
                const std::string& where) {
  const int want = ref.size() > 2 ? alleleset::MORE : (int)ref.size();
  ASSERT_EQ(s.size(), want) << where;
  EXPECT_EQ(s.empty(), ref.empty()) << where;
  if (ref.empty() || ref.size() > 2) return;
  EXPECT_EQ(s.smallest(), *ref.begin()) << where;
  EXPECT_EQ(s.largest(), *ref.rbegin()) << where;
  for (int c : probes) EXPECT_EQ(s.has(c), ref.count(c) == 1) << where << ", code " << c;
}

std::string show(const std::vector<int>& codes) {
  std::string s;
  for (int c : codes) s += std::to_string(c) + " ";
  return s;
}

}  // namespace

TEST(Alleleset, InsertSequencesCountAndOrderAsAnOrderedSet) {
  const std::vector<std::vector<int>> sequences = {
      {},
      {5},
      {5, 5, 5},
      {7, 2},
      {2, 7, 7, 2},
      {7, 2, 9},            // a third code: more than two
      {7, 2, 9, 2, 7, 9},   // duplicates after the overflow
      {1, 2, 3, 4, 5, 6},   // far more
      {-3, 4},              // negative codes order below positive ones
      {4, -3, -3},
      {INT_MAX, INT_MIN},   // the extremes
      {INT_MIN, INT_MAX, INT_MIN},
      {66, 3},
      {3, 66, 66, 3},
      {-1, -2},
      {-2, -1, -2, -1, -3},
  };
  const std::vector<int> probes = {1, 2, 3, 4, 5, 7, 9, 66, -1, -2, -3, INT_MAX, INT_MIN, 8};
  for (const std::vector<int>& seq : sequences) {
    alleleset s;
    std::set<int> ref;
    expectlike(s, ref, probes, "empty");
    for (size_t i = 0; i < seq.size(); i++) {
      s.insert(seq[i]);
      ref.insert(seq[i]);
      expectlike(s, ref, probes, show(seq) + "after " + std::to_string(i + 1));
    }
  }
}

TEST(Alleleset, RandomSequencesAndUnionsWithOwnCodes) {
  // Small pools make duplicates likely, wide ones make many codes.
  const std::vector<std::vector<int>> pools = {
      {1, 2},
      {1, 2, 3},
      {-5, -1, 1, 66},
      {INT_MIN, -1, 1, INT_MAX, 66, 1000000007},
  };
  std::mt19937 rng(20240611);
  for (const std::vector<int>& pool : pools) {
    for (int trial = 0; trial < 400; trial++) {
      alleleset s;
      std::set<int> ref;
      std::vector<int> seq;
      const int n = (int)(rng() % 6);
      for (int i = 0; i < n; i++) {
        const int c = pool[rng() % pool.size()];
        seq.push_back(c);
        s.insert(c);
        ref.insert(c);
      }
      expectlike(s, ref, pool, show(seq));
      // The individual's own codes, 0 for a missing one, joined as the
      // correction does; the set itself stays as it was.
      for (int a : {0, pool[rng() % pool.size()]}) {
        for (int b : {0, pool[rng() % pool.size()], a}) {
          std::set<int> joined = ref;
          if (a != 0) joined.insert(a);
          if (b != 0) joined.insert(b);
          const std::string where = show(seq) + "with " + std::to_string(a) + "/" + std::to_string(b);
          expectlike(s.with(a, b), joined, pool, where);
          expectlike(s, ref, pool, where + " (the set itself)");
        }
      }
    }
  }
}

TEST(Alleleset, ClearEmptiesTheCodesAndKeepsTheMarks) {
  alleleset s;
  EXPECT_FALSE(s.filled());
  EXPECT_FALSE(s.barred());
  s.insert(4);
  s.markfilled();
  EXPECT_TRUE(s.filled());
  EXPECT_FALSE(s.barred());
  s.insert(9);
  s.insert(11);
  s.clear();
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.size(), 0);
  EXPECT_FALSE(s.has(4));
  EXPECT_TRUE(s.filled()) << "emptying keeps the marks";
  s.markbarred();
  EXPECT_TRUE(s.barred());
  EXPECT_TRUE(s.filled());
  // After the overflow and a clear the set counts from nothing again.
  s.insert(11);
  EXPECT_EQ(s.size(), 1);
  EXPECT_EQ(s.smallest(), 11);
  EXPECT_EQ(s.largest(), 11);
  EXPECT_TRUE(s.with(0, 0).has(11));
}

TEST(Alleleset, RowsCoverMarkersAndStoreSetsOnlyWhenAsked) {
  allelesetrow row;
  EXPECT_TRUE(row.empty());
  EXPECT_FALSE(row.stored());
  EXPECT_FALSE(row.at(0));

  // A length without sets of its own: every marker reads as an empty set.
  row.cover(5);
  EXPECT_EQ(row.size(), 5u);
  EXPECT_FALSE(row.empty());
  EXPECT_FALSE(row.stored());
  EXPECT_FALSE(row.at(2));
  row.cover(3);
  EXPECT_EQ(row.size(), 5u) << "a row never shrinks";

  // Sets of its own, kept when the row grows.
  row.store();
  ASSERT_TRUE(row.stored());
  ASSERT_TRUE(row.at(4));
  EXPECT_FALSE(row.at(5));
  row[1].insert(3);
  row[4].insert(8);
  row[4].markfilled();
  row.cover(9);
  EXPECT_EQ(row.size(), 9u);
  ASSERT_TRUE(row.at(8));
  EXPECT_TRUE(row.at(8)->empty());
  EXPECT_TRUE(row[1].has(3));
  EXPECT_TRUE(row[4].has(8));
  EXPECT_TRUE(row[4].filled());
  row.store();
  EXPECT_TRUE(row[1].has(3)) << "storing again keeps the sets";

  row.release();
  EXPECT_TRUE(row.empty());
  EXPECT_FALSE(row.stored());
  EXPECT_FALSE(row.at(1));
}

namespace {

// The fields the correction loop reads of a set, for comparing two sets.
std::vector<int> fields(const alleleset& s) {
  std::vector<int> f = {s.size(), s.filled(), s.barred()};
  if (s.size() == 1 || s.size() == 2) {
    f.push_back(s.smallest());
    f.push_back(s.largest());
  }
  return f;
}

}  // namespace

TEST(Alleleset, RowsKeptThroughATableOfCodesMatchWholeSets) {
  // Narrow markers with extreme codes, one without codes, a wide one, and
  // a narrow one with as many codes as a word can place.
  std::vector<std::vector<int>> lists = {{INT_MIN, -1, 1, 66, INT_MAX}, {}, {1, 2}, {}, {}};
  for (int c = 0; c <= (int)markercodes::NARROW; c++) lists[3].push_back(3 * c - 7);
  for (int c = 0; c < (int)markercodes::NARROW; c++) lists[4].push_back(5 * c + 1000);
  markercodes table;
  for (const std::vector<int>& l : lists) table.append(l);
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table.widecount(), 1u);
  EXPECT_EQ(table.wideslot(3), 0);
  EXPECT_EQ(table.wideslot(0), -1);
  EXPECT_EQ(table.wideslot(4), -1);
  EXPECT_EQ(table.place(0, 66), 3);
  EXPECT_EQ(table.place(3, 3 * 60 - 7), 60);
  EXPECT_EQ(table.place(4, 5 * 63 + 1000), 63);
  EXPECT_EQ(table.place(0, 2), -1);

  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; trial++) {
    allelesetrow packed, whole;
    packed.usecodes(&table);
    for (allelesetrow* r : {&packed, &whole}) {
      r->cover(2);
      r->store();
    }
    for (int step = 0; step < 30; step++) {
      if (step == 10)
        for (allelesetrow* r : {&packed, &whole}) r->cover(lists.size());
      const size_t k = rng() % packed.size();
      const int op = (int)(rng() % 8);
      for (allelesetrow* r : {&packed, &whole}) {
        std::mt19937 same(step * 1000 + trial);
        if (op < 5 && !lists[k].empty()) {
          (*r)[k].insert(lists[k][same() % lists[k].size()]);
        } else if (op == 5) {
          (*r)[k].clear();
        } else if (op == 6) {
          (*r)[k].markfilled();
        } else {
          (*r)[k].markbarred();
        }
      }
      for (size_t m = 0; m < packed.size(); m++)
        ASSERT_EQ(fields(packed.get(m)), fields(whole.get(m)))
            << "trial " << trial << " step " << step << " marker " << m;
    }
    // Leaving the table keeps the sets; so does taking it up again.
    allelesetrow copy = packed;
    copy.usecodes(nullptr);
    for (size_t m = 0; m < packed.size(); m++) ASSERT_EQ(fields(copy.get(m)), fields(whole.get(m)));
    copy.usecodes(&table);
    for (size_t m = 0; m < packed.size(); m++) ASSERT_EQ(fields(copy.get(m)), fields(whole.get(m)));
  }

  // A code that its marker's list lacks cannot be kept.
  allelesetrow row;
  row.usecodes(&table);
  row.cover(3);
  row.store();
  EXPECT_THROW(row[2].insert(3), std::logic_error);
  EXPECT_EQ(row.get(2).size(), 0);
  row.release();
  EXPECT_FALSE(row.at(0));
}
