// The genotype correction loop: sweeps of allele-set propagation and genotype
// correction over the whole pedigree until nothing more changes.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <unordered_set>
#include <vector>

#include "consistency/correction.h"
#include "model/globals.h"

namespace {

uint64_t entrykey(const individ* x, unsigned int k) {
  return ((uint64_t)(uint32_t)x->id << 32) | k;
}

// Writes a genotype; an individual without genotype data (no line in the
// marker data file) first gets a full-length row of missing genotypes.
void setgen(const rundata& run, individ* x, unsigned int k, genotype g) {
  if (k >= x->markerdata.size()) {
    const size_t n = std::max({run.markerposes.size(), x->allelesets.size(), (size_t)k + 1});
    x->markerdata.resize(n, genotype(0, 0));
  }
  x->markerdata[k] = g;
}

}  // namespace

void postmarkerdata(rundata& run, enginestate& es) {
  const registrytable& individer = run.individer;
  // The sweeps visit the numbers 1 .. INDCAP - 1 in ascending order. Numbers
  // without a record are passed over, and no record is made during the loop,
  // so it visits the numbers that have one.
  const std::vector<int> numbers = individer.numbers();
  int& generation = es.generation;
  const threadblock tb = makethreadblock(es, run);
  bool lenient = false;
  int corrections = 0, cleared = 0;

  // Entries that this loop filled in, and those of them that were later
  // cleared again. A cleared fill is not made a second time: the children
  // that asked for it contradict the individual's own parents, and filling
  // it again would only be cleared again in the next sweep, for ever.
  std::unordered_set<uint64_t> filled, barred;
  auto noteclear = [&](const individ* x, unsigned int k) {
    if (filled.count(entrykey(x, k))) barred.insert(entrykey(x, k));
  };

  int sweep = 0;
  do {
    run.options.progress->sweep(++sweep);
    // Propagation: the codes each genotyped individual's parents must have
    // handed on go into the parents' allele sets; genotypes that no phase
    // explains are cleared.
    for (int id : numbers) {
      individ* x = individer[id];
      if (!x || x->markerdata.empty()) continue;
      generation++;
      for (unsigned int k = 0; k < x->markerdata.size(); k++) {
        const genotype before = x->markerdata[k];
        x->fixparents(tb, k, lenient);
        if (k < x->markerdata.size() && x->markerdata[k] != before) noteclear(x, k);
      }
    }

    // Correction: each individual's allele sets together with its own codes.
    corrections = 0;
    cleared = 0;
    for (int id : numbers) {
      individ* x = individer[id];
      if (!x || x->allelesets.empty()) continue;
      for (unsigned int k = 0; k < x->allelesets.size(); k++) {
        std::set<int>& s = x->allelesets[k];
        const size_t required = s.size();
        const genotype g = x->gen(k);
        const int known = (g.first != 0) + (g.second != 0);
        const int before = corrections;
        const bool mayfill = !barred.count(entrykey(x, k));
        auto fill = [&](genotype ng) {
          setgen(run, x, k, ng);
          filled.insert(entrykey(x, k));
          corrections++;
        };

        if (!lenient) {
          if (known == 2) continue;
          if (g.first != 0) s.insert(g.first);
          if (g.second != 0) s.insert(g.second);
          const size_t n = s.size();
          if (n > 2) {
            fprintf(stderr, "Error, too many matches: %d\t%d\n", id, (int)k);
          } else if (n == 2) {
            if (mayfill) fill(genotype(*s.begin(), *s.rbegin()));
          } else if (n == 1 && known == 0) {
            if (mayfill) fill(genotype(*s.begin(), 0));
          }
        } else {
          size_t n = required;
          if (known == 2) {
            // A full genotype of the parental generations that no child
            // informs here is dropped.
            if (required != 0 || x->crossgen >= 2) continue;
            setgen(run, x, k, genotype(0, 0));
            noteclear(x, k);
            corrections++;
            cleared++;
          } else {
            if (g.first != 0) s.insert(g.first);
            if (g.second != 0) s.insert(g.second);
            n = s.size();
          }
          if (n > 2) {
            fprintf(stderr, "Error, too many matches: %d\t%d\n", id, (int)k);
          }
          if (n == 1 && required == 1 && known == 1 && !x->parents[0] && !x->parents[1]) {
            // A founder with one known code, the one its children require:
            // homozygous for it.
            if (mayfill) fill(genotype(*s.begin(), *s.begin()));
          }
        }

        if (corrections != before) {
          const genotype now = x->gen(k);
          printf("Correction at %d, marker %d (%d;%d)\n", id, (int)k, now.first, now.second);
        }
      }

      // The reserved code 66 is kept in the second position; the sets are
      // emptied for the next sweep.
      for (unsigned int l = 0; l < x->allelesets.size(); l++) {
        if (l < x->markerdata.size() && x->markerdata[l].first == 66) {
          x->markerdata[l].first = x->markerdata[l].second;
          x->markerdata[l].second = 66;
        }
        x->allelesets[l].clear();
      }
    }

    fprintf(stderr, "Number of corrected genotypes: %d\n", corrections);

    if (lenient) {
      lenient = false;
    } else if (corrections == 0) {
      lenient = true;
      corrections = 1;
    }
  } while (corrections > cleared);

  for (int id : numbers) {
    if (individer[id]) std::vector<std::set<int>>().swap(individer[id]->allelesets);
  }
}
