#pragma once
// The genotype correction loop over the whole pedigree.

#include <cstddef>

#include "model/globals.h"

// Corrects the genotypes of the records of `run`; the tracking runs on the
// engine state `es`, whose `generation` rises once per genotyped individual
// and sweep.
//
// The work is shared among workerthreads(run.options.threads) threads, each
// taking stretches of markers; the genotypes, the messages and their order
// do not depend on the number of threads.
void postmarkerdata(rundata& run, enginestate& es);

// The same with stretches of `shortest` markers at least (16 above: fewer
// markers than that are not worth a thread).
void postmarkerdata(rundata& run, enginestate& es, size_t shortest);
