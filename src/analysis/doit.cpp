// The analysis stage of a run: every listed individual on every chromosome,
// the log-likelihoods on standard output and the whole output file.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/driver.h"
#include "analysis/output.h"
#include "analysis/scan.h"
#include "analysis/textblock.h"
#include "consistency/tracking.h"
#include "model/inputerror.h"
#include "model/globals.h"

namespace {

// True when the individual, a parent or a grandparent carries the allele code
// 66 at `marker`; the relatives are listed in the engine state's `reltree`.
bool relativeshave66(const threadblock& tb, individ* ind, unsigned int marker) {
  std::vector<individ*>& reltree = *tb.reltree;
  reltree.clear();
  reltree.push_back(ind);
  for (individ* parent : ind->parents) {
    if (!parent) continue;
    reltree.push_back(parent);
    for (individ* grand : parent->parents)
      if (grand) reltree.push_back(grand);
  }
  std::sort(reltree.begin(), reltree.end());
  reltree.erase(std::unique(reltree.begin(), reltree.end()), reltree.end());
  bool found = false;
  for (individ* rel : reltree) {
    if (marker < rel->markerdata.size() &&
        (rel->markerdata[marker].first == 66 || rel->markerdata[marker].second == 66)) {
      found = true;
      break;
    }
  }
  reltree.clear();
  return found;
}

// Grid positions are counted as ints (they become the walks' stop positions),
// so the end markers of every chromosome must lie within the int range.
void checkpositions(const rundata& run, unsigned int chromosomes) {
  const std::vector<unsigned int>& chromstarts = run.chromstarts;
  const std::vector<double>& markerposes = run.markerposes;
  for (unsigned int c = 0; c < chromosomes; c++) {
    if (chromstarts[c] >= chromstarts[c + 1]) continue;
    for (unsigned int m : {chromstarts[c], chromstarts[c + 1] - 1}) {
      const double x = markerposes[m];
      if (!(x > -2147483648.0 && x < 2147483648.0))
        throw inputerror(formatmessage(
            "marker info file: chromosome %u: marker position %g steps lies outside the range "
            "of grid positions",
            c + 1, x));
    }
  }
}

// Analyses one individual on chromosome [first, last] and appends its lines.
void analyse(const rundata& run, enginestate& es, individ* ind, int j, const int* originmap,
             unsigned int first, unsigned int last, textblock& block) {
  const std::vector<double>& markerposes = run.markerposes;
  int& shiftflagmode = es.shiftflagmode;
  es.generation++;
  const threadblock tb = makethreadblock(es, run);
  sizeparentcache(tb);
  for (int m = 0; m < SHIFTMODES; m++) {
    es.done[m].resize(markerposes.size());
    es.factors[m].resize(markerposes.size());
    es.cacheprobs[m].resize(markerposes.size());
  }

  scanjob job;
  job.ind = ind;
  job.first = first;
  job.last = last;
  job.index = j;
  for (int f = 0; f < 4; f++) job.originmap[f] = originmap[f];
  job.rel66 = relativeshave66(tb, ind, first);
  job.shiftcount = ind->crossgen < 2 ? 2 : 1;

  double bestll = -1e15;
  for (int m = 0; m < job.shiftcount; m++) {
    shiftflagmode = m;
    const float threshold = (float)(bestll - 20);
    double probs[4] = {0.25, 0.25, 0.25, 0.25};
    // No stop point and nothing forced: the likelihood of the data alone.
    double ll = ind->quickanalyze<true, noneturner>(tb, none, first, last, -1, -1, -1, false,
                                                    probs, threshold);
    job.endll[m] = ll;
    for (int t = 0; t < 4; t++) job.endprobs[m][t] = probs[t];
    job.endvalid[m] = std::isfinite(ll) && ll > (double)threshold;
    if (job.endvalid[m]) ind->adjustprobs(tb, probs, last, ll, false, -1);
    job.shiftll[m] = ll;
    if (ll > bestll) bestll = ll;
  }
  shiftflagmode = job.shiftcount;

  double sum = std::exp(job.shiftll[0] - bestll);
  if (job.shiftcount == 2) sum += std::exp(job.shiftll[1] - bestll);
  printf("%d,%03d: %lf\t", ind->id, 0, bestll);
  job.totalll = bestll + std::log(sum);
  printf("%lf\n", job.totalll);

  if (std::isnan(job.totalll)) return;
  positionscan(job, tb, block);
}

}  // namespace

template <bool full>
void doit(FILE* out, rundata& run, enginestate& es) {
  std::vector<individ*>& dous = run.dous;
  const std::vector<unsigned int>& chromstarts = run.chromstarts;
  const std::vector<double>& markerposes = run.markerposes;
  dous.erase(std::remove_if(dous.begin(), dous.end(),
                            [](const individ* p) { return p->markerdata.empty(); }),
             dous.end());
  const int n = (int)dous.size();
  const unsigned int chromosomes = chromstarts.empty() ? 0 : (unsigned int)chromstarts.size() - 1;
  checkpositions(run, chromosomes);

  // The origin map of an individual does not depend on the chromosome; it is
  // settled for every individual before anything is written.
  std::vector<boost::array<int, 4>> originmaps(dous.size());
  if (!markerposes.empty()) {
    const threadblock tb = makethreadblock(es, run);
    for (int j = 0; j < n; j++) makeoriginmap(dous[j], tb, originmaps[j].data());
  }

  // Genotypes no longer change: the parents' tracking results may be kept
  // per individual and marker.
  const parentcacheguard cacheon(es.parentcache);
  writeheader(out, n, (int)chromosomes);
  for (unsigned int c = 0; c < chromosomes; c++) {
    const unsigned int first = chromstarts[c];
    const bool empty = chromstarts[c + 1] <= first;
    const unsigned int last = empty ? first : chromstarts[c + 1] - 1;
    writechromosome(out, (int)c + 1, empty ? 0 : (int)markerposes[last]);
    printf("Chromosome %u\n", c + 1);
    if (empty) fprintf(stderr, "Chromosome %u has no markers: its records hold no positions\n", c + 1);

    std::vector<textblock> outblocks(dous.size());
    if (!empty) {
      for (int j = 0; j < n; j++)
        analyse(run, es, dous[j], j, originmaps[j].data(), first, last, outblocks[j]);
    }

    puts("Printing output");
    for (int j = 0; j < n; j++) writerecord(out, dous[j]->id, outblocks[j]);
  }
  es.generation++;
}

template void doit<true>(FILE*, rundata&, enginestate&);
