#pragma once
// The pictures of one chromosome of the output file: for chosen individuals,
// the four origin probabilities along the chromosome as stacked areas, one
// panel per individual; for the whole population, a heat map with one row per
// individual, coloured by the most probable origin and shaded by its
// probability.

#include <string>
#include <vector>

#include "outputfile/reader.h"

namespace probplot {

// What a picture shows beyond the chromosome itself.
struct plotoptions {
  std::vector<int> individuals;
  double step = 0;  // 0: positions in grid steps
};

// The stacked areas of opt.individuals on `chrom`, a self-contained SVG
// document. Throws `inputerror` (naming the file `path`) for an individual
// without a record on the chromosome.
std::string individualplot(const outputchromosome& chrom, const std::string& path, const plotoptions& opt);

// The heat map of every record of `chrom`, a self-contained SVG document.
// Throws `inputerror` (naming the file `path`) when the chromosome has no records.
std::string populationplot(const outputchromosome& chrom, const std::string& path, const plotoptions& opt);

}  // namespace probplot
