#pragma once
// The sex chromosome of a conversion (--x-chromosome): the sex of every
// individual that it needs, the calls of the sex with one copy (males under
// XY, females under ZW), and what the report says of it.

#include <string>

#include "import/crossinput.h"
#include "import/families.h"
#include "import/markers.h"
#include "import/notices.h"

namespace importer {

struct sexchromosomeoptions {
  std::string option;  // as --x-chromosome gives it
  std::string name;    // as the input writes it
  bool zw = false;     // females have the one copy (ZW); else males (XY)
  int onecopy() const { return zw ? 2 : 1; }
  const char* letter() const { return zw ? "Z" : "X"; }
};

// Where the pedigree table gives no sex and the sample file (.fam, .ped)
// does, the sample file's is taken; a table and a sample file that differ
// are refused.
void takesexes(pedigreeplan& plan, const crossinput& cross, const std::string& pedigree);

// The sex chromosome's transmission needs the sex of every F1 and F2 and of
// every founder with genotypes: individuals without one are refused, all at
// once. `rqtl`: the sexes come from the sex column of an R/qtl csv file.
void refuseunknownsexes(const pedigreeplan& plan, bool rqtl = false);

// What became of the calls of the sex with one copy on the sex chromosome.
struct hemizygouscount {
  size_t homozygous = 0;    // haploid calls written as homozygous
  size_t heterozygous = 0;  // heterozygous calls, kept (originprob clears them)
  size_t otherhaploid = 0;  // haploid calls of the other sex or of none, kept as one allele and a missing one
};

// Turns the haploid calls of the sex with one copy on the sex chromosome
// into homozygous ones; counts and warns of the heterozygous calls of that
// sex and of haploid calls of the other.
hemizygouscount hemizygouscalls(crossinput& cross, const placement& map, const pedigreeplan& plan,
                                const sexchromosomeoptions& x, notices& out);

// The map number of the sex chromosome (from 1).
inline size_t mapnumber(const placement& map) { return (size_t)map.sexchromosome + 1; }

// The report's section on the sex chromosome.
std::string sexchromosomereport(const placement& map, const pedigreeplan& plan, const sexchromosomeoptions& x,
                                const hemizygouscount& calls);

}  // namespace importer
