// The sex chromosome in the genotype correction: the sex codes it needs, the
// one-copy genotypes, and the propagation under its transmission.

#include "consistency/sexchromosome.h"

#include <cstdio>
#include <string>
#include <vector>

#include "input/readers.h"
#include "model/globals.h"
#include "model/inputerror.h"

namespace {

// How many individuals or genotypes a message lists before it only counts.
constexpr size_t LISTED = 8;

// The first and one past the last marker of the sex chromosome; both 0 when
// the run has none (or names one the map does not have).
struct markerrange {
  unsigned int first = 0, last = 0;
};

markerrange sexmarkers(const rundata& run) {
  const int n = run.options.sexchromosome;
  if (n < 1 || (size_t)n >= run.chromstarts.size()) return {};
  return {run.chromstarts[(size_t)n - 1], run.chromstarts[(size_t)n]};
}

// Two different codes: a call that no hemizygous individual can have.
bool twocodes(genotype g) { return g.first != 0 && g.second != 0 && g.first != g.second; }

bool typedon(const individ& x, markerrange r) {
  for (unsigned int k = r.first; k < r.last && k < x.markerdata.size(); k++)
    if (x.markerdata[k].first != 0 || x.markerdata[k].second != 0) return true;
  return false;
}

std::string where(const individ& x) {
  return x.pedline > 0 ? formatmessage("%d (line %ld", x.id, x.pedline)
                       : formatmessage("%d (not listed", x.id);
}

// "a, b, c and N more" of the first LISTED entries of `items`.
std::string listed(const std::vector<std::string>& items) {
  std::string s;
  for (size_t i = 0; i < items.size() && i < LISTED; i++) s += (i ? ", " : "") + items[i];
  if (items.size() > LISTED) s += formatmessage(" and %zu more", items.size() - LISTED);
  return s;
}

// The F1 and F2 and the founders typed on the sex chromosome whose sex code
// is neither 1 nor 2.
std::vector<std::string> missingsexes(const rundata& run, markerrange r) {
  std::vector<std::string> v;
  for (int id : run.individer.numbers()) {
    const individ* x = run.individer[id];
    if (!x || x->sexcode == 1 || x->sexcode == 2) continue;
    if (x->crossgen < 1 && !typedon(*x, r)) continue;
    v.push_back(where(*x) + formatmessage(", sex code %d)", x->sexcode));
  }
  return v;
}

// The calls with two different codes of hemizygous individuals on the sex
// chromosome, cleared; what they were goes to `cleared` in the order of the
// registry and the markers.
struct clearedcall {
  int id;
  unsigned int marker;
  genotype before;
};

std::vector<clearedcall> clearheterozygous(rundata& run, markerrange r) {
  std::vector<clearedcall> cleared;
  for (int id : run.individer.numbers()) {
    individ* x = run.individer[id];
    if (!x || !hemizygous(x, run.options)) continue;
    for (unsigned int k = r.first; k < r.last && k < x->markerdata.size(); k++) {
      const genotype g = x->markerdata[k];
      if (!twocodes(g)) continue;
      cleared.push_back({id, k, g});
      x->markerdata.set(k, genotype(0, 0));
    }
  }
  return cleared;
}

void tellcleared(rundata& run, const std::vector<clearedcall>& cleared) {
  const bool zw = run.options.zw;
  const char* who = zw ? "females" : "males";
  if (!cleared.empty()) {
    std::vector<std::string> items;
    for (const clearedcall& c : cleared)
      items.push_back(formatmessage("individual %d at marker %u (%d %d)", c.id, c.marker,
                                    c.before.first, c.before.second));
    warning(run.options,
            formatmessage("%zu heterozygous call%s of %s on the sex chromosome (chromosome %d) "
                          "%s cleared before the correction, since a %s has one %s (markers "
                          "counted from 0 in the map's order): %s",
                          cleared.size(), cleared.size() == 1 ? "" : "s", who,
                          run.options.sexchromosome, cleared.size() == 1 ? "is" : "are",
                          zw ? "female" : "male",
                          zw ? "Z" : "X", listed(items).c_str()));
  }
  fprintf(stderr, "Number of cleared heterozygous calls of %s: %zu\n", who, cleared.size());
  if (!run.options.corrections) return;
  for (const clearedcall& c : cleared)
    run.options.corrections->change(genotypechange{0, c.id, c.marker,
                                                    genotypechange::heterozygoushemizygous,
                                                    {c.before.first, c.before.second},
                                                    {0, 0}});
}

// The parent of x that recombines the sex chromosome (XY: the mother; ZW:
// the father), told by the parents' sex codes; where the codes do not tell,
// parent slot 0 holds the father, as the pedigree reader puts him there.
individ* homogameticparent(const individ& x, bool zw) {
  individ *father = nullptr, *mother = nullptr;
  fatherandmother(x.parents, father, mother);
  return zw ? father : mother;
}

// The propagation's view of one marker of the sex chromosome.
struct sexsite {
  const runoptions& options;
  unsigned int marker;

  // Can the observed code o be allele a (0: any)? As markermiss without the
  // adoption: a missing code agrees with everything but the reserved 66.
  static bool agrees(int a, int o) { return a == 0 || (o != 0 ? a == o : a != 66); }

  bool hemi(const individ* y) const { return hemizygous(y, options); }

  // The one code of a hemizygous individual's call (0: untyped); -1 for
  // two different codes.
  static int onecode(genotype g) {
    if (twocodes(g)) return -1;
    return g.first != 0 ? g.first : g.second;
  }

  // Can y (a leaf: its own parents are not looked at) carry allele a?
  bool carries(const individ* y, int a) const {
    if (!y) return true;
    const genotype g = y->gen(marker);
    if (hemi(y)) {
      const int h = onecode(g);
      return h >= 0 && agrees(a, h);
    }
    return agrees(a, g.first) || agrees(a, g.second);
  }

  // Can parent p have handed on allele a (0: any) of the sex chromosome, p
  // and its parents as they are typed?
  bool gives(const individ* p, int a) const {
    if (!p) return true;
    const genotype g = p->gen(marker);
    if (hemi(p)) {
      // Its one copy, from its homogametic parent.
      const int h = onecode(g);
      if (h < 0 || !agrees(a, h)) return false;
      return carries(homogameticparent(*p, options.zw), a != 0 ? a : h);
    }
    // One copy from each parent; either may be the one handed on.
    const int y[2] = {g.first, g.second};
    const individ* from[2] = {p->parents[0], p->parents[1]};
    for (int o = 0; o < 2; o++) {
      if (!agrees(a, y[o])) continue;
      const int passed = a != 0 ? a : y[o];
      for (int t = 0; t < 2; t++)
        if (carries(from[t], passed) && carries(from[1 - t], y[1 - o])) return true;
    }
    return false;
  }
};

}  // namespace

bool hemizygous(const individ* ind, const runoptions& o) {
  return ind && ind->sexcode == (o.zw ? 2 : 1);
}

std::string sexcodeproblems(const rundata& run) {
  const markerrange r = sexmarkers(run);
  const std::vector<std::string> missing = missingsexes(run, r);
  const char* file = run.pedfile.empty() ? "pedigree file" : run.pedfile.c_str();
  if (missing.empty()) return std::string();
  return formatmessage(
      "%s: the sex chromosome (chromosome %d) needs the sex code (column 4: 1 male, 2 female) "
      "of every F1 and F2 and of every founder typed on it; %zu individual%s lack%s one: %s",
      file, run.options.sexchromosome, missing.size(), missing.size() == 1 ? "" : "s",
      missing.size() == 1 ? "s" : "", listed(missing).c_str());
}

void preparesexchromosome(rundata& run) {
  if (run.options.sexchromosome == 0) return;
  // A sex chromosome beyond the map is refused with the map.
  if ((size_t)run.options.sexchromosome >= run.chromstarts.size()) return;
  const markerrange r = sexmarkers(run);
  const std::string problems = sexcodeproblems(run);
  if (!problems.empty()) throw inputerror(problems);
  tellcleared(run, clearheterozygous(run, r));
}

bool propagatesexcodes(individ& x, const threadblock& tb, unsigned int marker, bool lenient) {
  // The shift mode as the autosomes' propagation leaves it.
  *tb.shiftflagmode = 1;
  const sexsite site{tb.run->options, marker};
  const genotype g = x.gen(marker);
  auto clear = [&] {
    if (marker < x.markerdata.size()) x.markerdata.set(marker, genotype(0, 0));
    return true;
  };

  if (site.hemi(&x)) {
    // One copy, from the homogametic parent, which gets its code.
    const int a = sexsite::onecode(g);
    if (a < 0) return clear();
    if (a == 0) return false;
    individ* from = homogameticparent(x, site.options.zw);
    if (!site.gives(from, a)) return clear();
    if (from) from->allelesets[marker].insert(a);
    return false;
  }

  // Phase j: code j^q came through parent slot q. A homozygous genotype has
  // one phase, counted as phase 1 as on the autosomes.
  const int codes[2] = {g.first, g.second};
  bool fits[2] = {false, false};
  for (int j = g.first == g.second ? 1 : 0; j < 2; j++)
    fits[j] = site.gives(x.parents[0], codes[j]) && site.gives(x.parents[1], codes[j ^ 1]);
  if (!fits[0] && !fits[1]) return clear();

  auto insertfor = [&](int phase) {
    for (int q = 0; q < 2; q++) {
      const int c = codes[phase ^ q];
      if (x.parents[q] && c != 0) x.parents[q]->allelesets[marker].insert(c);
    }
  };
  if (fits[0] && fits[1]) {
    // Open phase: only a lenient sweep hands the codes on, both ways.
    if (lenient) {
      insertfor(0);
      insertfor(1);
    }
  } else {
    insertfor(fits[0] ? 0 : 1);
  }
  return false;
}
