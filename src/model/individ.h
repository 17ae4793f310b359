#pragma once
// The record of one individual of the pedigree; the registry that owns the
// records is part of the run data (model/rundata.h).

#include <utility>
#include <vector>

#include "model/alleleset.h"
#include "model/genotyperow.h"

struct threadblock;
struct noneturner;
struct trackpossibleparams;

// Capacity of the registry: individual numbers run from 1 to INDCAP - 1.
constexpr int INDCAP = 2000000;

class individ {
 public:
  int id = 0;
  int crossgen = 0;
  individ* parents[2] = {nullptr, nullptr};
  bool sexflag = false;
  // The pedigree's sex code as written (1 male, 2 female; 0 when the record
  // has none). Only the sex chromosome reads it.
  int sexcode = 0;
  int founderline = 0;
  // The genotype codes, marker by marker (model/genotyperow.h).
  genotyperow markerdata;
  // The codes that the genotyped children require at each marker, during
  // the correction loop (model/alleleset.h).
  allelesetrow allelesets;
  // Line of the pedigree file that holds the individual's record (the last
  // one, when several do); 0 when no line lists it. For messages.
  long pedline = 0;

  // Genotype at a marker; an individual without an entry there (no line in
  // the marker data file) reads as the missing genotype (0, 0).
  genotype gen(unsigned int marker) const {
    return marker < markerdata.size() ? markerdata.at(marker) : genotype(0, 0);
  }

  // Mendelian consistency of this individual's genotype with its parents and
  // grandparents under one inheritance pattern (0 = impossible).
  template <bool inclusive, bool collect>
  double trackpossible(const threadblock& tb, unsigned int allele, unsigned int marker,
                       unsigned int flag, int phaseflag, int shiftflag,
                       const trackpossibleparams& params, int width) const;

  // Allele-set propagation into the parents for one marker.
  void fixparents(const threadblock& tb, unsigned int marker, bool lenient);

  // Uncached walk over a stretch of markers.
  template <int N, class T>
  double realanalyze(const threadblock& tb, const T& turner, int startmarker, int endmarker,
                     int stoppos, int stopstate, int phaseflag, bool auxflag, double* probs);

  // Cached walk over a stretch of markers.
  template <bool resume, class T>
  double quickanalyze(const threadblock& tb, const T& turner, unsigned int startmarker,
                      unsigned int endmarker, int stoppos, int stopstate, int phaseflag,
                      bool auxflag, double* probs, float threshold);

  // Emission step at one marker for a finished walk, with normalisation.
  void adjustprobs(const threadblock& tb, double* probs, unsigned int marker, double& ll,
                   bool auxflag, int phase);
};

// The tracking on a possibly absent relative: an absent one constrains nothing.
template <bool inclusive, bool collect>
inline double trackon(const individ* x, const threadblock& tb, unsigned int allele,
                      unsigned int marker, unsigned int flag, int phaseflag, int shiftflag,
                      const trackpossibleparams& params, int width) {
  if (!x) return 1.0;
  return x->trackpossible<inclusive, collect>(tb, allele, marker, flag, phaseflag, shiftflag,
                                             params, width);
}
