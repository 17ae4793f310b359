#pragma once
// The picture of the information content of an output file along the
// genome: the mean information about the origin and the share of F2 whose
// origin is nearly certain, the chromosomes side by side, as the LOD picture
// lays them out.

#include <string>
#include <vector>

namespace infoplot {

// One chromosome's curves, one value per grid position from p0 on.
struct chromosomeinfo {
  int number = 0;
  int p0 = 0;
  char sex = 0;  // 'X' or 'Z' for the sex chromosome (labelled "3 (X)"), 0 for an autosome
  std::vector<double> information;  // mean over the F2 of 1 - normalised entropy
  std::vector<double> certain;      // share of the F2 with a probability above 0.95
};

// A self-contained SVG document. `step` > 0 gives positions in cM, else in grid steps.
std::string informationplot(const std::vector<chromosomeinfo>& chromosomes, double step);

}  // namespace infoplot
