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

// 1 - the entropy of the four probabilities over the log of the number of
// origins possible: 1 for a certain origin, 0 for `classes` equal ones.
// Probabilities of 0 add nothing. On an autosome four origins are possible; on
// the sex chromosome two (a hemizygous F2 has the line of its one copy, a
// homogametic F2 the line of the copy that recombined, the other copy's line
// being fixed by the pedigree), so the two columns that cannot be other than
// 0 do not count as information lost.
double information(const std::array<double, 4>& p, int classes = 4);
// The number of origins possible on a chromosome: 2 on the sex chromosome, else 4.
inline int originclasses(const outputchromosome& c) { return c.sex ? 2 : 4; }

// Per chromosome and grid position, the mean information over the records
// with probabilities and the share of them whose largest probability exceeds
// CERTAIN. A chromosome without positions has empty curves.
std::vector<infoplot::chromosomeinfo> informationcontent(const outputfile& file);

// The expected number of origin changes of one individual on each chromosome
// of the file: over neighbouring grid positions, the changes of the chance
// that each of the two gametes carries line 1's chromosome (p11 + p12 for the
// first, p11 + p21 for the second), summed. Exact where the origin is
// certain, a lower bound where it is not. On the sex chromosome only the copy
// from the homogametic parent recombines: the second gamete's changes under
// XY, the first's under ZW (a hemizygous F2's one copy, written on the
// diagonal, is counted once).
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
// > 0, else in grid steps); where a chromosome is the sex chromosome, a
// column chromosome_type after chromosome: A, X or Z.
std::string informationtable(const std::vector<infoplot::chromosomeinfo>& info, double step);
// individual,chr_C...,total,flagged; the sex chromosome's column is chr_C_X
// (or chr_C_Z).
std::string crossovertable(const outputfile& file, const std::vector<crossovers>& counts);

}  // namespace qc
