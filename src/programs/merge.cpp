// originprob-merge: joins output files of runs on some chromosomes of one map
// into one output file, byte for byte the file that one run over all of those
// chromosomes writes: the header with the number of records per chromosome
// and the number of chromosomes, then the chromosome sections in ascending
// order of their numbers, each copied exactly as it stands in its file.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "model/inputerror.h"
#include "outputfile/reader.h"
#include "outputfile/safeoutput.h"
#include "report/runrecord.h"

namespace {

const char* const NAME = "originprob-merge";

struct piece {
  std::string name;
  std::string bytes;  // the file as it is
  outputfile file;    // its layout (the records without their probabilities)
};

// The first record of the file, which stands for its list of individuals, or
// null when the file holds no chromosome.
const std::vector<outputrecord>* individuals(const piece& p) {
  return p.file.chromosomes.empty() ? nullptr : &p.file.chromosomes[0].records;
}

// Refuses pieces that do not come from runs on the same individuals: the same
// number of records, the same individuals in the same order.
void checkindividuals(const std::vector<piece>& pieces) {
  const piece& first = pieces[0];
  for (const piece& p : pieces) {
    if (p.file.individuals != first.file.individuals)
      throw inputerror(formatmessage("%s, line 1: %d records per chromosome, but %s has %d; the files to merge "
                                     "must hold the same individuals",
                                     p.name.c_str(), p.file.individuals, first.name.c_str(), first.file.individuals));
  }
  const piece* reference = nullptr;
  for (const piece& p : pieces) {
    const std::vector<outputrecord>* ids = individuals(p);
    if (!ids) continue;
    if (!reference) {
      reference = &p;
      continue;
    }
    const std::vector<outputrecord>& want = *individuals(*reference);
    for (size_t r = 0; r < ids->size(); r++) {
      if ((*ids)[r].id != want[r].id)
        throw inputerror(formatmessage("%s, line %ld: record %zu of chromosome %d is individual %d, but record %zu of "
                                       "chromosome %d in %s (line %ld) is individual %d; the files to merge must list "
                                       "the same individuals in the same order",
                                       p.name.c_str(), (*ids)[r].line, r + 1, p.file.chromosomes[0].number,
                                       (*ids)[r].id, r + 1, reference->file.chromosomes[0].number,
                                       reference->name.c_str(), want[r].line, want[r].id));
    }
  }
}

struct section {
  int number;
  const piece* from;
  const outputchromosome* chrom;
};

// Every chromosome of every piece in ascending order of the numbers; a
// number that stands in two pieces is refused.
std::vector<section> sections(const std::vector<piece>& pieces) {
  std::vector<section> all;
  for (const piece& p : pieces)
    for (const outputchromosome& c : p.file.chromosomes) all.push_back({c.number, &p, &c});
  std::stable_sort(all.begin(), all.end(), [](const section& a, const section& b) { return a.number < b.number; });
  for (size_t i = 1; i < all.size(); i++) {
    if (all[i].number == all[i - 1].number)
      throw inputerror(formatmessage("%s, line %ld: chromosome %d is also in %s (line %ld); every chromosome may "
                                     "stand in one of the files to merge only",
                                     all[i].from->name.c_str(), all[i].chrom->line, all[i].number,
                                     all[i - 1].from->name.c_str(), all[i - 1].chrom->line));
  }
  return all;
}

void merge(const std::vector<std::string>& inputs, const std::string& target, const std::vector<std::string>& args) {
  std::vector<piece> pieces(inputs.size());
  for (size_t i = 0; i < inputs.size(); i++) {
    pieces[i].name = inputs[i];
    readoutputbytes(inputs[i], pieces[i].bytes);
    pieces[i].file = readoutputtext(pieces[i].bytes, inputs[i].c_str(), false);
  }
  checkindividuals(pieces);
  const std::vector<section> all = sections(pieces);
  mergerecord record = mergedrecord(inputs);

  safeoutput out(target);
  fprintf(out.stream(), "%d %zu\n", pieces[0].file.individuals, all.size());
  for (const section& s : all)
    fwrite(s.from->bytes.data() + s.chrom->begin, 1, s.chrom->end - s.chrom->begin, out.stream());
  const bool direct = out.direct();  // no file of its own to stand beside
  out.commit();
  if (!record.found || direct) return;
  record.record.version = ORIGINPROB_VERSION;
  record.record.arguments = args;
  for (const section& s : all) record.record.chromosomes.push_back(s.number);
  record.record.f2 = pieces[0].file.individuals;
  record.record.end = utcnow();
  writerunrecord(target, record.record);
}

int run(int argc, char** argv) {
  CLI::App app{
      "Joins output files of originprob runs on some chromosomes of one map (--chromosomes) into one\n"
      "output file: byte for byte the file that one run over all of those chromosomes writes. The files\n"
      "must come from runs on the same data (the same individuals in the same order), and every\n"
      "chromosome may stand in one of them only.\n",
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
