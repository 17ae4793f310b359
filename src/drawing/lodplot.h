#pragma once
// The picture of a QTL scan: the LOD curves of the a + d and the a + d + i
// model along the genome, one panel per trait, the chromosomes side by side,
// and the genome-wide thresholds as horizontal lines.

#include <string>
#include <vector>

#include "qtl/hkscan.h"

namespace scan {

struct plotpanel {
  std::string trait;
  const std::vector<chromosomescan>* chromosomes = nullptr;
  // Genome-wide 5% and 1% thresholds of the two LODs; NaN without permutations.
  double ad5 = NAN, ad1 = NAN, adi5 = NAN, adi1 = NAN;
};

// A self-contained SVG document. `step` > 0 gives positions in cM, else in grid steps.
std::string lodplot(const std::vector<plotpanel>& panels, double step);

}  // namespace scan
