// The cached walk along a chromosome: aligned blocks of markers from the
// block cache, a lock at the stop interval shared by the walks of one stop
// point, and a tail cache behind a stop marker.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/blockindex.h"
#include "model/globals.h"

namespace {

// The per-mode slot of the current shift mode.
int modeslot(const threadblock& tb) {
  const int mode = *tb.shiftflagmode;
  if (mode < 0 || mode >= SHIFTMODES)
    throw std::out_of_range("quickanalyze: shift mode " + std::to_string(mode) +
                            " has no slot in the engine tables");
  return mode;
}

bool iscode(int stoppos, unsigned int m) { return (long long)stoppos == -1000LL - (long long)m; }

// Whether the stop-marker code names one of the markers from..to.
bool codein(int stoppos, unsigned int from, unsigned int to) {
  const long long m = -1000LL - (long long)stoppos;
  return m >= (long long)from && m <= (long long)to;
}

bool between(const std::vector<double>& markerposes, int stoppos, unsigned int a,
             unsigned int b) {
  const double x = stoppos;
  return markerposes[a] <= x && x <= markerposes[b];
}

// The block cache is sized by the driver before each individual; a table
// that is shorter than the map is brought up to the map's length here, with
// zero entries (never valid), so that no block can lie outside it.
void growblockcache(const threadblock& tb, int mode, unsigned int idx) {
  size_t want = tb.run->markerposes.size();
  if (want <= idx) want = (size_t)idx + 1;
  if (tb.done[mode].size() < want) tb.done[mode].resize(want);
  if (tb.factors[mode].size() < want) tb.factors[mode].resize(want, factorentry{});
  if (tb.cacheprobs[mode].size() < want) tb.cacheprobs[mode].resize(want, probsentry{});
}

bool tablesholdmap(const threadblock& tb, int mode) {
  const size_t n = tb.run->markerposes.size();
  return tb.done[mode].size() >= n && tb.factors[mode].size() >= n &&
         tb.cacheprobs[mode].size() >= n;
}

inline void sizeblockcache(const threadblock& tb, int mode, unsigned int idx) {
  const size_t n = tb.run->markerposes.size();
  if (idx < n && tb.done[mode].size() >= n && tb.factors[mode].size() >= n &&
      tb.cacheprobs[mode].size() >= n)
    return;
  growblockcache(tb, mode, idx);
}

inline bool samebits(const float* a, const float* b) {
  uint32_t x[4], y[4];
  std::memcpy(x, a, sizeof x);
  std::memcpy(y, b, sizeof y);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0;
}

// The weights with which a block entry's start states enter a walk. They
// depend on the entry's four factors only, so they are kept in the
// block-weight cache and used while the factors are bit for bit the ones they
// came from.
inline const blockweights& weightsof(const threadblock& tb, int mode, unsigned int idx,
                                     const factorentry& fac) {
  std::vector<blockweights>& cache = tb.weightcache[mode];
  if (cache.size() <= idx)
    cache.resize(std::max<size_t>(tb.run->markerposes.size(), (size_t)idx + 1));
  blockweights& b = cache[idx];
  if (!b.filled || !samebits(b.fac, fac.data())) {
    std::memcpy(b.fac, fac.data(), sizeof b.fac);
    float M = (float)-1e15;
    for (int i = 0; i < 4; i++)
      if (fac[i] > M) M = fac[i];
    b.M = M;
    for (int i = 0; i < 4; i++) {
      const float diff = fac[i] - M;
      b.w[i] = diff >= -20 ? std::exp((double)diff) : 0;
    }
    b.filled = true;
  }
  return b;
}

}  // namespace

template <bool resume, class T>
double individ::quickanalyze(const threadblock& tb, const T& turner, unsigned int startmarker,
                             unsigned int endmarker, int stoppos, int stopstate, int phaseflag,
                             bool auxflag, double* probs, float threshold) {
  walktrace& enginetrace = *tb.enginetrace;
  const std::vector<double>& markerposes = tb.run->markerposes;
  const tracedepth nesting(enginetrace);
  const int mode = modeslot(tb);
  const double limit = threshold;
  const int gen = *tb.generation;
  if (!probs) throw std::invalid_argument("quickanalyze: no state vector");

  double result = 0;
  unsigned int s = startmarker;
  bool locked = false;
  // -1 is the caller's "no stop point". On a map whose positions reach below
  // zero it also lies inside an interval; such a walk forces nothing there
  // (its callers pass no state) and neither takes nor uses a lock, which would
  // otherwise let a walk with no stop restart from another walk's snapshot.
  const bool nostop = stoppos == -1;

  if (resume && !nostop && tb.quickgen[mode] == gen && tb.lockpos[mode] == stoppos) {
    enginetrace.add(tracestep::restart, (unsigned int)tb.quickmark[mode]);
    result = tb.quickfactor[mode];
    if (result <= limit) return WALKFAIL;
    for (int i = 0; i < 4; i++) probs[i] = tb.quickmem[mode][i];
    s = (unsigned int)tb.quickmark[mode];
    locked = true;
  }
  if (s >= endmarker) return result;
  if (endmarker >= markerposes.size())
    throw std::out_of_range("quickanalyze: last marker " + std::to_string(endmarker) +
                            " lies outside the map of " + std::to_string(markerposes.size()) +
                            " markers");

  const double stopx = stoppos;
  const size_t nmarkers = markerposes.size();
  bool sized = tablesholdmap(tb, mode);
  bool firstpass = true;
  for (;;) {
    // Block step: the longest aligned block from s that holds neither the stop
    // point nor the coded marker.
    unsigned int span = endmarker - s + 1;
    if (!resume && firstpass) span = endmarker - s;
    firstpass = false;
    unsigned int B = 0;
    if (span >= 2) {
      // L is a power of two, so s % L is s & (L - 1).
      const double* pos = markerposes.data();
      unsigned int L = 1;
      for (;;) {
        if (codein(stoppos, s, s + L - 1)) break;
        if (pos[s] <= stopx && stopx <= pos[s + L]) break;
        if (s & (L - 1)) break;
        L *= 2;
        if (L >= span) break;
      }
      if (L > 2) B = L / 2;
    }

    if (B) {
      const unsigned int idx = blockindex((unsigned int)markerposes.size(), s, B);
      // The tables only grow, so once they hold the map every block inside
      // it has its entry.
      if (!(sized && idx < nmarkers)) {
        sizeblockcache(tb, mode, idx);
        sized = tablesholdmap(tb, mode);
      }
      if (tb.done[mode][idx] != gen) {
        enginetrace.add(tracestep::compute, s, B);
        for (int i = 0; i < 4; i++) {
          double v[4] = {0, 0, 0, 0};
          v[i] = 1;
          const double f = quickanalyze<false, noneturner>(tb, none, s, s + B, -1, -1, -1, true, v,
                                                           (float)-1e15);
          tb.factors[mode][idx][i] = (float)f;
          double S = 0;
          for (int k = 0; k < 4; k++) {
            if (!std::isfinite(v[k])) v[k] = 0;
            S += v[k];
          }
          tb.factors[mode][idx][i] = (float)((double)tb.factors[mode][idx][i] + std::log(4 * S));
          for (int k = 0; k < 4; k++) tb.cacheprobs[mode][idx][i][k] = (float)(v[k] / (4 * S));
        }
        tb.done[mode][idx] = gen;
      }
      enginetrace.add(tracestep::block, s, B);

      const factorentry& fac = tb.factors[mode][idx];
      const probsentry& cp = tb.cacheprobs[mode][idx];
      const blockweights& bw = weightsof(tb, mode, idx, fac);
      const float M = bw.M;
      double next[4] = {0, 0, 0, 0};
      for (int i = 0; i < 4; i++) {
        const float diff = fac[i] - M;
        if (probs[i] != 0 && diff >= -20) {
          const double w = bw.w[i];
          for (int k = 0; k < 4; k++) next[k] += probs[i] * w * cp[i][k];
        }
      }
      for (int k = 0; k < 4; k++) probs[k] = next[k];
      result += M;

      if (!std::isfinite(result) || result <= limit) {
        if (!locked && !nostop &&
            (codein(stoppos, s + B, endmarker - 1) ||
             between(markerposes, stoppos, s + B, endmarker))) {
          tb.quickgen[mode] = gen;
          tb.lockpos[mode] = stoppos;
          tb.quickfactor[mode] = WALKFAIL;
          enginetrace.add(tracestep::hopeless, s, B);
        }
        return WALKFAIL;
      }
      s += B;
      if (s >= endmarker) return result;
      continue;
    }

    // Single step over the interval s -> s + 1.
    if (!locked && !nostop && (iscode(stoppos, s) || between(markerposes, stoppos, s, s + 1))) {
      tb.quickgen[mode] = gen;
      tb.quickmark[mode] = (int)s;
      tb.lockpos[mode] = stoppos;
      tb.quickfactor[mode] = result;
      for (int i = 0; i < 4; i++) tb.quickmem[mode][i] = probs[i];
      for (int t = 0; t < 4; t++) tb.quickendfactor[mode][t] = 1.0;
      locked = true;
      enginetrace.add(tracestep::lock, s);
    }

    if (locked && stoppos <= -1000 && stopstate >= 0) {
      // Tail at the coded marker s: its emission step with the forced state,
      // then the rest of the chromosome, computed once per lock and state.
      if (stopstate > 3)
        throw std::out_of_range("quickanalyze: stop state " + std::to_string(stopstate) +
                                " is not one of the four states");
      const int t = stopstate;
      enginetrace.add(tracestep::tail, s);
      if (result + tb.quickendfactor[mode][t] <= limit) return WALKFAIL;
      result += realanalyze<4, T>(tb, turner, (int)s, (int)s + 1, stoppos, t, phaseflag, auxflag,
                                  probs);
      if (!std::isfinite(result) || result <= limit) return WALKFAIL;
      const double p = probs[t];
      if (tb.quickendfactor[mode][t] > 0) {
        double* tail = tb.quickendprobs[mode][t];
        for (int k = 0; k < 4; k++) tail[k] = k == t ? 1 : 0;
        const double r2 =
            realanalyze<2, T>(tb, turner, (int)s, (int)s + 1, -1, -1, -1, auxflag, tail);
        const double r3 = quickanalyze<true, T>(tb, turner, s + 1, endmarker, -1, -1, phaseflag,
                                                auxflag, tail,
                                                (float)(limit - tb.quickfactor[mode]));
        tb.quickendfactor[mode][t] = r3 + r2;
      }
      const double total = result + tb.quickendfactor[mode][t] + std::log(p);
      if (total > limit) {
        for (int k = 0; k < 4; k++) probs[k] = tb.quickendprobs[mode][t][k];
        return total;
      }
      return WALKFAIL;
    }

    enginetrace.add(tracestep::single, s, 1);
    result += realanalyze<0, T>(tb, turner, (int)s, (int)s + 1, stoppos, stopstate, phaseflag,
                                auxflag, probs);
    if (!std::isfinite(result) || result <= limit) return WALKFAIL;
    s++;
    if (s >= endmarker) return result;
  }
}

template double individ::quickanalyze<false, noneturner>(const threadblock&, const noneturner&, unsigned int, unsigned int, int, int, int, bool, double*, float);
template double individ::quickanalyze<true, noneturner>(const threadblock&, const noneturner&, unsigned int, unsigned int, int, int, int, bool, double*, float);
