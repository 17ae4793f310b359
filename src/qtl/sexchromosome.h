#pragma once
// The scan on the sex chromosome. On a chromosome whose line in the output
// file carries X (or Z) an F2 of the heterogametic sex (XY males, ZW
// females) has one copy: it is written on the diagonal, p11 or p22. An F2 of
// the homogametic sex has two copies, one of which is fixed by the pedigree:
// the copy from the sire under XY (the first digit of its columns), the copy
// from the dam under ZW (the second digit); only two of its four columns are
// non-zero, and which two tells the line of that fixed copy (the direction
// of the cross).
//
// The null model on the sex chromosome gains two columns: the homogametic
// sex, and among the homogametic F2 the line 2 of the fixed copy. a is
// estimated from both sexes; d and i only at positions where homogametic F2
// of both lines of the fixed copy are used (a alone otherwise, reported as
// the a + d model with d NA). The permutations of the sex chromosome exchange
// rows only within these classes.

#include <string>
#include <vector>

#include "outputfile/reader.h"
#include "qtl/hkscan.h"

namespace scan {

// The class of a trait row on the sex chromosome.
enum sexclass : int {
  NOCLASS = -1,   // no probabilities there (or all 0): not used
  HEMIZYGOUS = 0, // one copy
  FIXEDLINE1 = 1, // two copies, the fixed one of line 1
  FIXEDLINE2 = 2, // two copies, the fixed one of line 2
};

// The heterogametic sex code of the sex chromosome `c`: 1 (male) for X, 2
// (female) for Z.
int heterogametic(const outputchromosome& c);

// The class of every row of `t` on the sex chromosome `c`, from the row's sex
// (t.sex: 1 or 2 for every row with probabilities there) and the columns of
// its record. Throws `inputerror`, naming `path` and the record's line, for a
// heterogametic individual with probabilities off the diagonal and for a
// homogametic one whose fixed copy is of both lines.
std::vector<int> classify(const outputchromosome& c, const traitdata& t, const std::string& path);

// The trait of the scan on the sex chromosome: the null model's columns of
// `t` with the two columns of the sex chromosome after them, and its rows'
// strata of the permutations (those of `t`, each split by class).
traitdata sextrait(const traitdata& t, const std::vector<int>& classes, char sex);

// Whether the rows `used` (indices into the trait's rows) hold homogametic
// individuals of both lines of the fixed copy.
bool bothdirections(const std::vector<int>& used, const std::vector<int>& classes);

}  // namespace scan
