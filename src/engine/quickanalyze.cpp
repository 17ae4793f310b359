// The cached walk along a chromosome: aligned blocks of markers from the
// block cache, a lock at the stop interval shared by the walks of one stop
// point, and a tail cache behind a stop marker. Besides, the walks of one
// generation share the way to a stop interval among the stop points inside
// it and the emission step of the stop interval among the walks that arrive
// there alike (engine state: reuse); each such step gives the doubles that
// the plain walk computes, by the same operations on the same inputs.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "consistency/tracking.h"
#include "engine/blockindex.h"
#include "engine/emissionfill.h"
#include "engine/fullwalk.h"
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

// The number of entries of the block cache of the current window: the whole
// map while the window is off.
size_t blockslots(const threadblock& tb) {
  const markerwindow& win = *tb.window;
  if (!win.on) return tb.run->markerposes.size();
  const reusestate& r = *tb.reuse;
  if (r.offsetsfor == win.count && r.offsetsbase == win.first) return r.blockoffset[32];
  return windowblocks(win.first, win.first + (unsigned int)win.count, 32);
}

// The block cache is sized by the driver before each individual; a table
// that is shorter than its window is brought up to the window's length here,
// with zero entries (never valid), so that no block can lie outside it.
void growblockcache(const threadblock& tb, int mode, unsigned int idx) {
  size_t want = blockslots(tb);
  if (want <= idx) want = (size_t)idx + 1;
  if (tb.done[mode].size() < want) tb.done[mode].resize(want);
  if (tb.factors[mode].size() < want) tb.factors[mode].resize(want, factorentry{});
  if (tb.cacheprobs[mode].size() < want) tb.cacheprobs[mode].resize(want, probsentry{});
}

bool tablesholdmap(const threadblock& tb, int mode, size_t n) {
  return tb.done[mode].size() >= n && tb.factors[mode].size() >= n &&
         tb.cacheprobs[mode].size() >= n;
}

inline void sizeblockcache(const threadblock& tb, int mode, unsigned int idx, size_t n) {
  if (idx < n && tablesholdmap(tb, mode, n)) return;
  growblockcache(tb, mode, idx);
}

// Whether the window of the engine state holds the markers from..to of a
// walk (always, while it is off).
bool windowholds(const threadblock& tb, unsigned int from, unsigned int to) {
  const markerwindow& win = *tb.window;
  return !win.on || from > to || (from >= win.first && (size_t)(to - win.first) < win.count);
}

// A walk outside the window of the engine state (none that the driver
// starts): the tables go back to the layout of the whole map, emptied. Only a
// walk that no other walk holds tables of starts here (nested walks stay
// inside the stretch of the walk that starts them).
void dropwindow(const threadblock& tb) {
  *tb.window = markerwindow{};
  for (int m = 0; m < SHIFTMODES; m++) {
    tb.done[m].clear();
    tb.factors[m].clear();
    tb.cacheprobs[m].clear();
    tb.weightcache[m].clear();
    tb.reuse->emission[m].clear();
  }
  tb.parentcache->entries.clear();
  tb.legcache->clear();
}

// The weights with which a block entry's start states enter a walk. They
// depend on the entry's four factors only, which are computed once per
// generation, so they are kept in the block-weight cache for the generation.
inline const blockweights& weightsfor(blockweights& b, const factorentry& fac, int gen) {
  if (b.stamp != gen) {
    float M = (float)-1e15;
    for (int i = 0; i < 4; i++)
      if (fac[i] > M) M = fac[i];
    b.M = M;
    for (int i = 0; i < 4; i++) {
      const float diff = fac[i] - M;
      b.use[i] = diff >= -20;
      // exp(0) is 1 exactly: the largest factor needs no call.
      b.w[i] = !b.use[i] ? 0 : diff == 0 ? 1.0 : std::exp((double)diff);
    }
    b.stamp = gen;
  }
  return b;
}

inline const blockweights& weightsof(const threadblock& tb, int mode, unsigned int idx,
                                     const factorentry& fac, int gen) {
  std::vector<blockweights>& cache = tb.weightcache[mode];
  if (cache.size() <= idx) cache.resize(std::max<size_t>(blockslots(tb), (size_t)idx + 1));
  return weightsfor(cache[idx], fac, gen);
}

// The steps of the walk are written apart but run as one loop, with the walk
// state in registers: every walk takes them, millions of times a run.
#define HOT [[gnu::always_inline]] inline

// What a step leaves to the walk: go on with the next pass, or return
// `result`.
enum class stepend { next, finished };

// The state of one cached walk, shared by its steps: where it stands (s),
// what it has gathered (result, the weights in probs) and whether it holds
// the lock of its stop point.
struct walkstate {
  const threadblock& tb;
  walktrace& trace;
  const double* pos;  // the map positions
  size_t nmarkers;    // the length of the map
  // The layout of the block cache of the window (reusestate::blockoffset)
  // and its number of entries.
  const unsigned int* blockoffset;
  size_t blockslots;
  int mode;
  int gen;
  double limit;  // the threshold, widened to double
  int stoppos;
  double stopx;
  // -1 is the caller's "no stop point". On a map whose positions reach below
  // zero it also lies inside an interval; such a walk forces nothing there
  // (its callers pass no state) and neither takes nor uses a lock, which would
  // otherwise let a walk with no stop restart from another walk's snapshot.
  bool nostop;
  unsigned int endmarker;
  double* probs;
  double result = 0;
  unsigned int s = 0;
  bool locked = false;
  bool sized = false;  // the block tables hold the map
  // The block tables of the mode and their weights, bound while the tables
  // hold the map: nothing resizes them then, nested walks included.
  int* done = nullptr;
  const factorentry* factors = nullptr;
  const probsentry* cacheprobs = nullptr;
  blockweights* weights = nullptr;
  // Set while the walk records its way to the stop interval for the walks
  // of other stop positions in that interval (see takesnapshot).
  prefixsnapshot* rec = nullptr;
  bool reuse = false;  // the reuse between walks is on
  // Single intervals behind the stop point may be taken by freestep (the
  // reuse is on and the exponents cover the stretch).
  bool freesteps = false;
  // The emission table of the mode, sized to the window, while it is in
  // use; the entry of marker m at m - emissionbase.
  emissionentry* emission = nullptr;
  unsigned int emissionbase = 0;

  // The emission step at marker m with phase word -1 (filterstates).
  void emit(individ& x, unsigned int m, double* p) const {
    if (!emission) {
      filterstates(x, tb, m, p, -1);
      return;
    }
    emissionentry& e = emission[m - emissionbase];
    if (e.stamp != gen || e.who != &x) emissionfill::fill(e, x, tb, m, mode);
    emissionstep::filter(e, tb, m, p);
  }

  bool failed() const { return !std::isfinite(result) || result <= limit; }
  bool between(unsigned int a, unsigned int b) const {
    return pos[a] <= stopx && stopx <= pos[b];
  }
  // The stop point lies before the position of marker s and the coded
  // marker (if any) before s: no block from s holds either, so the block
  // size from s depends only on s and the span (alignedblock).
  bool paststop() const {
    return reuse && pos[s] > stopx &&
           (stoppos > -1000 || (long long)s > -1000LL - (long long)stoppos);
  }
  stepend finish(double value) {
    result = value;
    return stepend::finished;
  }
};

// The layout of the block cache of the window, kept for the window of the
// engine state: blocksbelow(n, k) for k = 1..31 on a whole map of n markers.
const unsigned int* blockoffsets(const threadblock& tb, size_t n) {
  reusestate& r = *tb.reuse;
  const markerwindow& win = *tb.window;
  const unsigned int first = windowbase(win);
  const size_t count = windowmarkers(win, n);
  if (r.offsetsfor != count || r.offsetsbase != first) {
    const unsigned int end = first + (unsigned int)count;
    for (int k = 1; k <= 32; k++)
      r.blockoffset[k] = windowblocks(first, end, k) - (k < 32 ? first >> k : 0u);
    r.offsetsbase = first;
    r.offsetsfor = count;
  }
  return r.blockoffset;
}

// Restart: a walk whose stop point holds a valid lock starts where the lock
// was taken, from its snapshot.
HOT bool restart(walkstate& w) {
  const threadblock& tb = w.tb;
  const int mode = w.mode;
  if (w.nostop || tb.quickgen[mode] != w.gen || tb.lockpos[mode] != w.stoppos) return false;
  w.trace.add(tracestep::restart, (unsigned int)tb.quickmark[mode]);
  w.result = tb.quickfactor[mode];
  if (w.result <= w.limit) return true;
  for (int i = 0; i < 4; i++) w.probs[i] = tb.quickmem[mode][i];
  w.s = (unsigned int)tb.quickmark[mode];
  w.locked = true;
  return true;
}

// Whether the positions of the markers from..to do not decrease; the answer
// for the latest stretch asked about in a generation is kept and serves every
// stretch inside it.
bool nondecreasing(const threadblock& tb, int gen, unsigned int from, unsigned int to) {
  monotonerange& r = tb.reuse->monotone;
  const std::vector<double>& pos = tb.run->markerposes;
  const bool same = r.stamp == gen && r.map == pos.data() && r.n == pos.size();
  if (same && r.from <= from && to <= r.to && (r.nondecreasing || (r.from == from && r.to == to)))
    return r.nondecreasing;
  bool up = true;
  for (unsigned int j = from; j < to && up; j++) up = pos[j] <= pos[j + 1];
  r = monotonerange{gen, pos.data(), pos.size(), from, to, up};
  return up;
}

// The walk up to its stop interval, shared by the stop positions inside one
// marker interval m -> m + 1. On a stretch whose positions do not decrease,
// every comparison that a walk makes with a stop point strictly between x_m
// and x_{m+1} before it reaches that interval -- whether a block holds the
// stop point, whether an interval has it, whether it still lies ahead of a
// failed block -- comes out the same for every such point, and no interval
// before m has it, so nothing is forced there: the walk takes the same steps
// and arrives with the same weights and log-likelihood whatever the point.
// The first walk of the generation that reaches such an interval from the
// start of the stretch leaves a snapshot; a walk with another stop point in
// the same interval, the same stretch, start weights and threshold continues
// from it, after the memo writes of the single intervals it skips (the
// emission steps of the snapshot's walk, replayed from the emission table),
// and takes the lock as it would have. The block steps it skips write
// nothing: their entries were computed by the snapshot's walk.
bool snapshotsafe(const walkstate& w, unsigned int startmarker) {
  const threadblock& tb = w.tb;
  return tb.reuse->on && tb.parentcache->on && !w.nostop && w.stoppos > -1000 &&
         nondecreasing(tb, w.gen, startmarker, w.endmarker);
}

inline uint32_t floatbits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

HOT void takelock(walkstate& w);

// Continues the walk from the snapshot when it belongs to this walk's
// interval; otherwise starts recording a new one.
HOT bool fromsnapshot(individ& x, walkstate& w, unsigned int startmarker, float threshold) {
  const threadblock& tb = w.tb;
  prefixsnapshot& snap = tb.reuse->prefix[w.mode];
  if (snap.stamp == w.gen && snap.who == &x && snap.startmarker == startmarker &&
      snap.endmarker == w.endmarker && snap.threshold == floatbits(threshold) &&
      std::memcmp(snap.in, w.probs, sizeof snap.in) == 0 && w.pos[snap.mark] < w.stopx &&
      w.stopx < w.pos[snap.mark + 1]) {
    for (int i = 0; i < snap.steps; i++) {
      double skipped[4];
      std::memcpy(skipped, snap.stepprobs[i], sizeof skipped);
      w.emit(x, snap.stepmarker[i], skipped);
    }
    w.result = snap.result;
    std::memcpy(w.probs, snap.probs, sizeof snap.probs);
    w.s = snap.mark;
    w.trace.add(tracestep::prefix, snap.mark);
    takelock(w);
    return true;
  }
  snap.stamp = 0;
  snap.who = &x;
  snap.startmarker = startmarker;
  snap.endmarker = w.endmarker;
  snap.threshold = floatbits(threshold);
  std::memcpy(snap.in, w.probs, sizeof snap.in);
  snap.steps = 0;
  w.rec = &snap;
  return false;
}

// A single interval before the lock: its weights before the emission step.
HOT void recordstep(walkstate& w) {
  prefixsnapshot& snap = *w.rec;
  if (snap.steps == prefixsnapshot::MAXSTEPS) {
    w.rec = nullptr;
    return;
  }
  snap.stepmarker[snap.steps] = w.s;
  std::memcpy(snap.stepprobs[snap.steps], w.probs, sizeof snap.stepprobs[0]);
  snap.steps++;
}

// At the lock: the snapshot is complete when the stop point lies strictly
// inside the interval.
HOT void takesnapshot(walkstate& w) {
  prefixsnapshot& snap = *w.rec;
  w.rec = nullptr;
  const unsigned int m = w.s;
  if (!(w.pos[m] < w.stopx && w.stopx < w.pos[m + 1])) return;
  snap.mark = m;
  snap.result = w.result;
  std::memcpy(snap.probs, w.probs, sizeof snap.probs);
  snap.stamp = w.gen;
}

// The size of the block that the walk takes from s: the longest aligned
// block that holds neither the stop point nor the coded marker and ends
// within `span` - 1 markers of s; 0 for none (a single step instead).
HOT unsigned int blocklength(const walkstate& w, unsigned int span) {
  if (span < 2) return 0;
  const unsigned int s = w.s;
  const int stoppos = w.stoppos;
  const double* pos = w.pos;
  const double stopx = w.stopx;
  // L is a power of two, so s % L is s & (L - 1).
  unsigned int L = 1;
  for (;;) {
    if (codein(stoppos, s, s + L - 1)) break;
    if (pos[s] <= stopx && stopx <= pos[s + L]) break;
    if (s & (L - 1)) break;
    L *= 2;
    if (L >= span) break;
  }
  return L > 2 ? L / 2 : 0;
}

// The walk of a block of two markers s, s + 1 from weights v, as the walk of
// a block computation takes it when both single intervals are free steps (the
// reuse on, both positions above the "no stop" point -1, the exponents there):
// emission step, normalisation, the whole interval as one leg, floor, at s
// and then at s + 1, with the same operations in the same order; null when
// the walk would take other steps. Spares the set-up of a walk for the most
// frequent blocks.
struct pairwalk {
  individ& x;
  const threadblock& tb;
  int mode, gen;
  unsigned int s;
  const double* pos;
  emissionentry* emission = nullptr;
  unsigned int emissionbase = 0;

  static bool applies(const threadblock& tb, unsigned int s, unsigned int B) {
    if (B != 2 || tb.enginetrace->on || !tb.reuse->on) return false;
    const rundata& run = *tb.run;
    const std::vector<double>& pos = run.markerposes;
    return s + 2 < pos.size() && run.actrec[0].size() > s + 2 && run.actrec[1].size() > s + 2 &&
           pos[s] > -1.0 && pos[s + 1] > -1.0 && windowholds(tb, s, s + 2);
  }

  pairwalk(individ& who, const threadblock& t, int m, int g, unsigned int first)
      : x(who), tb(t), mode(m), gen(g), s(first), pos(t.run->markerposes.data()) {
    if (tb.parentcache->on) {
      std::vector<emissionentry>& table = tb.reuse->emission[mode];
      const size_t want = windowmarkers(*tb.window, tb.run->markerposes.size());
      if (table.size() < want) table.resize(want);
      emission = table.data();
      emissionbase = windowbase(*tb.window);
    }
  }

  void emit(unsigned int m, double* p) const {
    if (!emission) {
      filterstates(x, tb, m, p, -1);
      return;
    }
    emissionentry& e = emission[m - emissionbase];
    if (e.stamp != gen || e.who != &x) emissionfill::fill(e, x, tb, m, mode);
    emissionstep::filter(e, tb, m, p);
  }

  // The leg over the whole interval m -> m + 1 of the pair (h = m - s),
  // looked up once for the four walks of a block computation: the leg cache
  // answers every later lookup of the same leg with the same probabilities.
  mutable bool legknown[2] = {false, false};
  mutable double legT[2][4];

  const double* leg(unsigned int h) const {
    if (!legknown[h]) {
      const unsigned int m = s + h;
      fullwalk::legpatterns(tb, (int)m, pos[m + 1] - pos[m], legT[h]);
      legknown[h] = true;
    }
    return legT[h];
  }

  // The walk from v, 1 at start state i and 0 elsewhere; its
  // log-likelihood, or WALKFAIL. A normaliser of 1 (state i passes the
  // emission step at s) divides nothing and adds log(1) = 0, and the leg then
  // carries the weights of state i alone: each sum of the leg adds +0 terms
  // to the one of i, which leaves the flip probabilities of i as they are
  // when they are all finite.
  double walk(int i, double* probs) const {
    const double limit = (double)(float)-1e15;
    double total = 0;
    for (unsigned int h = 0; h < 2; h++) {
      const unsigned int m = s + h;
      emit(m, probs);
      const double Z = probs[0] + probs[1] + probs[2] + probs[3];
      if (Z == 0) {
        // Every state ruled out: the normalisation makes every weight 0/0, not a
        // number, which the leg and the floor keep, and the log-likelihood
        // log(0) = -infinity fails the walk.
        for (int k = 0; k < 4; k++) probs[k] = std::numeric_limits<double>::quiet_NaN();
        return WALKFAIL;
      }
      double result = 0;
      if (Z != 1) {
        for (int k = 0; k < 4; k++) probs[k] /= Z;
        result += std::log(Z);
      }
      if (pos[m + 1] - pos[m] > 0) {
        const double* T = leg(h);
        if (h == 0 && Z == 1 && std::isfinite(T[0] + T[1] + T[2] + T[3])) {
          for (int v = 0; v < 4; v++) probs[v] = T[i ^ v];
        } else {
          fullwalk::carryleg(probs, T);
        }
      }
      fullwalk::floorweights(probs);
      total += result;
      if (!std::isfinite(total) || total <= limit) return WALKFAIL;
    }
    return total;
  }
};

// The weights v carried over a block from its cache entry: each start state
// that enters (bw.use) spreads its weight over the end states, which are
// summed two at a time (fullwalk::dpair), each lane with the operations of its
// end state in start-state order.
[[gnu::always_inline]] inline void carryblock(double* v, const probsentry& cp,
                                              const blockweights& bw) {
  fullwalk::dpair lo = {0, 0}, hi = {0, 0};  // end states 0, 1 and 2, 3
  for (int i = 0; i < 4; i++) {
    // bw.use[i]: fac[i] - M >= -20.
    if (bw.use[i] && v[i] != 0) {
      const double a = v[i] * bw.w[i];
      const fullwalk::dpair weight = {a, a};
      const fullwalk::dpair c01 = {(double)cp[i][0], (double)cp[i][1]};
      const fullwalk::dpair c23 = {(double)cp[i][2], (double)cp[i][3]};
      lo += weight * c01;
      hi += weight * c23;
    }
  }
  v[0] = lo[0];
  v[1] = lo[1];
  v[2] = hi[0];
  v[3] = hi[1];
}

void computeblock(individ& x, const threadblock& tb, int mode, int gen, unsigned int s,
                  unsigned int B, unsigned int idx);

// The walk of a block (s, B) of at least four markers from weights v, as the
// walk of a block computation takes it when nothing but the alignment ends
// its blocks (the reuse on, the positions of s and s + B/2 above the "no
// stop" point -1, the block tables holding the window): the block (s, B/2),
// then the block (s + B/2, B/2), each computed first when stale, with the
// same operations in the same order and the same stop after a failed block.
// Spares the set-up of a walk for every start state of every block.
struct halveswalk {
  individ& x;
  const threadblock& tb;
  int mode, gen;
  unsigned int s, half;
  unsigned int idx[2];

  static bool applies(const threadblock& tb, int mode, unsigned int s, unsigned int B) {
    if (B < 4 || tb.enginetrace->on || !tb.reuse->on) return false;
    const std::vector<double>& pos = tb.run->markerposes;
    if (!((size_t)s + B < pos.size() && windowholds(tb, s, s + B))) return false;
    if (!(pos[s] > -1.0 && pos[s + B / 2] > -1.0)) return false;
    return tablesholdmap(tb, mode, blockslots(tb));
  }

  halveswalk(individ& who, const threadblock& t, int m, int g, unsigned int first,
             unsigned int B)
      : x(who), tb(t), mode(m), gen(g), s(first), half(B / 2) {
    const unsigned int* offset = blockoffsets(tb, tb.run->markerposes.size());
    const int k = __builtin_ctz(half);
    idx[0] = offset[k] + (s >> k);
    idx[1] = offset[k] + ((s + half) >> k);
    const size_t slots = blockslots(tb);
    std::vector<blockweights>& weights = tb.weightcache[mode];
    if (weights.size() < slots) weights.resize(slots);
  }

  // Whether both halves have entries in the block tables.
  bool inside() const {
    const size_t slots = blockslots(tb);
    return idx[0] < slots && idx[1] < slots;
  }

  // The walk from v, all of whose weight lies on start state i; its
  // log-likelihood, or WALKFAIL. Over the first half only that state enters:
  // carryblock adds its terms to zeros and skips the others.
  double walk(int i, double* v) const {
    double result = 0;
    for (int h = 0; h < 2; h++) {
      const unsigned int id = idx[h];
      if (tb.done[mode][id] != gen) computeblock(x, tb, mode, gen, s + h * half, half, id);
      const factorentry& fac = tb.factors[mode][id];
      const blockweights& bw = weightsfor(tb.weightcache[mode][id], fac, gen);
      const probsentry& cp = tb.cacheprobs[mode][id];
      if (h == 0) {
        const double vi = v[i];
        const bool enters = bw.use[i] && vi != 0;
        const double wi = bw.w[i];
        for (int k = 0; k < 4; k++) v[k] = enters ? 0.0 + vi * wi * cp[i][k] : 0.0;
      } else {
        carryblock(v, cp, bw);
      }
      result += bw.M;
      if (!std::isfinite(result) || result <= WALKFAIL) return WALKFAIL;
    }
    return result;
  }
};

// The entry idx of block (s, B) from the walk over it from each start state:
// walk(i, v) takes v (1 at state i, 0 elsewhere) over the block and gives
// its log-likelihood.
template <class W>
[[gnu::always_inline]] inline void fillblock(const threadblock& tb, int mode, int gen,
                                             unsigned int idx, const W& walk) {
  for (int i = 0; i < 4; i++) {
    double v[4] = {0, 0, 0, 0};
    v[i] = 1;
    const double f = walk(i, v);
    tb.factors[mode][idx][i] = (float)f;
    double S = 0;
    for (int k = 0; k < 4; k++) {
      if (!std::isfinite(v[k])) v[k] = 0;
      S += v[k];
    }
    // No weight left (a start state that the genotypes rule out): log(+0)
    // is -infinity, without the call and its pole error.
    const double logS = S == 0 ? -std::numeric_limits<double>::infinity() : std::log(4 * S);
    tb.factors[mode][idx][i] = (float)((double)tb.factors[mode][idx][i] + logS);
    for (int k = 0; k < 4; k++) tb.cacheprobs[mode][idx][i][k] = (float)(v[k] / (4 * S));
  }
  tb.done[mode][idx] = gen;
}

// The entry idx of block (s, B): the walk over it from each start state.
void computeblock(individ& x, const threadblock& tb, int mode, int gen, unsigned int s,
                  unsigned int B, unsigned int idx) {
  tb.enginetrace->add(tracestep::compute, s, B);
  if (pairwalk::applies(tb, s, B)) {
    const pairwalk pw(x, tb, mode, gen, s);
    fillblock(tb, mode, gen, idx, [&](int i, double* v) { return pw.walk(i, v); });
    return;
  }
  if (halveswalk::applies(tb, mode, s, B)) {
    const halveswalk hw(x, tb, mode, gen, s, B);
    if (hw.inside()) {
      fillblock(tb, mode, gen, idx, [&](int i, double* v) { return hw.walk(i, v); });
      return;
    }
  }
  fillblock(tb, mode, gen, idx, [&](int, double* v) {
    return x.quickanalyze<false, noneturner>(tb, none, s, s + B, -1, -1, -1, true, v,
                                             (float)-1e15);
  });
}

// Checks whether the block tables hold the map, and binds them when they do.
HOT void checksized(walkstate& w) {
  const threadblock& tb = w.tb;
  const int mode = w.mode;
  w.sized = tablesholdmap(tb, mode, w.blockslots);
  if (!w.sized) return;
  std::vector<blockweights>& weights = tb.weightcache[mode];
  if (weights.size() < w.blockslots) weights.resize(w.blockslots);
  w.done = tb.done[mode].data();
  w.factors = tb.factors[mode].data();
  w.cacheprobs = tb.cacheprobs[mode].data();
  w.weights = weights.data();
}

// Block step: the block (s, B) from the block cache, its entry computed
// first when it is stale.
HOT stepend blockstep(individ& x, walkstate& w, unsigned int B) {
  const threadblock& tb = w.tb;
  const int mode = w.mode;
  const unsigned int s = w.s;
  const size_t slots = w.blockslots;
  const int k = __builtin_ctz(B);
  const unsigned int idx = w.blockoffset[k] + (s >> k);  // blockindex(nmarkers, s, B) off a window
  // The tables only grow, so once they hold the window every block inside it
  // has its entry.
  if (!(w.sized && idx < slots)) {
    sizeblockcache(tb, mode, idx, slots);
    checksized(w);
  }
  const factorentry* facp;
  const probsentry* cpp;
  const blockweights* bwp;
  if (w.sized) {
    if (w.done[idx] != w.gen) computeblock(x, tb, mode, w.gen, s, B, idx);
    facp = &w.factors[idx];
    cpp = &w.cacheprobs[idx];
    bwp = &weightsfor(w.weights[idx], *facp, w.gen);
  } else {
    if (tb.done[mode][idx] != w.gen) computeblock(x, tb, mode, w.gen, s, B, idx);
    facp = &tb.factors[mode][idx];
    cpp = &tb.cacheprobs[mode][idx];
    bwp = &weightsof(tb, mode, idx, *facp, w.gen);
  }
  w.trace.add(tracestep::block, s, B);

  const blockweights& bw = *bwp;
  carryblock(w.probs, *cpp, bw);
  w.result += bw.M;

  if (w.failed()) {
    // Abandoned with the stop point still ahead: later walks of this stop
    // point need not walk.
    if (!w.locked && !w.nostop &&
        (codein(w.stoppos, s + B, w.endmarker - 1) || w.between(s + B, w.endmarker))) {
      tb.quickgen[mode] = w.gen;
      tb.lockpos[mode] = w.stoppos;
      tb.quickfactor[mode] = WALKFAIL;
      w.trace.add(tracestep::hopeless, s, B);
    }
    return w.finish(WALKFAIL);
  }
  w.s = s + B;
  return w.s >= w.endmarker ? stepend::finished : stepend::next;
}

// Lock: the snapshot of the walk at the interval of its stop point, for the
// walks of the same stop point that follow; the tails of the previous lock
// no longer count.
HOT void takelock(walkstate& w) {
  const threadblock& tb = w.tb;
  const int mode = w.mode;
  tb.quickgen[mode] = w.gen;
  tb.quickmark[mode] = (int)w.s;
  tb.lockpos[mode] = w.stoppos;
  tb.quickfactor[mode] = w.result;
  for (int i = 0; i < 4; i++) tb.quickmem[mode][i] = w.probs[i];
  for (int t = 0; t < 4; t++) tb.quickendfactor[mode][t] = 1.0;
  w.locked = true;
  w.trace.add(tracestep::lock, w.s);
  if (w.rec) takesnapshot(w);
}

// Tail at the coded marker s: its emission step with the forced state, then
// the rest of the chromosome, computed once per lock and state.
template <class T>
HOT double tailstep(individ& x, walkstate& w, const T& turner, int stopstate, int phaseflag,
                    bool auxflag) {
  const threadblock& tb = w.tb;
  const int mode = w.mode;
  const unsigned int s = w.s;
  double* probs = w.probs;
  if (stopstate > 3)
    throw std::out_of_range("quickanalyze: stop state " + std::to_string(stopstate) +
                            " is not one of the four states");
  const int t = stopstate;
  w.trace.add(tracestep::tail, s);
  if (w.result + tb.quickendfactor[mode][t] <= w.limit) return WALKFAIL;
  w.result += x.realanalyze<4, T>(tb, turner, (int)s, (int)s + 1, w.stoppos, t, phaseflag,
                                  auxflag, probs);
  if (w.failed()) return WALKFAIL;
  const double p = probs[t];
  if (tb.quickendfactor[mode][t] > 0) {
    double* tail = tb.quickendprobs[mode][t];
    for (int k = 0; k < 4; k++) tail[k] = k == t ? 1 : 0;
    const double r2 =
        x.realanalyze<2, T>(tb, turner, (int)s, (int)s + 1, -1, -1, -1, auxflag, tail);
    const double r3 = x.quickanalyze<true, T>(tb, turner, s + 1, w.endmarker, -1, -1, phaseflag,
                                              auxflag, tail,
                                              (float)(w.limit - tb.quickfactor[mode]));
    tb.quickendfactor[mode][t] = r3 + r2;
  }
  const double total = w.result + tb.quickendfactor[mode][t] + std::log(p);
  if (total > w.limit) {
    for (int k = 0; k < 4; k++) probs[k] = tb.quickendprobs[mode][t][k];
    return total;
  }
  return WALKFAIL;
}

// The single interval m -> m + 1 that holds the stop point, as the full walk
// takes it (a stop position, not a stop-marker code, so the emission step
// uses phase word -1): emission step, first leg to the stop point, floor,
// the state forced, second leg, floor. The emission step is taken from the
// stop-interval entry when the walk arrives with the entry's weights, after
// the memo writes of the tracking (the emission step run on a copy); the
// first leg too when the stop point is the entry's as well.
HOT double stopstep(individ& x, walkstate& w, int stopstate) {
  const threadblock& tb = w.tb;
  const unsigned int m = w.s;
  double* probs = w.probs;
  const double x0 = w.pos[m], x1 = w.pos[m + 1];
  const double legend = w.stopx;
  stopinterval& c = tb.reuse->stop[w.mode];
  double result = 0;
  if (c.stamp == w.gen && c.who == &x && c.mark == m &&
      std::memcmp(c.in, probs, sizeof c.in) == 0) {
    double copy[4];
    std::memcpy(copy, probs, sizeof copy);
    w.emit(x, m, copy);
    result = c.lognorm;
    if (c.hasleg && c.stoppos == w.stoppos) {
      std::memcpy(probs, c.leg, sizeof c.leg);
    } else {
      std::memcpy(probs, c.emitted, sizeof c.emitted);
      fullwalk::transition(tb, probs, (int)m, legend - x0);
      fullwalk::floorweights(probs);
      c.hasleg = true;
      c.stoppos = w.stoppos;
      std::memcpy(c.leg, probs, sizeof c.leg);
    }
  } else {
    c.stamp = 0;
    std::memcpy(c.in, probs, sizeof c.in);
    w.emit(x, m, probs);
    const double Z = probs[0] + probs[1] + probs[2] + probs[3];
    for (int k = 0; k < 4; k++) probs[k] /= Z;
    result += std::log(Z);
    c.lognorm = result;
    std::memcpy(c.emitted, probs, sizeof c.emitted);
    fullwalk::transition(tb, probs, (int)m, legend - x0);
    fullwalk::floorweights(probs);
    c.hasleg = true;
    c.stoppos = w.stoppos;
    std::memcpy(c.leg, probs, sizeof c.leg);
    c.who = &x;
    c.mark = m;
    c.stamp = w.gen;
  }
  if (stopstate >= 0)
    for (int t = 0; t < 4; t++) probs[t] *= (t == stopstate) ? 1 : 0;
  fullwalk::transition(tb, probs, (int)m, x1 - legend);
  fullwalk::floorweights(probs);
  return result;
}

// Whether the single step from s is the stop interval that stopstep takes.
HOT bool sharedstop(const walkstate& w) {
  return w.locked && w.reuse && w.tb.parentcache->on && w.stoppos > -1000 &&
         (int)w.s == w.tb.quickmark[w.mode] && w.between(w.s, w.s + 1);
}

// Single step over an interval s -> s + 1 behind the stop point, as the full
// walk takes it: the stop point lies before x_s and the coded marker (if
// any) before s, so nothing is forced and the emission step uses phase word
// -1; emission step, the whole interval as one leg, floor.
HOT stepend freestep(individ& x, walkstate& w) {
  w.trace.add(tracestep::single, w.s, 1);
  if (w.rec && !w.locked) recordstep(w);
  const unsigned int m = w.s;
  double* probs = w.probs;
  w.emit(x, m, probs);
  const double Z = probs[0] + probs[1] + probs[2] + probs[3];
  for (int k = 0; k < 4; k++) probs[k] /= Z;
  double result = 0;
  result += std::log(Z);
  fullwalk::transition(w.tb, probs, (int)m, w.pos[m + 1] - w.pos[m]);
  fullwalk::floorweights(probs);
  w.result += result;
  if (w.failed()) return w.finish(WALKFAIL);
  w.s++;
  return w.s >= w.endmarker ? stepend::finished : stepend::next;
}

// Single step over the interval s -> s + 1, walked in full.
template <class T>
HOT stepend singlestep(individ& x, walkstate& w, const T& turner, int stopstate, int phaseflag,
                       bool auxflag) {
  w.trace.add(tracestep::single, w.s, 1);
  if (w.rec && !w.locked) recordstep(w);
  if (sharedstop(w)) {
    w.result += stopstep(x, w, stopstate);
    if (w.failed()) return w.finish(WALKFAIL);
    w.s++;
    return w.s >= w.endmarker ? stepend::finished : stepend::next;
  }
  w.result += x.realanalyze<0, T>(w.tb, turner, (int)w.s, (int)w.s + 1, w.stoppos, stopstate,
                                  phaseflag, auxflag, w.probs);
  if (w.failed()) return w.finish(WALKFAIL);
  w.s++;
  return w.s >= w.endmarker ? stepend::finished : stepend::next;
}

#undef HOT

}  // namespace

template <bool resume, class T>
double individ::quickanalyze(const threadblock& tb, const T& turner, unsigned int startmarker,
                             unsigned int endmarker, int stoppos, int stopstate, int phaseflag,
                             bool auxflag, double* probs, float threshold) {
  walktrace& trace = *tb.enginetrace;
  const tracedepth nesting(trace);
  const std::vector<double>& markerposes = tb.run->markerposes;
  if (!windowholds(tb, startmarker, endmarker)) dropwindow(tb);
  walkstate w{tb,
              trace,
              markerposes.data(),
              markerposes.size(),
              blockoffsets(tb, markerposes.size()),
              blockslots(tb),
              modeslot(tb),
              *tb.generation,
              threshold,
              stoppos,
              fullwalk::stopplace(markerposes, startmarker, endmarker, stoppos),
              stoppos == -1,
              endmarker,
              probs};
  if (!probs) throw std::invalid_argument("quickanalyze: no state vector");

  w.s = startmarker;
  if (resume && restart(w) && w.result <= w.limit) return WALKFAIL;
  if (w.s >= endmarker) return w.result;
  if (endmarker >= markerposes.size())
    throw std::out_of_range("quickanalyze: last marker " + std::to_string(endmarker) +
                            " lies outside the map of " + std::to_string(markerposes.size()) +
                            " markers");
  checksized(w);
  w.reuse = tb.reuse->on;
  w.freesteps = w.reuse && tb.run->actrec[0].size() > endmarker &&
                tb.run->actrec[1].size() > endmarker;
  if (w.reuse && tb.parentcache->on) {
    std::vector<emissionentry>& table = tb.reuse->emission[w.mode];
    const size_t want = windowmarkers(*tb.window, markerposes.size());
    if (table.size() < want) table.resize(want);
    w.emission = table.data();
    w.emissionbase = windowbase(*tb.window);
  }
  if (resume && !w.locked && snapshotsafe(w, startmarker))
    fromsnapshot(*this, w, startmarker, threshold);

  // On its first pass the walk of a block computation (no resume) takes only
  // blocks that end before its last marker.
  unsigned int span = endmarker - w.s + (resume ? 1 : 0);
  for (;;) {
    const bool past = w.paststop();
    const unsigned int B = past ? alignedblock(w.s, span) : blocklength(w, span);
    if (B) {
      if (blockstep(*this, w, B) == stepend::finished) return w.result;
    } else {
      if (!w.locked && !w.nostop && (iscode(stoppos, w.s) || w.between(w.s, w.s + 1)))
        takelock(w);
      if (w.locked && stoppos <= -1000 && stopstate >= 0)
        return tailstep(*this, w, turner, stopstate, phaseflag, auxflag);
      const stepend e = past && w.freesteps
                            ? freestep(*this, w)
                            : singlestep(*this, w, turner, stopstate, phaseflag, auxflag);
      if (e == stepend::finished) return w.result;
    }
    span = endmarker - w.s + 1;
  }
}

template double individ::quickanalyze<false, noneturner>(const threadblock&, const noneturner&, unsigned int, unsigned int, int, int, int, bool, double*, float);
template double individ::quickanalyze<true, noneturner>(const threadblock&, const noneturner&, unsigned int, unsigned int, int, int, int, bool, double*, float);
