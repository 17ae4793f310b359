// The genotype correction loop: sweeps of allele-set propagation and genotype
// correction over the whole pedigree until nothing more changes.
//
// Both passes of a sweep work marker by marker: the propagation from an
// individual at marker k reads the genotypes of it, its parents and its
// grandparents at k and writes only its own genotype and its parents' sets
// at k; the correction of an individual at k reads and writes only its own
// set and genotype at k. Markers are therefore split into stretches that
// worker threads take in turn, each going through the individuals in the
// loop's order for its stretch. The changes of the rows' lengths (room in
// the allele sets, the genotype row that a fill gives an individual without
// one) are made before a pass, the messages are written afterwards in the
// loop's order (individual by individual, markers ascending), so a run gives
// the same genotypes, messages and counts with any number of threads.
//
// The tracking of each worker runs on an engine state of its own. Its
// `generation` takes for every individual the value that the loop gives it;
// the memo entries of one individual at one marker carry a stamp of both, so
// a worker's memo holds nothing that applies to the marker it works on, as
// with one thread.

#include "consistency/correction.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "consistency/propagation.h"
#include "consistency/sexchromosome.h"
#include "input/readers.h"
#include "model/globals.h"

namespace {

// A message of a pass, written after it: "Clearing" (propagation), "too many
// matches" and "Correction at" (correction).
struct note {
  enum kind : uint8_t { clearing, toomany, correction };
  unsigned int who;  // position of the individual in the pass's list
  unsigned int marker;
  kind what;
  int a = 0, b = 0;  // the genotype written, for a correction; the one cleared, for a clearing
  int a0 = 0, b0 = 0;  // the genotype before a correction
};

// What one stretch of markers of a pass gives.
struct stretchresult {
  std::vector<note> notes;
  int corrections = 0, cleared = 0;
  std::vector<unsigned int> grown;  // positions of individuals whose row a fill lengthened
};

struct stretch {
  unsigned int first, last;  // markers first .. last - 1
};

// The markers 0 .. count - 1 in stretches for `workers` threads: a few per
// thread, so that a slow one does not hold up the others, of `shortest`
// markers at least.
std::vector<stretch> stretches(size_t count, unsigned int workers, size_t shortest) {
  std::vector<stretch> v;
  if (count == 0) return v;
  const size_t parts =
      workers <= 1 ? 1
                   : std::max<size_t>(1, std::min(count / std::max<size_t>(1, shortest),
                                                  (size_t)workers * 4));
  const size_t each = (count + parts - 1) / parts;
  for (size_t m = 0; m < count; m += each)
    v.push_back(stretch{(unsigned int)m, (unsigned int)std::min(count, m + each)});
  return v;
}

// Runs work(stretch index, worker) for every stretch on up to `workers`
// threads (the calling one among them); an exception of a worker is thrown
// here once all have stopped. Gives the number of threads that ran: fewer
// than asked for when no more could be started, with the system's reason in
// `why`; the ones that ran did every stretch.
template <class F>
unsigned int onthreads(size_t count, unsigned int workers, F work, std::string& why) {
  if (workers <= 1 || count <= 1) {
    for (size_t i = 0; i < count; i++) work(i, 0u);
    return 1;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex errorlock;
  auto run = [&](unsigned int w) {
    try {
      for (size_t i; !failed.load() && (i = next.fetch_add(1)) < count;) work(i, w);
    } catch (...) {
      std::lock_guard<std::mutex> hold(errorlock);
      if (!error) error = std::current_exception();
      failed = true;
    }
  };
  const unsigned int n = (unsigned int)std::min<size_t>(workers, count);
  std::vector<std::thread> threads;
  threads.reserve(n - 1);
  for (unsigned int w = 1; w < n; w++) {
    try {
      threads.emplace_back(run, w);
    } catch (const std::system_error& e) {
      why = e.code().message();
      break;
    }
  }
  run(0);
  for (std::thread& t : threads) t.join();
  if (error) std::rethrow_exception(error);
  return 1 + (unsigned int)threads.size();
}

// The notes of all stretches in the loop's order: by individual, then by
// marker (stretches ascend, and each one's notes ascend within an individual).
std::vector<note> inorder(std::vector<stretchresult>& results) {
  std::vector<note> all;
  size_t total = 0;
  for (const stretchresult& r : results) total += r.notes.size();
  all.reserve(total);
  for (stretchresult& r : results) {
    all.insert(all.end(), r.notes.begin(), r.notes.end());
    std::vector<note>().swap(r.notes);
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const note& x, const note& y) { return x.who < y.who; });
  return all;
}

// How many genotypes a correction pass changed, and how many of them it
// cleared.
struct passcounts {
  int corrections = 0, cleared = 0;
};

// The sweeps visit the numbers 1 .. INDCAP - 1 in ascending order. Numbers
// without a record are passed over, and no record is made during the loop,
// so it visits the numbers that have one.
std::vector<individ*> recorded(const registrytable& individer) {
  std::vector<individ*> people;
  for (int id : individer.numbers())
    if (individer[id]) people.push_back(individer[id]);
  return people;
}

// The number of worker threads: no more of them than stretches of a row of
// the map's length.
unsigned int workercount(const rundata& run, size_t mapsize, size_t shortest) {
  return (unsigned int)std::max<size_t>(
      1, std::min<size_t>(workerthreads(run.options.threads),
                          mapsize / std::max<size_t>(1, shortest)));
}

// What the sweeps share: the individuals, the worker threads with their
// engine states, and the individuals of the current pass.
struct sweeps {
  rundata& run;
  enginestate& es;
  const size_t shortest;
  const std::vector<individ*> people;  // the individuals that have a record, ascending
  const size_t mapsize;
  const unsigned int workers;
  // The threads a pass asks for: `workers`, or as many as could be started
  // once a pass could not start them all.
  unsigned int reach;
  std::vector<std::unique_ptr<enginestate>> own;  // the workers' engine states but the caller's
  std::vector<threadblock> blocks;                // one per worker, the caller's first
  bool lenient = false;
  // Whether every row is wide (settlewidth): then so is every row made for a
  // pass.
  bool wide = false;
  int sweep = 0;               // the current sweep, from 1
  std::vector<individ*> list;  // the individuals of the current pass

  sweeps(rundata& r, enginestate& e, size_t s)
      : run(r),
        es(e),
        shortest(s),
        people(recorded(r.individer)),
        mapsize(r.markerposes.size()),
        workers(workercount(r, mapsize, s)),
        reach(workers) {
    blocks.push_back(makethreadblock(es, run));
    for (unsigned int w = 1; w < workers; w++) {
      own.push_back(std::make_unique<enginestate>());
      blocks.push_back(makethreadblock(*own.back(), run));
    }
  }
};

// Runs work(stretch index, worker) for the `count` stretches of a pass on
// the threads the sweeps may use. When fewer could be started than asked
// for, the run is told (once), and the later passes and the analysis ask for
// no more than this pass had.
template <class F>
void runpass(sweeps& sw, size_t count, F work) {
  const unsigned int asked = (unsigned int)std::min<size_t>(sw.reach, count);
  std::string why;
  const unsigned int ran = onthreads(count, sw.reach, work, why);
  if (ran >= asked) return;
  fewerthreads(asked, ran, why);
  sw.reach = ran;
  // The analysis runs its workers beside the calling thread.
  sw.run.options.threads = std::max(1u, ran - 1);
}

// The stretches of a pass over rows of up to `count` markers. Memo stamps
// tell markers apart only below the map's length; rows longer than the map
// (which no reader makes) are worked through in one stretch, as one thread
// does.
std::vector<stretch> passstretches(const sweeps& sw, size_t count) {
  return stretches(count, count > sw.mapsize ? 1u : sw.workers, sw.shortest);
}

// The change that note `n` of the current pass reports, to the run's
// recorder of changes. The rule of a correction follows from the sweep's
// mode and the genotype written.
void tellchange(const sweeps& sw, const note& n) {
  genotypechange c{sw.sweep, sw.list[n.who]->id, n.marker, genotypechange::inconsistent,
                   {n.a, n.b}, {0, 0}};
  if (n.what == note::correction) {
    c.before[0] = n.a0;
    c.before[1] = n.b0;
    c.after[0] = n.a;
    c.after[1] = n.b;
    if (sw.lenient)
      c.why = n.a == 0 && n.b == 0 ? genotypechange::uninformative : genotypechange::founderhomozygous;
    else
      c.why = n.a != 0 && n.b != 0 ? genotypechange::offspringpair : genotypechange::offspringcode;
  }
  sw.run.options.corrections->change(c);
}

// The propagation pass's list: the individuals with genotypes, with room
// made in their allele sets. Gives the length of the longest genotype row.
size_t listgenotyped(sweeps& sw) {
  sw.list.clear();
  size_t longest = 0;
  for (individ* x : sw.people) {
    if (x->markerdata.empty()) continue;
    sw.list.push_back(x);
    makeallelesetroom(*x);
    longest = std::max(longest, x->markerdata.size());
  }
  return longest;
}

// The propagation over the markers of one stretch, individual by individual
// in the list's order, on the engine state of `tb`.
void propagatestretch(const sweeps& sw, const threadblock& tb, int generation0, stretch st,
                      stretchresult& r) {
  for (size_t pos = 0; pos < sw.list.size(); pos++) {
    individ* x = sw.list[pos];
    *tb.generation = generation0 + (int)pos + 1;
    const unsigned int last = (unsigned int)std::min<size_t>(st.last, x->markerdata.size());
    for (unsigned int k = st.first; k < last; k++) {
      const genotype before = x->markerdata[k];
      if (propagatecodes(*x, tb, k, sw.lenient))
        r.notes.push_back(note{(unsigned int)pos, k, note::clearing, before.first, before.second});
      // A fill of the loop that this sweep's propagation clears is not
      // made again: the children that asked for it contradict the
      // individual's own parents, and filling it again would only be
      // cleared again in the next sweep, for ever.
      if (x->markerdata[k] != before) {
        const allelesetref s = x->allelesets.at(k);
        if (s && s->filled()) s->markbarred();
      }
    }
  }
}

// Propagation: the codes each genotyped individual's parents must have
// handed on go into the parents' allele sets; genotypes that no phase
// explains are cleared.
void propagationpass(sweeps& sw) {
  const size_t longest = listgenotyped(sw);
  const int generation0 = sw.es.generation;
  const std::vector<stretch> parts = passstretches(sw, longest);
  std::vector<stretchresult> results(parts.size());
  runpass(sw, parts.size(), [&](size_t i, unsigned int w) {
    propagatestretch(sw, sw.blocks[w], generation0, parts[i], results[i]);
  });
  sw.es.generation = generation0 + (int)sw.list.size();
  if (!sw.list.empty()) sw.es.shiftflagmode = 1;
  for (const note& n : inorder(results)) {
    printf("Clearing %d:%d\n", sw.list[n.who]->id, (int)n.marker);
    if (sw.run.options.corrections) tellchange(sw, n);
  }
}

// The correction pass's list: the individuals with allele sets. An
// individual without a genotype row gets one of full length when the loop
// fills in one of its genotypes; the row is made before the pass and taken
// back after it when nothing was filled in beyond its length, which
// `rowlength` keeps. Gives the length of the longest row of sets.
size_t listwithsets(sweeps& sw, std::vector<size_t>& rowlength) {
  sw.list.clear();
  size_t longest = 0;
  for (individ* x : sw.people) {
    if (x->allelesets.empty()) continue;
    sw.list.push_back(x);
    rowlength.push_back(x->markerdata.size());
    if (x->markerdata.size() < x->allelesets.size()) {
      x->markerdata.resize(std::max(sw.mapsize, x->allelesets.size()), genotype(0, 0));
      if (sw.wide) x->markerdata.widen();
    }
    longest = std::max(longest, x->allelesets.size());
  }
  return longest;
}

// The correction of a hemizygous x on the sex chromosome, as correctmarker
// does it for two copies: one code is a whole genotype, filled in as (a, 0)
// when the children require exactly one, and a second code that they require
// is one too many. A lenient sweep hands on both codes of a daughter's open
// phase (ZW: a son's), so two codes in its sets tell nothing; and a founder
// has nothing to fill in from it.
void correcthemizygous(individ* x, unsigned int pos, unsigned int k, bool lenient,
                       size_t rowlength, stretchresult& r, bool& grown) {
  const allelesetref own = x->allelesets.at(k);
  const alleleset s = x->allelesets.get(k);
  genotype g = x->markerdata[k];
  const genotype old = g;
  const bool typed = g.first != 0 || g.second != 0;
  const int before = r.corrections;
  if (!lenient) {
    if (typed) return;
    if (s.size() > 1) {
      r.notes.push_back(note{pos, k, note::toomany});
    } else if (s.size() == 1 && !own->barred()) {
      g = genotype(s.smallest(), 0);
      own->markfilled();
      if (k >= rowlength) grown = true;
      r.corrections++;
    }
  } else if (typed) {
    // A call of the parental generations that no child informs here is
    // dropped.
    if (s.size() != 0 || x->crossgen >= 2) return;
    g = genotype(0, 0);
    if (own && own->filled()) own->markbarred();
    r.corrections++;
    r.cleared++;
  }
  if (r.corrections != before) {
    x->markerdata.set(k, g);
    r.notes.push_back(note{pos, k, note::correction, g.first, g.second, old.first, old.second});
  }
}

// The correction of x, at position `pos` of the pass's list, at marker k:
// its allele set together with its own codes. `grown` is set when a fill
// lies beyond the row length x had before the pass.
void correctmarker(individ* x, unsigned int pos, unsigned int k, bool lenient, bool founder,
                   size_t rowlength, stretchresult& r, bool& grown) {
  const allelesetref own = x->allelesets.at(k);
  const alleleset s = x->allelesets.get(k);
  const int required = s.size();
  genotype g = x->markerdata[k];
  const genotype old = g;
  const int known = (g.first != 0) + (g.second != 0);
  const int before = r.corrections;
  auto fill = [&](genotype ng) {
    // Only codes of the children fill in a genotype, so the individual has
    // sets of its own here.
    if (own->barred()) return;
    g = ng;
    own->markfilled();
    if (k >= rowlength) grown = true;
    r.corrections++;
  };

  if (!lenient) {
    if (known == 2) return;
    const alleleset n = s.with(g.first, g.second);
    if (n.size() > 2) {
      r.notes.push_back(note{pos, k, note::toomany});
    } else if (n.size() == 2) {
      fill(genotype(n.smallest(), n.largest()));
    } else if (n.size() == 1 && known == 0) {
      fill(genotype(n.smallest(), 0));
    }
  } else {
    alleleset n = s;
    if (known == 2) {
      // A full genotype of the parental generations that no child informs
      // here is dropped.
      if (required != 0 || x->crossgen >= 2) return;
      g = genotype(0, 0);
      if (own && own->filled()) own->markbarred();
      r.corrections++;
      r.cleared++;
    } else {
      n = s.with(g.first, g.second);
    }
    if (n.size() > 2) r.notes.push_back(note{pos, k, note::toomany});
    if (n.size() == 1 && required == 1 && known == 1 && founder) {
      // A founder with one known code, the one its children require:
      // homozygous for it.
      fill(genotype(n.smallest(), n.smallest()));
    }
  }

  if (r.corrections != before) {
    x->markerdata.set(k, g);
    r.notes.push_back(note{pos, k, note::correction, g.first, g.second, old.first, old.second});
  }
}

// The correction over the markers of one stretch, individual by individual
// in the list's order.
void correctstretch(const sweeps& sw, const std::vector<size_t>& rowlength, stretch st,
                    stretchresult& r) {
  const bool lenient = sw.lenient;
  for (size_t pos = 0; pos < sw.list.size(); pos++) {
    individ* x = sw.list[pos];
    const unsigned int last = (unsigned int)std::min<size_t>(st.last, x->allelesets.size());
    const bool founder = !x->parents[0] && !x->parents[1];
    const size_t length = rowlength[pos];
    const bool hemi = hemizygous(x, sw.run.options);
    bool grown = false;
    for (unsigned int k = st.first; k < last; k++) {
      if (hemi && onsexchromosome(sw.run, k))
        correcthemizygous(x, (unsigned int)pos, k, lenient, length, r, grown);
      else
        correctmarker(x, (unsigned int)pos, k, lenient, founder, length, r, grown);
    }
    if (grown) r.grown.push_back((unsigned int)pos);

    // The reserved code 66 is kept in the second position; the sets are
    // emptied for the next sweep.
    for (unsigned int l = st.first; l < last; l++) {
      if (l < x->markerdata.size() && x->markerdata[l].first == 66)
        x->markerdata.set(l, genotype(x->markerdata[l].second, 66));
      if (const allelesetref s = x->allelesets.at(l)) s->clear();
    }
  }
}

// The counts of all stretches; the rows made for the pass are taken back to
// their lengths before it where no fill lies beyond them.
passcounts settlerows(const sweeps& sw, const std::vector<size_t>& rowlength,
                      const std::vector<stretchresult>& results) {
  passcounts c;
  std::vector<char> keep(sw.list.size(), 0);
  for (const stretchresult& r : results) {
    c.corrections += r.corrections;
    c.cleared += r.cleared;
    for (unsigned int pos : r.grown) keep[pos] = 1;
  }
  for (size_t pos = 0; pos < sw.list.size(); pos++) {
    genotyperow& row = sw.list[pos]->markerdata;
    if (keep[pos] || row.size() == rowlength[pos]) continue;
    if (rowlength[pos] == 0) {
      row.clear();
    } else {
      row.resize(rowlength[pos]);
    }
  }
  return c;
}

// Correction: each individual's allele sets together with its own codes.
passcounts correctionpass(sweeps& sw) {
  std::vector<size_t> rowlength;
  const size_t longest = listwithsets(sw, rowlength);
  const std::vector<stretch> parts = passstretches(sw, longest);
  std::vector<stretchresult> results(parts.size());
  runpass(sw, parts.size(), [&](size_t i, unsigned int) {
    correctstretch(sw, rowlength, parts[i], results[i]);
  });
  const passcounts c = settlerows(sw, rowlength, results);
  for (const note& n : inorder(results)) {
    const int id = sw.list[n.who]->id;
    if (n.what == note::toomany) {
      fprintf(stderr, "Error, too many matches: %d\t%d\n", id, (int)n.marker);
    } else {
      printf("Correction at %d, marker %d (%d;%d)\n", id, (int)n.marker, n.a, n.b);
      if (sw.run.options.corrections) tellchange(sw, n);
    }
  }
  return c;
}

// The codes of the genotypes at each marker, over every row and at least the
// map's markers. The loop writes only codes of the same marker (fills from
// the children's codes there, clearings, the swap of 66), so the table lists
// every code that reaches an allele set.
void codesseen(const sweeps& sw, markercodes& table) {
  size_t extent = sw.mapsize;
  for (const individ* x : sw.people) extent = std::max(extent, x->markerdata.size());
  std::vector<int> seen;
  for (size_t k = 0; k < extent; k++) {
    seen.clear();
    bool unsorted = false;
    for (const individ* x : sw.people) {
      if (k >= x->markerdata.size()) continue;
      const genotype g = x->markerdata[k];
      for (const int c : {g.first, g.second}) {
        if (c == 0) continue;
        if (seen.size() > 32) {
          seen.push_back(c);
          unsorted = true;
        } else if (std::find(seen.begin(), seen.end(), c) == seen.end()) {
          seen.push_back(c);
        }
      }
    }
    std::sort(seen.begin(), seen.end());
    if (unsorted) seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    table.append(seen);
  }
}

// The form of the rows for the whole loop. The workers of a pass write
// different markers of the same row at once, so no row may change its form
// during a pass. The loop writes only codes that some row holds at the same
// marker (see codesseen): when one row is wide, all are made wide here, and
// otherwise every code written fits a byte.
void settlewidth(sweeps& sw) {
  sw.wide = std::any_of(sw.people.begin(), sw.people.end(),
                        [](const individ* x) { return x->markerdata.wide(); });
  if (sw.wide)
    for (individ* x : sw.people) x->markerdata.widen();
}

}  // namespace

void postmarkerdata(rundata& run, enginestate& es) { postmarkerdata(run, es, 16); }

void postmarkerdata(rundata& run, enginestate& es, size_t shortest) {
  sweeps sw(run, es, shortest);
  markercodes codes;
  codesseen(sw, codes);
  settlewidth(sw);
  for (individ* x : sw.people) x->allelesets.usecodes(&codes);

  int corrections = 0, cleared = 0;
  int sweep = 0;
  do {
    run.options.progress->sweep(sw.sweep = ++sweep);
    propagationpass(sw);
    const passcounts c = correctionpass(sw);
    corrections = c.corrections;
    cleared = c.cleared;

    fprintf(stderr, "Number of corrected genotypes: %d\n", corrections);

    if (sw.lenient) {
      sw.lenient = false;
    } else if (corrections == 0) {
      sw.lenient = true;
      corrections = 1;
    }
  } while (corrections > cleared);

  for (individ* x : sw.people) x->allelesets.release();
}
