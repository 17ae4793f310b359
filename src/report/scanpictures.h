#pragma once
// The pictures and the report page of a QTL scan, from the scan's results:
// the LOD picture (SVG or PNG), the effects at the significant peaks or at
// the positions asked for (SVG, PNG or CSV) and the report page.

#include <string>
#include <utility>
#include <vector>

#include "drawing/markermap.h"
#include "outputfile/names.h"
#include "outputfile/reader.h"
#include "qtl/effects.h"
#include "qtl/hkscan.h"

namespace scan {

// What the command line asks for.
struct pictureoptions {
  std::string outputpath;  // the scan's input, named on the report
  std::string plotpath, mappath, reportpath;
  std::vector<std::string> effectspaths;
  std::vector<int> chromosomes;  // of the LOD picture; empty: all
  int width = 0, height = 0;     // of the LOD picture; 0: the default
  // Positions for the effects, instead of the significant peaks: chromosome
  // and position (in cM with a step, else in grid steps).
  std::vector<std::pair<int, double>> at;
  double step = 0;
  int permutations = 0;
  double drop = 1.5;  // of the support intervals
  // The markers table of a converted cross (null: none): the LOD picture
  // names the marker nearest to each marked peak and, without a map, draws
  // the table's markers as ticks.
  const markertable* markers = nullptr;
};

// One scanned trait.
struct traitview {
  const traitdata* data = nullptr;
  const std::vector<chromosomescan>* scan = nullptr;
  double ad5 = NAN, ad1 = NAN, adi5 = NAN, adi1 = NAN;
  // The trait's model ("ad" or "adi"), the one of its peaks table rows; its
  // peaks are marked where their LOD exceeds the model's 5% threshold. Empty:
  // a + d + i where it can be fitted somewhere, else a + d.
  std::string model = {};
  // With --interactive (the covariate `interactive`): the interaction scan
  // and its thresholds.
  const std::vector<interactionscan>* interaction = nullptr;
  std::string interactive = {};
  double full5 = NAN, full1 = NAN, int5 = NAN, int1 = NAN;
  // The sex chromosome (0: none), its letter and its model there; where it
  // was permuted apart, its thresholds (those above are then the
  // autosomes'), by which its peak is marked.
  int sexchromosome = 0;
  char sexletter = 0;
  std::string sexmodel = {};
  double xad5 = NAN, xad1 = NAN, xadi5 = NAN, xadi1 = NAN;
};

// A file to write: its name, its bytes and what it is (for messages).
struct picturefile {
  std::string path, text, what;
};

// What the pictures need besides the scan, settled before it: the markers of
// the map (when one is given), else those of the markers table.
struct picturesetup {
  markermap map;
  bool markers = false;
};

// Checks the chromosomes and positions asked for against the file and reads
// the map; throws `inputerror` for a chromosome or position that the file does
// not hold, and for a map that cannot be read.
picturesetup preparepictures(const pictureoptions& o, const outputfile& file);

// Every picture asked for, in the order plot, effects, report. `summary` and
// `peaks` (the peaks table as CSV) go on the report page.
std::vector<picturefile> drawpictures(const pictureoptions& o, const picturesetup& setup, const outputfile& file,
                                      const std::vector<traitview>& traits, const std::string& summary,
                                      const std::string& peaks);

}  // namespace scan
