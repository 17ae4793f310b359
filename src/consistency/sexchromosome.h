#pragma once
// The sex chromosome in the genotype correction: who carries one copy of it,
// the checks of the sex codes and of the one-copy genotypes before the loop,
// and the loop's propagation under the sex chromosome's transmission.
//
// XY (runoptions::zw false): a male (sex code 1) has one X, from his mother;
// a female (2) has her father's one X, whole, and one of her mother's two. ZW
// (zw true): the same with the sexes swapped, a female having one Z, from her
// father. The father and the mother are told by the parents' sex codes (where
// they do not tell, slot 0 holds the father, as the pedigree reader puts him
// there). So the homogametic parent (XY: the dam) hands on one
// of its two copies, and the heterogametic parent (XY: the sire) its one copy
// to its homogametic children only: an XY father's X reaches no son.

#include <cstddef>
#include <string>

#include "model/globals.h"

// Whether `ind` carries one copy of the sex chromosome: XY, sex code 1; ZW,
// sex code 2.
bool hemizygous(const individ* ind, const runoptions& o);

// The father and the mother among the two parents of x, by their sex codes;
// where the codes do not tell, parent slot 0 is the father (the pedigree
// reader puts a male there), which is the slot of the output's first digit.
template <class P>
void fatherandmother(P* const (&parents)[2], P*& father, P*& mother) {
  P* a = parents[0];
  P* b = parents[1];
  auto code = [](const P* p) { return p ? p->sexcode : 0; };
  const bool first = !(code(b) == 1 && code(a) != 1) && !(code(a) == 2 && code(b) != 2);
  father = first ? a : b;
  mother = first ? b : a;
}

// Whether `marker` (from 0, in the map's order) lies on the run's sex
// chromosome.
inline bool onsexchromosome(const rundata& run, unsigned int marker) {
  const int n = run.options.sexchromosome;
  return n > 0 && (size_t)n < run.chromstarts.size() && marker >= run.chromstarts[(size_t)n - 1] &&
         marker < run.chromstarts[(size_t)n];
}

// Before the correction loop. Without a sex chromosome nothing happens.
// Otherwise the run is refused (inputerror naming the pedigree file, the
// individuals and their lines) when an F1 or F2, or a founder typed on the
// sex chromosome, has a sex code other than 1 or 2 (two parents of one sex
// are the walk's to refuse); and the calls with two different codes of
// hemizygous individuals on the sex chromosome's markers are cleared, told in
// one warning, counted in a console line beside those of the loop, and handed
// to the run's recorder of changes.
void preparesexchromosome(rundata& run);

// The allele-set propagation from `x` at `marker` of the sex chromosome, as
// propagatecodes does it on an autosome: the phases of x's genotype that its
// parents and grandparents explain under the sex chromosome's transmission
// decide which codes go into which parent's set; a genotype that nothing
// explains is cleared (true; the message is the caller's). A hemizygous x
// hands its one code to its homogametic parent alone, whatever the sweep.
bool propagatesexcodes(individ& x, const threadblock& tb, unsigned int marker, bool lenient);

// The refusal text for the individuals of `run` whose sex codes the sex
// chromosome cannot do without; empty when there are none.
std::string sexcodeproblems(const rundata& run);
