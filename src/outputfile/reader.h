#pragma once
// Reader of the output file (header "n k", per chromosome a line "c P1" and n
// records of an identity line, one line of four origin probabilities per grid
// position and an empty line), for the companion tools that tabulate, plot and
// merge it. A file holds all chromosomes of the map (numbers 1 to k) or some of
// them (a run restricted to some chromosomes): the numbers are the chromosomes'
// numbers in the map, at least 1 and strictly ascending through the file. The
// four probabilities of a position line sum to 1 (within 1e-4), or are all 0.
// Every departure from the layout is refused with an `inputerror` that names
// the file and the line (a UTF-16 file and a byte order mark before the header
// are named as such).

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// One individual's record on one chromosome.
struct outputrecord {
  int id = 0;
  long line = 0;  // the number of its identity line in the file
  // One entry per grid position from the chromosome's p0 to its p1: the
  // probabilities p11, p12, p21, p22. Empty when the individual's likelihood
  // on the chromosome was not a number, and when the file was read without
  // keeping the probabilities.
  std::vector<std::array<double, 4>> probs;
  // Number of position lines of the record (probs.size() when they are kept).
  int lines = 0;
};

struct outputchromosome {
  int number = 0;  // the chromosome's number in the map (from 1)
  int p1 = 0;      // last grid position, in steps
  // 'X' or 'Z' for the sex chromosome (the third word of its chromosome
  // line), 0 for an autosome.
  char sex = 0;
  // Number of grid positions: the number of position lines of the records
  // that have any; 0 when no record has position lines (a chromosome without
  // markers, or no individual analysed on it).
  int count = 0;
  // First grid position, in steps: p1 - count + 1 (only meaningful when count > 0).
  int p0 = 0;
  std::vector<outputrecord> records;
  // Where the chromosome stands in the file: the number of its chromosome line,
  // and its bytes, from the start of the chromosome line up to (not including)
  // `end`, the end of the empty line that closes its last record (of the
  // chromosome line itself when the file has no records).
  long line = 0;
  size_t begin = 0, end = 0;

  int positions() const { return count; }
};

struct outputfile {
  int individuals = 0;  // n of the header: records per chromosome
  std::vector<outputchromosome> chromosomes;
};

// Reads the whole file at `path` (held in memory and read as readoutputtext
// reads it); throws `inputerror` when it cannot be opened or read, or does not
// follow the layout.
outputfile readoutput(const std::string& path);
// Reads from an open stream; `name` is the file name used in messages.
outputfile readoutput(FILE* f, const char* name);
// Reads a file held in memory. With `keepprobs` false every line is checked as
// usual, but the records keep only their number of position lines. A large
// text has its position lines read on all cores, with the same result and the
// same refusal as line by line.
outputfile readoutputtext(const std::string& text, const char* name, bool keepprobs = true);
// The same with the position lines read on `threads` threads whatever the
// size of the text (0: as readoutputtext above).
outputfile readoutputtext(const std::string& text, const char* name, bool keepprobs, unsigned threads);
// Reads the whole file at `path` into `text` (its bytes as they are); throws
// `inputerror` when it cannot be opened or read.
void readoutputbytes(const std::string& path, std::string& text);

// Reads one position line, its bytes [p, p + len) without its line end, as
// the reader reads the position lines of a file: true with its four
// probabilities in `out`, false where the reader refuses the line.
bool readpositionline(const char* p, size_t len, std::array<double, 4>& out);

// The chromosome numbers of the file in words, runs of consecutive numbers
// joined: "chromosomes 2, 5-7", "chromosome 3", "no chromosome".
std::string chromosomelist(const outputfile& file);

// Column names of the four probabilities, in file order.
extern const char* const ORIGINCOLUMNS[4];
