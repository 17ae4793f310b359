#pragma once
// The analysis stage of a run, in two steps: the preparation, which settles
// everything that could refuse the data before the output file is opened, and
// the per-chromosome analysis, which writes the whole output file.

#include <cstdio>
#include <vector>

#include <boost/array.hpp>

#include "model/globals.h"

// What the preparation settles for the analysis.
struct analysisplan {
  // The chromosomes to analyse, counted from 0 in map order, ascending.
  std::vector<unsigned int> chromosomes;
  // The origin map of each entry of `dous`, in its order.
  std::vector<boost::array<int, 4>> originmaps;
};

// Prepares the analysis of `run` after the genotype correction: drops from
// `dous` the individuals without genotypes, refuses (inputerror) a chromosome
// number in run.options.chromosomes that the map does not have and marker
// positions outside the range of grid positions, and makes the origin map of
// every individual left, which refuses grandparents without the line codes 1
// and 2. Writes nothing; the tracking of the origin maps runs on `es`.
analysisplan prepareanalysis(rundata& run, enginestate& es);

// Analyses the individuals of `dous` on the chromosomes of `plan` and writes
// the whole output file to `out`; the log-likelihood lines and the other
// console lines go to standard output, in the same order for every number of
// threads. The work is shared by workerthreads(run.options.threads) worker
// threads: the first works with the engine state `es`, each further one with
// an engine state of its own. With one thread everything runs on the calling
// thread. The calling thread writes the records in order, each as soon as it
// and every record before it are done. The log-likelihood of every record
// goes to run.options.logliks, when set, in the same order.
template <bool full>
void doit(FILE* out, const rundata& run, enginestate& es, const analysisplan& plan);

// Both steps at once.
template <bool full>
void doit(FILE* out, rundata& run, enginestate& es);
