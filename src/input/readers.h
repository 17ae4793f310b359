#pragma once
// Readers of the three input files. Each reads an open text stream to its end
// and builds its part of the run data `run`; `name` is used in messages. Input
// that cannot be used is refused by throwing inputerror, before anything is
// stored from the offending record.

#include <cstdio>

#include "input/scanner.h"

struct rundata;

// Largest marker column count accepted from a map header.
constexpr int MAXMARKERCOLUMNS = 50000000;

// Most "Marker mismatch" lines written for one individual; further missing
// columns are counted in one line.
constexpr int MAXMISMATCHLINES = 1000;

void readmarkerinfo(rundata& run, FILE* f, const char* name = "marker info file");
void readped(rundata& run, FILE* f, const char* name = "pedigree file");
void readmarkerdata(rundata& run, FILE* f, const char* name = "marker data file");
