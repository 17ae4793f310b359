#pragma once
// The global working state of a run: settings, marker map and engine caches.

#include <vector>

#include "engine/threadblock.h"
#include "model/individ.h"

// Settings from the dialogue.
extern double discstep;
extern int sexc;
extern double baserec[2];
extern int generation;

// Marker map.
extern std::vector<double> markerposes;
extern std::vector<double> actrec[2];
extern std::vector<unsigned int> chromstarts;
extern std::vector<int> markertranslation;

// Engine state; per-mode tables have one slot per shift mode.
extern int shiftflagmode;
extern int quickmark[SHIFTMODES];
extern int quickgen[SHIFTMODES];
extern int lockpos[SHIFTMODES];
extern double quickfactor[SHIFTMODES];
extern double quickmem[SHIFTMODES][4];
extern int impossible[128];
extern std::vector<int> done[SHIFTMODES];
extern std::vector<factorentry> factors[SHIFTMODES];
extern std::vector<probsentry> cacheprobs[SHIFTMODES];
extern double quickendfactor[SHIFTMODES][4];
extern double quickendprobs[SHIFTMODES][4][4];

extern const int TYPESEXES[2];
extern noneturner none;

// Failure value of a walk: -1e15 rounded to single precision.
constexpr double WALKFAIL = (double)(float)-1e15;
