#pragma once
// The picture of a QTL scan: the LOD curves of the a + d and the a + d + i
// model (and, with an interactive covariate, of the full and the interaction
// model) along the genome, one panel per trait, the chromosomes side by side,
// the genome-wide thresholds as horizontal lines, the support interval of
// every marked peak shaded and the peak labelled with its position and LOD,
// and the markers of the map as ticks along the bottom of each panel.

#include <string>
#include <vector>

#include "drawing/markermap.h"
#include "qtl/effects.h"
#include "qtl/hkscan.h"

namespace scan {

struct plotpanel {
  std::string trait;
  const std::vector<chromosomescan>* chromosomes = nullptr;
  // Genome-wide 5% and 1% thresholds of the two LODs; NaN without permutations.
  double ad5 = NAN, ad1 = NAN, adi5 = NAN, adi1 = NAN;
  // The peaks to mark, with their support intervals.
  std::vector<markedpeak> peaks = {};
  // With an interactive covariate (named `interactive`): the scan of lod_full
  // and lod_int, and their thresholds (NaN without permutations).
  const std::vector<interactionscan>* interaction = nullptr;
  std::string interactive = {};
  double full5 = NAN, full1 = NAN, int5 = NAN, int1 = NAN;
  // The sex chromosome (its number, 0 for none) labelled by its letter, X or
  // Z; where it was permuted apart, its own thresholds (the ones above are
  // then the autosomes'), each line drawn across its part of the genome.
  int sexchromosome = 0;
  char sexletter = 0;
  double xad5 = NAN, xad1 = NAN, xadi5 = NAN, xadi1 = NAN;
};

// The size of the page, the chromosomes drawn (all when empty), the markers
// (none when null) and the title (the default when empty).
constexpr int DEFAULTWIDTH = 884, DEFAULTPANEL = 264;
struct lodplotlayout {
  int width = 0;   // pixels; 0 for DEFAULTWIDTH
  int height = 0;  // pixels; 0 for DEFAULTPANEL per panel
  std::vector<int> chromosomes = {};
  const markermap* markers = nullptr;
  std::string title = {};
};

// A self-contained SVG document. `step` > 0 gives positions in cM, else in
// grid steps (and no marker ticks, the map being in cM). A model without a
// LOD anywhere has neither curve nor legend entry.
std::string lodplot(const std::vector<plotpanel>& panels, double step, const lodplotlayout& layout = {});

}  // namespace scan
