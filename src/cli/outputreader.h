#pragma once
// Reader of the output file (header "n k", per chromosome a line "c P1" and n
// records of an identity line, one line of four origin probabilities per grid
// position and an empty line), for the companion tools that tabulate and plot
// it. Every departure from the layout is refused with an `inputerror` that
// names the file and the line.

#include <array>
#include <cstdio>
#include <string>
#include <vector>

// One individual's record on one chromosome.
struct outputrecord {
  int id = 0;
  // One entry per grid position from the chromosome's p0 to its p1: the
  // probabilities p11, p12, p21, p22. Empty when the individual's likelihood
  // on the chromosome was not a number.
  std::vector<std::array<double, 4>> probs;
};

struct outputchromosome {
  int number = 0;  // from 1, in map order
  int p1 = 0;      // last grid position, in steps
  // Number of grid positions: the number of position lines of the records
  // that have any; 0 when no record has position lines (a chromosome without
  // markers, or no individual analysed on it).
  int count = 0;
  // First grid position, in steps: p1 - count + 1 (only meaningful when count > 0).
  int p0 = 0;
  std::vector<outputrecord> records;

  int positions() const { return count; }
};

struct outputfile {
  int individuals = 0;  // n of the header: records per chromosome
  std::vector<outputchromosome> chromosomes;
};

// Reads the whole file at `path`; throws `inputerror` when it cannot be opened
// or does not follow the layout.
outputfile readoutput(const std::string& path);
// Reads from an open stream; `name` is the file name used in messages.
outputfile readoutput(FILE* f, const char* name);

// Column names of the four probabilities, in file order.
extern const char* const ORIGINCOLUMNS[4];
