#pragma once
// Reader of the phenotype table of the QTL scan: a header line of column
// names, then one row per individual, fields separated by commas or (when the
// header holds a tab) by tabs, optionally in double quotes. One column holds
// the individual's number; `NA` or an empty field is a missing value. Every
// departure is refused with an `inputerror` that names the file and the line.

#include <cstdio>
#include <string>
#include <vector>

#include "outputfile/names.h"

struct phenotable {
  std::string path;
  std::vector<std::string> header;
  std::vector<int> ids;     // per row: the individual's number
  std::vector<long> lines;  // per row: its line in the file
  // The columns asked for as numbers, in the order asked: a value per row,
  // NaN where missing.
  std::vector<std::vector<double>> numeric;
  // The columns asked for as factors: the level of each row (an index into
  // `levels`, -1 where missing), levels in the order of their first row.
  // Fields that read as the same number ("2", "2.0") are one level, named as
  // in its first row.
  std::vector<std::vector<int>> factor;
  std::vector<std::vector<std::string>> levels;
};

// Reads the table at `path`. `idcolumn` names the column of the individual
// numbers (empty: the first column); `numeric` and `factors` name the columns
// to read as numbers and as levels. Throws `inputerror` for a file that
// cannot be read, a name that is not in the header, an individual number that
// is missing, not a whole number or given twice, a field that is not a
// number in a numeric column, rows of the wrong length, a column of the
// individual numbers without a name (the row numbers of R's write.csv) when
// `idcolumn` is empty, the id column asked for as a trait, covariate or
// factor, and text in UTF-16 or with lines ending in a CR alone.
//
// With `names` (the ids table of a converted cross), the id column holds the
// original ids instead, turned into the program's numbers through the table;
// where the table's ids repeat across families, the column named `family`
// gives each row's family and the pair is looked up. An id (or pair) that the
// table does not list, or lists twice, is refused, and so is a missing
// `family` column where it is needed.
phenotable readphenotypes(const std::string& path, const std::string& idcolumn,
                          const std::vector<std::string>& numeric, const std::vector<std::string>& factors,
                          const idtable* names = nullptr);
// The same from an open stream; `name` is the file name used in messages.
phenotable readphenotypes(FILE* f, const char* name, const std::string& idcolumn,
                          const std::vector<std::string>& numeric, const std::vector<std::string>& factors,
                          const idtable* names = nullptr);
