#pragma once
// The genotype correction loop over the whole pedigree.

#include "model/globals.h"

// Corrects the genotypes of the records of `run`; the tracking runs on the
// engine state `es`, whose `generation` rises once per genotyped individual
// and sweep.
void postmarkerdata(rundata& run, enginestate& es);
