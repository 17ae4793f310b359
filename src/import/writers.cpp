// The converter's output files.

#include "import/writers.h"

#include <algorithm>
#include <charconv>

namespace importer {

// Zero is handled apart because negative zero would otherwise be written as "-0". to_chars without
// a format gives the shortest text that reads back exactly; it adds no terminating null, so the
// end comes from r.ptr.
std::string shortest(double x) {
  if (x == 0) return "0";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

namespace {

// The distances of one chromosome's list: each the step from the running
// sum so far (as the program adds them up) to the marker's position.
std::vector<double> distances(const std::vector<double>& cm) {
  std::vector<double> d;
  double sum = 0;
  for (double x : cm) {
    // Positions 10, 25, 25 give the steps 10, 15, 0. Measuring from the rounded sum, not from the
    // previous position, lets each step make up for the rounding before it, so errors do not pile
    // up.
    const double step = x - sum;
    d.push_back(step);
    sum += step;
  }
  return d;
}

}  // namespace

void writemap(FILE* f, const placement& map, int sexes) {
  fprintf(f, "%zu %zu\n", map.chromosomes.size(), map.placed);
  size_t column = 0;
  for (const placedchromosome& c : map.chromosomes) {
    fprintf(f, "%zu", c.markers.size());
    // The column number runs on across chromosomes: with 2 and 3 markers the lines are "2 1 2" and
    // "3 3 4 5". writegenotypes must put the columns in this same order.
    for (size_t k = 0; k < c.markers.size(); k++) fprintf(f, " %zu", ++column);
    fputc('\n', f);
  }
  for (const placedchromosome& c : map.chromosomes) {
    const std::vector<double> d = distances(c.cm);
    for (int s = 1; s <= sexes; s++) {
      fprintf(f, "%d", s);
      for (double x : d) fprintf(f, " %s", shortest(x).c_str());
      fputc('\n', f);
    }
  }
}

void writepedigree(FILE* f, const pedigreeplan& plan) {
  const std::vector<person>& people = plan.people;
  // Parents are indexes into people, negative for none, and are written as their numbers or 0. The
  // line is written only for generation 0; later generations get 0.
  auto line = [&](size_t k) {
    const person& p = people[k];
    const int dam = p.mother >= 0 ? people[(size_t)p.mother].number : 0;
    const int sire = p.father >= 0 ? people[(size_t)p.father].number : 0;
    fprintf(f, "%d %d %d %d %d\n", p.number, dam, sire, p.sex, p.generation == 0 ? p.line : 0);
  };
  for (const familyblock& b : plan.blocks) {
    // Only the offspring are counted; the elders follow the count without one of their own and
    // must come before the offspring.
    fprintf(f, "%zu\n", b.offspring.size());
    for (size_t e : b.elders) line(e);
    for (size_t o : b.offspring) line(o);
  }
}

namespace {

// The text of the codes 0 .. 255, each followed by a space.
struct codetexts {
  std::string text[256];
  codetexts() {
    // One entry for each value of a uint8_t, so formatrows can index with any code unchecked and
    // converts no number per allele.
    for (int c = 0; c < 256; c++) text[c] = std::to_string(c) + " ";
  }
};

// The genotype rows of samples [from, to) into `rows`.
void formatrows(const crossinput& cross, const std::vector<size_t>& columns, const std::vector<int>& numbers,
                size_t from, size_t to, std::vector<std::string>& rows) {
  static const codetexts codes;
  for (size_t s = from; s < to; s++) {
    std::string& r = rows[s - from];
    // Clearing leaves the capacity reserved by writegenotypes in place, so the strings are reused
    // from chunk to chunk.
    r.clear();
    r += std::to_string(numbers[s]);
    r += ' ';
  }
  // Column by column across the samples: a table stored marker by marker is
  // read in runs.
  for (size_t m : columns)
    for (size_t s = from; s < to; s++) {
      const uint8_t* p = cross.calls.at(s, m);
      std::string& r = rows[s - from];
      r += codes.text[p[0]];
      r += codes.text[p[1]];
    }
  // Each row ends in a space at this point, after its last code or, without markers, after its
  // number. That space becomes the line end, as in "7 1 2 0 0".
  for (size_t s = from; s < to; s++) rows[s - from].back() = '\n';
}

}  // namespace

void writegenotypes(FILE* f, const crossinput& cross, const placement& map, const pedigreeplan& plan) {
  std::vector<size_t> columns;
  for (const placedchromosome& c : map.chromosomes) columns.insert(columns.end(), c.markers.begin(), c.markers.end());
  std::vector<int> numbers(cross.samples.size(), 0);
  // Turns the link round, from person to sample into sample to number, because the rows go out in
  // sample order. People without a sample have no row.
  for (const person& p : plan.people)
    if (p.sample >= 0) numbers[(size_t)p.sample] = p.number;
  // A table stored by sample is written one row at a time. Otherwise 64 rows are built together,
  // so that each marker's run is used for many samples while memory stays bounded.
  const size_t CHUNK = cross.calls.bysample ? 1 : 64;
  std::vector<std::string> rows(CHUNK);
  // Two one-digit codes with their spaces take 4 characters per marker, and 16 more cover the
  // number. Longer codes only make the string grow.
  for (std::string& r : rows) r.reserve(4 * columns.size() + 16);
  for (size_t from = 0; from < cross.samples.size(); from += CHUNK) {
    // The last chunk may be short: 130 samples go out as 64, 64 and 2. Rows from `to` on still
    // hold old text and are not written.
    const size_t to = std::min(cross.samples.size(), from + CHUNK);
    formatrows(cross, columns, numbers, from, to, rows);
    for (size_t s = from; s < to; s++) fwrite(rows[s - from].data(), 1, rows[s - from].size(), f);
  }
}

void writeids(FILE* f, const pedigreeplan& plan) {
  fputs("number\tfamily\tid\tgeneration\tsex\tline\n", f);
  std::vector<const person*> order;
  for (const person& p : plan.people) order.push_back(&p);
  // Pointers are sorted, so the plan keeps its own order, which its parent indexes depend on.
  std::stable_sort(order.begin(), order.end(), [](const person* a, const person* b) { return a->number < b->number; });
  for (const person* p : order) {
    fprintf(f, "%d\t%s\t%s\t%d\t%d\t", p->number, p->family.c_str(), p->id.c_str(), p->generation, p->sex);
    if (p->generation == 0) fprintf(f, "%d", p->line);
    fputc('\n', f);
  }
}

void writemarkers(FILE* f, const crossinput& cross, const placement& map) {
  fputs("column\tname\tchromosome\tcm\tbp\talleles\n", f);
  size_t column = 0;
  for (const placedchromosome& c : map.chromosomes) {
    double sum = 0;
    const std::vector<double> d = distances(c.cm);
    for (size_t k = 0; k < c.markers.size(); k++) {
      const marker& m = cross.markers[c.markers[k]];
      // Repeats the additions that a reader of the map makes, so the cm column shows the position
      // those distances lead to.
      sum += d[k];
      std::string alleles;
      for (size_t a = 0; a < m.alleles.size(); a++) alleles += (a ? "," : "") + m.alleles[a];
      fprintf(f, "%zu\t%s\t%s\t%s\t", ++column, m.name.c_str(), m.chromosome.c_str(), shortest(sum).c_str());
      // Without a positive position the field stays empty, but its tabs are written and the later
      // columns keep their place.
      if (m.bp > 0) fprintf(f, "%lld", m.bp);
      fprintf(f, "\t%s\n", alleles.c_str());
    }
  }
}

}  // namespace importer
