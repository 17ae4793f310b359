#pragma once
// Joining output files of runs on some chromosomes of one map into one output
// file: the header with the number of records per chromosome and the number
// of chromosomes, then the chromosome sections in ascending order of their
// numbers, each as it stands in its file. Pieces in the form that the program
// writes give byte for byte the file of one run over all of their
// chromosomes. The last line of a file that lacks its line end (the empty line
// that closes its last record, with blanks or a lone CR, or a chromosome line
// without records) is written as the program writes it, so that the merged
// file is always one the reader accepts.

#include <cstdio>
#include <string>
#include <vector>

#include "outputfile/reader.h"

struct mergepiece {
  std::string name;
  std::string bytes;  // the file as it is
  outputfile file;    // its layout (the records without their probabilities)
};

// Reads the layout of `bytes` into `piece.file`; throws `inputerror` naming
// the file and the line when it is not an output file.
void readmergepiece(mergepiece& piece);

// Refuses pieces that disagree on the sex chromosome: two chromosomes written
// as the sex chromosome (the third word X or Z of their chromosome lines),
// one piece's X beside another's Z. The message names both files and lines.
void checksexchromosome(const std::vector<mergepiece>& pieces);

// Checks that the pieces belong together (the same individuals in the same
// order, no chromosome in two of them, one sex chromosome) and writes the
// merged file to `out`; the chromosome lines keep their third word. Throws
// `inputerror` naming the file and the line before anything is written.
void writemerged(const std::vector<mergepiece>& pieces, FILE* out);
