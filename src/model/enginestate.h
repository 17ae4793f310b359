#pragma once
// The working state of one engine: the counters, the per-mode tables of the
// lock, the tail cache and the block cache, the impossibility memo, and the
// caches that the walks keep besides. Every entry is stamped with this
// state's `generation`, so all entries describe the individual under study of
// this state; two engine states never share an entry. A worker thread that
// runs walks needs an engine state of its own.

#include <cstdint>
#include <vector>

#include <boost/array.hpp>

#include "model/walktrace.h"

class individ;

// Number of slots of every per-mode table: one per shift mode.
constexpr int SHIFTMODES = 2;

typedef boost::array<float, 4> factorentry;
typedef boost::array<boost::array<float, 4>, 4> probsentry;

// Results of the tracking on the parents of the individual under study at
// one marker (see consistency/tracking.h).
struct parentcacheentry {
  const individ* who = nullptr;  // the individual under study
  int stamp = 0;                 // `generation` when filled; 0 is never current
  // [parent slot][genotype position of the allele][flag bit][shift bit];
  // negative = not computed yet.
  double value[2][2][2][2];
};

// The parent cache: one entry per marker, used only while `on` (the analysis
// stage, when genotypes no longer change).
struct parentcachetable {
  bool on = false;
  std::vector<parentcacheentry> entries;
};

// The stretch of markers that the per-marker tables (parent cache, emission
// steps, legs) and the block cache of an engine state hold: while `on`, the
// markers first .. first + count - 1 (the chromosome under study), the entry
// of marker m at m - first and the blocks laid out by windowblocks; while
// off, the whole map, the entry of marker m at m. The driver sets it before
// the walks of an individual on a chromosome, when no entry is current.
struct markerwindow {
  bool on = false;
  unsigned int first = 0;
  size_t count = 0;
};

// The first marker that the tables of `w` hold.
inline unsigned int windowbase(const markerwindow& w) { return w.on ? w.first : 0u; }

// The number of markers that the tables of `w` hold on a map of n markers.
inline size_t windowmarkers(const markerwindow& w, size_t n) { return w.on ? w.count : n; }

// The slot of marker m in a per-marker table of `w`, or `none` when the
// window does not hold it. Off, every marker has its slot m.
inline size_t windowslot(const markerwindow& w, unsigned int m, size_t none) {
  if (!w.on) return m;
  const size_t d = (size_t)m - w.first;
  return m >= w.first && d < w.count ? d : none;
}

// The weights with which a block entry's start states enter a walk: the
// largest factor M and exp(factor - M) for the states within 20 of it, kept
// beside the block cache. An entry's factors are written once per
// generation, before the entry is first used, so the weights hold while they
// carry the generation of the entry.
struct blockweights {
  int stamp = 0;  // `generation` when filled; 0 is never current
  float M = 0;
  double w[4] = {0, 0, 0, 0};
  bool use[4] = {false, false, false, false};  // factor - M >= -20
};

// The transition probabilities of one leg of a marker interval (one per
// difference pattern of a state pair), with the leg length and the two
// exponents they were computed from.
struct legentry {
  double d = 0, a0 = 0, a1 = 0;  // d = 0 never matches: no leg of length 0 is computed
  double T[4] = {0, 0, 0, 0};
};
// The last two legs seen in one interval.
struct legpair {
  legentry e[2];
  int next = 0;
};

// The emission step of the walks at one marker for phase word -1, in one
// shift mode, for the individual under study (see consistency/tracking.h):
// which states the tracking lets through, and the writes into the
// impossibility memo that the tracking of each state makes there, so that a
// walk that takes the step from here leaves the memo as the tracking would.
struct emissionentry {
  static constexpr uint8_t ALWAYS = 255;
  const individ* who = nullptr;  // the individual under study
  int stamp = 0;                 // `generation` when filled; 0 is never current
  uint8_t possible = 0;          // bit s: state s passes
  uint8_t writes = 0;            // bits 2s, 2s + 1: the number of writes of state s
  // Write i of state s: the stamp goes into slot[s][i] unless slot
  // unless[s][i] holds it already (ALWAYS: in any case).
  uint8_t slot[4][2] = {};
  uint8_t unless[4][2] = {};
};

// The walk of a stop position strictly inside a marker interval, up to that
// interval, as the first such walk of a generation took it: on a chromosome
// whose positions do not decrease it is the same for every stop position
// inside that interval. Kept with the emission steps of single intervals that
// it took, for their writes into the impossibility memo.
struct prefixsnapshot {
  static constexpr int MAXSTEPS = 8;
  int stamp = 0;  // `generation`; 0 = none
  const individ* who = nullptr;
  unsigned int startmarker = 0, endmarker = 0;
  unsigned int mark = 0;  // first marker of the interval
  uint32_t threshold = 0;  // bits of the walk's threshold
  double in[4] = {0, 0, 0, 0};  // the weights the walk started from
  double result = 0;
  double probs[4] = {0, 0, 0, 0};
  int steps = 0;
  unsigned int stepmarker[MAXSTEPS] = {};
  double stepprobs[MAXSTEPS][4] = {};
};

// The single interval of a stop point: its emission step, the same for every
// walk that arrives there with the same weights (the walks from one lock and
// from the snapshots of one interval), and its first leg up to the stop
// point, the same besides for every walk of that stop point.
struct stopinterval {
  int stamp = 0;  // `generation`; 0 = none
  const individ* who = nullptr;
  unsigned int mark = 0;        // first marker of the interval
  double in[4] = {0, 0, 0, 0};  // the weights before the emission step
  double lognorm = 0;           // the log-likelihood the step adds
  double emitted[4] = {0, 0, 0, 0};
  bool hasleg = false;
  int stoppos = 0;
  double leg[4] = {0, 0, 0, 0};  // after the first leg and its floor
};

// Whether the positions of a stretch of the map do not decrease, for the
// latest stretch asked about in one generation.
struct monotonerange {
  int stamp = 0;
  const double* map = nullptr;
  size_t n = 0;
  unsigned int from = 0, to = 0;
  bool nondecreasing = false;
};

// What the walks of one generation reuse from each other beyond the caches
// above: the emission steps per marker, the walk up to a stop interval, the
// stop interval itself, and the shape of the map. `on` = false turns all of
// it off (the plain walks); the emission steps, the snapshots and the stop
// interval are used only while the parent cache is on (genotypes fixed).
struct reusestate {
  bool on = true;
  std::vector<emissionentry> emission[SHIFTMODES];
  prefixsnapshot prefix[SHIFTMODES];
  stopinterval stop[SHIFTMODES];
  monotonerange monotone;
  // Besides, not switched by `on`: where the entries of the blocks of size
  // 2^k start in the block cache of the markers offsetsbase ..
  // offsetsbase + offsetsfor - 1, less (offsetsbase >> k), so that block
  // (s, 2^k) has the entry blockoffset[k] + (s >> k) (unsigned arithmetic);
  // blockoffset[32] is the number of entries.
  unsigned int blockoffset[33] = {};
  unsigned int offsetsbase = 0;
  size_t offsetsfor = 0;
};

struct enginestate {
  // Stamp counter of every cache entry, and the current shift mode, which
  // indexes every per-mode table.
  int generation = 1;
  int shiftflagmode = 0;

  // Lock (per mode).
  int quickmark[SHIFTMODES] = {};
  int quickgen[SHIFTMODES] = {};
  int lockpos[SHIFTMODES] = {};
  double quickfactor[SHIFTMODES] = {};
  double quickmem[SHIFTMODES][4] = {};

  // Impossibility memo of the tracking: stamps N x generation + marker in
  // 64 bits, which no run can wrap.
  uint64_t impossible[128] = {};

  // Block cache (per mode): stamp, factors and scaled end vectors per entry.
  std::vector<int> done[SHIFTMODES];
  std::vector<factorentry> factors[SHIFTMODES];
  std::vector<probsentry> cacheprobs[SHIFTMODES];

  // Tail cache (per mode).
  double quickendfactor[SHIFTMODES][4] = {};
  double quickendprobs[SHIFTMODES][4][4] = {};

  // Caches of the walks besides: the parents' tracking results, the block
  // weights, the flip probabilities of the legs, the driver's list of
  // relatives, the trace of the cached walk, and what the walks of one
  // generation reuse from each other.
  parentcachetable parentcache;
  std::vector<blockweights> weightcache[SHIFTMODES];
  std::vector<legpair> legcache;
  std::vector<individ*> reltree;
  walktrace enginetrace;
  reusestate reuse;
  markerwindow window;

  enginestate() = default;
  enginestate(const enginestate&) = delete;
  enginestate& operator=(const enginestate&) = delete;

  // Back to the state of a fresh run: `generation` 1, mode 0, every table
  // zero or empty, every cache empty and the parent cache off.
  void reset();
};
