#pragma once
// The files the converter writes: the program's three input files (map,
// pedigree, genotypes) and the tables that lead back to the input (ids,
// markers). Each writer is given an open stream.

#include <cstdio>
#include <string>

#include "import/crossinput.h"
#include "import/families.h"
#include "import/markers.h"

namespace importer {

// A number as the shortest text that reads back as the same double.
std::string shortest(double x);

// The program's map: one position list per sex (the same positions for
// both), distances chosen so that the program's running sums give the
// positions placed.
void writemap(FILE* f, const placement& map, int sexes);
// Family blocks: the number of F2, six lines of founders and F1, the F2;
// each line "number dam sire sex line".
void writepedigree(FILE* f, const pedigreeplan& plan);
// One row per genotyped individual, in the order of the input's samples:
// its number, then the two allele codes of every marker of the map.
void writegenotypes(FILE* f, const crossinput& cross, const placement& map, const pedigreeplan& plan);
// number family id generation sex line
void writeids(FILE* f, const pedigreeplan& plan);
// column name chromosome cm bp alleles
void writemarkers(FILE* f, const crossinput& cross, const placement& map);

}  // namespace importer
