#pragma once
// From the individuals of the input to the program's pedigree: who is a
// founder, an F1 or an F2 (from the parent links), the founder lines, the
// program numbers, and the family blocks (every F2 family, one pair of F1
// parents, with its grandparents and parents before it).

#include <string>
#include <utility>
#include <vector>

#include "import/crossinput.h"
#include "import/notices.h"
#include "import/tables.h"

namespace importer {

struct lineoptions {
  std::vector<lineentry> table;                    // --lines
  std::vector<std::pair<std::string, int>> names;  // --line NAME=1|2
};

struct person {
  std::string family, id;
  int number = 0;
  int generation = -1;  // 0 founder, 1 F1, 2 F2
  int sex = 0;          // 1 male, 2 female, 0 unknown
  int line = 0;         // 1 or 2 for a founder
  std::string linetext;
  long father = -1, mother = -1;  // indices into the people
  long sample = -1;               // row of the genotype table, -1 for untyped
  bool implicit = false;
  bool parentonly = false;  // named as a parent, not listed itself
  std::string where;
};

// Six lines of founders and F1 (parents before offspring), then the F2.
struct familyblock {
  std::vector<size_t> elders;
  std::vector<size_t> offspring;
};

struct pedigreeplan {
  std::vector<person> people;
  std::vector<familyblock> blocks;
  bool renumbered = false;
  size_t f2families = 0, untyped = 0, parentsonly = 0, fromlines = 0;
  size_t count(int generation) const;
};

// `pedigree` lists the individuals with their parents (the samples
// themselves when the genotype file carries the pedigree columns); every
// sample must be in it.
struct pedigreesources {
  std::string pedigree;        // the file of the pedigree (the .fam, the table)
  std::string samples;         // the file of the samples
  bool bysampleorder = false;  // pedigree[i] is samples[i]
};
pedigreeplan planpedigree(const std::vector<individual>& pedigree, const std::vector<individual>& samples,
                          const pedigreesources& sources, const lineoptions& lines, notices& out);

}  // namespace importer
