#pragma once
// The tables that go with an input: the pedigree, the founder lines and the
// genetic map.

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "import/crossinput.h"

namespace importer {

// A pedigree table, comma- or tab-separated: a header that names the columns
// id, sire and dam (or father and mother), and optionally sex, line and
// family. 0, NA or an empty field is an unknown parent.
std::vector<individual> readpedigreetable(FILE* f, const std::string& name);

// A table of founder lines: a header that names id and line, and family
// where ids repeat across PLINK families.
struct lineentry {
  std::string family, id, line, where;
};
std::vector<lineentry> readlinestable(FILE* f, const std::string& name);

// A genetic map: chromosome, base pair and cM, one point a line (comma-,
// tab- or space-separated, with or without a header); points sorted by base
// pair per chromosome.
struct geneticmap {
  std::string name;
  std::map<std::string, std::vector<std::pair<long long, double>>> points;  // by chromosome key
  size_t count = 0;
};
geneticmap readgeneticmap(FILE* f, const std::string& name);
// The position in cM of `bp`: linear between the points, flat past the ends.
// `outside` is set when bp lies past either end.
double interpolate(const std::vector<std::pair<long long, double>>& points, long long bp, bool& outside);

}  // namespace importer
