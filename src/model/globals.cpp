/*
 * Defines run settings, the marker map, the registry and one set of engine tables at namespace
 * scope, with a function that fills the registry on demand and another that bundles pointers to
 * the tables.
 */
#include "model/globals.h"

double discstep = 0.1;
int sexc = 1;
double baserec[2] = {0, 0};
int generation = 1;

std::vector<double> markerposes;
std::vector<double> actrec[2];
std::vector<unsigned int> chromstarts;
std::vector<int> markertranslation;

individ* individer[INDCAP];
std::vector<individ*> dous;
std::vector<individ*> reltree;

int shiftflagmode = 0;
int quickmark[SHIFTMODES];
int quickgen[SHIFTMODES];
int lockpos[SHIFTMODES];
double quickfactor[SHIFTMODES];
double quickmem[SHIFTMODES][4];
int impossible[128];
std::vector<int> done[SHIFTMODES];
std::vector<factorentry> factors[SHIFTMODES];
std::vector<probsentry> cacheprobs[SHIFTMODES];
double quickendfactor[SHIFTMODES][4];
double quickendprobs[SHIFTMODES][4][4];

const int TYPESEXES[2] = {0, 1};
noneturner none;

individ* getind(int n) {
  // Slot 0 is never handed out, and numbers outside 1..INDCAP - 1 give null, so callers must check
  // the result.
  if (n < 1 || n >= INDCAP) return nullptr;
  // The first request creates the record; later ones return the same pointer.
  if (!individer[n]) {
    individ* p = new individ();
    p->id = n;
    individer[n] = p;
  }
  return individer[n];
}

threadblock makethreadblock() {
  // No table is copied: blocks made here share the same storage, so a write through one shows in
  // the others.
  threadblock tb;
  tb.generation = &generation;
  tb.shiftflagmode = &shiftflagmode;
  tb.quickmark = quickmark;
  tb.quickgen = quickgen;
  tb.lockpos = lockpos;
  tb.quickfactor = quickfactor;
  tb.quickmem = quickmem;
  tb.impossible = impossible;
  tb.done = done;
  tb.factors = factors;
  tb.cacheprobs = cacheprobs;
  tb.quickendfactor = quickendfactor;
  tb.quickendprobs = quickendprobs;
  return tb;
}
