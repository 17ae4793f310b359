#pragma once
// The checking tracking at the individual under study, as the walks, the
// adjustment and the allele-set propagation start it, and the results of the
// tracking on its parents.
//
// A parent branch of the tracking (width 1: a parent and its two parents as
// leaves) never touches the impossibility memo, so its result depends only on
// the genotypes of the parent and grandparents at the marker, the allele
// handed to the parent, bit 0 of the flag word and bit 0 of the shift word
// (the words handed on to the grandparents are ignored by the leaves, and the
// phase word is ignored below width 2). While genotypes do not change -- the
// analysis stage, not the correction loop -- these results are remembered per
// marker for the individual under study and the current `generation`, in the
// parent cache of the engine state. The allele handed to a parent is always
// one of the individual's own two codes, so it is keyed by the position it
// comes from.
//
// The cache is off unless an analysis stage holds a `parentcacheguard`.

#include <cstdint>
#include <vector>

#include "consistency/flags.h"
#include "consistency/memo.h"
#include "model/globals.h"

// A grandparent (width 0) of the checking form: 0.5 when the allele handed to
// it matches one of its two codes, 0 when it matches neither, 1.0 when it is
// absent.
inline double trackleaf(const individ* x, unsigned int allele, unsigned int marker) {
  if (!x) return 1.0;
  const genotype gt = x->gen(marker);
  unsigned int a = allele;
  if (!markermiss<false>(a, (unsigned int)gt.first)) return 0.5;
  a = allele;
  if (!markermiss<false>(a, (unsigned int)gt.second)) return 0.5;
  return 0;
}

// A parent (width 1) of the checking form, with its two parents as leaves.
// Below width 2 both genotype positions are tried and no memo is kept; the
// words handed to the leaves do not matter, so only bit 0 of the flag and of
// the shift word enter.
inline double trackwidth1(const individ& x, unsigned int allele, unsigned int marker,
                          unsigned int flag, int shiftflag) {
  const genotype gt = x.gen(marker);
  const unsigned int g[2] = {(unsigned int)gt.first, (unsigned int)gt.second};
  const int f = flag & 1;
  const int h = (shiftflag ^ f) & 1;
  const individ* other = x.parents[1 - f];
  const individ* mainparent = x.parents[f];
  double result = 0;
  for (int c = 0; c <= 1 && result == 0; c++) {
    unsigned int a = allele;
    if (markermiss<false>(a, g[c])) continue;
    const int k = c ^ h;
    double base = 0.5;
    if (g[0] == g[1]) {
      if (k == 0) continue;
      base = 1.0;
    }
    base *= trackleaf(other, g[1 - c], marker);
    if (base == 0) continue;
    const double t2 = trackleaf(mainparent, a, marker);
    if (t2 * base != 0) result += t2 * base;
  }
  return result;
}

// Turns the parent cache of an engine state on for the lifetime of the guard
// (the analysis stage).
struct parentcacheguard {
  parentcachetable& table;
  bool before;
  explicit parentcacheguard(parentcachetable& t) : table(t), before(t.on) { table.on = true; }
  ~parentcacheguard() { table.on = before; }
  parentcacheguard(const parentcacheguard&) = delete;
  parentcacheguard& operator=(const parentcacheguard&) = delete;
};

// The cache entry of x at `marker` for the current generation (emptied when
// it held another individual or generation); null when the cache is off.
inline parentcacheentry* parententry(const individ& x, const threadblock& tb, unsigned int marker) {
  parentcachetable& cache = *tb.parentcache;
  if (!cache.on) return nullptr;
  const size_t slot = windowslot(*tb.window, marker, cache.entries.size());
  if (slot >= cache.entries.size()) return nullptr;
  parentcacheentry& e = cache.entries[slot];
  const int gen = *tb.generation;
  if (e.stamp != gen || e.who != &x) {
    e.who = &x;
    e.stamp = gen;
    double* v = &e.value[0][0][0][0];
    for (int i = 0; i < 16; i++) v[i] = -1;
  }
  return &e;
}

// Brings the parent cache up to the length of the window (of the map, while
// the window is off); new entries are stale.
inline void sizeparentcache(const threadblock& tb) {
  std::vector<parentcacheentry>& entries = tb.parentcache->entries;
  const size_t n = windowmarkers(*tb.window, tb.run->markerposes.size());
  if (entries.size() < n) entries.resize(n);
}

// The same tracking at one marker for the words that the walks, the
// adjustment and the allele-set propagation hand on: flag word 2s (s = 0..3),
// phase word -1 (both positions) or v >= 0 (position v & 1), shift word 0 or
// 1. The parent words are then fixed (flag bits s & 1 and s >> 1, phase -1 or
// 0, shift 0), so the memo slots are (marker & 3) + 64 x (mode & 1) plus
// 4 (fixed phase) + 8 x flag bit + 16 x pairing bit + 32 x parent slot. The
// per-marker part is set up once for the states of an emission step.
struct studysite {
  const threadblock* tb;
  unsigned int marker;
  unsigned int g[2];
  bool homozygous;
  uint64_t stamp;
  int slotbase;  // (marker & 3) + 64 x (mode & 1)
  const individ* par[2];
  parentcacheentry* e;

  studysite(const individ& who, const threadblock& t, unsigned int m)
      : tb(&t),
        marker(m),
        stamp(memostamp(t, m)),
        slotbase((int)(m & 3u) + 64 * (*t.shiftflagmode & 1)),
        par{who.parents[0], who.parents[1]},
        e(parententry(who, t, m)) {
    const genotype gt = who.gen(m);
    g[0] = (unsigned int)gt.first;
    g[1] = (unsigned int)gt.second;
    homozygous = g[0] == g[1];
  }

  static bool handles(unsigned int flag, int phaseflag, int shiftflag) {
    return flag < 8 && (flag & 1) == 0 && phaseflag >= -1 && (shiftflag == 0 || shiftflag == 1);
  }

  // The tracking on parent slot q with the code of genotype position gi and
  // flag bit fbit (shift word 0), from the cache entry when there is one.
  double parentvalue(int q, int gi, int fbit) const {
    const individ* p = par[q];
    if (!p) return 1.0;
    if (!e) return trackwidth1(*p, g[gi], marker, (unsigned int)fbit, 0);
    double& v = e->value[q][gi][fbit][0];
    if (v < 0) v = trackwidth1(*p, g[gi], marker, (unsigned int)fbit, 0);
    return v;
  }

  // x.trackpossible<false,false>(tb, 0, marker, 2s, phaseflag, shiftflag, params, 2)
  // for words that handles() accepts, with the same reads and writes of the
  // impossibility memo; the shift mode is the one of construction.
  double state(int s, int phaseflag, int shiftflag) const {
    uint64_t* memo = tb->impossible;
    const int base0 = slotbase + (phaseflag == -1 ? 0 : 4);
    const int cfirst = phaseflag == -1 ? 0 : (phaseflag & 1);
    const int clast = phaseflag == -1 ? 1 : (phaseflag & 1);
    const int mainflag = s & 1, otherflag = (s >> 1) & 1;
    double result = 0;
    for (int c = cfirst; c <= clast && result == 0; c++) {
      const int k = c ^ (shiftflag & 1);
      double base = 0.5;
      if (homozygous) {
        if (k == 0) continue;
        base = 1.0;
      }
      const int mainslot = base0 + 8 * mainflag + 16 * k;
      if (memo[mainslot] == stamp) continue;
      const int otherslot = base0 + 8 * otherflag + 16 * k + 32;
      double t;
      if (memo[otherslot] == stamp) {
        t = 0;
      } else {
        t = parentvalue(1, 1 - c, otherflag);
        if (t == 0) memo[otherslot] = stamp;
      }
      base *= t;
      if (base == 0) continue;
      const double t2 = parentvalue(0, c, mainflag);
      if (t2 == 0) memo[mainslot] = stamp;
      if (t2 * base != 0) result += t2 * base;
    }
    return result;
  }

  // The emission filter of a walk at this marker: every state whose weight
  // is negligible or that the tracking rules out is set to 0, in state order.
  void filter(double* probs, int phaseflag, int shiftflag) const {
    for (int s = 0; s < 4; s++) {
      if (probs[s] < 1e-30) {
        probs[s] = 0;
      } else if (state(s, phaseflag, shiftflag) == 0) {
        probs[s] = 0;
      }
    }
  }
};

// The emission step at one marker for phase word -1 from the emission table
// of the engine state. Which states pass is fixed for the individual, marker
// and shift mode while genotypes do not change (the memo only spares the
// evaluation of branches known to give 0). So are the writes into the
// impossibility memo that the tracking of a state makes there, up to what the
// memo holds already: for each genotype position that it tries (in turn,
// until one passes),
// - the slot of a parent slot 1 branch that gives 0 gets the stamp, unless
//   the slot of the parent slot 0 branch of that position holds it already
//   (the tracking then skips the position);
// - the slot of a parent slot 0 branch that gives 0 behind a non-zero parent
//   slot 1 branch ends with the stamp, evaluated or skipped (the slot of a
//   non-zero branch never holds the stamp).
// The table replays exactly these writes, so the memo ends as the tracking
// would leave it.
struct emissionstep {
  // The entry of x at `marker` in shift mode w (0 or 1), filled when it held
  // another individual or generation; null when the table is not in use or
// its window does not hold the marker.
  static emissionentry* entry(const individ& x, const threadblock& tb, unsigned int marker,
                              int w) {
    reusestate& reuse = *tb.reuse;
    if (!reuse.on || !tb.parentcache->on) return nullptr;
    std::vector<emissionentry>& table = reuse.emission[w];
    const markerwindow& win = *tb.window;
    size_t slot = marker;
    if (win.on) {
      slot = windowslot(win, marker, win.count);
      if (slot >= win.count) return nullptr;
      if (table.size() < win.count) table.resize(win.count);
    } else if (marker >= table.size()) {
      const size_t n = tb.run->markerposes.size();
      table.resize(n > marker ? n : (size_t)marker + 1);
    }
    emissionentry& e = table[slot];
    if (e.stamp != *tb.generation || e.who != &x) fill(e, x, tb, marker, w);
    return &e;
  }

  static void fill(emissionentry& e, const individ& x, const threadblock& tb, unsigned int marker,
                   int w) {
    const studysite site(x, tb, marker);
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
        if (site.homozygous && k == 0) continue;
        const int mainslot = base0 + 8 * mainflag + 16 * k;
        const int otherslot = base0 + 8 * otherflag + 16 * k + 32;
        if (site.parentvalue(1, 1 - c, otherflag) == 0) {
          e.slot[s][n] = (uint8_t)otherslot;
          e.unless[s][n++] = (uint8_t)mainslot;
          continue;
        }
        if (site.parentvalue(0, c, mainflag) == 0) {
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

  // The memo writes of the tracking of state s at the marker of e.
  static void replay(const emissionentry& e, const threadblock& tb, int s, uint64_t stamp) {
    const int n = (e.writes >> (2 * s)) & 3;
    uint64_t* memo = tb.impossible;
    for (int i = 0; i < n; i++) {
      const uint8_t unless = e.unless[s][i];
      if (unless == emissionentry::ALWAYS || memo[unless] != stamp) memo[e.slot[s][i]] = stamp;
    }
  }

  // The filter of studysite::filter for phase word -1 from entry e.
  static void filter(const emissionentry& e, const threadblock& tb, unsigned int marker,
                     double* probs) {
    const uint64_t stamp = memostamp(tb, marker);
    for (int s = 0; s < 4; s++) {
      if (probs[s] < 1e-30) {
        probs[s] = 0;
        continue;
      }
      replay(e, tb, s, stamp);
      if (!((e.possible >> s) & 1)) probs[s] = 0;
    }
  }
};

// The emission filter of a walk or of the adjustment at `marker` on the
// individual under study x: from the emission table when it is in use, with
// the words that the studysite handles from the per-marker set-up, otherwise
// through the general tracking.
inline void filterstates(const individ& x, const threadblock& tb, unsigned int marker,
                         double* probs, int phaseflag) {
  const int w = *tb.shiftflagmode;
  if (phaseflag == -1 && (w == 0 || w == 1)) {
    if (const emissionentry* e = emissionstep::entry(x, tb, marker, w)) {
      emissionstep::filter(*e, tb, marker, probs);
      return;
    }
  }
  if (studysite::handles(0, phaseflag, w)) {
    studysite(x, tb, marker).filter(probs, phaseflag, w);
    return;
  }
  const trackpossibleparams params{nullptr};
  for (int s = 0; s < 4; s++) {
    if (probs[s] < 1e-30) {
      probs[s] = 0;
    } else if (x.trackpossible<false, false>(tb, 0, marker, 2u * (unsigned int)s, phaseflag, w,
                                             params, 2) == 0) {
      probs[s] = 0;
    }
  }
}
