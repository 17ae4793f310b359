#pragma once
// Writers of the output file: header, chromosome lines, records and the
// formatter of one position line.

#include <cstddef>
#include <cstdio>
#include <string>

class textblock;

// "n k": the number of records per chromosome and the number of chromosomes.
void writeheader(FILE* out, int n, int k);
// "chromosome P1": the chromosome number (from 1) and its last grid position.
// The sex chromosome's line carries a third word, `sex` ('X' or 'Z'); 0 for
// an autosome writes the two numbers alone.
void writechromosome(FILE* out, int chromosome, int p1, char sex = 0);
// The identity line, the record's position lines and the empty line.
void writerecord(FILE* out, int id, const char* text);
void writerecord(FILE* out, int id, const textblock& text);

// A console line of the analysis: appended to `*to`, which the driver writes
// to standard output in the order of the records, or written to standard
// output at once when `to` is null.
void consoleprintf(std::string* to, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Length of one position line with four probabilities in [0, 1].
constexpr int POSITIONLINE = 36;
// Formats "%lf\t%lf\t%lf\t%lf\n" into buf (at least `size` bytes); returns the
// length of the whole line, which may exceed size - 1 (the line is then cut).
int formatposition(char* buf, int size, double p0, double p1, double p2, double p3);
// Formats one position line and appends it, however long it is, to `block`;
// returns its length.
std::size_t appendposition(textblock& block, double p0, double p1, double p2, double p3);
