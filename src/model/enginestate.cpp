/*
 * Returns an engine state to its starting values and frees its cache memory; because the
 * generation goes back to 1, old stamps must vanish in the same call, or an entry from an earlier
 * run could pass as current.
 */
#include "model/enginestate.h"

#include <algorithm>

namespace {

template <class T>
void release(std::vector<T>& v) {
  // Swapping with a temporary gives the capacity back, which clear() would keep.
  std::vector<T>().swap(v);
}

}  // namespace

void enginestate::reset() {
  generation = 1;
  shiftflagmode = 0;
  for (int m = 0; m < SHIFTMODES; m++) {
    quickmark[m] = quickgen[m] = lockpos[m] = 0;
    quickfactor[m] = 0;
    for (int s = 0; s < 4; s++) {
      quickmem[m][s] = 0;
      quickendfactor[m][s] = 0;
      for (int t = 0; t < 4; t++) quickendprobs[m][s][t] = 0;
    }
    release(done[m]);
    release(factors[m]);
    release(cacheprobs[m]);
    release(weightcache[m]);
    release(reuse.emission[m]);
    reuse.prefix[m] = prefixsnapshot{};
    reuse.stop[m] = stopinterval{};
  }
  std::fill(impossible, impossible + 128, uint64_t(0));
  parentcache.on = false;
  release(parentcache.entries);
  release(legcache);
  release(reltree);
  enginetrace.reset();
  reuse.on = true;
  reuse.monotone = monotonerange{};
  std::fill(reuse.blockoffset, reuse.blockoffset + 33, 0u);
  reuse.offsetsbase = 0;
  reuse.offsetsfor = 0;
  window = markerwindow{};
}
