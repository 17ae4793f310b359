#pragma once
// The grid walk: origin probabilities of one individual at every grid
// position of one chromosome, from walks with one inheritance state forced at
// the position.

#include <string>

#include "analysis/textblock.h"
#include "model/globals.h"

// What the driver knows of one individual on one chromosome when it hands it
// to the grid walk.
struct gridjob {
  individ* ind = nullptr;
  unsigned int first = 0, last = 0;  // the chromosome's first and last marker
  int shiftcount = 1;
  double shiftll[SHIFTMODES] = {};  // whole-chromosome log-likelihood per shift mode
  double totalll = 0;               // all shift modes combined
  bool rel66 = false;
  int index = 0;                    // the individual's entry in dous
  int originmap[4] = {};            // origin combination of each inheritance state
  // Per shift mode, the whole-chromosome walk before the emission step of the
  // last marker: its log-likelihood and state weights, and whether it ended
  // finite above its threshold. A state forced at the last marker (before its
  // emission step) is read off these; no walk along the chromosome can force
  // a state there.
  bool endvalid[SHIFTMODES] = {};
  double endll[SHIFTMODES] = {};
  double endprobs[SHIFTMODES][4] = {};
  // Where the grid walk's console lines go (see consoleprintf).
  std::string* console = nullptr;
};

// Origin combination under which the weights of each inheritance state are
// filed, from the founder lines of the grandparents that the state names.
// Refuses (inputerror) an individual whose grandparents do not all carry the
// line code 1 or 2, naming the pedigree file, the lines and each of those
// grandparents once.
void makeoriginmap(const individ* ind, const threadblock& tb, int originmap[4]);

// The origin combination s with the bits cleared that the allele code 66 at
// the chromosome's first marker blanks out, in shift mode `mode`.
int maskorigin(int s, const genotype& g, int mode);

// The merge of the four origin weights of an individual with 66 among its own
// or its relatives' codes: of the two heterozygous and of the two homozygous
// combinations only the larger one is kept.
void mergerel66(double posprobs[4]);

// How a grid position is handed to the walks.
enum class stopkind {
  walk,     // the walks force the state at `stoppos`
  lastend,  // at or beyond the last marker: forced before its emission step
};
// The stop position of grid position p on the map of `run`: inside the span
// of the markers p itself; before the first marker that marker's stop-marker
// code; after the last marker, or on a chromosome of one marker, the last
// marker itself.
stopkind gridstop(const rundata& run, long long p, unsigned int first, unsigned int last,
                  int& stoppos);

// Appends one position line per grid position of the chromosome to `block`.
void walkgrid(const gridjob& job, const threadblock& tb, textblock& block);
