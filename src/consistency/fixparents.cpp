// Allele-set propagation: which phase of an individual's genotype at one
// marker the pedigree explains, and the codes its parents must have handed on.

#include <algorithm>
#include <cstdio>

#include "consistency/flags.h"
#include "consistency/propagation.h"
#include "consistency/tracking.h"
#include "model/globals.h"

namespace {

// A row that does not cover `marker` grows to `count` markers (at least to
// `marker` + 1), keeping its sets.
void cover(individ* x, unsigned int marker, size_t count) {
  if (x && x->allelesets.size() <= marker) x->allelesets.cover(std::max(count, (size_t)marker + 1));
}

}  // namespace

void makeallelesetroom(individ& x, unsigned int marker) {
  const size_t count = x.markerdata.size();
  for (individ* p : x.parents) {
    if (!p) continue;
    cover(p, marker, count);
    p->allelesets.store();
  }
  cover(&x, marker, count);
}

void makeallelesetroom(individ& x) {
  // Over the markers 0 .. count - 1 a row shorter than count grows to count
  // at the first marker it does not cover; a longer one stays.
  const size_t count = x.markerdata.size();
  if (count == 0) return;
  for (individ* p : x.parents) {
    if (!p) continue;
    p->allelesets.cover(count);
    p->allelesets.store();
  }
  x.allelesets.cover(count);
}

bool propagatecodes(individ& x, const threadblock& tb, unsigned int marker, bool lenient) {
  int& shiftflagmode = *tb.shiftflagmode;
  double prob[2] = {0, 0};
  shiftflagmode = 0;

  // The tracking of x at this marker, as trackpossible<false, false> runs it
  // for the walks started here (flag 2s, one phase, shift word 0). While it
  // runs no genotype changes, so the results on the parents are kept for the
  // eight walks in an entry of its own when the engine's parent cache is off
  // (as it is while genotypes change); the memo is read and written as ever.
  studysite site(x, tb, marker);
  parentcacheentry local;
  if (!site.e) {
    double* v = &local.value[0][0][0][0];
    for (int i = 0; i < 16; i++) v[i] = -1;
    site.e = &local;
  }

  // Every inheritance state and both phases, until both phases are known to
  // be possible.
  for (int s = 0; s < 4 && !(prob[0] != 0 && prob[1] != 0); s++) {
    for (int j = 0; j < 2 && !(prob[0] != 0 && prob[1] != 0); j++) {
      if (prob[j] != 0) continue;
      prob[j] = site.state(s, j, shiftflagmode);
    }
  }
  shiftflagmode++;

  if (prob[0] == 0 && prob[1] == 0) {
    // No phase explains the genotype: it cannot be right.
    if (marker < x.markerdata.size()) x.markerdata[marker] = genotype(0, 0);
    return true;
  }

  const genotype g = x.gen(marker);
  const int codes[2] = {g.first, g.second};
  auto insertfor = [&](int phase) {
    for (int j = 0; j < 2; j++) {
      const int c = codes[phase ^ j];
      if (x.parents[j] && c != 0) x.parents[j]->allelesets[marker].insert(c);
    }
  };

  if (prob[0] != 0 && prob[1] != 0) {
    // Open phase: only a lenient sweep hands the codes on, both ways.
    if (lenient) {
      insertfor(0);
      insertfor(1);
    }
  } else {
    insertfor(prob[0] != 0 ? 0 : 1);
  }
  return false;
}

void individ::fixparents(const threadblock& tb, unsigned int marker, bool lenient) {
  makeallelesetroom(*this, marker);
  if (propagatecodes(*this, tb, marker, lenient)) printf("Clearing %d:%d\n", id, (int)marker);
}
