#pragma once
// The walk of the sex chromosome: origin probabilities of one F2 at every grid
// position of the chromosome named by --x-chromosome, from a forward-backward
// walk over its two inheritance states.
//
// Only the homogametic parent of an F2 recombines the sex chromosome (XY: the
// dam; ZW: the sire), so the one choice left at a position is which of that
// parent's parents (0: its father, 1: its mother) gave the F2 its recombinant
// copy. The other copy of a homogametic F2 comes whole from the heterogametic
// parent, which had it from its own homogametic parent; a hemizygous F2 has
// no other copy. A state fits a marker or not, from the genotypes of the F2,
// its parents and grandparents along that ancestry (a missing allele agrees
// with any allele but the reserved code 66, as in the tracking of the
// autosomes; a hemizygous individual carries one allele, typed `a a`, `a 0` or
// `0 a`). Between markers the state flips with Haldane's recombination
// fraction over the distance on the homogametic sex's map, which is the map of
// the sex chromosome (input/readmarkerinfo.cpp).
//
// The two states are written into the four columns of the output (first
// digit: the line through the sire, second: through the dam):
//   XY female: (line of the sire's mother) x (line of the dam's parent t)
//   XY male:   p11 or p22 by the line of the dam's parent t
//   ZW male:   (line of the sire's parent t) x (line of the dam's father)
//   ZW female: p11 or p22 by the line of the sire's parent t
// The grid is that of the autosomes: one line per step from the first marker's
// position to the last's, a position outside the markers at the value of the
// nearer end marker. The autosomes' blanking of origin bits for a code 66 at
// the first marker is not applied here: a 66 is an allele like any other but
// for missing alleles, which never match it.

#include <array>
#include <string>
#include <vector>

#include "analysis/textblock.h"
#include "model/rundata.h"

// Refuses (inputerror naming the pedigree file and line) an F2 of `run.dous`
// whose sex code is not 1 or 2, or whose parents, or whose parents' parents,
// are not a male and a female (1 and 2) where both have a sex code. Called
// before the output file is opened when the sex chromosome is analysed.
void checksexchromosomefamilies(const rundata& run);

// The scratch tables of the walk, one per worker, reused from F2 to F2.
struct xworkspace {
  std::vector<std::array<double, 2>> emit, alpha, beta;
  std::vector<unsigned char> fits;
};

// What the walk of one F2 gives beside its position lines.
struct xwalkresult {
  // The log-likelihood of the F2's genotypes on the chromosome under the
  // two-state walk, from 1/2 per state: -infinity when no path of states
  // fits them; NaN when the map makes the walk meaningless (positions that go
  // backwards), and then no position lines are written.
  double loglik = 0;
};

// Walks the sex chromosome (markers first..last of the map of `run`) for the
// F2 `ind` and appends one position line per grid position to `block`. With
// no path that fits, every line is four zeros, as on the autosomes. Once the
// block holds more than 50000 bytes, each further line adds the console line
// "index<TAB>length" to `console` (see consoleprintf), as the grid walk of the
// autosomes does; `index` is the F2's entry in `dous`.
xwalkresult walksexchromosome(const rundata& run, const individ* ind, unsigned int first,
                              unsigned int last, xworkspace& ws, textblock& block,
                              std::string* console, int index);


// The same walk with the four columns of every grid position in `columns`,
// unrounded (for tests).
xwalkresult sexchromosomeprobabilities(const rundata& run, const individ* ind, unsigned int first,
                                       unsigned int last, xworkspace& ws,
                                       std::vector<std::array<double, 4>>& columns);
