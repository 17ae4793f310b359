// Allele-set propagation: which phase of an individual's genotype at one
// marker the pedigree explains, and the codes its parents must have handed on.

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "consistency/flags.h"
#include "consistency/memo.h"
#include "consistency/propagation.h"
#include "consistency/sexchromosome.h"
#include "consistency/tracking.h"
#include "model/globals.h"

namespace {

// A row that does not cover `marker` grows to `count` markers (at least to
// `marker` + 1), keeping its sets.
void cover(individ* x, unsigned int marker, size_t count) {
  if (x && x->allelesets.size() <= marker) x->allelesets.cover(std::max(count, (size_t)marker + 1));
}

// Whether the observed code `o` can be the tracked allele `a` (non-zero):
// markermiss without the adoption.
inline bool codefits(unsigned int a, unsigned int o) { return o != 0 ? a == o : a != 66; }

// Whether trackleaf(y, allele, marker) is not 0, y's codes g0, g1 given.
inline bool leafpasses(const individ* y, unsigned int allele, unsigned int g0, unsigned int g1) {
  return !y || allele == 0 || codefits(allele, g0) || codefits(allele, g1);
}

// The phases of x's genotype at one marker that its parents and
// grandparents explain, as the tracking decides them for the propagation:
// studysite::state(s, j, 0) for the states s and phases j, with the same
// reads and writes of the impossibility memo, while the parent cache is off.
// Only whether a result is 0 counts there, and every factor of a result is a
// positive power of two or 0, so the branches are kept as truth values; the
// genotypes of the six relatives are read once.
struct phasesite {
  uint64_t* memo;
  uint64_t stamp;
  int slotbase;  // (marker & 3) + 4 (a fixed phase); shift mode 0
  unsigned int g[2];
  bool homozygous;
  const individ* par[2];
  unsigned int pg[2][2];     // the parents' codes
  const individ* gp[2][2];   // the grandparents
  unsigned int gpg[2][2][2];  // their codes
  int8_t value[2][2][2];      // [parent slot][genotype position][flag bit]: -1 not yet, 0, 1

  phasesite(const individ& x, const threadblock& tb, unsigned int marker)
      : memo(tb.impossible), stamp(memostamp(tb, marker)), slotbase((int)(marker & 3u) + 4) {
    const genotype gt = x.gen(marker);
    g[0] = (unsigned int)gt.first;
    g[1] = (unsigned int)gt.second;
    homozygous = g[0] == g[1];
    for (int q = 0; q < 2; q++) {
      par[q] = x.parents[q];
      if (!par[q]) continue;
      const genotype pgt = par[q]->gen(marker);
      pg[q][0] = (unsigned int)pgt.first;
      pg[q][1] = (unsigned int)pgt.second;
      for (int h = 0; h < 2; h++) {
        gp[q][h] = par[q]->parents[h];
        const genotype ggt = gp[q][h] ? gp[q][h]->gen(marker) : genotype(0, 0);
        gpg[q][h][0] = (unsigned int)ggt.first;
        gpg[q][h][1] = (unsigned int)ggt.second;
      }
    }
    for (int i = 0; i < 8; i++) (&value[0][0][0])[i] = -1;
  }

  // trackwidth1(par[q], g[gi], marker, f, 0) != 0.
  bool width1(int q, unsigned int allele, int f) const {
    const unsigned int* c2 = pg[q];
    const individ* other = gp[q][1 - f];
    const individ* mainparent = gp[q][f];
    const unsigned int* og = gpg[q][1 - f];
    const unsigned int* mg = gpg[q][f];
    for (int c = 0; c <= 1; c++) {
      unsigned int a = allele;
      if (markermiss<false>(a, c2[c])) continue;
      if (c2[0] == c2[1] && c == f) continue;  // k = c ^ f = 0 on a homozygous parent
      if (!leafpasses(other, c2[1 - c], og[0], og[1])) continue;
      if (leafpasses(mainparent, a, mg[0], mg[1])) return true;
    }
    return false;
  }

  bool parentvalue(int q, int gi, int f) {
    if (!par[q]) return true;
    int8_t& v = value[q][gi][f];
    if (v < 0) v = width1(q, g[gi], f) ? 1 : 0;
    return v != 0;
  }

  // studysite::state(s, phase, 0) != 0.
  bool state(int s, int phase) {
    const int c = phase & 1, k = c;
    if (homozygous && k == 0) return false;
    const int mainflag = s & 1, otherflag = (s >> 1) & 1;
    const int mainslot = slotbase + 8 * mainflag + 16 * k;
    if (memo[mainslot] == stamp) return false;
    const int otherslot = slotbase + 8 * otherflag + 16 * k + 32;
    if (memo[otherslot] == stamp) return false;
    if (!parentvalue(1, 1 - c, otherflag)) {
      memo[otherslot] = stamp;
      return false;
    }
    if (!parentvalue(0, c, mainflag)) {
      memo[mainslot] = stamp;
      return false;
    }
    return true;
  }
};

// The phases j (prob[j] != 0) that the tracking explains at the marker.
void explainedphases(individ& x, const threadblock& tb, unsigned int marker, double prob[2]) {
  if (!tb.parentcache->on) {
    phasesite site(x, tb, marker);
    for (int s = 0; s < 4 && !(prob[0] != 0 && prob[1] != 0); s++)
      for (int j = 0; j < 2 && !(prob[0] != 0 && prob[1] != 0); j++)
        if (prob[j] == 0) prob[j] = site.state(s, j) ? 1 : 0;
    return;
  }
  // With the parent cache on, its entry takes the tracking's results for
  // the walks that follow.
  studysite site(x, tb, marker);
  for (int s = 0; s < 4 && !(prob[0] != 0 && prob[1] != 0); s++)
    for (int j = 0; j < 2 && !(prob[0] != 0 && prob[1] != 0); j++)
      if (prob[j] == 0) prob[j] = site.state(s, j, 0);
}

}  // namespace

void makeallelesetroom(individ& x, unsigned int marker) {
  const size_t count = x.markerdata.size();
  for (individ* p : x.parents) {
    if (!p) continue;
    cover(p, marker, count);
    p->allelesets.store();
  }
  cover(&x, marker, count);
}

void makeallelesetroom(individ& x) {
  // Over the markers 0 .. count - 1 a row shorter than count grows to count
  // at the first marker it does not cover; a longer one stays.
  const size_t count = x.markerdata.size();
  if (count == 0) return;
  for (individ* p : x.parents) {
    if (!p) continue;
    p->allelesets.cover(count);
    p->allelesets.store();
  }
  x.allelesets.cover(count);
}

bool propagatecodes(individ& x, const threadblock& tb, unsigned int marker, bool lenient) {
  // The sex chromosome is handed on by rules of its own.
  if (onsexchromosome(*tb.run, marker)) return propagatesexcodes(x, tb, marker, lenient);
  int& shiftflagmode = *tb.shiftflagmode;
  double prob[2] = {0, 0};
  shiftflagmode = 0;

  // The tracking of x at this marker, as trackpossible<false, false> runs it
  // for the walks started here (flag 2s, one phase, shift word 0), for every
  // inheritance state and both phases, until both phases are known to be
  // possible; the memo is read and written as ever.
  explainedphases(x, tb, marker, prob);
  shiftflagmode++;

  if (prob[0] == 0 && prob[1] == 0) {
    // No phase explains the genotype: it cannot be right.
    if (marker < x.markerdata.size()) x.markerdata.set(marker, genotype(0, 0));
    return true;
  }

  const genotype g = x.gen(marker);
  const int codes[2] = {g.first, g.second};
  auto insertfor = [&](int phase) {
    for (int j = 0; j < 2; j++) {
      const int c = codes[phase ^ j];
      if (x.parents[j] && c != 0) x.parents[j]->allelesets[marker].insert(c);
    }
  };

  if (prob[0] != 0 && prob[1] != 0) {
    // Open phase: only a lenient sweep hands the codes on, both ways.
    if (lenient) {
      insertfor(0);
      insertfor(1);
    }
  } else {
    insertfor(prob[0] != 0 ? 0 : 1);
  }
  return false;
}

void individ::fixparents(const threadblock& tb, unsigned int marker, bool lenient) {
  makeallelesetroom(*this, marker);
  if (propagatecodes(*this, tb, marker, lenient)) printf("Clearing %d:%d\n", id, (int)marker);
}
