#pragma once
// The per-chromosome analysis driver: writes the whole output file.

#include <cstdio>

#include "model/globals.h"

// Analyses the individuals of `run` (dropping from `dous` those without
// genotypes) on every chromosome with the engine state `es`, and writes the
// whole output file to `out`.
template <bool full>
void doit(FILE* out, rundata& run, enginestate& es);
