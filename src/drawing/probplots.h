#pragma once
// The pictures of one chromosome of the output file: for chosen individuals,
// the four origin probabilities along the chromosome as stacked areas, one
// panel per individual; for the whole population, a heat map with one row per
// individual, coloured by the most probable origin and shaded by its
// probability. On the sex chromosome (chrom.sex 'X' or 'Z') the titles name
// it, the legend says how a hemizygous F2's one copy is drawn (on the
// diagonal, p11 or p22), each panel's title says what its record shows (one
// copy, or the line of the copy that does not recombine), and the heat map is
// white at an even chance of the two origins possible there.

#include <string>
#include <vector>

#include "outputfile/names.h"
#include "outputfile/reader.h"

namespace probplot {

// What a picture shows beyond the chromosome itself.
struct plotoptions {
  std::vector<int> individuals;
  double step = 0;  // 0: positions in grid steps
  // The ids table of a converted cross: individuals are labelled by their
  // original ids ("family/id" where ids need their family); null: by number.
  const idtable* ids = nullptr;
  // The markers table of a converted cross (with step > 0): the markers of
  // the chromosome as named ticks along the top of each plot area; null: none.
  const markertable* markers = nullptr;
};

// The label of individual `number` in the pictures: its original id through
// opt.ids, else the number.
std::string individuallabel(const plotoptions& opt, int number);

// The stacked areas of opt.individuals on `chrom`, a self-contained SVG
// document. Throws `inputerror` (naming the file `path`) for an individual
// without a record on the chromosome.
std::string individualplot(const outputchromosome& chrom, const std::string& path, const plotoptions& opt);

// The heat map of every record of `chrom`, a self-contained SVG document.
// Throws `inputerror` (naming the file `path`) when the chromosome has no records.
std::string populationplot(const outputchromosome& chrom, const std::string& path, const plotoptions& opt);

}  // namespace probplot
