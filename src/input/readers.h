#pragma once
// Readers of the three input files. Each reads an open text stream to its end
// and builds its part of the run data `run`; `name` is used in messages. Input
// that cannot be used is refused by throwing inputerror, before anything is
// stored from the offending record. Input that is valid but very likely a
// mistake is reported with a warning on standard error, and read as always.

#include <cstdio>
#include <string>

#include "input/scanner.h"
#include "model/runoptions.h"

struct rundata;

// Largest marker column count accepted from a map header.
constexpr int MAXMARKERCOLUMNS = 50000000;

// Most "Marker mismatch" lines written for one individual; further missing
// columns are counted in one line.
constexpr int MAXMISMATCHLINES = 1000;

// A chromosome longer than this (in map units, cM) draws a warning.
constexpr double LONGCHROMOSOME = 1000;

// One kind of warning that many records may draw: the first of them is told,
// with the number of the others.
struct firstcase {
  long count = 0;
  std::string text;
  // True for the first case, whose text is to be set.
  bool add() { return count++ == 0; }
  // Writes the warning, if there was a case.
  void report(const runoptions& options) const;
};

// What the pedigree reader saw besides the records, for the check after the
// readers.
struct pedigreenotes {
  std::string name;  // the file name used in messages
  bool empty = true;  // nothing but white space in the file
  long skipped = 0;   // lines with text that do not start with three numbers
  long firstskipped = 0;  // the line of the first of them
  std::string firstskippedtext;
  // While reading: the first of them in the current family (0 for none),
  // and its text, for the refusal of a record read as a family's count.
  long blockskipped = 0;
  std::string blockskippedtext;
  // Records of F1 and F2 whose sex or line column holds a word (read as no
  // code, as always).
  firstcase wordcodes;
};

// What the marker data reader saw, for the check after the readers.
struct markerdatanotes {
  std::string name;
  bool empty = true;
  long records = 0;
};

void readmarkerinfo(rundata& run, FILE* f, const char* name = "marker info file");
void readped(rundata& run, FILE* f, const char* name = "pedigree file");
void readped(rundata& run, FILE* f, const char* name, pedigreenotes& notes);
void readmarkerdata(rundata& run, FILE* f, const char* name = "marker data file");
void readmarkerdata(rundata& run, FILE* f, const char* name, markerdatanotes& notes);

// The check after the three readers: warns when no F2 individual of the
// pedigree is left to analyse, or more than half of them have no genotypes,
// and then tells how many pedigree lines were skipped.
void checkanalysed(const rundata& run, const pedigreenotes& ped, const markerdatanotes& data);

// Writes "warning: " and `text` as one line on standard error, and counts it
// in options.warnings when that is set.
void warning(const runoptions& options, const std::string& text);
// The same where no run's options are at hand (the dialogue's answers, which
// keep no run record; the one notice of fewer threads): not counted.
void warning(const std::string& text);

// The warning of a run that could start only `started` of the `asked` threads
// of its workers (a limit on processes or threads); `why` is the system's
// reason. The run goes on with the threads it has. Written once per process,
// for the first shortfall: the correction loop and the analysis of a run meet
// the same limit.
void fewerthreads(unsigned int asked, unsigned int started, const std::string& why);

