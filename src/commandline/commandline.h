#pragma once
// The command line of the program.
//
//   originprob --map FILE --pedigree FILE --genotypes FILE --output FILE --step CM
//              [--sexes 1|2] [--threads N] [--chromosomes LIST] [--quiet] [--progress]
//              [--corrections FILE] [--qc PREFIX]
//              [--x-chromosome N [--heterogametic SEX]]
//   originprob [--threads N] [--chromosomes LIST] [--quiet] [--progress]
//              [--x-chromosome N [--heterogametic SEX]] < ANSWERS
//   originprob --help | --version
//
// The six settings of a run (--map, --pedigree, --genotypes, --output, --step,
// --sexes) are the answers of the dialogue: given none of them, the program
// asks its questions; given any of them, the five without a default are
// required and nothing is read from standard input. The other options say how
// the run is carried out and go with either.

#include <string>
#include <vector>

// A mistake on the command line: printed as one line with a pointer to
// --help, exit status 2.
struct usagemistake {
  std::string what;
};

// A range of chromosome numbers of --chromosomes, first to last.
struct chromosomerange {
  int first, last;
};

struct commandline {
  bool dialogue = true;  // none of the six settings given: ask for them
  std::string map, pedigree, genotypes, output;
  double step = 0;
  int sexes = 1;
  unsigned int threads = 0;  // 0: one per available core
  // --chromosomes as given, in ascending order and without overlaps; empty:
  // every chromosome of the map. Made into a list once the map is known.
  std::vector<chromosomerange> chromosomes;
  bool quiet = false;
  bool progress = false;  // --progress: a progress line also when standard error is no terminal
  // --corrections: the table of the correction loop's changes; --qc: the
  // prefix of the QC tables PREFIX.markers.csv and PREFIX.individuals.csv.
  // Empty: not asked for.
  std::string corrections, qc;
  // --x-chromosome: the map number (from 1) of the sex chromosome, 0 for
  // none; --heterogametic female: the female carries the one copy (ZW), not
  // the male (XY).
  int xchromosome = 0;
  bool zw = false;
  std::vector<std::string> arguments;  // the command line as given, the program's name first
};

enum class commandaction { run, done };

// Reads the arguments into `cl`. Prints the help or the version and returns
// `done` for --help and --version; throws usagemistake for a mistake.
commandaction parsecommandline(int argc, char** argv, commandline& cl);

// The chromosomes to analyse from the ranges of --chromosomes, for a map of
// `count` chromosomes (empty for every one); throws inputerror naming `mapname`
// when a range reaches beyond the map.
std::vector<int> selectedchromosomes(const std::vector<chromosomerange>& ranges, int count,
                                     const std::string& mapname);

// Refuses (inputerror naming `mapname`) a sex chromosome `n` of --x-chromosome
// beyond a map of `count` chromosomes; 0 (none) always passes.
void checksexchromosome(int n, int count, const std::string& mapname);
