#pragma once
// The changes of the genotype correction loop, kept as it makes them, and the
// corrections table: one CSV row per change, in the order of the loop's
// console lines.

#include <string>
#include <vector>

#include "model/globals.h"

// Where the map's markers stand: the genotype file's column of each (from 1;
// 0 for none), its chromosome (from 1) and its position in cM.
struct markerplaces {
  std::vector<int> column, chromosome;
  std::vector<double> cm;
};
markerplaces placesof(const rundata& run);

// Keeps every change that the correction loop reports.
class changelog : public correctionsink {
 public:
  void change(const genotypechange& c) override { changes_.push_back(c); }
  const std::vector<genotypechange>& changes() const { return changes_; }

 private:
  std::vector<genotypechange> changes_;
};

// "cleared" when the change leaves the genotype missing, else "filled".
bool clears(const genotypechange& c);
// The name of the rule in the table.
const char* rulename(genotypechange::rule r);

// The table: header
//   sweep,individual,column,chromosome,position_cm,action,alleles_before,alleles_after,reason
// and a row per change.
std::string correctionstable(const std::vector<genotypechange>& changes, const markerplaces& places);
