#pragma once
// How a run is carried out, beside the answers of the dialogue: set once by
// main (the command line) before the stages run, read by them. None of it
// changes a byte of what a run computes for the chromosomes it analyses, but
// the naming of a sex chromosome.

#include <map>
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

// One change of a genotype by the correction loop, as its console line
// reports it ("Clearing", "Correction at").
struct genotypechange {
  // Which rule made it: the propagation's clearing of a genotype that no
  // phase of the parents explains; a strict fill of two codes, or of one, that
  // the offspring require; a lenient clearing of a full genotype of the
  // parental generations that no offspring informs; a lenient fill of a
  // founder's second code, homozygous for the one its offspring require; the
  // clearing, before the sweeps (sweep 0), of a call with two different codes
  // of an individual that carries one copy of the sex chromosome.
  enum rule {
    inconsistent,
    offspringpair,
    offspringcode,
    uninformative,
    founderhomozygous,
    heterozygoushemizygous
  };
  int sweep;  // from 1; 0 before the sweeps
  int id;
  unsigned int marker;  // from 0, in the map's order
  rule why;
  int before[2], after[2];
};

// Receives the changes of the correction loop in the order of its console
// lines, on the thread that writes them.
class correctionsink {
 public:
  virtual ~correctionsink() = default;
  virtual void change(const genotypechange& c) = 0;
};

// The log-likelihood of every analysed individual (the second value of its
// "N,000:" console line), summed over the chromosomes analysed. The analysis
// adds to it in the order of the output file, on the thread that writes it,
// so the sums are the same at every number of threads.
struct loglikelihoodsums {
  std::map<int, double> byid;
  void add(int id, double ll) { byid[id] += ll; }
};

struct runoptions {
  // Worker threads of the correction loop and of the analysis; 0 means one
  // per core available to the process.
  unsigned int threads = 0;
  // Map numbers (from 1) of the chromosomes to analyse, ascending and without
  // repeats; empty means every chromosome of the map. The genotype correction
  // always works on the whole data.
  std::vector<int> chromosomes;
  // Map number (from 1) of the sex chromosome; 0: every chromosome is an
  // autosome. `zw`: the female is the heterogametic sex (a Z and a W), not the
  // male (an X and a Y).
  int sexchromosome = 0;
  bool zw = false;
  // Leave out the per-marker map lines and the per-individual log-likelihood
  // lines of standard output; warnings and errors stay.
  bool quiet = false;
  // Receives the progress of the run; never null.
  progresssink* progress = &noprogress;

  // Receives every genotype change of the correction loop; null when no one
  // asks for them.
  correctionsink* corrections = nullptr;
  // Receives the log-likelihood of every individual on every chromosome
  // analysed; null when no one asks for them.
  loglikelihoodsums* logliks = nullptr;
  // Counts the warnings written (of the readers, the checks and the QC
  // tables), for the run record; null when no one counts them.
  long* warnings = nullptr;

  static inline progresssink noprogress;
};

// The number of worker threads that `threads` asks for: itself when above 0,
// otherwise the cores in the process's affinity mask (at least 1).
unsigned int workerthreads(unsigned int threads);
