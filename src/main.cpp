// The console program: the dialogue and the run sequence.

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "analysis/driver.h"
#include "consistency/correction.h"
#include "input/answers.h"
#include "input/readers.h"
#include "model/clean.h"
#include "model/globals.h"

namespace {

// One answer line of the dialogue: 254 characters and the terminating zero.
char answer[255];

void readanswer(scanner& in, const char* question) {
  if (!in.readline(answer, sizeof answer))
    throw inputerror(formatmessage("standard input ended before the answer to \"%s\"", question));
  clean(answer);
}

void prompt(const char* text) {
  fputs(text, stdout);
  fflush(stdout);
}

// Opens the named input file, hands it to a reader and closes it.
template <class R>
void readfile(const char* what, R reader) {
  FILE* f = fopen(answer, "r");
  if (!f)
    throw inputerror(formatmessage("cannot open %s \"%s\": %s", what, answer, strerror(errno)));
  const std::string name = answer;
  try {
    reader(f, name.c_str());
  } catch (...) {
    fclose(f);
    throw;
  }
  fclose(f);
}

int runsequence() {
  // The run data, shared by every stage, and the one engine state of the
  // correction loop and the analysis.
  rundata run;
  enginestate engine;
  double& discstep = run.discstep;
  int& sexc = run.sexc;
  double* baserec = run.baserec;
  scanner in(stdin, "standard input");
  numericanswers numbers(in);

  prompt("Discretization step: ");
  if (numbers.readstep(discstep) == scanner::eof)
    throw inputerror("standard input ended before the discretization step was given");
  prompt("Number of sexes in map: ");
  if (numbers.readsexes(sexc) == scanner::eof)
    throw inputerror("standard input ended before the number of sexes was given");
  baserec[0] = baserec[1] = -discstep / 50;
  if (!(discstep > 0) || !std::isfinite(discstep))
    throw inputerror(formatmessage("the discretization step must be a positive finite number, not %g", discstep));
  if (sexc != 1 && sexc != 2)
    throw inputerror(formatmessage("the number of sexes in the map must be 1 or 2, not %d", sexc));
  numbers.finish(answer, sizeof answer);

  prompt("Marker info file: ");
  readanswer(in, "Marker info file: ");
  readfile("marker info file", [&](FILE* f, const char* name) { readmarkerinfo(run, f, name); });

  prompt("Pedigree file: ");
  readanswer(in, "Pedigree file: ");
  pedigreenotes pednotes;
  readfile("pedigree file",
           [&](FILE* f, const char* name) { readped(run, f, name, pednotes); });

  prompt("Marker data file: ");
  readanswer(in, "Marker data file: ");
  markerdatanotes datanotes;
  readfile("marker data file",
           [&](FILE* f, const char* name) { readmarkerdata(run, f, name, datanotes); });
  checkanalysed(run, pednotes, datanotes);

  prompt("Output file: ");
  readanswer(in, "Output file: ");
  const std::string outname = answer;

  postmarkerdata(run, engine);
  // Everything that could refuse the data is settled before the output file is opened.
  const analysisplan plan = prepareanalysis(run, engine);

  FILE* out = fopen(outname.c_str(), "w");
  if (!out)
    throw inputerror(formatmessage("cannot open output file \"%s\": %s", outname.c_str(), strerror(errno)));
  struct stat st;
  const bool regular = fstat(fileno(out), &st) == 0 && S_ISREG(st.st_mode);
  try {
    doit<true>(out, run, engine, plan);
  } catch (...) {
    // A refused analysis leaves no partial file behind.
    fclose(out);
    if (regular) remove(outname.c_str());
    throw;
  }
  fflush(out);
  const bool failed = ferror(out) != 0;
  const int err = errno;
  const bool closefailed = fclose(out) != 0;
  if (failed || closefailed) {
    // A partial file would pass for a complete one: remove what was written.
    if (regular) remove(outname.c_str());
    throw inputerror(formatmessage("writing output file \"%s\" failed: %s", outname.c_str(),
                                   strerror(failed ? err : errno)));
  }
  return 0;
}

}  // namespace

int main() {
  try {
    return runsequence();
  } catch (const inputerror& e) {
    fflush(stdout);
    fprintf(stderr, "%s\n", e.what());
    return 1;
  } catch (const std::bad_alloc&) {
    fflush(stdout);
    fprintf(stderr, "out of memory: the input needs more memory than this machine has\n");
    return 1;
  } catch (const std::exception& e) {
    // A fault of the program itself: say so rather than abort.
    fflush(stdout);
    fprintf(stderr, "internal error: %s\n", e.what());
    return 2;
  }
}
