#pragma once
// The names tables beside a converted cross, through which the companion
// tools give individuals and markers their original names:
// - the ids table (tab-separated, header naming at least `number` and `id`;
//   `family`, `generation`, `sex` and `line` may follow): the program's number
//   of each individual and the id it had in the input, with its family where
//   ids repeat across families;
// - the markers table (tab-separated, header naming at least `column`, `name`,
//   `chromosome` and `cm`; `bp` and `alleles` may follow): per genotype column
//   (from 1) the marker's name, its chromosome as the input named it, its map
//   position in cM and its base pair. The map's chromosomes are numbered from
//   1 in the order in which they first appear when the rows are taken in
//   column order, as the converter writes the map.
// Columns are found by their header names, in any order; further columns are
// ignored. Every departure is refused with an `inputerror` naming the file and
// the line.

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

struct idname {
  std::string family;  // empty when the input had no families
  std::string id;
  // The sex as the table's `sex` column writes it (the pedigree's code: 1
  // male, 2 female, 0 unknown); empty without the column. Read as a sex only
  // where one is needed (see sexcode).
  std::string sex = {};
};

// The sex that a table writes as `text`: 1 (male) for 1, M, m, male, Male,
// MALE; 2 (female) for 2, F, f, female, Female, FEMALE; 0 (unknown) for an
// empty field, NA and 0; -1 for anything else. Spaces around it are ignored.
int sexcode(const std::string& text);

struct idtable {
  std::string path;
  std::unordered_map<int, idname> byNumber;
  // True when an id stands in more than one family: the id alone does not
  // name an individual, and tables give the family beside it.
  bool needsfamily = false;

  // The name of individual `number`: its original id, or the number itself
  // when the table does not list it.
  std::string name(int number) const;
  // "family/id" where ids need their family, otherwise the id.
  std::string label(int number) const;
  const idname* find(int number) const;
  // The program's number of the individual named `id` (of `family`, where ids
  // need their family; the family is not looked at otherwise): 0 when the
  // table does not list it, -1 when it lists it more than once.
  int number(const std::string& family, const std::string& id) const;

  // Whether the table has a `sex` column.
  bool hassex = false;

  // id -> number, and "family<TAB>id" -> number; -1 for a name listed twice.
  std::unordered_map<std::string, int> byId, byPair;
};

struct markername {
  int column = 0;
  std::string name;
  std::string chromosome;  // as the input named it
  double cm = 0;
  long long bp = -1;  // -1: not given
};

// The markers of one chromosome of the map, along it.
struct namedchromosome {
  std::string name;
  std::vector<markername> markers;  // in ascending cM (ties in column order)
};

struct markertable {
  std::string path;
  std::vector<namedchromosome> chromosomes;  // map chromosome k is chromosomes[k - 1]
  bool hasbp = false;

  // Map chromosome `number` (from 1), or null when the table has fewer.
  const namedchromosome* chromosome(int number) const;
  // The marker that lies at `cm` on chromosome `number` (within 1e-6 cM), or null.
  const markername* at(int number, double cm) const;
  // The names of every marker at `cm` on chromosome `number` (within 1e-6
  // cM), in map order joined by ';'; empty when none lies there.
  std::string namesat(int number, double cm) const;
  // The marker nearest to `cm` (the first of equally near ones), or null when
  // the chromosome has none.
  const markername* nearest(int number, double cm) const;
  // The last marker at or left of `cm` and the first at or right of it (null
  // past the ends).
  const markername* leftof(int number, double cm) const;
  const markername* rightof(int number, double cm) const;
};

idtable readidtable(const std::string& path);
idtable readidtable(FILE* f, const char* name);
markertable readmarkertable(const std::string& path);
markertable readmarkertable(FILE* f, const char* name);
