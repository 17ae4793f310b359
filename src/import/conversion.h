#pragma once
// The whole conversion: read the input and its tables, place the markers,
// build the families, write the files.

#include <string>
#include <utility>
#include <vector>

#include "import/markers.h"
#include "import/notices.h"

namespace importer {

enum class inputformat { bed, ped, vcf, rqtl };

struct importoptions {
  inputformat format = inputformat::bed;
  std::string source;  // the PLINK prefix or the file
  std::string out;     // the prefix of the files written
  std::string pedigree, lines;
  std::vector<std::pair<std::string, int>> linenames;  // --line NAME=1|2
  positionsource from = positionsource::column;
  std::string unit = "cM";  // of the position column: cM or M
  std::string geneticmap;
  double rate = 0;  // cM per Mb
  int sexes = 1;
  std::vector<std::string> chromosomes;  // chromosome keys to keep
  std::string xchromosome;               // the sex chromosome's name in the input, kept; empty: none
  bool zw = false;                       // --heterogametic female: the female has one copy (ZW)
  std::string rqtlgenotypes;
};

// The input files that the options name (for the check that no output
// overwrites one of them).
std::vector<std::string> inputfiles(const importoptions& o);
// The files written, in the order of the list.
std::vector<std::string> outputfiles(const std::string& out);

struct importresult {
  std::string summary;  // one line: what was converted
  std::string command;  // the originprob command line for the converted data
  std::string sexline;  // where the sex chromosome went, or empty
};

importresult convert(const importoptions& o, notices& out);

}  // namespace importer
