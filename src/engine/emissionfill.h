#pragma once
// The entry of the emission table at one marker, filled straight from the
// genotypes of the individual under study, its parents and grandparents.
//
// emissionstep::fill (consistency/tracking.h) asks the tracking on the
// parents for each state and genotype position and keeps only whether the
// answer is 0. The tracking of a parent (width 1, two grandparents as
// leaves) multiplies factors of 0.5 and 1, so its result is 0 exactly when
// one of its factors is; this fill decides those zeros with comparisons of
// the codes alone and writes the same entry: the same states pass and the
// same memo writes are replayed. It reads each genotype once and leaves the
// parent cache alone (whose entries hold the same values however they are
// reached).

#include <cstdint>

#include "consistency/tracking.h"

namespace emissionfill {

// Whether the tracked allele `a` may be the observed code (markermiss<false>
// of consistency/flags.h is false): an unconstrained allele (0) fits every
// code, a missing code every allele but the reserved 66.
inline bool fits(unsigned int a, unsigned int observed) {
  if (a == 0) return true;
  if (observed != 0) return a == observed;
  return a != 66;
}

// A parent of the individual under study at one marker: its two codes and
// those of its parents (a parent that is absent fits every allele).
struct parentside {
  unsigned int g[2] = {0, 0};
  bool present[2] = {false, false};
  unsigned int gp[2][2] = {{0, 0}, {0, 0}};

  parentside(const individ& p, unsigned int marker) {
    const genotype own = p.gen(marker);
    g[0] = (unsigned int)own.first;
    g[1] = (unsigned int)own.second;
    for (int j = 0; j < 2; j++) {
      const individ* q = p.parents[j];
      present[j] = q != nullptr;
      if (!q) continue;
      const genotype gq = q->gen(marker);
      gp[j][0] = (unsigned int)gq.first;
      gp[j][1] = (unsigned int)gq.second;
    }
  }

  // trackleaf(parents[j], a, marker) != 0.
  bool leaf(int j, unsigned int a) const {
    return !present[j] || fits(a, gp[j][0]) || fits(a, gp[j][1]);
  }

  // trackwidth1(parent, a, marker, f, 0) != 0: some genotype position c of
  // the parent carries the allele, a heterozygous parent or pairing bit
  // c ^ f of 1, the other code fits grandparent 1 - f and the allele (the
  // code of position c when it was unconstrained) grandparent f.
  bool passes(unsigned int a, int f) const {
    for (int c = 0; c <= 1; c++) {
      if (!fits(a, g[c])) continue;
      if (g[0] == g[1] && (c ^ f) == 0) continue;
      if (!leaf(1 - f, g[1 - c])) continue;
      if (leaf(f, a == 0 ? g[c] : a)) return true;
    }
    return false;
  }
};

// emissionstep::fill(e, x, tb, marker, w), with the same entry as result.
inline void fill(emissionentry& e, const individ& x, const threadblock& tb, unsigned int marker,
                 int w) {
  const genotype gt = x.gen(marker);
  const unsigned int g[2] = {(unsigned int)gt.first, (unsigned int)gt.second};
  const bool homozygous = g[0] == g[1];
  // nonzero[q][gi][f]: the tracking on parent slot q with the code of
  // genotype position gi and flag bit f is not 0 (always, for no parent).
  bool nonzero[2][2][2];
  for (int q = 0; q < 2; q++) {
    const individ* p = x.parents[q];
    if (!p) {
      for (int gi = 0; gi < 2; gi++) nonzero[q][gi][0] = nonzero[q][gi][1] = true;
      continue;
    }
    const parentside side(*p, marker);
    for (int f = 0; f < 2; f++) {
      nonzero[q][0][f] = side.passes(g[0], f);
      nonzero[q][1][f] = homozygous ? nonzero[q][0][f] : side.passes(g[1], f);
    }
  }

  e.who = &x;
  e.stamp = *tb.generation;
  e.possible = 0;
  e.writes = 0;
  const int base0 = (int)(marker & 3u) + 64 * (w & 1);
  for (int s = 0; s < 4; s++) {
    const int mainflag = s & 1, otherflag = (s >> 1) & 1;
    int n = 0;
    for (int c = 0; c <= 1; c++) {
      const int k = c ^ (w & 1);
      if (homozygous && k == 0) continue;
      const int mainslot = base0 + 8 * mainflag + 16 * k;
      const int otherslot = base0 + 8 * otherflag + 16 * k + 32;
      if (!nonzero[1][1 - c][otherflag]) {
        e.slot[s][n] = (uint8_t)otherslot;
        e.unless[s][n++] = (uint8_t)mainslot;
        continue;
      }
      if (!nonzero[0][c][mainflag]) {
        e.slot[s][n] = (uint8_t)mainslot;
        e.unless[s][n++] = emissionentry::ALWAYS;
        continue;
      }
      e.possible |= (uint8_t)(1u << s);
      break;
    }
    e.writes |= (uint8_t)(n << (2 * s));
  }
}

}  // namespace emissionfill
