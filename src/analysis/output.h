#pragma once
// Writers of the output file: header, chromosome lines, records and the
// formatter of one position line.

#include <cstdio>

// "n k": the number of records per chromosome and the number of chromosomes.
void writeheader(FILE* out, int n, int k);
// "chromosome P1": the chromosome number (from 1) and its last grid position.
void writechromosome(FILE* out, int chromosome, int p1);
// The identity line, the record's position lines and the empty line.
void writerecord(FILE* out, int id, const char* text);

// Length of one position line with four probabilities in [0, 1].
constexpr int POSITIONLINE = 36;
// Formats "%lf\t%lf\t%lf\t%lf\n" into buf (at least `size` bytes); returns its length.
int formatposition(char* buf, int size, double p0, double p1, double p2, double p3);
