/*
 * Fills the bundle with addresses inside one engine state and of the run data. No table is copied,
 * so both objects must outlive the bundle, and two bundles of one state write to the same tables.
 */
#include "model/threadblock.h"

#include "model/rundata.h"

threadblock makethreadblock(enginestate& es, const rundata& run) {
  threadblock tb;
  tb.generation = &es.generation;
  tb.shiftflagmode = &es.shiftflagmode;
  tb.quickmark = es.quickmark;
  tb.quickgen = es.quickgen;
  tb.lockpos = es.lockpos;
  tb.quickfactor = es.quickfactor;
  tb.quickmem = es.quickmem;
  tb.impossible = es.impossible;
  tb.done = es.done;
  tb.factors = es.factors;
  tb.cacheprobs = es.cacheprobs;
  tb.quickendfactor = es.quickendfactor;
  tb.quickendprobs = es.quickendprobs;
  tb.parentcache = &es.parentcache;
  tb.weightcache = es.weightcache;
  tb.legcache = &es.legcache;
  tb.reltree = &es.reltree;
  tb.enginetrace = &es.enginetrace;
  tb.reuse = &es.reuse;
  tb.window = &es.window;
  tb.run = &run;
  return tb;
}
