// The correction loop on several threads gives what it gives on one, and
// both give what the loop gave when every individual had one ordered set of
// codes per marker (the loop as it was, kept below as the yardstick): on
// random pedigrees with genotyping errors, missing genotypes, individuals
// without a genotype line, the code 66 and odd codes, and on the fixtures.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "consistency/correction.h"
#include "consistency/flags.h"
#include "input/readers.h"
#include "model/globals.h"
#include "testutil.h"

namespace {

// ---------------------------------------------------------------------------
// The loop as it was: one std::set per individual and marker for every
// individual that has genotypes or is a parent of one, and the propagation
// making room marker by marker.

struct yardstick {
  rundata& run;
  enginestate& es;
  std::map<const individ*, std::vector<std::set<int>>> sets;

  void makeroom(const individ* x, unsigned int marker, size_t count) {
    if (!x) return;
    std::vector<std::set<int>>& v = sets[x];
    if (v.size() <= marker) v.resize(std::max(count, (size_t)marker + 1));
  }

  void fixparents(individ* x, const threadblock& tb, unsigned int marker, bool lenient) {
    makeroom(x->parents[0], marker, x->markerdata.size());
    makeroom(x->parents[1], marker, x->markerdata.size());
    makeroom(x, marker, x->markerdata.size());
    double prob[2] = {0, 0};
    es.shiftflagmode = 0;
    const trackpossibleparams params = {nullptr};
    for (int s = 0; s < 4 && !(prob[0] != 0 && prob[1] != 0); s++) {
      for (int j = 0; j < 2 && !(prob[0] != 0 && prob[1] != 0); j++) {
        if (prob[j] != 0) continue;
        prob[j] = x->trackpossible<false, false>(tb, 0, marker, 2 * s, j, es.shiftflagmode,
                                                 params, 2);
      }
    }
    es.shiftflagmode++;
    if (prob[0] == 0 && prob[1] == 0) {
      printf("Clearing %d:%d\n", x->id, (int)marker);
      if (marker < x->markerdata.size()) x->markerdata.set(marker, genotype(0, 0));
      return;
    }
    const genotype g = x->gen(marker);
    const int codes[2] = {g.first, g.second};
    auto insertfor = [&](int phase) {
      for (int j = 0; j < 2; j++) {
        const int c = codes[phase ^ j];
        if (x->parents[j] && c != 0) sets[x->parents[j]][marker].insert(c);
      }
    };
    if (prob[0] != 0 && prob[1] != 0) {
      if (lenient) {
        insertfor(0);
        insertfor(1);
      }
    } else {
      insertfor(prob[0] != 0 ? 0 : 1);
    }
  }

  static uint64_t key(const individ* x, unsigned int k) {
    return ((uint64_t)(uint32_t)x->id << 32) | k;
  }

  void setgen(individ* x, unsigned int k, genotype g) {
    if (k >= x->markerdata.size()) {
      const size_t n = std::max({run.markerposes.size(), sets[x].size(), (size_t)k + 1});
      x->markerdata.resize(n, genotype(0, 0));
    }
    x->markerdata.set(k, g);
  }

  void loop() {
    const std::vector<int> numbers = run.individer.numbers();
    const threadblock tb = makethreadblock(es, run);
    bool lenient = false;
    int corrections = 0, cleared = 0;
    std::unordered_set<uint64_t> filled, barred;
    auto noteclear = [&](const individ* x, unsigned int k) {
      if (filled.count(key(x, k))) barred.insert(key(x, k));
    };
    do {
      for (int id : numbers) {
        individ* x = run.individer[id];
        if (x->markerdata.empty()) continue;
        es.generation++;
        for (unsigned int k = 0; k < x->markerdata.size(); k++) {
          const genotype before = x->markerdata[k];
          fixparents(x, tb, k, lenient);
          if (k < x->markerdata.size() && x->markerdata[k] != before) noteclear(x, k);
        }
      }
      corrections = cleared = 0;
      for (int id : numbers) {
        individ* x = run.individer[id];
        auto it = sets.find(x);
        if (it == sets.end() || it->second.empty()) continue;
        std::vector<std::set<int>>& row = it->second;
        for (unsigned int k = 0; k < row.size(); k++) {
          std::set<int>& s = row[k];
          const size_t required = s.size();
          const genotype g = x->gen(k);
          const int known = (g.first != 0) + (g.second != 0);
          const int before = corrections;
          const bool mayfill = !barred.count(key(x, k));
          auto fill = [&](genotype ng) {
            setgen(x, k, ng);
            filled.insert(key(x, k));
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
              if (required != 0 || x->crossgen >= 2) continue;
              setgen(x, k, genotype(0, 0));
              noteclear(x, k);
              corrections++;
              cleared++;
            } else {
              if (g.first != 0) s.insert(g.first);
              if (g.second != 0) s.insert(g.second);
              n = s.size();
            }
            if (n > 2) fprintf(stderr, "Error, too many matches: %d\t%d\n", id, (int)k);
            if (n == 1 && required == 1 && known == 1 && !x->parents[0] && !x->parents[1]) {
              if (mayfill) fill(genotype(*s.begin(), *s.begin()));
            }
          }
          if (corrections != before) {
            const genotype now = x->gen(k);
            printf("Correction at %d, marker %d (%d;%d)\n", id, (int)k, now.first, now.second);
          }
        }
        for (unsigned int l = 0; l < row.size(); l++) {
          if (l < x->markerdata.size() && x->markerdata[l].first == 66)
            x->markerdata.set(l, genotype(x->markerdata[l].second, 66));
          row[l].clear();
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
  }
};

// ---------------------------------------------------------------------------
// Random crosses.

struct member {
  int id;
  int p0 = 0, p1 = 0;
  int crossgen = 0;
  bool hasrow = true;
  std::vector<genotype> row;
};

struct crossplan {
  const char* name;
  int families, f2, markers;
  bool outbred;         // founders draw codes per marker from a pool, else line codes
  double missing;       // (0, 0)
  double half;          // one code missing
  double error;         // a genotype replaced by random codes
  double rowless;       // a founder or F1 without a genotype line
  double sharedf1;      // an F2 whose second parent is an F1 of another family
};

// Codes of the pools: ordinary ones, the reserved 66, and odd ones.
const int CODES[] = {1, 2, 3, 4, 66, -7, INT_MAX, INT_MIN + 1, 5, 6};

std::vector<member> makecross(const crossplan& plan, unsigned int seed) {
  std::mt19937 rng(seed);
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  auto pick = [&](int n) { return (int)(rng() % (unsigned int)n); };
  std::vector<member> people;
  // Numbers with gaps, in an order that puts some children before parents.
  std::vector<int> ids;
  const int total = plan.families * (6 + plan.f2);
  for (int i = 0, n = 1; i < total; i++) ids.push_back(n += 1 + pick(3));
  std::shuffle(ids.begin(), ids.end(), rng);
  int next = 0;
  std::vector<std::vector<genotype>> truth;  // per person, the true genotype
  std::vector<int> f1of;                     // positions of all F1
  auto inherit = [&](int parent, int m) {
    const genotype& g = truth[parent][m];
    return pick(2) ? g.first : g.second;
  };
  for (int f = 0; f < plan.families; f++) {
    const int base = (int)people.size();
    for (int j = 0; j < 2; j++) {
      member x;
      x.id = ids[next++];
      x.crossgen = 0;
      std::vector<genotype> t;
      for (int m = 0; m < plan.markers; m++) {
        if (plan.outbred) {
          t.emplace_back(CODES[pick(m % 7 == 3 ? 7 : 4)], CODES[pick(m % 7 == 3 ? 7 : 4)]);
        } else {
          t.emplace_back(j + 1, j + 1);
        }
      }
      truth.push_back(t);
      people.push_back(x);
    }
    for (int j = 0; j < 4; j++) {
      member x;
      x.id = ids[next++];
      x.crossgen = 1;
      x.p0 = people[base + (j & 1)].id;
      x.p1 = people[base + 1 - (j & 1)].id;
      std::vector<genotype> t;
      for (int m = 0; m < plan.markers; m++)
        t.emplace_back(inherit(base + (j & 1), m), inherit(base + 1 - (j & 1), m));
      truth.push_back(t);
      f1of.push_back((int)people.size());
      people.push_back(x);
    }
    for (int j = 0; j < plan.f2; j++) {
      member x;
      x.id = ids[next++];
      x.crossgen = 2;
      const int a = base + 2 + (j & 1) * 2;
      int b = a + 1;
      if (chance(plan.sharedf1)) b = f1of[pick((int)f1of.size())];
      if (b == a) b = a + 1;
      x.p0 = people[a].id;
      x.p1 = people[b].id;
      std::vector<genotype> t;
      for (int m = 0; m < plan.markers; m++) t.emplace_back(inherit(a, m), inherit(b, m));
      truth.push_back(t);
      people.push_back(x);
    }
  }
  for (size_t i = 0; i < people.size(); i++) {
    member& x = people[i];
    if (x.crossgen < 2 && chance(plan.rowless)) {
      x.hasrow = false;
      continue;
    }
    for (int m = 0; m < plan.markers; m++) {
      genotype g = truth[i][m];
      if (pick(2)) std::swap(g.first, g.second);
      if (chance(plan.error)) g = genotype(CODES[pick(10)], CODES[pick(10)]);
      if (chance(plan.missing)) {
        g = genotype(0, 0);
      } else if (chance(plan.half)) {
        (pick(2) ? g.first : g.second) = 0;
      }
      x.row.push_back(g);
    }
  }
  return people;
}

void enter(rundata& run, int markers, const std::vector<member>& people) {
  run.markerposes.clear();
  for (int m = 0; m < markers; m++) run.markerposes.push_back(1.0 * m);
  for (const member& p : people) {
    individ* x = run.getind(p.id);
    if (p.hasrow) x->markerdata = p.row;
    x->parents[0] = run.getind(p.p0);
    x->parents[1] = run.getind(p.p1);
    x->crossgen = p.crossgen;
  }
}

// ---------------------------------------------------------------------------
// What a run of the loop leaves.

struct result {
  std::string out, err;
  std::map<int, std::vector<genotype>> rows;  // every record's row, empty ones too
  int generations = 0;
  int shiftflagmode = 0;
  bool setsleft = false;
};

template <class F>
result observe(rundata& run, enginestate& es, F loop) {
  result r;
  const int before = es.generation;
  r.out = testutil::capture([&] { r.err = testutil::capture(loop, true); });
  r.generations = es.generation - before;
  r.shiftflagmode = es.shiftflagmode;
  for (int id : run.individer.numbers()) {
    r.rows[id] = run.individer[id]->markerdata.codes();
    if (!run.individer[id]->allelesets.empty()) r.setsleft = true;
  }
  return r;
}

void expectsame(const result& got, const result& want, const std::string& where) {
  EXPECT_EQ(got.out, want.out) << where;
  EXPECT_EQ(got.err, want.err) << where;
  EXPECT_TRUE(got.rows == want.rows) << where << ": the genotypes differ";
  EXPECT_EQ(got.generations, want.generations) << where;
  EXPECT_EQ(got.shiftflagmode, want.shiftflagmode) << where;
  EXPECT_FALSE(got.setsleft) << where << ": allele sets left after the loop";
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// What the loop did, over many runs: the test must have seen each kind.
struct coverage {
  size_t clearings = 0, fills = 0, clears = 0, toomany = 0, moves66 = 0, grownrows = 0,
         barredfills = 0, sweeps = 0;
};

void tally(coverage& c, const result& r, const std::vector<member>& people) {
  c.clearings += count(r.out, "Clearing ");
  c.clears += count(r.out, " (0;0)\n");
  c.fills += count(r.out, "Correction at ") - count(r.out, " (0;0)\n");
  c.toomany += count(r.err, "too many matches");
  c.sweeps += count(r.err, "Number of corrected genotypes");
  for (const member& p : people) {
    const std::vector<genotype>& after = r.rows.at(p.id);
    if (!p.hasrow && !after.empty()) c.grownrows++;
    for (size_t m = 0; p.hasrow && m < p.row.size(); m++) {
      if (p.row[m].first == 66 && p.row[m].second != 66 && after[m].second == 66 &&
          after[m].first != 66)
        c.moves66++;
    }
  }
  // A fill that a later sweep clears again and that is not made again: the
  // same marker corrected and then cleared by the propagation.
  for (const member& p : people) {
    const std::string who = "Correction at " + std::to_string(p.id) + ", marker ";
    for (size_t at = r.out.find(who); at != std::string::npos; at = r.out.find(who, at + 1)) {
      const size_t comma = r.out.find(' ', at + who.size());
      const std::string marker = r.out.substr(at + who.size(), comma - at - who.size());
      if (r.out.find("Clearing " + std::to_string(p.id) + ":" + marker + "\n", at) !=
          std::string::npos) {
        c.barredfills++;
        break;
      }
    }
  }
}

class CorrectionThreads : public testutil::runtest {};

const crossplan PLANS[] = {
    // name, families, f2, markers, outbred, missing, half, error, rowless, sharedf1
    {"inbred, errors", 3, 8, 90, false, 0.10, 0.05, 0.04, 0.25, 0.1},
    {"outbred, odd codes", 3, 6, 70, true, 0.15, 0.10, 0.03, 0.2, 0.2},
    {"many errors", 2, 10, 60, true, 0.05, 0.05, 0.20, 0.1, 0.1},
    {"parents without lines", 3, 6, 80, false, 0.20, 0.10, 0.02, 0.7, 0.0},
    {"sparse F2", 2, 5, 50, true, 0.45, 0.15, 0.05, 0.3, 0.3},
};

}  // namespace

TEST_F(CorrectionThreads, RandomCrossesGiveTheOldLoopsResultOnAnyNumberOfThreads) {
  coverage cov;
  int runs = 0;
  for (const crossplan& plan : PLANS) {
    for (unsigned int seed = 1; seed <= 6; seed++) {
      const std::vector<member> people = makecross(plan, seed * 7919u + plan.markers);
      const std::string name = std::string(plan.name) + ", seed " + std::to_string(seed);

      resetstate();
      enter(run, plan.markers, people);
      yardstick old{run, engine, {}};
      const result want = observe(run, engine, [&] { old.loop(); });
      tally(cov, want, people);
      runs++;

      for (unsigned int threads : {1u, 2u, 3u, 7u, 16u}) {
        for (size_t shortest : {size_t(1), size_t(16)}) {
          resetstate();
          enter(run, plan.markers, people);
          run.options.threads = threads;
          const result got =
              observe(run, engine, [&] { postmarkerdata(run, engine, shortest); });
          expectsame(got, want,
                     name + ", " + std::to_string(threads) + " threads, stretches of " +
                         std::to_string(shortest));
        }
      }
    }
  }
  // The crosses must have made the loop do everything it can do.
  EXPECT_GT(cov.clearings, 50u);
  EXPECT_GT(cov.fills, 50u);
  EXPECT_GT(cov.clears, 20u);
  EXPECT_GT(cov.toomany, 10u);
  EXPECT_GT(cov.moves66, 10u);
  EXPECT_GT(cov.grownrows, 5u);
  EXPECT_GT(cov.barredfills, 0u);
  EXPECT_GT(cov.sweeps, 4u * runs) << "few runs went beyond the first lenient sweep";
}

TEST_F(CorrectionThreads, FixturesGiveTheSameOnAnyNumberOfThreads) {
  // The fixture folders with their dialogue answers: step, sexes, map,
  // pedigree, genotypes.
  for (const char* folder : {"golden/example", "golden/outbred2s", "golden/inbred66",
                             "simulate/inbred", "simulate/outbred"}) {
    const std::string dir = std::string(TESTDATA_DIR) + "/" + folder + "/";
    std::istringstream answers(testutil::slurp(dir + "answers.txt"));
    int sexes = 0;
    std::string step, map, ped, dat;
    answers >> step >> sexes >> map >> ped >> dat;
    ASSERT_FALSE(dat.empty()) << folder;
    auto load = [&] {
      resetstate();
      run.sexc = sexes;
      auto read = [&](const std::string& file, auto reader) {
        FILE* in = fopen((dir + file).c_str(), "r");
        ASSERT_NE(in, nullptr) << dir + file;
        testutil::capture([&] { testutil::capture([&] { reader(in, file.c_str()); }, true); });
        fclose(in);
      };
      read(map, [&](FILE* in, const char* name) { readmarkerinfo(run, in, name); });
      read(ped, [&](FILE* in, const char* name) { readped(run, in, name); });
      read(dat, [&](FILE* in, const char* name) { readmarkerdata(run, in, name); });
      ASSERT_FALSE(run.markerposes.empty()) << folder;
    };
    load();
    yardstick old{run, engine, {}};
    const result want = observe(run, engine, [&] { old.loop(); });
    EXPECT_NE(count(want.err, "Number of corrected genotypes"), 0u) << folder;
    for (unsigned int threads : {1u, 2u, 3u, 7u, 16u}) {
      load();
      run.options.threads = threads;
      const result got = observe(run, engine, [&] { postmarkerdata(run, engine, 1); });
      expectsame(got, want, std::string(folder) + ", " + std::to_string(threads) + " threads");
    }
  }
}

namespace {

// The columns first .. end - 1 of every row of a cross, as the cross of a map
// that holds only those markers.
std::vector<member> columns(const std::vector<member>& people, int first, int end) {
  std::vector<member> part = people;
  for (member& p : part)
    if (p.hasrow) p.row = std::vector<genotype>(p.row.begin() + first, p.row.begin() + end);
  return part;
}

// The kinds of the sweeps of a loop, from its counts on standard error: 'n'
// for a strict sweep, 'l' for a lenient one (the sweep after the first strict
// one that corrects nothing).
std::string schedule(const std::string& err) {
  std::string kinds;
  bool lenient = false;
  const std::string what = "Number of corrected genotypes: ";
  for (size_t at = err.find(what); at != std::string::npos; at = err.find(what, at + 1)) {
    const int n = std::atoi(err.c_str() + at + what.size());
    kinds += lenient ? 'l' : 'n';
    lenient = !lenient && n == 0;
  }
  return kinds;
}

}  // namespace

TEST_F(CorrectionThreads, AChromosomeAloneIsCorrectedAsInTheWholeRunWhenItsSweepsAreTheSame) {
  // Each pass reads and writes at a marker only that marker's data, but the
  // loop decides for all markers together when to sweep leniently and when
  // to stop. On random crosses with errors, the loop on the markers of one
  // part of the map gives the columns of the loop on the whole map whenever
  // it runs the same kinds of sweeps; a part that stops earlier or sweeps
  // leniently sooner may keep a genotype that the whole run clears (seen on
  // crosses with many errors), so a part cannot be corrected alone.
  int parts = 0, sameschedule = 0, changed = 0, differ = 0, otherschedule = 0;
  for (const crossplan& plan : PLANS) {
    for (unsigned int seed = 1; seed <= 4; seed++) {
      const std::vector<member> people = makecross(plan, seed * 104729u + plan.markers);
      resetstate();
      enter(run, plan.markers, people);
      const result whole = observe(run, engine, [&] { postmarkerdata(run, engine); });
      const std::string wholekinds = schedule(whole.err);
      const int n = plan.markers;
      const int cuts[] = {0, n / 5, n / 2, n / 2 + 1, n};
      for (size_t c = 0; c + 1 < sizeof cuts / sizeof cuts[0]; c++) {
        const int from = cuts[c], to = cuts[c + 1];
        resetstate();
        enter(run, to - from, columns(people, from, to));
        const result alone = observe(run, engine, [&] { postmarkerdata(run, engine); });
        const bool same = schedule(alone.err) == wholekinds;
        parts++;
        sameschedule += same;
        int here = 0;
        for (const member& p : people) {
          const std::vector<genotype>& w = whole.rows.at(p.id);
          const std::vector<genotype>& a = alone.rows.at(p.id);
          for (int m = from; m < to; m++) {
            const genotype gw = (size_t)m < w.size() ? w[m] : genotype(0, 0);
            const genotype ga = (size_t)(m - from) < a.size() ? a[m - from] : genotype(0, 0);
            changed += p.hasrow && gw != p.row[m];
            here += gw != ga;
          }
        }
        if (same) {
          EXPECT_EQ(here, 0) << plan.name << ", seed " << seed << ", markers " << from << ".."
                             << to - 1 << ": " << here << " genotypes differ";
        }
        differ += here;
        otherschedule += !same;
      }
    }
  }
  EXPECT_EQ(parts, 5 * 4 * 4);
  EXPECT_GT(sameschedule, parts / 4);
  EXPECT_GT(changed, 500);  // the loop corrected a good deal
  // The dependence through the sweeps is real: some part keeps what the whole
  // run clears.
  EXPECT_GT(otherschedule, 0);
  EXPECT_GT(differ, 0);
}
