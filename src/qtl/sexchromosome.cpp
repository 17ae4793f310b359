/*
 * Sorts the rows of a trait into classes by sex and by which probability columns of their records
 * are non-zero, then turns the classes into model columns and permutation strata. classify() comes
 * first: its vector, one entry per trait row in the same order, is what sextrait() and
 * bothdirections() index. Records that contradict the row's sex stop the work with an inputerror.
 */
#include "qtl/sexchromosome.h"

#include "model/inputerror.h"

namespace scan {

int heterogametic(const outputchromosome& c) { return c.sex == 'Z' ? 2 : 1; }

namespace {

const char* sexname(int code) { return code == 1 ? "male" : "female"; }

// The class of one record of a row of sex code `sex`.
int classof(const outputchromosome& c, const outputrecord& rec, int sex, const std::string& path) {
  if (rec.probs.empty()) return NOCLASS;
  const bool hemizygous = sex == heterogametic(c);
  // Under XY the fixed copy is the first digit of the column (through the
  // sire), under ZW the second.
  const bool sirefixed = c.sex != 'Z';
  // Summed over all positions and compared with exactly 0, so a single non-zero entry anywhere
  // decides the class or the refusal.
  double off = 0, line1 = 0, line2 = 0;
  for (const std::array<double, 4>& p : rec.probs) {
    off += p[1] + p[2];
    // Under X, (0.3, 0.7, 0, 0) gives line1 = 1 and line2 = 0, hence FIXEDLINE1; under Z the same
    // record gives 0.3 and 0.7 and is refused.
    line1 += sirefixed ? p[0] + p[1] : p[0] + p[2];
    line2 += sirefixed ? p[2] + p[3] : p[1] + p[3];
  }
  if (hemizygous) {
    if (off > 0)
      throw inputerror(formatmessage(
          "%s, line %ld: individual %d is %s, with one copy of the sex chromosome %c, but its record on chromosome %d "
          "has probabilities in the columns 12 or 21 (of two copies); is its sex right?",
          path.c_str(), rec.line, rec.id, sexname(sex), c.sex, c.number));
    return line1 + line2 > 0 ? HEMIZYGOUS : NOCLASS;
  }
  if (line1 > 0 && line2 > 0)
    throw inputerror(formatmessage(
        "%s, line %ld: individual %d is %s, with two copies of the sex chromosome %c, one of them fixed by the "
        "pedigree, but its record on chromosome %d has probabilities of both lines for that copy (the %s digit of "
        "the columns); is its sex right?",
        path.c_str(), rec.line, rec.id, sexname(sex), c.sex, c.number, sirefixed ? "first" : "second"));
  if (line1 > 0) return FIXEDLINE1;
  return line2 > 0 ? FIXEDLINE2 : NOCLASS;
}

}  // namespace

std::vector<int> classify(const outputchromosome& c, const traitdata& t, const std::string& path) {
  std::vector<int> classes(t.record.size(), NOCLASS);
  for (size_t k = 0; k < t.record.size(); k++) {
    const outputrecord& rec = c.records[(size_t)t.record[k]];
    // A row beyond the end of t.sex counts as unknown, which is refused only if its record has
    // probabilities.
    const int sex = k < t.sex.size() ? t.sex[k] : 0;
    if (rec.probs.empty()) continue;
    if (sex != 1 && sex != 2)
      throw inputerror(formatmessage("%s, line %ld: individual %d has no sex, which the sex chromosome %c "
                                     "(chromosome %d) needs",
                                     path.c_str(), rec.line, rec.id, c.sex, c.number));
    classes[k] = classof(c, rec, sex, path);
  }
  return classes;
}

traitdata sextrait(const traitdata& t, const std::vector<int>& classes, char sex) {
  traitdata x = t;
  std::vector<double> homogametic(t.y.size()), line2(t.y.size());
  x.stratum.assign(t.y.size(), 0);
  for (size_t k = 0; k < t.y.size(); k++) {
    // The two columns read 0,0 for HEMIZYGOUS, 1,0 for FIXEDLINE1 and 1,1 for FIXEDLINE2. NOCLASS
    // also gives 0,0, so only `classes` tells it apart.
    homogametic[k] = classes[k] == FIXEDLINE1 || classes[k] == FIXEDLINE2 ? 1.0 : 0.0;
    line2[k] = classes[k] == FIXEDLINE2 ? 1.0 : 0.0;
    // The class plus 1 runs from 0 to 3, so the factor 4 keeps strata distinct: stratum 2 with
    // FIXEDLINE1 becomes 10.
    x.stratum[k] = (t.stratum.empty() ? 0 : t.stratum[k]) * 4 + classes[k] + 1;
  }
  // Appended last, so the indices in `interactive` stay valid.
  x.x.push_back(std::move(homogametic));
  x.xnames.push_back(sex == 'Z' ? "sex (male)" : "sex (female)");
  x.x.push_back(std::move(line2));
  x.xnames.push_back(sex == 'Z' ? "line of the dam's Z" : "line of the sire's X");
  return x;
}

// With one direction alone, i equals d or -d in every row: under X, FIXEDLINE1 has p21 = 0, so
// both are p12.
bool bothdirections(const std::vector<int>& used, const std::vector<int>& classes) {
  bool one = false, two = false;
  for (int k : used) {
    one = one || classes[(size_t)k] == FIXEDLINE1;
    two = two || classes[(size_t)k] == FIXEDLINE2;
  }
  return one && two;
}

}  // namespace scan
