#pragma once
// The information that an output file's origin probabilities carry, along the
// genome and per individual: for originprob-qc.

#include <array>
#include <string>
#include <vector>

#include "drawing/infoplot.h"
#include "outputfile/reader.h"

namespace qc {

// A probability above this makes an origin nearly certain.
constexpr double CERTAIN = 0.95;

// 1 - the entropy of the four probabilities over log 4: 1 for a certain
// origin, 0 for four equal ones. Probabilities of 0 add nothing.
double information(const std::array<double, 4>& p);

// Per chromosome and grid position, the mean information over the records
// with probabilities and the share of them whose largest probability exceeds
// CERTAIN. A chromosome without positions has empty curves.
std::vector<infoplot::chromosomeinfo> informationcontent(const outputfile& file);

// The expected number of origin changes of one individual on each chromosome
// of the file: over neighbouring grid positions, the changes of the chance
// that each of the two gametes carries line 1's chromosome (p11 + p12 for the
// first, p11 + p21 for the second), summed. Exact where the origin is
// certain, a lower bound where it is not.
struct crossovers {
  int id = 0;
  std::vector<double> perchromosome;  // NaN where the record has no probabilities
  double total = 0;
  bool flagged = false;
};
// Every individual of the file, in the order of its records. Flagged: a total
// more than FLAGFACTOR times the median total and more than FLAGEXTRA above it.
constexpr double FLAGFACTOR = 2, FLAGEXTRA = 3;
std::vector<crossovers> expectedcrossovers(const outputfile& file, double& median);

// chromosome,position,information,share_certain (position in cM with `step`
// > 0, else in grid steps).
std::string informationtable(const std::vector<infoplot::chromosomeinfo>& info, double step);
// individual,chr_C...,total,flagged
std::string crossovertable(const outputfile& file, const std::vector<crossovers>& counts);

}  // namespace qc
