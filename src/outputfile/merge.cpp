#include "outputfile/merge.h"

#include <algorithm>

#include "model/inputerror.h"

namespace {

// The first record of the file, which stands for its list of individuals, or
// null when the file holds no chromosome.
const std::vector<outputrecord>* individuals(const mergepiece& p) {
  return p.file.chromosomes.empty() ? nullptr : &p.file.chromosomes[0].records;
}

// Refuses pieces that do not come from runs on the same individuals: the same
// number of records, the same individuals in the same order.
void checkindividuals(const std::vector<mergepiece>& pieces) {
  const mergepiece& first = pieces[0];
  for (const mergepiece& p : pieces) {
    if (p.file.individuals != first.file.individuals)
      throw inputerror(formatmessage("%s, line 1: %d records per chromosome, but %s has %d; the files to merge "
                                     "must hold the same individuals",
                                     p.name.c_str(), p.file.individuals, first.name.c_str(), first.file.individuals));
  }
  const mergepiece* reference = nullptr;
  for (const mergepiece& p : pieces) {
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
  const mergepiece* from;
  const outputchromosome* chrom;
};

// Every chromosome of every piece in ascending order of the numbers; a
// number that stands in two pieces is refused.
std::vector<section> sections(const std::vector<mergepiece>& pieces) {
  std::vector<section> all;
  for (const mergepiece& p : pieces)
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

// Writes the section's bytes as they stand. The last line of a file may lack
// its line end (and the empty line that closes the last record may then hold
// blanks or a lone CR): such a last line is written in the form the program
// writes, so that the section after it starts on a line of its own.
void writesection(const section& s, FILE* out) {
  const std::string& bytes = s.from->bytes;
  const size_t begin = s.chrom->begin;
  size_t end = s.chrom->end;  // after the last line and its line end
  if (end > begin && bytes[end - 1] == '\n') {
    fwrite(bytes.data() + begin, 1, end - begin, out);
    return;
  }
  if (end > begin && bytes[end - 1] == '\r') end--;
  // The start of the last line.
  const size_t nl = end > begin ? bytes.rfind('\n', end - 1) : std::string::npos;
  const size_t last = nl == std::string::npos || nl < begin ? begin : nl + 1;
  const bool closing = !s.chrom->records.empty();  // the last line is the empty line of a record
  fwrite(bytes.data() + begin, 1, (closing ? last : end) - begin, out);
  fputc('\n', out);
}

}  // namespace

void checksexchromosome(const std::vector<mergepiece>& pieces) {
  const mergepiece* first = nullptr;
  const outputchromosome* sex = nullptr;
  for (const mergepiece& p : pieces)
    for (const outputchromosome& c : p.file.chromosomes) {
      if (!c.sex) continue;
      if (!sex) {
        first = &p;
        sex = &c;
        continue;
      }
      if (c.sex != sex->sex)
        throw inputerror(formatmessage("%s, line %ld: chromosome %d is written as the sex chromosome %c, but %s "
                                       "(line %ld) writes chromosome %d as %c; the files to merge must come from "
                                       "runs with the same heterogametic sex",
                                       p.name.c_str(), c.line, c.number, c.sex, first->name.c_str(), sex->line,
                                       sex->number, sex->sex));
      if (c.number != sex->number)
        throw inputerror(formatmessage("%s, line %ld: chromosome %d is written as the sex chromosome (%c), but %s "
                                       "(line %ld) writes chromosome %d as the sex chromosome; the files to merge "
                                       "must come from runs with the same sex chromosome",
                                       p.name.c_str(), c.line, c.number, c.sex, first->name.c_str(), sex->line,
                                       sex->number));
    }
}

void readmergepiece(mergepiece& piece) { piece.file = readoutputtext(piece.bytes, piece.name.c_str(), false); }

void writemerged(const std::vector<mergepiece>& pieces, FILE* out) {
  if (pieces.empty()) return;
  checkindividuals(pieces);
  const std::vector<section> all = sections(pieces);
  checksexchromosome(pieces);
  fprintf(out, "%d %zu\n", pieces[0].file.individuals, all.size());
  for (const section& s : all) writesection(s, out);
}
