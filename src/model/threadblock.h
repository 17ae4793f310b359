#pragma once
// The bundle through which the analysis routines reach one engine state and
// the run data, and the turner policy type of the walks.

#include <cstdint>
#include <vector>

#include "model/enginestate.h"

struct rundata;
class individ;

// Empty turner policy: a walk run with it is exactly the plain walk.
struct noneturner {};

// The one turner object.
inline constexpr noneturner none{};

// Pointers to the first slot of each table of ONE engine state, then to the
// caches it keeps besides, and read access to the run data. Per-mode tables
// are indexed with the current value of *shiftflagmode. The bundle is handed
// on by constant reference; the tables it points to are written through it.
struct threadblock {
  int* generation;
  int* shiftflagmode;
  int* quickmark;
  int* quickgen;
  int* lockpos;
  double* quickfactor;
  double (*quickmem)[4];
  uint64_t* impossible;
  std::vector<int>* done;
  std::vector<factorentry>* factors;
  std::vector<probsentry>* cacheprobs;
  double (*quickendfactor)[4];
  double (*quickendprobs)[4][4];

  parentcachetable* parentcache;
  std::vector<blockweights>* weightcache;  // per mode
  std::vector<legpair>* legcache;
  std::vector<individ*>* reltree;
  walktrace* enginetrace;
  reusestate* reuse;
  markerwindow* window;

  // The map (and the registry); read-only during the analysis.
  const rundata* run;
};

// The bundle of engine state `es` over the run data `run`.
threadblock makethreadblock(enginestate& es, const rundata& run);
