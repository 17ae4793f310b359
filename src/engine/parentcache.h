#pragma once
// Results of the tracking on the parents of the individual under study.
//
// A parent branch of the tracking (width 1: a parent and its two parents as
// leaves) never touches the impossibility memo, so its result depends only on
// the genotypes of the parent and grandparents at the marker, the allele
// handed to the parent, bit 0 of the flag word and bit 0 of the shift word
// (the words handed on to the grandparents are ignored by the leaves, and the
// phase word is ignored below width 2). While genotypes do not change -- the
// analysis stage, not the correction loop -- these results are remembered per
// marker for the individual under study and the current `generation`. The
// allele handed to a parent is always one of the individual's own two codes,
// so it is keyed by the position it comes from.
//
// The cache is off unless an analysis stage holds a `parentcacheguard`.

#include <cstdint>
#include <vector>

#include "model/globals.h"

struct parentcacheentry {
  const individ* who = nullptr;  // the individual under study
  int stamp = 0;                 // `generation` when filled; 0 is never current
  // [parent slot][genotype position of the allele][flag bit][shift bit];
  // negative = not computed yet.
  double value[2][2][2][2];
};

inline bool parentcacheon = false;
inline std::vector<parentcacheentry> parentcache;

// Turns the cache on for the lifetime of the guard (the analysis stage).
struct parentcacheguard {
  bool before;
  parentcacheguard() : before(parentcacheon) { parentcacheon = true; }
  ~parentcacheguard() { parentcacheon = before; }
  parentcacheguard(const parentcacheguard&) = delete;
  parentcacheguard& operator=(const parentcacheguard&) = delete;
};

// The tracking on parent slot q of x at `marker`, with the allele that x's
// genotype position gi hands on: the same value as
// trackon<false,false>(x.parents[q], tb, allele, marker, flag, phase, shift, params, 1).
inline double trackparent(const individ& x, const threadblock& tb, int q, int gi,
                          unsigned int allele, unsigned int marker, unsigned int flag, int phase,
                          int shift, const trackpossibleparams& params) {
  const individ* parent = x.parents[q];
  if (!parent) return 1.0;
  if (!parentcacheon || marker >= parentcache.size())
    return parent->trackpossible<false, false>(tb, allele, marker, flag, phase, shift, params, 1);
  parentcacheentry& e = parentcache[marker];
  const int gen = *tb.generation;
  if (e.stamp != gen || e.who != &x) {
    e.who = &x;
    e.stamp = gen;
    double* v = &e.value[0][0][0][0];
    for (int i = 0; i < 16; i++) v[i] = -1;
  }
  double& slot = e.value[q & 1][gi & 1][flag & 1u][shift & 1];
  if (slot < 0)
    slot = parent->trackpossible<false, false>(tb, allele, marker, flag, phase, shift, params, 1);
  return slot;
}

// Brings the cache up to the length of the map (new entries are stale).
inline void sizeparentcache() {
  if (parentcache.size() < markerposes.size()) parentcache.resize(markerposes.size());
}
