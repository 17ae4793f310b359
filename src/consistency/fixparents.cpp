// Allele-set propagation: which phase of an individual's genotype at one
// marker the pedigree explains, and the codes its parents must have handed on.

#include <algorithm>
#include <cstdio>

#include "consistency/flags.h"
#include "model/globals.h"

namespace {

// Gives `x` an allele set for every marker up to `count` (at least), keeping
// the sets that exist.
void makeroom(individ* x, unsigned int marker, size_t count) {
  if (x && x->allelesets.size() <= marker) {
    x->allelesets.resize(std::max(count, (size_t)marker + 1));
  }
}

}  // namespace

void individ::fixparents(const threadblock& tb, unsigned int marker, bool lenient) {
  int& shiftflagmode = *tb.shiftflagmode;
  makeroom(parents[0], marker, markerdata.size());
  makeroom(parents[1], marker, markerdata.size());
  makeroom(this, marker, markerdata.size());

  double prob[2] = {0, 0};
  shiftflagmode = 0;
  const trackpossibleparams params = {nullptr};

  // Every inheritance state and both phases, until both phases are known to
  // be possible.
  for (int s = 0; s < 4 && !(prob[0] != 0 && prob[1] != 0); s++) {
    for (int j = 0; j < 2 && !(prob[0] != 0 && prob[1] != 0); j++) {
      if (prob[j] != 0) continue;
      prob[j] = trackpossible<false, false>(tb, 0, marker, 2 * s, j, shiftflagmode, params, 2);
    }
  }
  shiftflagmode++;

  if (prob[0] == 0 && prob[1] == 0) {
    // No phase explains the genotype: it cannot be right.
    printf("Clearing %d:%d\n", id, (int)marker);
    if (marker < markerdata.size()) markerdata[marker] = genotype(0, 0);
    return;
  }

  const genotype g = gen(marker);
  const int codes[2] = {g.first, g.second};
  auto insertfor = [&](int phase) {
    for (int j = 0; j < 2; j++) {
      const int c = codes[phase ^ j];
      if (parents[j] && c != 0) parents[j]->allelesets[marker].insert(c);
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
}
