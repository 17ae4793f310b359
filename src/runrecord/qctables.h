#pragma once
// The genotype QC tables of a run: per genotype column and per individual,
// how much was typed and how much the correction loop changed, and the rule
// that picks out the likely bad markers and samples.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "runrecord/corrections.h"

// The genotypes as read, before the correction loop changes them.
struct typedgenotypes {
  // Per map marker: individuals typed (a genotype other than 0 0), F2 among
  // them, and the allele codes seen.
  std::vector<int> typed, typedf2;
  std::vector<std::set<int>> alleles;
  // Per individual with a record, ascending: number, generation, markers typed.
  struct person {
    int id, generation, typed;
    bool f2;
  };
  std::vector<person> people;
};
// Takes the count of `run` (after the readers, before the correction loop).
typedgenotypes counttyped(const rundata& run);

// One row of a table: its key, its counts and its share of changes.
struct qcrow {
  int key = 0;
  int typed = 0, cleared = 0, filled = 0;
  int changedtyped = 0;  // typed genotypes (of F2 for markers) changed at least once
  double share() const { return typed > 0 ? (double)changedtyped / typed : 0; }
};

struct qctables {
  std::vector<qcrow> markers;      // per map marker, key the map index
  std::vector<qcrow> individuals;  // per person of typedgenotypes, key the id
};
qctables tabulate(const typedgenotypes& before, const std::vector<genotypechange>& changes);

// The rows whose share of changes is far above the rest: more than
// FLAGSHARE and more than FLAGFACTOR times the median share of the rows with
// anything typed.
constexpr double FLAGSHARE = 0.05, FLAGFACTOR = 10;
std::vector<size_t> flagged(const std::vector<qcrow>& rows, double& median);

// PREFIX.markers.csv: column,chromosome,position_cm,typed,alleles,cleared,filled,share_changed
// (one row per genotype column of the file, in file order); a run with a sex
// chromosome gets a column chromosome_type after chromosome (A, X or Z; empty
// for a column of no chromosome).
std::string markerstable(const rundata& run, const markerplaces& places, const typedgenotypes& before,
                         const qctables& t);
// PREFIX.individuals.csv: individual,generation,typed,cleared,filled,share_changed,loglik;
// loglik is the sum of `logliks` (by id) for the individuals analysed, empty
// for the others.
std::string individualstable(const typedgenotypes& before, const qctables& t,
                             const std::map<int, double>& logliks);

// The "warning: " lines (without the prefix) that name the flagged markers
// (by column) and individuals; none when nothing stands out.
std::vector<std::string> qcwarnings(const markerplaces& places, const qctables& t);
