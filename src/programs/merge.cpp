// originprob-merge: joins output files of runs on some chromosomes of one map
// into one output file, byte for byte the file that one run over all of those
// chromosomes writes (outputfile/merge.h).

#include <CLI/CLI.hpp>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "model/inputerror.h"
#include "outputfile/merge.h"
#include "outputfile/runrecord.h"
#include "outputfile/safeoutput.h"
#include "runrecord/runrecord.h"

namespace {

const char* const NAME = "originprob-merge";

// Refuses a piece whose sex chromosome disagrees with its own run record, or
// with the sex chromosome that the record of another piece names (a piece
// holding that chromosome as an autosome, or another one as the sex
// chromosome), so that the merged record names the merged file's.
void checkrecords(const std::vector<mergepiece>& pieces, const runrecord& merged) {
  std::vector<recordsettings> records;
  for (const mergepiece& p : pieces) {
    records.push_back(readrunrecord(p.name));
    checkrecordagrees(p.file, p.name, records.back());
  }
  if (merged.sexchromosome <= 0) return;
  for (const recordsettings& r : records) {
    if (r.sexchromosome <= 0) continue;
    for (const mergepiece& p : pieces)
      checkrecordagrees(p.file, p.name, r, "the files to merge must come from runs with the same sex chromosome");
    return;  // the records that name one name the same
  }
}

void merge(const std::vector<std::string>& inputs, const std::string& target, const std::vector<std::string>& args) {
  // An output that could not be written whole is refused before the inputs are read.
  checkoutput(target, "output file");
  std::vector<mergepiece> pieces(inputs.size());
  for (size_t i = 0; i < inputs.size(); i++) {
    pieces[i].name = inputs[i];
    readoutputbytes(inputs[i], pieces[i].bytes);
    readmergepiece(pieces[i]);
  }
  mergerecord record = mergedrecord(inputs);
  checkrecords(pieces, record.record);

  safeoutput out(target);
  writemerged(pieces, out.stream());
  const bool direct = out.direct();  // no file of its own to stand beside
  out.commit();
  if (!record.found || direct) return;
  record.record.version = ORIGINPROB_VERSION;
  record.record.arguments = args;
  for (const mergepiece& p : pieces)
    for (const outputchromosome& c : p.file.chromosomes) record.record.chromosomes.push_back(c.number);
  std::sort(record.record.chromosomes.begin(), record.record.chromosomes.end());
  record.record.f2 = pieces[0].file.individuals;  // the sex chromosome stays the records' own
  record.record.end = utcnow();
  writerunrecord(target, record.record);
}

// The first input that is named twice (by the same name or another name of
// the same file), as the message of the refusal; empty when there is none.
std::string namedtwice(const std::vector<std::string>& inputs) {
  for (size_t j = 1; j < inputs.size(); j++)
    for (size_t i = 0; i < j; i++) {
      if (inputs[i] == inputs[j])
        return formatmessage("\"%s\" is named twice; every file to merge is named once", inputs[j].c_str());
      if (samefile(inputs[i], inputs[j]))
        return formatmessage("\"%s\" and \"%s\" are the same file, named twice; every file to merge is named once",
                             inputs[i].c_str(), inputs[j].c_str());
    }
  return "";
}

int run(int argc, char** argv) {
  CLI::App app{
      "Joins output files of originprob runs on some chromosomes of one map (--chromosomes) into one\n"
      "output file: byte for byte the file that one run over all of those chromosomes writes. The files\n"
      "must come from runs on the same data (the same individuals in the same order), and every\n"
      "chromosome may stand in one of them only. A sex chromosome (a chromosome line ending in X or Z)\n"
      "is kept as it is; the files and their run records must agree on which chromosome it is.\n",
      NAME};
  std::vector<std::string> inputs;
  std::string target;
  app.add_option("OUTPUT", inputs, "Output files of originprob to join (in any order)")->required();
  app.add_option("-o,--output", target, "The merged output file (written whole or not at all; not one of the inputs)")
      ->required();
  app.footer(
      "Exit status: 0 when the merged file is written, 1 when an input is refused (a damaged file, other\n"
      "individuals, a chromosome in two files; the message names the file and the line), 2 for a mistake\n"
      "on the command line.");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    fprintf(stderr, "%s: %s (see %s --help)\n", NAME, e.what(), NAME);
    return 2;
  }

  const int same = sameinput(target, inputs);
  if (same >= 0) {
    fprintf(stderr, "%s: -o \"%s\" is the input \"%s\"; the merged file needs a name of its own (see %s --help)\n",
            NAME, target.c_str(), inputs[(size_t)same].c_str(), NAME);
    return 2;
  }
  const std::string twice = namedtwice(inputs);
  if (!twice.empty()) {
    fprintf(stderr, "%s: %s (see %s --help)\n", NAME, twice.c_str(), NAME);
    return 2;
  }
  merge(inputs, target, std::vector<std::string>(argv, argv + argc));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const inputerror& e) {
    fprintf(stderr, "%s: %s\n", NAME, e.what());
    return 1;
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "%s: out of memory\n", NAME);
    return 1;
  }
}
