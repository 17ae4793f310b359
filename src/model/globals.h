#pragma once
// The state of a run, and the constants of the engine.
//
// There are no global variables: all state lives in two kinds of object that
// main makes and hands on.
//
// - `rundata` (model/rundata.h), one per run and shared: the settings, the
//   marker map, the registry and `dous`. The readers build it, the correction
//   loop changes genotypes in it; during the analysis the map and the
//   registry are read-only, so every engine state may read them at once.
// - `enginestate` (model/enginestate.h), one per engine: `generation`,
//   `shiftflagmode`, the per-mode tables of the lock, the tail cache and the
//   block cache, the `impossible` memo, the parent cache, the block-weight
//   cache, the leg cache, `reltree` and the trace. Everything in it describes
//   the individual under study of that engine; a worker thread gets an engine
//   state of its own.
//
// The tracking, the walks, the adjustment and the grid walk reach both only
// through a `threadblock` (model/threadblock.h) made from one engine state and
// the run data; the allele-set propagation is handed one too.

#include "model/enginestate.h"
#include "model/individ.h"
#include "model/rundata.h"
#include "model/threadblock.h"

// The sex index whose per-sex values the full walk applies to each of the two
// bits of an inheritance state.
inline constexpr int TYPESEXES[2] = {0, 1};

// Failure value of a walk: -1e15 rounded to single precision.
constexpr double WALKFAIL = (double)(float)-1e15;
