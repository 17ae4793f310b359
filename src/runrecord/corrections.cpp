/*
 * Describes the changes of the correction loop as a CSV table. placesof() first turns the run's
 * map into lists indexed by marker from 0; correctionstable() then looks up each change's marker
 * there and writes one row in the order given.
 */
#include "runrecord/corrections.h"

#include <cstdio>

markerplaces placesof(const rundata& run) {
  markerplaces p;
  const size_t n = run.markerposes.size();
  p.column.assign(n, 0);
  p.chromosome.assign(n, 0);
  p.cm = run.markerposes;
  // Inverts the translation from file columns to map markers, where 0 or less means not on the
  // map. With two markers, {2, 0, 1} gives the columns {3, 1}.
  for (size_t j = 0; j < run.markertranslation.size(); j++) {
    const int m = run.markertranslation[j];
    if (m > 0 && (size_t)m <= n) p.column[m - 1] = (int)j + 1;
  }
  // Chromosome c + 1 holds the markers from chromstarts[c] up to, not including, chromstarts[c +
  // 1].
  for (size_t c = 0; c + 1 < run.chromstarts.size(); c++)
    for (unsigned int k = run.chromstarts[c]; k < run.chromstarts[c + 1] && k < n; k++)
      p.chromosome[k] = (int)c + 1;
  return p;
}

// One known allele is enough to count as filled: 0/2 does not clear.
bool clears(const genotypechange& c) { return c.after[0] == 0 && c.after[1] == 0; }

const char* rulename(genotypechange::rule r) {
  switch (r) {
    case genotypechange::inconsistent: return "inconsistent_with_parents";
    case genotypechange::offspringpair: return "fixed_by_offspring";
    case genotypechange::offspringcode: return "code_from_offspring";
    case genotypechange::uninformative: return "uninformative_parent";
    case genotypechange::founderhomozygous: return "founder_homozygous";
    case genotypechange::heterozygoushemizygous: return "heterozygous_hemizygous";
  }
  return "unknown";
}

std::string correctionstable(const std::vector<genotypechange>& changes, const markerplaces& places) {
  std::string out =
      "sweep,individual,column,chromosome,position_cm,action,alleles_before,alleles_after,reason\n";
  char line[256];
  for (const genotypechange& c : changes) {
    // A marker outside the map keeps its row, with zeros for its place.
    const bool mapped = c.marker < places.column.size();
    std::snprintf(line, sizeof line, "%d,%d,%d,%d,%.6g,%s,%d/%d,%d/%d,%s\n", c.sweep, c.id,
                  mapped ? places.column[c.marker] : 0, mapped ? places.chromosome[c.marker] : 0,
                  mapped ? places.cm[c.marker] : 0.0, clears(c) ? "cleared" : "filled", c.before[0],
                  c.before[1], c.after[0], c.after[1], rulename(c.why));
    out += line;
  }
  return out;
}
