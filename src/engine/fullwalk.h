#pragma once
// The full walk along a stretch of markers: emission, transition and an
// optional forced state at one stop point. Defined here so that the cached
// walk, which takes its single intervals from it, can have it inlined.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "consistency/flags.h"
#include "consistency/memo.h"
#include "consistency/tracking.h"
#include "model/globals.h"

namespace fullwalk {

// The transition probabilities of the last two legs seen in each interval
// are kept in the leg cache of the engine state: the walks cross the same
// legs again and again (whole intervals, and the two legs around a stop point
// for each forced state). An entry is used only when the leg and both
// exponents are the ones it was computed from.

// The probability of each difference pattern e of a state pair over a leg of
// d steps with the exponents a0 and a1 of the two sexes.
inline void legflips(double d, double a0, double a1, double T[4]) {
  double r[2];
  r[0] = 0.5 * (1 - std::exp(d * a0));
  r[1] = 0.5 * (1 - std::exp(d * a1));
  for (int e = 0; e < 4; e++) {
    double t = 1;
    for (int b = 0; b < 2; b++) {
      const double rb = r[TYPESEXES[b]];
      t *= ((e >> b) & 1) ? rb : 1 - rb;
    }
    T[e] = t;
  }
}

// The probability of each difference pattern e of a state pair over a leg of
// d steps in the interval that ends at marker m + 1: each state bit flips
// with the flip probability of its sex, independently.
inline void legpatterns(const threadblock& tb, int m, double d, double T[4]) {
  const std::vector<double>* actrec = tb.run->actrec;
  std::vector<legpair>& legcache = *tb.legcache;
  const double a0 = actrec[0][m + 1], a1 = actrec[1][m + 1];
  const markerwindow& win = *tb.window;
  size_t slot = (size_t)m;
  if (win.on) {
    slot = windowslot(win, (unsigned int)m, win.count);
    if (slot >= win.count) {
      legflips(d, a0, a1, T);
      return;
    }
    if (legcache.size() < win.count) legcache.resize(win.count);
  } else if ((size_t)m >= legcache.size()) {
    const size_t n = tb.run->markerposes.size();
    legcache.resize(n > (size_t)m ? n : (size_t)m + 1);
  }
  legpair& lp = legcache[slot];
  for (const legentry& e : lp.e) {
    if (e.d == d && e.a0 == a0 && e.a1 == a1) {
      for (int k = 0; k < 4; k++) T[k] = e.T[k];
      return;
    }
  }
  legflips(d, a0, a1, T);
  legentry& e = lp.e[lp.next];
  lp.next ^= 1;
  e.d = d;
  e.a0 = a0;
  e.a1 = a1;
  for (int k = 0; k < 4; k++) e.T[k] = T[k];
}

// Two doubles that the processor adds and multiplies lane by lane, each lane
// as a double of its own would be.
typedef double dpair __attribute__((vector_size(16)));

// The weights carried over a leg with the probabilities T of its difference
// patterns: state v gets the sum over u = 0..3 of probs[u] * T[u ^ v], in
// that order, states 0, 1 and states 2, 3 summed two at a time.
inline void carryleg(double* probs, const double T[4]) {
  const dpair t01 = {T[0], T[1]}, t10 = {T[1], T[0]}, t23 = {T[2], T[3]}, t32 = {T[3], T[2]};
  const dpair p0 = {probs[0], probs[0]}, p1 = {probs[1], probs[1]};
  const dpair p2 = {probs[2], probs[2]}, p3 = {probs[3], probs[3]};
  dpair lo = {0, 0}, hi = {0, 0};
  lo += p0 * t01;
  hi += p0 * t23;
  lo += p1 * t10;
  hi += p1 * t32;
  lo += p2 * t23;
  hi += p2 * t01;
  lo += p3 * t32;
  hi += p3 * t10;
  probs[0] = lo[0];
  probs[1] = lo[1];
  probs[2] = hi[0];
  probs[3] = hi[1];
}

// A leg of d steps across the interval that ends at marker m + 1.
inline void transition(const threadblock& tb, double* probs, int m, double d) {
  if (!(d > 0)) return;
  double T[4];
  legpatterns(tb, m, d, T);
  carryleg(probs, T);
}

// A state that has fallen below the floor may come back at a later marker.
inline void floorweights(double* probs) {
  for (int v = 0; v < 4; v++)
    if (probs[v] < 1e-7) probs[v] = 1e-7;
}

// A grid position this close to a marker (in steps) lies at that marker.
// Running sums of distances leave markers a few units of the last place off
// the grid (359.00000000000006 steps): without this a fully informative
// marker on a grid position would be passed through a leg of 1e-13 steps,
// and the weight floor after that leg would shift its probabilities.
constexpr double GRIDTOLERANCE = 1e-9;

// Where a walk over markers lo..hi stops for the stop code `stoppos`: a grid
// position as given, or the position of a marker of the stretch that lies
// within GRIDTOLERANCE of it. Marker codes and "no stop" (all negative) are
// returned as they are. The positions of a stretch ascend.
inline double stopplace(const std::vector<double>& pos, size_t lo, size_t hi, int stoppos) {
  const double stop = stoppos;
  if (stoppos < 0 || pos.empty() || lo >= pos.size()) return stop;
  if (hi >= pos.size()) hi = pos.size() - 1;
  if (lo > hi) return stop;
  const double* first = pos.data() + lo;
  const double* last = pos.data() + hi + 1;
  const double* at = std::lower_bound(first, last, stop);
  double best = stop, gap = GRIDTOLERANCE;
  for (const double* c : {at - 1, at}) {
    if (c < first || c >= last) continue;
    const double g = std::fabs(*c - stop);
    if (g <= gap) {
      best = *c;
      gap = g;
    }
  }
  return best;
}

}  // namespace fullwalk

template <int N, class T>
double individ::realanalyze(const threadblock& tb, const T&, int startmarker, int endmarker,
                            int stoppos, int stopstate, int phaseflag, bool, double* probs) {
  const std::vector<double>& markerposes = tb.run->markerposes;
  const std::vector<double>* actrec = tb.run->actrec;
  double own[4] = {0.25, 0.25, 0.25, 0.25};
  if (!probs) probs = own;
  if (startmarker >= endmarker) return 0;

  // The walk reads the map at both ends of every interval; a stretch outside
  // the map is a caller error.
  if (startmarker < 0 || (size_t)endmarker >= markerposes.size() ||
      (size_t)endmarker >= actrec[0].size() || (size_t)endmarker >= actrec[1].size())
    throw std::out_of_range("realanalyze: stretch " + std::to_string(startmarker) + ".." +
                            std::to_string(endmarker) + " lies outside the map of " +
                            std::to_string(markerposes.size()) + " markers");

  const double stop = fullwalk::stopplace(markerposes, (size_t)startmarker, (size_t)endmarker,
                                          stoppos);
  double result = 0;
  for (int m = startmarker; m < endmarker; m++) {
    const double x0 = markerposes[m], x1 = markerposes[m + 1];
    double legend = x1;
    bool hasstop = false;
    int P = -1;
    if (x0 <= stop && stop <= x1) {
      legend = stop;
      hasstop = true;
    }
    if ((long long)stoppos == -1000LL - m) {
      legend = x0;
      hasstop = true;
      P = phaseflag;
    }

    if (!(N == 2 && m == startmarker)) {
      // States ruled out by the genotypes of the individual, its parents and
      // grandparents lose their weight (the same tracking and memo as
      // trackpossible at width 2, with the parent cache in the analysis stage).
      filterstates(*this, tb, (unsigned int)m, probs, P);
      const double Z = probs[0] + probs[1] + probs[2] + probs[3];
      for (int s = 0; s < 4; s++) probs[s] /= Z;
      result += std::log(Z);
    }

    fullwalk::transition(tb, probs, m, legend - x0);
    fullwalk::floorweights(probs);

    if (hasstop) {
      if (stopstate >= 0)
        for (int t = 0; t < 4; t++) probs[t] *= (t == stopstate) ? 1 : 0;
      if (N == 4) return result;
      fullwalk::transition(tb, probs, m, x1 - legend);
      fullwalk::floorweights(probs);
    }
  }
  return result;
}

