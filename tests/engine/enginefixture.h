#pragma once
// Small pedigrees and maps for the tests of the chromosome walks: one F2
// individual with two parents and four grandparents, built directly in the
// registry, and a map set straight into the run data.

#include <cmath>
#include <string>
#include <vector>

#include "model/globals.h"
#include "testutil.h"

namespace enginefixture {

// Individual numbers of the family: the F2, its parents, their parents.
constexpr int X = 100, P0 = 10, P1 = 11, G00 = 1, G01 = 2, G10 = 3, G11 = 4;

struct family {
  individ *x, *p0, *p1, *g00, *g01, *g10, *g11;
};

// Genotypes at marker m under which state s is the only possible one: the F2
// carries (1, 2), parent 0 (1, 3) and parent 1 (2, 4); allele 1 can only come
// from the grandparent that bit 0 of s names, allele 2 only from the one that
// bit 1 names.
inline void onlystate(const family& f, int m, int s) {
  f.x->markerdata.set(m, genotype(1, 2));
  f.p0->markerdata.set(m, genotype(1, 3));
  f.p1->markerdata.set(m, genotype(2, 4));
  individ* a0 = (s & 1) ? f.g01 : f.g00;
  individ* b0 = (s & 1) ? f.g00 : f.g01;
  individ* a1 = (s & 2) ? f.g11 : f.g10;
  individ* b1 = (s & 2) ? f.g10 : f.g11;
  a0->markerdata.set(m, genotype(1, 1));
  b0->markerdata.set(m, genotype(3, 3));
  a1->markerdata.set(m, genotype(2, 2));
  b1->markerdata.set(m, genotype(4, 4));
}

// Genotypes at marker m under which bit 0 of the state must be `bit0` and
// bit 1 is free (the grandparents of parent 1 are untyped).
inline void side0(const family& f, int m, int bit0) {
  f.x->markerdata.set(m, genotype(1, 5));
  f.p0->markerdata.set(m, genotype(1, 3));
  f.p1->markerdata.set(m, genotype(5, 6));
  (bit0 ? f.g01 : f.g00)->markerdata.set(m, genotype(1, 1));
  (bit0 ? f.g00 : f.g01)->markerdata.set(m, genotype(3, 3));
}

// A test on the walks of one engine state over a fresh run.
class walktest : public testutil::runtest {
 protected:
  // A one-chromosome map with these positions (in steps) and the same
  // exponent per step for both sexes, like the map reader with a step of 1.
  void setmap(const std::vector<double>& pos, double perstep = -0.02) {
    run.markerposes = pos;
    for (int k = 0; k < 2; k++) {
      run.actrec[k].clear();
      for (size_t j = 0; j < pos.size(); j++)
        run.actrec[k].push_back(j > 0 && pos[j] != pos[j - 1] ? perstep : -1.0);
    }
    run.chromstarts = {0, (unsigned int)pos.size()};
  }

  // n markers spaced `gap` steps apart from position 0.
  void evenmap(int n, double gap = 10) {
    std::vector<double> pos;
    for (int j = 0; j < n; j++) pos.push_back(j * gap);
    setmap(pos);
  }

  // Sizes the block cache of every shift mode to the map, as the driver does.
  void sizecaches() {
    for (int m = 0; m < SHIFTMODES; m++) {
      engine.done[m].resize(run.markerposes.size());
      engine.factors[m].resize(run.markerposes.size());
      engine.cacheprobs[m].resize(run.markerposes.size());
    }
  }

  // The F2 family with untyped genotypes at every marker of the map.
  family makefamily() {
    family f;
    f.x = getind(X);
    f.p0 = getind(P0);
    f.p1 = getind(P1);
    f.g00 = getind(G00);
    f.g01 = getind(G01);
    f.g10 = getind(G10);
    f.g11 = getind(G11);
    f.x->parents[0] = f.p0;
    f.x->parents[1] = f.p1;
    f.p0->parents[0] = f.g00;
    f.p0->parents[1] = f.g01;
    f.p1->parents[0] = f.g10;
    f.p1->parents[1] = f.g11;
    f.x->crossgen = 2;
    f.p0->crossgen = f.p1->crossgen = 1;
    for (individ* i : {f.x, f.p0, f.p1, f.g00, f.g01, f.g10, f.g11})
      i->markerdata.assign(run.markerposes.size(), genotype(0, 0));
    return f;
  }

  // The outer steps of the trace as text, e.g. "block(0,8) single(8)"; compute
  // steps only when asked for.
  std::string toptrace(bool withcompute = false, int depth = 0) const {
    std::string r;
    for (const tracestep& t : engine.enginetrace.steps) {
      if (t.depth != depth) continue;
      std::string one;
      switch (t.what) {
        case tracestep::block:
          one = "block(" + std::to_string(t.s) + "," + std::to_string(t.B) + ")";
          break;
        case tracestep::compute:
          if (!withcompute) continue;
          one = "compute(" + std::to_string(t.s) + "," + std::to_string(t.B) + ")";
          break;
        case tracestep::single:
          one = "single(" + std::to_string(t.s) + ")";
          break;
        case tracestep::lock:
          one = "lock(" + std::to_string(t.s) + ")";
          break;
        case tracestep::restart:
          one = "restart(" + std::to_string(t.s) + ")";
          break;
        case tracestep::tail:
          one = "tail(" + std::to_string(t.s) + ")";
          break;
        case tracestep::prefix:
          one = "prefix(" + std::to_string(t.s) + ")";
          break;
        case tracestep::hopeless:
          one = "hopeless(" + std::to_string(t.s) + "," + std::to_string(t.B) + ")";
          break;
      }
      if (!r.empty()) r += " ";
      r += one;
    }
    return r;
  }

  void tracing() {
    engine.enginetrace.on = true;
    engine.enginetrace.clear();
  }
};

// The uncached walk over [start, end], interval by interval.
inline double fullwalk(individ* x, const threadblock& tb, int start, int end, int stoppos,
                       int stopstate, int phaseflag, double* probs) {
  double r = 0;
  for (int m = start; m < end; m++)
    r += x->realanalyze<0, noneturner>(tb, none, m, m + 1, stoppos, stopstate, phaseflag, false,
                                       probs);
  return r;
}

inline double flip(double d, double perstep = -0.02) { return 0.5 * (1 - std::exp(d * perstep)); }

inline double sum4(const double* p) { return p[0] + p[1] + p[2] + p[3]; }

}  // namespace enginefixture
