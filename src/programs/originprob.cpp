// The console program: the command line or the dialogue, and the run sequence.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "analysis/driver.h"
#include "commandline/commandline.h"
#include "commandline/progressline.h"
#include "consistency/correction.h"
#include "consistency/sexchromosome.h"
#include "input/answers.h"
#include "input/readers.h"
#include "model/clean.h"
#include "model/globals.h"
#include "outputfile/safeoutput.h"
#include "runrecord/corrections.h"
#include "runrecord/qctables.h"
#include "runrecord/runrecord.h"

namespace {

// The settings of a run, from the command line or asked for one by one.
class settings {
 public:
  settings(const commandline& cl, scanner& in) : cl_(cl), in_(in) {}

  bool dialogue() const { return cl_.dialogue; }

  // An answer of the dialogue: the question is written, the line read and
  // cleaned. Without the dialogue: the value of the option.
  std::string file(const char* question, const std::string& given) {
    if (!cl_.dialogue) return given;
    prompt(question);
    if (!readanswer(in_, answer_, sizeof answer_, question))
      throw inputerror(formatmessage("standard input ended before the answer to \"%s\"", question));
    clean(answer_);
    return answer_;
  }

  // The step and the number of sexes; refused when out of range.
  void numbers(rundata& run) {
    double& discstep = run.discstep;
    int& sexc = run.sexc;
    if (cl_.dialogue) {
      numbers_ = std::make_unique<numericanswers>(in_);
      prompt("Discretization step: ");
      if (numbers_->readstep(discstep) == scanner::eof)
        throw inputerror("standard input ended before the discretization step was given");
      prompt("Number of sexes in map: ");
      if (numbers_->readsexes(sexc) == scanner::eof)
        throw inputerror("standard input ended before the number of sexes was given");
    } else {
      discstep = cl_.step;
      sexc = cl_.sexes;
    }
    run.baserec[0] = run.baserec[1] = -discstep / 50;
    if (!(discstep > 0) || !std::isfinite(discstep))
      throw inputerror(formatmessage("the discretization step must be a positive finite number, not %g", discstep));
    if (sexc != 1 && sexc != 2)
      throw inputerror(formatmessage("the number of sexes in the map must be 1 or 2, not %d", sexc));
    // The rest of the line of the last number, and what of it was not used.
    if (numbers_) numbers_->finish(answer_, sizeof answer_, run.options);
  }

 private:
  static void prompt(const char* text) {
    fputs(text, stdout);
    fflush(stdout);
  }

  const commandline& cl_;
  scanner& in_;
  std::unique_ptr<numericanswers> numbers_;
  // One answer line of the dialogue: 254 characters and the terminating zero.
  char answer_[255];
};

// Opens the named input file, hands it to a reader and closes it.
template <class R>
void readfile(rundata& run, const char* what, const std::string& name, R reader) {
  run.options.progress->reading(name.c_str());
  FILE* f = fopen(name.c_str(), "r");
  if (!f)
    throw inputerror(formatmessage("cannot open %s \"%s\": %s", what, name.c_str(), strerror(errno)));
  try {
    reader(f, name.c_str());
  } catch (...) {
    fclose(f);
    throw;
  }
  fclose(f);
}

// The analysis and the output file. The file is written through a temporary
// file beside it and put in place when complete: a run that is refused, fails
// to write or is stopped by a signal leaves an existing file as it was.
void analyse(rundata& run, enginestate& engine, const analysisplan& plan,
             const std::string& outname) {
  safeoutput out(outname);
  doit<true>(out.stream(), run, engine, plan);
  out.commit();
}

// Writes `text` to a table opened before the analysis, and puts it in place.
void writetable(safeoutput& out, const std::string& text) {
  fwrite(text.data(), 1, text.size(), out.stream());
  out.commit();
}

bool regularfile(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// What the run records beside its output and in its tables, gathered while it
// runs: the genotypes as read, the changes of the correction, the times.
struct runnotes {
  const commandline& cl;
  changelog changes;
  typedgenotypes before;
  loglikelihoodsums logliks;
  runrecord record;
  // The tables, opened before the output file, so that a table that cannot
  // be written stops the run before the analysis; put in place after it.
  std::unique_ptr<safeoutput> correctionsfile, markersfile, individualsfile;

  explicit runnotes(const commandline& c) : cl(c) { record.start = utcnow(); }
  // A command-line run keeps a record; the tables are asked for.
  bool wanted() const { return !cl.dialogue || !cl.corrections.empty() || !cl.qc.empty(); }

  // Before the correction: the inputs and the genotypes as read.
  void inputsread(rundata& run, const std::string (&names)[3]) {
    if (!wanted()) return;
    run.options.corrections = &changes;
    if (!cl.qc.empty()) {
      before = counttyped(run);
      run.options.logliks = &logliks;
    }
    if (cl.dialogue) return;
    const char* const roles[] = {"map", "pedigree", "genotypes"};
    for (int i = 0; i < 3; i++) {
      runrecord::input in;
      if (regularfile(names[i])) {
        in = describeinput(roles[i], names[i]);
      } else {
        in.role = roles[i];
        in.path = names[i];
      }
      record.inputs.push_back(in);
    }
  }

  // Before the output file: the tables asked for are opened.
  void opentables() {
    if (!cl.corrections.empty()) correctionsfile = std::make_unique<safeoutput>(cl.corrections, "corrections table");
    if (!cl.qc.empty()) {
      markersfile = std::make_unique<safeoutput>(cl.qc + ".markers.csv", "QC table");
      individualsfile = std::make_unique<safeoutput>(cl.qc + ".individuals.csv", "QC table");
    }
  }

  // After the output file: the tables, the QC warnings and the record.
  void written(const rundata& run, const analysisplan& plan, const std::string& outname) {
    if (!wanted()) return;
    const markerplaces places = placesof(run);
    if (correctionsfile) writetable(*correctionsfile, correctionstable(changes.changes(), places));
    if (markersfile) {
      const qctables t = tabulate(before, changes.changes());
      writetable(*markersfile, markerstable(run, places, before, t));
      writetable(*individualsfile, individualstable(before, t, logliks.byid));
      for (const std::string& w : qcwarnings(places, t)) warning(run.options, w);
    }
    if (cl.dialogue || !regularfile(outname)) return;
    record.program = "originprob";
    record.version = ORIGINPROB_VERSION;
    record.arguments = cl.arguments;
    record.step = run.discstep;
    record.sexes = run.sexc;
    record.sexchromosome = run.options.sexchromosome;
    record.zw = run.options.zw;
    for (unsigned int c : plan.chromosomes) record.chromosomes.push_back((int)c + 1);
    record.threads = workerthreads(run.options.threads);
    record.f2 = (long long)run.dous.size();
    record.corrections = (long long)changes.changes().size();
    record.warnings = *run.options.warnings;  // of the readers, the checks and the QC
    record.end = utcnow();
    writerunrecord(outname, record);
  }
};

int runsequence(const commandline& cl, progresssink& progress) {
  // The warnings of the run, counted for its record; the run data, shared by
  // every stage, and the one engine state of the correction loop and the
  // analysis.
  long warnings = 0;
  rundata run;
  enginestate engine;
  run.options.warnings = &warnings;
  run.options.threads = cl.threads;
  run.options.quiet = cl.quiet;
  run.options.progress = &progress;
  run.options.sexchromosome = cl.xchromosome;
  run.options.zw = cl.zw;
  scanner in(stdin, "standard input");
  settings ask(cl, in);

  ask.numbers(run);

  const std::string mapname = ask.file("Marker info file: ", cl.map);
  readfile(run, "marker info file", mapname, [&](FILE* f, const char* name) { readmarkerinfo(run, f, name); });
  run.options.chromosomes =
      selectedchromosomes(cl.chromosomes, run.chromstarts.empty() ? 0 : (int)run.chromstarts.size() - 1, mapname);
  checksexchromosome(cl.xchromosome, run.chromstarts.empty() ? 0 : (int)run.chromstarts.size() - 1, mapname);

  const std::string pedname = ask.file("Pedigree file: ", cl.pedigree);
  pedigreenotes pednotes;
  readfile(run, "pedigree file", pedname, [&](FILE* f, const char* name) { readped(run, f, name, pednotes); });

  const std::string dataname = ask.file("Marker data file: ", cl.genotypes);
  markerdatanotes datanotes;
  readfile(run, "marker data file", dataname,
           [&](FILE* f, const char* name) { readmarkerdata(run, f, name, datanotes); });
  checkanalysed(run, pednotes, datanotes);

  const std::string outname = ask.file("Output file: ", cl.output);
  // Never written over an input (the command line has refused that already).
  const int same = sameinput(outname, {mapname, pedname, dataname});
  if (same >= 0) {
    const char* const what[] = {"marker info file", "pedigree file", "marker data file"};
    const std::string& name = same == 0 ? mapname : same == 1 ? pedname : dataname;
    throw inputerror(formatmessage("the output file \"%s\" is the %s \"%s\"; the output needs a name of its own",
                                   outname.c_str(), what[same], name.c_str()));
  }
  // A file that could not be written whole is refused before the work.
  checkoutput(outname);

  runnotes notes(cl);
  notes.inputsread(run, {mapname, pedname, dataname});
  preparesexchromosome(run);
  postmarkerdata(run, engine);
  // Everything that could refuse the data is settled before the output file is opened.
  const analysisplan plan = prepareanalysis(run, engine);
  notes.opentables();

  analyse(run, engine, plan, outname);
  notes.written(run, plan, outname);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  commandline cl;
  try {
    if (parsecommandline(argc, argv, cl) == commandaction::done) return fflush(stdout) == 0 ? 0 : 1;
  } catch (const usagemistake& e) {
    fprintf(stderr, "originprob: %s (see originprob --help)\n", e.what.c_str());
    return 2;
  }

  // The progress line: on a terminal, or when asked for; never in the
  // dialogue unless asked for, which stays as it always was.
  std::unique_ptr<progressline> line;
  if (cl.progress || (!cl.dialogue && isatty(2))) line = std::make_unique<progressline>();
  progresssink& progress = line ? *line : runoptions::noprogress;

  try {
    const int status = runsequence(cl, progress);
    progress.finished();
    return status;
  } catch (const inputerror& e) {
    progress.finished();
    fflush(stdout);
    fprintf(stderr, "%s\n", e.what());
    return 1;
  } catch (const std::bad_alloc&) {
    progress.finished();
    fflush(stdout);
    fprintf(stderr, "out of memory: the input needs more memory than this machine has\n");
    return 1;
  } catch (const std::exception& e) {
    // A fault of the program itself: say so rather than abort.
    progress.finished();
    fflush(stdout);
    fprintf(stderr, "internal error: %s\n", e.what());
    return 2;
  }
}
