#pragma once
// The bundle of pointers through which the analysis routines reach the shared
// counters and caches, and the turner policy type of the walks.

#include <vector>

#include <boost/array.hpp>

// Number of slots of every per-mode table: one per shift mode.
constexpr int SHIFTMODES = 2;

typedef boost::array<float, 4> factorentry;
typedef boost::array<boost::array<float, 4>, 4> probsentry;

// Empty turner policy: a walk run with it is exactly the plain walk.
struct noneturner {};

// Pointers to the first slot of each global of the engine. Per-mode tables are
// indexed with the current value of *shiftflagmode.
struct threadblock {
  int* generation;
  int* shiftflagmode;
  int* quickmark;
  int* quickgen;
  int* lockpos;
  double* quickfactor;
  double (*quickmem)[4];
  int* impossible;
  std::vector<int>* done;
  std::vector<factorentry>* factors;
  std::vector<probsentry>* cacheprobs;
  double (*quickendfactor)[4];
  double (*quickendprobs)[4][4];
};

// Fills a bundle with the 13 globals, in the order of the members.
threadblock makethreadblock();
