// The full walk along a stretch of markers: emission, transition and an
// optional forced state at one stop point.

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "consistency/flags.h"
#include "consistency/memo.h"
#include "engine/parentcache.h"
#include "model/globals.h"

namespace {

// Flip probabilities of a leg of d steps across the interval that ends at
// marker m + 1, combined into the four difference patterns of a state pair.
void transition(double* probs, int m, double d) {
  if (!(d > 0)) return;
  double r[2];
  for (int k = 0; k < 2; k++) r[k] = 0.5 * (1 - std::exp(d * actrec[k][m + 1]));
  double T[4];
  for (int e = 0; e < 4; e++) {
    double t = 1;
    for (int b = 0; b < 2; b++) {
      const double rb = r[TYPESEXES[b]];
      t *= ((e >> b) & 1) ? rb : 1 - rb;
    }
    T[e] = t;
  }
  double next[4] = {0, 0, 0, 0};
  for (int v = 0; v < 4; v++)
    for (int u = 0; u < 4; u++) next[v] += probs[u] * T[u ^ v];
  for (int v = 0; v < 4; v++) probs[v] = next[v];
}

// A state that has fallen below the floor may come back at a later marker.
void floorweights(double* probs) {
  for (int v = 0; v < 4; v++)
    if (probs[v] < 1e-7) probs[v] = 1e-7;
}

}  // namespace

// Whether state s is compatible at marker m with the genotypes of the
// individual, its parents and grandparents: the top level of the tracking,
// done here with the same impossibility memo, so that only the parents are
// tracked by call (through the parent cache during the analysis stage).
static double compatibility(const individ& x, const threadblock& tb, int m, int s, int P) {
  const genotype gt = x.gen((unsigned int)m);
  const int g[2] = {gt.first, gt.second};
  const int w = *tb.shiftflagmode;
  const uint32_t stamp = memostamp(tb, (unsigned int)m);
  const trackpossibleparams params{nullptr};
  const int Pup = P == -1 ? -1 : P >> 1;

  int pfirst = 0, plast = 1;
  if (P != -1) pfirst = plast = P;

  double total = 0;
  for (int p = pfirst; p <= plast && total == 0; p++) {
    const int k = (p & 1) ^ (w & 1);
    double weight = 0.5;
    if (g[0] == g[1]) {
      if (k == 0) continue;
      weight = 1;
    }
    const unsigned int a = (unsigned int)g[p & 1];
    const unsigned int b = (unsigned int)g[1 - (p & 1)];
    int fl[2], ph[2], sh[2], slot[2];
    for (int q = 0; q < 2; q++) {
      fl[q] = upflagit(s, q, 2);
      ph[q] = upflagit(Pup, q, 1);
      sh[q] = upflagit(w >> 1, q, 0);
      slot[q] = memoslot(tb, (unsigned int)m, sh[q], ph[q], fl[q], k, q);
    }
    if (memohas(tb, slot[0], stamp)) continue;

    double t;
    if (memohas(tb, slot[1], stamp)) {
      t = 0;
    } else {
      t = trackparent(x, tb, 1, 1 - (p & 1), b, (unsigned int)m, (unsigned int)fl[1], ph[1],
                      sh[1], params);
      if (t == 0) memoset(tb, slot[1], stamp);
    }
    weight *= t;
    if (weight == 0) continue;

    const double t2 = trackparent(x, tb, 0, p & 1, a, (unsigned int)m, (unsigned int)fl[0],
                                  ph[0], sh[0], params);
    if (t2 == 0) memoset(tb, slot[0], stamp);
    if (weight * t2 != 0) total += weight * t2;
  }
  return total;
}

template <int N, class T>
double individ::realanalyze(const threadblock& tb, const T&, int startmarker, int endmarker,
                            int stoppos, int stopstate, int phaseflag, bool, double* probs) {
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

  const double stop = stoppos;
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
      for (int s = 0; s < 4; s++) {
        if (probs[s] < 1e-30) {
          probs[s] = 0;
        } else if (compatibility(*this, tb, m, s, P) == 0) {
          probs[s] = 0;
        }
      }
      const double Z = probs[0] + probs[1] + probs[2] + probs[3];
      for (int s = 0; s < 4; s++) probs[s] /= Z;
      result += std::log(Z);
    }

    transition(probs, m, legend - x0);
    floorweights(probs);

    if (hasstop) {
      if (stopstate >= 0)
        for (int t = 0; t < 4; t++) probs[t] *= (t == stopstate) ? 1 : 0;
      if (N == 4) return result;
      transition(probs, m, x1 - legend);
      floorweights(probs);
    }
  }
  return result;
}

template double individ::realanalyze<0, noneturner>(const threadblock&, const noneturner&, int, int, int, int, int, bool, double*);
template double individ::realanalyze<2, noneturner>(const threadblock&, const noneturner&, int, int, int, int, int, bool, double*);
template double individ::realanalyze<4, noneturner>(const threadblock&, const noneturner&, int, int, int, int, int, bool, double*);
