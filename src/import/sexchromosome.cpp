// The sex chromosome of a conversion: sexes, calls of one copy, the report.

#include "import/sexchromosome.h"

#include <algorithm>

#include "import/textinput.h"
#include "model/inputerror.h"

namespace importer {

namespace {

std::string nameof(const person& p) { return p.family.empty() ? p.id : p.id + " (family " + p.family + ")"; }

std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Any value but 1 reads as female, so callers pass only 1 or 2: takesexes rules out 0 on both
// sides before its message, and 3 - one swaps 1 and 2.
const char* sexname(int sex) { return sex == 1 ? "male" : "female"; }

// At most `most` items of a list, then "...".
struct shortlist {
  size_t most, n = 0;
  std::string text;
  explicit shortlist(size_t m) : most(m) {}
  void add(const std::string& item) {
    // n is raised before the comma test, so n > 1 means that an item already stands in the text.
    // With most = 10 the eleventh item only raises n to 11, which makes str() add the "...".
    if (n++ < most) text += (n > 1 ? ", " : "") + item;
  }
  std::string str() const { return text + (n > most ? ", ..." : ""); }
};

}  // namespace

// Works on the plan in place and only for people tied to a sample. It has to run before
// refuseunknownsexes, which would otherwise refuse individuals whose sex only the sample file
// gives. Without a pedigree path there is no second source to reconcile, and the plan stays as it
// is.
void takesexes(pedigreeplan& plan, const crossinput& cross, const std::string& pedigree) {
  if (pedigree.empty()) return;
  for (person& p : plan.people) {
    if (p.sample < 0) continue;
    const individual& s = cross.samples[(size_t)p.sample];
    // 0 means that no sex was recorded, so a silent sample file never overrides or contradicts the
    // table.
    if (s.sex == 0 || s.sex == p.sex) continue;
    if (p.sex == 0) {
      p.sex = s.sex;
      continue;
    }
    // Both sexes are known and differ here. The message gives the places of both records, since
    // either may be the wrong one.
    throw inputerror(
        formatmessage("%s: the individual %s is recorded as %s, but as %s in %s (%s); the sex "
                      "chromosome needs the sex of every individual",
                      p.where.c_str(), shown(nameof(p)).c_str(), sexname(p.sex), sexname(s.sex),
                      cross.samplesource.c_str(), s.where.c_str()));
  }
}

// Collects everybody before it throws, so one run shows the whole problem. The message names at
// most ten people but counts them all.
void refuseunknownsexes(const pedigreeplan& plan, bool rqtl) {
  shortlist list(10);
  for (const person& p : plan.people)
    if (p.sex == 0 && (p.generation > 0 || p.sample >= 0)) list.add(shown(nameof(p)) + " (" + p.where + ")");
  if (list.n == 0) return;
  throw inputerror(
      formatmessage("%zu individual%s without a sex (1 male, 2 female): ", list.n, list.n == 1 ? "" : "s") +
      list.str() + "; the sex chromosome needs the sex of every F1 and F2 and of every founder with genotypes: " +
      (rqtl ? "give it in a column sex of the R/qtl csv file (female or male, f or m, 0 or 1)"
            : "give it in the sex column of the pedigree (or of a --pedigree table)"));
}

namespace {

// The sex of every sample's individual, 0 for a sample without one.
std::vector<int> samplesexes(const crossinput& cross, const pedigreeplan& plan) {
  std::vector<int> sex(cross.samples.size(), 0);
  for (const person& p : plan.people)
    if (p.sample >= 0) sex[(size_t)p.sample] = p.sex;
  return sex;
}

// The names are already passed through shown(), ready for a warning. A sample that nobody in the
// plan refers to keeps an empty name.
std::vector<std::string> sampleids(const crossinput& cross, const pedigreeplan& plan) {
  std::vector<std::string> id(cross.samples.size());
  for (const person& p : plan.people)
    if (p.sample >= 0) id[(size_t)p.sample] = shown(nameof(p));
  return id;
}

}  // namespace

namespace {

// The count of some calls and the first few of them by sample, then by
// position along the sex chromosome, whatever order they are found in.
struct firstcalls {
  size_t n = 0;
  std::vector<std::pair<size_t, size_t>> first;  // (sample, index along the chromosome)

  void add(size_t sample, size_t k) {
    n++;
    const std::pair<size_t, size_t> c{sample, k};
    // With five held, a call that is not below the largest of them cannot be among the first five.
    // This keeps the cost small for tables with very many such calls.
    if (first.size() == 5 && !(c < first.back())) return;
    // Inserting at upper_bound keeps the vector sorted, on which both first.back() above and the
    // order of the text rely. The sixth entry, if one results, is the largest and is dropped.
    first.insert(std::upper_bound(first.begin(), first.end(), c), c);
    if (first.size() > 5) first.pop_back();
  }
  std::string str(const std::vector<std::string>& id, const crossinput& cross,
                  const std::vector<size_t>& markers) const {
    std::string t;
    // k counts along the sex chromosome, so markers[k] is needed to reach the index in
    // cross.markers.
    for (const auto& [s, k] : first) t += (t.empty() ? "" : ", ") + id[s] + " at " + cross.markers[markers[k]].name;
    return t + (n > first.size() ? ", ..." : "");
  }
};

}  // namespace

// Changes cross.calls in place. The plan's sexes must be settled before the call, because a sample
// with sex 0 is treated as not having the one copy, and map.sexchromosome must be a valid index
// into the map's chromosomes.
hemizygouscount hemizygouscalls(crossinput& cross, const placement& map, const pedigreeplan& plan,
                                const sexchromosomeoptions& x, notices& out) {
  hemizygouscount c;
  const std::vector<size_t>& markers = map.chromosomes[(size_t)map.sexchromosome].markers;
  // The inverse of markers: from an index in cross.markers to the position along the sex
  // chromosome, or -1 for a marker elsewhere. If markers is {7, 4}, along[7] is 0 and along[4] is
  // 1.
  std::vector<long> along(cross.markers.size(), -1);
  for (size_t k = 0; k < markers.size(); k++) along[markers[k]] = (long)k;
  const std::vector<int> sex = samplesexes(cross, plan);
  const int one = x.onecopy();
  firstcalls others, heterozygous;
  for (const auto& [s, m] : cross.haploid) {
    if (along[m] < 0) continue;
    uint8_t* p = cross.calls.at(s, m);
    // onecopy() gives 1 or 2, so a sample of unknown sex (0) always takes the other branch and its
    // call is left as read.
    if (sex[s] == one) {
      // The single allele is doubled, so the call has two equal alleles and the scan below cannot
      // take it for a heterozygous one.
      p[1] = p[0];
      c.homozygous++;
    } else {
      others.add(s, (size_t)along[m]);
    }
  }
  // In the order in which the table is stored.
  const size_t ns = cross.samples.size(), nk = markers.size();
  // The outer loop follows the samples or the markers, whichever the table is stored by, so that
  // memory is read in sequence. The result is the same either way, as firstcalls sorts what it
  // keeps.
  for (size_t a = 0; a < (cross.calls.bysample ? ns : nk); a++)
    for (size_t b = 0; b < (cross.calls.bysample ? nk : ns); b++) {
      const size_t s = cross.calls.bysample ? a : b, k = cross.calls.bysample ? b : a;
      const uint8_t* p = cross.calls.at(s, markers[k]);
      // An allele of 0 is missing, so a half-missing call is not counted. Only two known,
      // different alleles contradict a single copy.
      if (sex[s] == one && p[0] && p[1] && p[0] != p[1]) heterozygous.add(s, k);
    }
  c.heterozygous = heterozygous.n;
  c.otherhaploid = others.n;
  const std::vector<std::string> id = sampleids(cross, plan);
  const std::string where = formatmessage("the sex chromosome %s (", x.letter()) + x.name + " in the input)";
  if (c.heterozygous > 0)
    out.warn(plural(c.heterozygous, "heterozygous call", "heterozygous calls") + " of " + sexname(one) + "s on " +
             where + ", of which a " + sexname(one) + " has one copy: kept as " +
             (c.heterozygous == 1 ? "it is" : "they are") + ", originprob clears " +
             (c.heterozygous == 1 ? "it as a genotyping error" : "them as genotyping errors") +
             "; the first: " + heterozygous.str(id, cross, markers));
  if (c.otherhaploid > 0)
    out.warn(plural(c.otherhaploid, "haploid call", "haploid calls") + " of " + sexname(3 - one) +
             "s or individuals without a sex on " + where +
             ": kept as one allele and a missing one; the first: " + others.str(id, cross, markers));
  return c;
}

// Only formats: the counts must come from hemizygouscalls on the same map and plan, and
// map.sexchromosome must be a valid index.
std::string sexchromosomereport(const placement& map, const pedigreeplan& plan, const sexchromosomeoptions& x,
                                const hemizygouscount& calls) {
  const std::string one = sexname(x.onecopy()), letter = x.letter();
  std::string r =
      "Sex chromosome: " + letter +
      (x.zw ? " (ZW: a female has one Z, from her father)\n" : " (XY: a male has one X, from his mother)\n");
  const placedchromosome& c = map.chromosomes[(size_t)map.sexchromosome];
  r += "  chromosome " + std::to_string(mapnumber(map)) + " of the map (the last): " + x.name +
       " of the input (--x-chromosome " + x.option + "), " + plural(c.markers.size(), "marker", "markers") + "\n";
  if (!map.afterx.empty()) {
    const char* what[] = {"Y", "XY, the pseudo-autosomal region", "MT"};
    // Under this numbering the X comes right after the autosomes, so its key less one is their
    // number: key "20" gives 19. The key must be numeric here, as std::stol throws on anything
    // else.
    const long autosomes = std::stol(map.chromosomes[(size_t)map.sexchromosome].key) - 1;
    r += formatmessage(
        "  PLINK's numbering (the X after %ld autosomes, as plink --chr-set %ld writes it): the codes "
        "after the X left out:",
        autosomes, autosomes);
    // Labels go by position, so afterx has to list its codes in the order of what. The bound of 3
    // keeps k inside that array.
    for (size_t k = 0; k < map.afterx.size() && k < 3; k++)
      r += std::string(k ? "," : "") + " " + map.afterx[k].first + " (" + what[k] +
           "): " + plural(map.afterx[k].second, "marker", "markers");
    r += "\n";
  }
  r += "  Y, XY (the pseudo-autosomal region, which recombines in both sexes) and MT are not the sex chromosome: "
       "their markers are left out (counted under \"on Y, XY, MT or 0\")\n";
  size_t sexes[3] = {0, 0, 0};
  // Slot 0 takes whatever is neither 1 nor 2, so the three numbers add up to all people of the
  // plan, including founders without genotypes.
  for (const person& p : plan.people) sexes[p.sex == 1 ? 1 : p.sex == 2 ? 2 : 0]++;
  r += formatmessage("  sexes: %zu male, %zu female, %zu without a sex (0)\n", sexes[1], sexes[2], sexes[0]);
  r += "  calls of " + one + "s on " + letter + ": " + plural(calls.homozygous, "haploid call", "haploid calls") +
       " written as homozygous; " + plural(calls.heterozygous, "heterozygous call", "heterozygous calls") +
       " kept (originprob clears them)\n";
  r += "  haploid calls of " + std::string(sexname(3 - x.onecopy())) + "s or individuals without a sex on " + letter +
       ", kept as one allele and a missing one: " + std::to_string(calls.otherhaploid) + "\n";
  // The number printed is the chromosome's place in the converted map, counted from 1, and not its
  // name in the input.
  r += "  originprob needs: --x-chromosome " + std::to_string(mapnumber(map)) +
       (x.zw ? " --heterogametic female\n" : "\n");
  return r;
}

}  // namespace importer
