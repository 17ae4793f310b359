#pragma once
// The picture of the effects at QTL: per position a panel with the trait's
// mean and its standard error in the four origin classes 11, 12, 21, 22
// (first digit: founder line through the sire, second: through the dam), so
// that the reciprocal heterozygotes 12 and 21 stand apart, with the number of
// individuals whose likeliest class each is.

#include <string>
#include <vector>

#include "qtl/effects.h"

namespace scan {

// A self-contained SVG document, panels in rows of up to four. `step` > 0
// gives positions in cM, else in grid steps.
std::string effectplot(const std::vector<originmeans>& all, double step);

}  // namespace scan
