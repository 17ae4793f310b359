#pragma once
// How a run is carried out, beside the answers of the dialogue: set once by
// main (the command line) before the stages run, read by them. None of it
// changes a byte of what a run computes for the chromosomes it analyses.

#include <vector>

// Where a long run stands, for a progress line. The stages report to it from
// one thread at a time (the main thread, or the one that emits the results in
// order); every report is cheap. The default reports nothing.
class progresssink {
 public:
  virtual ~progresssink() = default;
  // An input file is being read.
  virtual void reading(const char* /*what*/) {}
  // Sweep `n` (from 1) of the genotype correction begins.
  virtual void sweep(int /*n*/) {}
  // The analysis of chromosome `c` (its map number), the `index`-th (from 1)
  // of `count` chromosomes to analyse, begins with `individuals` to go.
  virtual void chromosome(int /*c*/, int /*index*/, int /*count*/, long long /*individuals*/) {}
  // One more individual of the current chromosome is done.
  virtual void individualdone() {}
  // The run has ended (successfully or not); a progress line is cleared.
  virtual void finished() {}
};

struct runoptions {
  // Worker threads of the correction loop and of the analysis; 0 means one
  // per core available to the process.
  unsigned int threads = 0;
  // Map numbers (from 1) of the chromosomes to analyse, ascending and without
  // repeats; empty means every chromosome of the map. The genotype correction
  // always works on the whole data.
  std::vector<int> chromosomes;
  // Leave out the per-marker map lines and the per-individual log-likelihood
  // lines of standard output; warnings and errors stay.
  bool quiet = false;
  // Receives the progress of the run; never null.
  progresssink* progress = &noprogress;

  static inline progresssink noprogress;
};

// The number of worker threads that `threads` asks for: itself when above 0,
// otherwise the cores in the process's affinity mask (at least 1).
unsigned int workerthreads(unsigned int threads);
