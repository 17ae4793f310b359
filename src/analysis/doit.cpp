// The analysis stage of a run: every listed individual on every chromosome
// to analyse, the log-likelihoods on standard output and the whole output
// file, the individuals shared out among worker threads.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/driver.h"
#include "analysis/gridwalk.h"
#include "analysis/ordered.h"
#include "analysis/output.h"
#include "analysis/textblock.h"
#include "analysis/xwalk.h"
#include "consistency/tracking.h"
#include "engine/blockindex.h"
#include "model/globals.h"
#include "model/inputerror.h"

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

unsigned int chromosomecount(const rundata& run) {
  return run.chromstarts.empty() ? 0 : (unsigned int)run.chromstarts.size() - 1;
}

// Grid positions are counted as ints (they become the walks' stop positions),
// so the end markers of every chromosome must lie within the int range.
void checkpositions(const rundata& run, const std::vector<unsigned int>& chromosomes) {
  const std::vector<unsigned int>& chromstarts = run.chromstarts;
  const std::vector<double>& markerposes = run.markerposes;
  for (unsigned int c : chromosomes) {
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

// One chromosome to analyse.
struct chromosomejob {
  unsigned int number = 0;  // its map number, from 1
  unsigned int first = 0, last = 0;
  bool empty = false;  // no markers: records without positions
  int p1 = 0;
  std::size_t recordbytes = 0;  // the text of one record, to reserve
  char sex = 0;  // the sex chromosome: 'X' or 'Z'; 0 for an autosome
};

chromosomejob chromosomeof(const rundata& run, unsigned int c) {
  const std::vector<unsigned int>& chromstarts = run.chromstarts;
  const std::vector<double>& markerposes = run.markerposes;
  chromosomejob ch;
  ch.number = c + 1;
  ch.first = chromstarts[c];
  ch.empty = chromstarts[c + 1] <= ch.first;
  ch.last = ch.empty ? ch.first : chromstarts[c + 1] - 1;
  if (run.options.sexchromosome == (int)c + 1) ch.sex = run.options.zw ? 'Z' : 'X';
  if (ch.empty) return ch;
  ch.p1 = (int)markerposes[ch.last];
  const long long p0 = (long long)markerposes[ch.first], p1 = (long long)markerposes[ch.last];
  // Longer records (a chromosome of millions of positions) grow as they go.
  const long long most = 1LL << 24;
  if (p1 >= p0) ch.recordbytes = (std::size_t)std::min(most, (p1 - p0 + 1) * POSITIONLINE);
  return ch;
}

// The tables of the engine state hold the markers first..last (the
// chromosome under study) from now on, the block cache of the first
// `shiftcount` shift modes (the ones the walks use) sized for them. Tables
// only grow: a worker's tables are allocated for the longest chromosome it
// analyses and reused for every other. Called with a new generation, when no
// entry is current, so the entries of another window are stale.
void holdchromosome(enginestate& es, unsigned int first, unsigned int last, int shiftcount) {
  es.window.on = true;
  es.window.first = first;
  es.window.count = (size_t)(last - first) + 1;
  const size_t slots = windowblocks(first, last + 1, 32);
  for (int m = 0; m < shiftcount && m < SHIFTMODES; m++) {
    if (es.done[m].size() < slots) es.done[m].resize(slots);
    if (es.factors[m].size() < slots) es.factors[m].resize(slots);
    if (es.cacheprobs[m].size() < slots) es.cacheprobs[m].resize(slots);
  }
}

// What one analysis of an individual on a chromosome leaves for the writer.
struct recordslot {
  textblock text;       // the position lines
  std::string console;  // the lines for standard output
  double loglik = 0;    // of the individual on the chromosome (both shift modes)
};

// Analyses one individual on the sex chromosome with the two-state walk and
// fills its record and console lines as on an autosome: the "N,000:" line
// with the walk's log-likelihood twice (the first, as on the autosomes, the
// floor -1e15 when no path fits), no position lines when it is not a number.
void analysesex(const rundata& run, xworkspace& ws, individ* ind, int j, const chromosomejob& ch,
                recordslot& slot, bool quiet) {
  textblock& text = slot.text;
  text.reserve(ch.recordbytes);
  const xwalkresult r = walksexchromosome(run, ind, ch.first, ch.last, ws, text, &slot.console, j);
  slot.loglik = r.loglik;
  const double best = std::isinf(r.loglik) && r.loglik < 0 ? -1e15 : r.loglik;
  if (!quiet) {
    // The line comes before the grid walk's own console lines.
    std::string line;
    consoleprintf(&line, "%d,%03d: %lf\t%lf\n", ind->id, 0, best, r.loglik);
    slot.console.insert(0, line);
  }
}

// Analyses one individual on a chromosome and fills its record and console
// lines.
void analyse(const rundata& run, enginestate& es, xworkspace& ws, individ* ind, int j,
             const int* originmap, const chromosomejob& ch, recordslot& slot, bool quiet) {
  if (ch.sex) {
    analysesex(run, ws, ind, j, ch, slot, quiet);
    return;
  }
  const unsigned int first = ch.first, last = ch.last;
  int& shiftflagmode = es.shiftflagmode;
  es.generation++;
  const int shiftcount = ind->crossgen < 2 ? 2 : 1;
  holdchromosome(es, first, last, shiftcount);
  const threadblock tb = makethreadblock(es, run);
  sizeparentcache(tb);

  gridjob job;
  job.ind = ind;
  job.first = first;
  job.last = last;
  job.index = j;
  job.console = &slot.console;
  for (int f = 0; f < 4; f++) job.originmap[f] = originmap[f];
  job.rel66 = relativeshave66(tb, ind, first);
  job.shiftcount = shiftcount;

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
  job.totalll = bestll + std::log(sum);
  slot.loglik = job.totalll;
  if (!quiet) consoleprintf(&slot.console, "%d,%03d: %lf\t%lf\n", ind->id, 0, bestll, job.totalll);

  if (std::isnan(job.totalll)) return;
  slot.text.reserve(ch.recordbytes);
  walkgrid(job, tb, slot.text);
}

}  // namespace

analysisplan prepareanalysis(rundata& run, enginestate& es) {
  std::vector<individ*>& dous = run.dous;
  dous.erase(std::remove_if(dous.begin(), dous.end(),
                            [](const individ* p) { return p->markerdata.empty(); }),
             dous.end());

  analysisplan plan;
  const unsigned int chromosomes = chromosomecount(run);
  if (run.options.chromosomes.empty()) {
    for (unsigned int c = 0; c < chromosomes; c++) plan.chromosomes.push_back(c);
  } else {
    std::vector<int> asked = run.options.chromosomes;
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    for (int c : asked) {
      if (c < 1 || (unsigned int)c > chromosomes)
        throw inputerror(formatmessage("there is no chromosome %d to analyse: the map has %u chromosome%s",
                                       c, chromosomes, chromosomes == 1 ? "" : "s"));
      plan.chromosomes.push_back((unsigned int)c - 1);
    }
  }
  checkpositions(run, plan.chromosomes);
  const int sexchromosome = run.options.sexchromosome;
  if (sexchromosome > 0 && std::find(plan.chromosomes.begin(), plan.chromosomes.end(),
                                     (unsigned int)sexchromosome - 1) != plan.chromosomes.end())
    checksexchromosomefamilies(run);

  // The origin map of an individual does not depend on the chromosome (the
  // tracking reads the first marker of the map).
  plan.originmaps.resize(dous.size());
  if (!run.markerposes.empty()) {
    const threadblock tb = makethreadblock(es, run);
    for (std::size_t j = 0; j < dous.size(); j++) makeoriginmap(dous[j], tb, plan.originmaps[j].data());
  }
  return plan;
}

template <bool full>
void doit(FILE* out, const rundata& run, enginestate& es, const analysisplan& plan) {
  const std::vector<individ*>& dous = run.dous;
  const std::size_t n = dous.size();
  if (plan.originmaps.size() != n)
    throw std::logic_error("the analysis was prepared for another list of individuals");
  std::vector<chromosomejob> chroms;
  for (unsigned int c : plan.chromosomes) chroms.push_back(chromosomeof(run, c));
  const bool quiet = run.options.quiet;
  progresssink& progress = *run.options.progress;

  // Jobs in the order of the file: chromosome by chromosome, each individual
  // of dous in turn. Workers run ahead of the writer by at most a few jobs
  // each, across chromosome boundaries too.
  const std::size_t count = chroms.size() * n;
  unsigned int threads = workerthreads(run.options.threads);
  if (threads > count) threads = count > 0 ? (unsigned int)count : 1;
  std::vector<std::unique_ptr<enginestate>> own;
  std::vector<enginestate*> engines{&es};
  for (unsigned int w = 1; w < threads; w++) {
    own.push_back(std::make_unique<enginestate>());
    engines.push_back(own.back().get());
  }
  // Genotypes no longer change: the parents' tracking results may be kept
  // per individual and marker.
  std::vector<std::unique_ptr<parentcacheguard>> cacheon;
  for (enginestate* e : engines) cacheon.push_back(std::make_unique<parentcacheguard>(e->parentcache));
  std::vector<recordslot> slots(threads > 1 ? 4 * (std::size_t)threads : 1);
  std::vector<xworkspace> xspaces(threads);

  writeheader(out, (int)n, (int)chroms.size());
  auto begin = [&](std::size_t ci) {
    const chromosomejob& ch = chroms[ci];
    writechromosome(out, (int)ch.number, ch.p1, ch.sex);
    printf("Chromosome %u\n", ch.number);
    if (ch.empty)
      fprintf(stderr, "Chromosome %u has no markers: its records hold no positions\n", ch.number);
    progress.chromosome((int)ch.number, (int)ci + 1, (int)chroms.size(), (long long)n);
  };
  auto end = [] { puts("Printing output"); };

  if (n == 0) {
    for (std::size_t ci = 0; ci < chroms.size(); ci++) {
      begin(ci);
      end();
    }
  } else {
    runordered(
        count, threads, slots,
        [&](unsigned int w, std::size_t k, recordslot& slot) {
          slot.text.clear();
          slot.console.clear();
          slot.loglik = 0;
          const chromosomejob& ch = chroms[k / n];
          const std::size_t j = k % n;
          if (ch.empty) return;
          analyse(run, *engines[w], xspaces[w], dous[j], (int)j, plan.originmaps[j].data(), ch, slot,
                  quiet);
        },
        [&](std::size_t k, recordslot& slot, bool failed) {
          const std::size_t j = k % n;
          if (j == 0) begin(k / n);
          if (!slot.console.empty()) fwrite(slot.console.data(), 1, slot.console.size(), stdout);
          if (failed) return;
          if (run.options.logliks && !chroms[k / n].empty) run.options.logliks->add(dous[j]->id, slot.loglik);
          writerecord(out, dous[j]->id, slot.text);
          progress.individualdone();
          if (j + 1 == n) end();
        });
  }
  es.generation++;
  es.window = markerwindow{};
}

template <bool full>
void doit(FILE* out, rundata& run, enginestate& es) {
  const analysisplan plan = prepareanalysis(run, es);
  doit<full>(out, run, es, plan);
}

template void doit<true>(FILE*, const rundata&, enginestate&, const analysisplan&);
template void doit<true>(FILE*, rundata&, enginestate&);
