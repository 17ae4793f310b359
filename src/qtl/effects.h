#pragma once
// What the pictures of a scan show at a QTL: the peaks they mark (position,
// 1.5-LOD support interval, LOD of the model drawn) and the trait's mean in
// the four origin classes 11, 12, 21, 22 at a position, estimated from the
// origin probabilities.

#include <array>
#include <string>
#include <vector>

#include "outputfile/reader.h"
#include "qtl/hkscan.h"

namespace scan {

// The model whose peaks are marked: "adi" (a + d + i) where its LOD exists
// somewhere on the genome, else "ad" (a + d; an F2 of inbred lines, where
// p12 = p21 for everybody).
const char* markedmodel(const std::vector<chromosomescan>& cs);

// One peak of a trait on one chromosome: grid positions in steps.
struct markedpeak {
  int chromosome = 0;
  int at = 0, lower = 0, upper = 0;
  double lod = NAN;
  std::string model;  // "ad" or "adi"
  std::string marker;  // the marker nearest to the peak, named on the picture; empty: none
};

// The peak of `model` ("ad" or "adi") on every chromosome whose LOD there
// exceeds `threshold` (none when the threshold is NaN), with its support
// interval: the peak and interval of findpeak(), as in the scan's peaks table.
std::vector<markedpeak> significantpeaks(const std::vector<chromosomescan>& cs, const std::string& model,
                                         double threshold, double drop);

// The trait in one origin class: the mean and its standard error weighted by
// the class's probability, the sum of those weights, and the individuals for
// whom the class is the most likely one.
struct classmean {
  double mean = NAN, se = NAN, weight = 0;
  int likeliest = 0;
};

// The four classes at one position of one trait.
struct originmeans {
  std::string trait;
  int chromosome = 0, position = 0;  // grid position in steps
  char sex = 0;                      // X or Z on the sex chromosome, else 0
  double lod = NAN;                  // NaN at a position asked for
  std::string model;
  std::array<classmean, 4> classes;  // 11, 12, 21, 22
};

// The class means of the trait's individuals at grid position `position` of
// the file's chromosome `chromosome` (which must hold it). Individuals without
// probabilities there, or whose four are all 0, are left out; the four are
// divided by their sum. An individual counts for the first of equally likely
// classes.
originmeans meansat(const outputfile& file, const traitdata& t, int chromosome, int position);

// The class means as a CSV table: trait, chromosome, position, lod, class,
// mean, se, weight, n (n: the individuals whose likeliest class it is).
// `step` > 0 gives positions in cM, else in grid steps.
std::string originmeanstable(const std::vector<originmeans>& all, double step);

// The names of the four classes, in file order.
extern const char* const ORIGINCLASSES[4];

}  // namespace scan
