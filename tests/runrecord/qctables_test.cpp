// The corrections table and the QC tables from hand-made changes: the rows,
// the counts and the rule that names markers and individuals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/rundata.h"
#include "runrecord/corrections.h"
#include "runrecord/qctables.h"

namespace {

// Builds small sets of genotype changes by hand and compares the counts and CSV tables made from
// them with literal expected values. The changes go straight to correctionstable, or through
// tabulate, whose counts then feed individualstable and markerstable; flagged is tried on bare
// rows. Markers are indexes from 0, shared by the changes, the place vectors and the typed counts,
// so reordering one means reordering the others.
genotypechange change(int sweep, int id, unsigned int marker, genotypechange::rule why, int b0, int b1, int a0,
                      int a1) {
  return genotypechange{sweep, id, marker, why, {b0, b1}, {a0, a1}};
}

// Three markers on two chromosomes; the file's columns in another order.
markerplaces places() {
  // The three vectors run parallel by marker index: marker 0 is column 3 of the file, at 0 cM on
  // chromosome 1. Columns count from 1.
  markerplaces p;
  p.column = {3, 1, 2};
  p.chromosome = {1, 1, 2};
  p.cm = {0, 12.5, 4};
  return p;
}

TEST(CorrectionsTable, ARowPerChangeWithItsColumnPlaceActionAndRule) {
  const std::vector<genotypechange> changes = {
      change(1, 7, 0, genotypechange::inconsistent, 3, 4, 0, 0),
      change(1, 3, 1, genotypechange::offspringpair, 0, 0, 1, 4),
      change(1, 3, 2, genotypechange::offspringcode, 0, 0, 2, 0),
      change(2, 1, 1, genotypechange::founderhomozygous, 5, 0, 5, 5),
      change(2, 2, 2, genotypechange::uninformative, 1, 2, 0, 0),
  };
  // Rows keep the order of the changes, so individual 7 stays before 3. A genotype that ends as
  // 0/0 is reported as cleared, while a half-known 2/0 counts as filled.
  EXPECT_EQ(correctionstable(changes, places()),
            "sweep,individual,column,chromosome,position_cm,action,alleles_before,alleles_after,reason\n"
            "1,7,3,1,0,cleared,3/4,0/0,inconsistent_with_parents\n"
            "1,3,1,1,12.5,filled,0/0,1/4,fixed_by_offspring\n"
            "1,3,2,2,4,filled,0/0,2/0,code_from_offspring\n"
            "2,1,1,1,12.5,filled,5/0,5/5,founder_homozygous\n"
            "2,2,2,2,4,cleared,1/2,0/0,uninformative_parent\n");
}

TEST(QcTables, CountsChangesPerMarkerAndIndividualAndSharesOfTheTyped) {
  typedgenotypes before;
  before.typed = {4, 4, 3};
  before.typedf2 = {2, 2, 1};
  before.alleles = {{1, 2}, {3}, {1, 4}};
  before.people = {{1, 0, 3, false}, {2, 0, 2, false}, {7, 2, 3, true}, {8, 2, 3, true}};
  const std::vector<genotypechange> changes = {
      change(1, 7, 0, genotypechange::inconsistent, 3, 4, 0, 0),
      change(1, 1, 1, genotypechange::offspringpair, 0, 0, 1, 4),  // not typed before: no share
      change(2, 7, 0, genotypechange::inconsistent, 0, 0, 0, 0),   // the same genotype again
      change(2, 8, 2, genotypechange::inconsistent, 1, 1, 0, 0),
      change(2, 2, 2, genotypechange::uninformative, 1, 2, 0, 0),  // a parent: not in the F2 share
  };
  const qctables t = tabulate(before, changes);
  ASSERT_EQ(t.markers.size(), 3u);
  // Marker 0 is cleared twice for individual 7 but has one typed genotype changed, as the second
  // change starts from 0/0. Marker 2 is cleared for 8 and for parent 2, yet only 8 enters its F2
  // count.
  const struct {
    int typed, cleared, filled, changed;
  } markers[3] = {{2, 2, 0, 1}, {2, 0, 1, 0}, {1, 2, 0, 1}};
  for (size_t k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    EXPECT_EQ(t.markers[k].typed, markers[k].typed);
    EXPECT_EQ(t.markers[k].cleared, markers[k].cleared);
    EXPECT_EQ(t.markers[k].filled, markers[k].filled);
    EXPECT_EQ(t.markers[k].changedtyped, markers[k].changed);
  }
  ASSERT_EQ(t.individuals.size(), 4u);
  // A parent's own row does count its change: individual 2 has 1 of 2 typed genotypes changed, a
  // share of 0.5, though marker 2 leaves it out.
  const struct {
    int id, typed, cleared, filled, changed;
  } people[4] = {{1, 3, 0, 1, 0}, {2, 2, 1, 0, 1}, {7, 3, 2, 0, 1}, {8, 3, 1, 0, 1}};
  for (size_t i = 0; i < 4; i++) {
    SCOPED_TRACE(people[i].id);
    EXPECT_EQ(t.individuals[i].key, people[i].id);
    EXPECT_EQ(t.individuals[i].typed, people[i].typed);
    EXPECT_EQ(t.individuals[i].cleared, people[i].cleared);
    EXPECT_EQ(t.individuals[i].filled, people[i].filled);
    EXPECT_EQ(t.individuals[i].changedtyped, people[i].changed);
  }
  // The log-likelihoods of the analysed F2, as the console writes them; the
  // others' stay empty.
  EXPECT_EQ(individualstable(before, t, {{7, -12.5}, {8, -3.0000004}}),
            "individual,generation,typed,cleared,filled,share_changed,loglik\n"
            "1,0,3,0,1,0.000000,\n"
            "2,0,2,1,0,0.500000,\n"
            "7,2,3,2,0,0.333333,-12.500000\n"
            "8,2,3,1,0,0.333333,-3.000000\n");
}

// Rows of `typed` genotypes with `changed` of them changed.
std::vector<qcrow> rows(const std::vector<std::pair<int, int>>& typedchanged) {
  std::vector<qcrow> v;
  for (auto [typed, changed] : typedchanged) {
    qcrow r;
    r.typed = typed;
    r.changedtyped = changed;
    v.push_back(r);
  }
  return v;
}

TEST(QcTables, NamesRowsAboveFivePercentAndTenTimesTheMedian) {
  // A row has to exceed both limits. With a median of 0.02 the tenfold limit is 0.2, so 19 of 100
  // is not named; with 0.01 it is 0.1, and 11 of 100 is. With a median of 0 the five percent limit
  // decides. The indexes count the untyped rows too, hence 4 in the last case.
  const struct {
    const char* what;
    std::vector<std::pair<int, int>> rows;
    double median;
    std::vector<size_t> flagged;
  } cases[] = {
      {"nothing changed", {{100, 0}, {100, 0}, {100, 0}}, 0, {}},
      {"one bad row among clean ones", {{100, 0}, {100, 30}, {100, 0}}, 0, {1}},
      {"five percent is not more than five percent", {{100, 0}, {100, 5}, {100, 0}}, 0, {}},
      {"high but not ten times the median", {{100, 2}, {100, 19}, {100, 2}, {100, 2}}, 0.02, {}},
      {"ten times a median of 1 %", {{100, 1}, {100, 11}, {100, 1}, {100, 1}, {100, 1}}, 0.01, {1}},
      {"rows without typed genotypes are left out", {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 8}}, 0, {4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts at a value no share can have, so the median check fails if flagged leaves it unset.
    double median = -1;
    EXPECT_EQ(flagged(rows(c.rows), median), c.flagged);
    EXPECT_DOUBLE_EQ(median, c.median);
  }
}

}  // namespace

namespace {

TEST(QcTables, MarkersTableNamesTheSexChromosomeOfARunWithOne) {
  typedgenotypes before;
  before.typed = {4, 4, 3};
  before.typedf2 = {2, 2, 1};
  before.alleles = {{1, 2}, {3}, {1, 4}};
  const qctables t = tabulate(before, {});
  rundata run;
  // Holds marker numbers from 1, with 0 for none: column 1 is marker 2, index 1 in places(), hence
  // chromosome 1 at 12.5 cM. It must stay the inverse of the column vector there.
  run.markertranslation = {2, 3, 1, 0};  // the file's columns; the last of no chromosome
  // Sex chromosome 0 drops the chromosome_type column. Otherwise the chosen chromosome is X, or Z
  // with zw set, and the other is A. A column without a place keeps its row, with its place fields
  // empty.
  const struct {
    int sexchromosome;
    bool zw;
    const char* table;
  } cases[] = {
      {0, false,
       "column,chromosome,position_cm,typed,alleles,cleared,filled,share_changed\n"
       "1,1,12.5,4,3,0,0,0.000000\n2,2,4,3,1;4,0,0,0.000000\n3,1,0,4,1;2,0,0,0.000000\n4,,,0,,0,0,0\n"},
      {2, false,
       "column,chromosome,chromosome_type,position_cm,typed,alleles,cleared,filled,share_changed\n"
       "1,1,A,12.5,4,3,0,0,0.000000\n2,2,X,4,3,1;4,0,0,0.000000\n3,1,A,0,4,1;2,0,0,0.000000\n4,,,,0,,0,0,0\n"},
      {1, true,
       "column,chromosome,chromosome_type,position_cm,typed,alleles,cleared,filled,share_changed\n"
       "1,1,Z,12.5,4,3,0,0,0.000000\n2,2,A,4,3,1;4,0,0,0.000000\n3,1,Z,0,4,1;2,0,0,0.000000\n4,,,,0,,0,0,0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sexchromosome);
    run.options.sexchromosome = c.sexchromosome;
    run.options.zw = c.zw;
    EXPECT_EQ(markerstable(run, places(), before, t), c.table);
  }
}

}  // namespace
