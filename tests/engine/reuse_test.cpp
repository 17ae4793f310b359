// What the walks of one generation reuse from each other -- the emission
// steps per marker, the walk up to a stop interval shared by the stop points
// inside it, the block sizes behind the stop point -- against the plain walks:
// two engine states over one run data, one with the reuse and one without,
// run the walks of the grid walk side by side. Every result and weight,
// and every table that the walks leave (impossibility memo, lock, tail cache,
// block cache), must be the same bit for bit after every walk.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "consistency/tracking.h"
#include "engine/blockindex.h"
#include "enginefixture.h"
#include "testutil.h"

using namespace enginefixture;

namespace {

bool samebits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string bitsof(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The block size that a walk finds by doubling when nothing but the alignment
// and the span ends the search.
unsigned int doubling(unsigned int s, unsigned int span) {
  if (span < 2) return 0;
  unsigned int L = 1;
  for (;;) {
    if (s & (L - 1)) break;
    L *= 2;
    if (L >= span) break;
  }
  return L > 2 ? L / 2 : 0;
}

// The dyadic index of block (s, B) as a sum of one term per smaller size.
unsigned int sumindex(unsigned int n, unsigned int s, unsigned int B) {
  unsigned int idx = 0;
  for (unsigned int q = 2; q < B; q *= 2) idx += n / q;
  return idx + s / B;
}

struct options {
  bool decreasing = false;  // some intervals run backwards
  bool negative = false;    // positions below zero
  int modes = 1;            // shift modes walked
  // The tables of `engine` hold the walked chromosome only, as the driver
  // sets them; those of `plain` the whole map.
  bool window = false;
  // The walks keep their trace (the blocks of two markers then take the
  // walk's own steps).
  bool trace = true;
  // At most this many markers per chromosome, at most `spacing` quarter steps
  // apart.
  int markers = 24;
  int spacing = 100;
};

struct gridcase {
  unsigned int first = 0, last = 0;
  family f;
  options o;
};

class Reuse : public walktest {
 protected:
  enginestate plain;  // the same walks without reuse, beside `engine`

  // A map of one to three chromosomes, the walked one last, at positions in
  // quarter steps: markers sharing a position, a first marker off the grid,
  // sometimes intervals that run backwards or positions below zero; and the
  // family's genotypes dropped down the pedigree with missing codes, 66
  // codes and some genotypes that fit no state.
  gridcase makecase(std::mt19937& rng, const options& o) {
    resetstate();
    plain.reset();
    plain.reuse.on = false;
    auto uni = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    run.markerposes.clear();
    run.actrec[0].clear();
    run.actrec[1].clear();
    run.chromstarts.clear();
    const int chromosomes = uni(1, 3);
    for (int c = 0; c < chromosomes; c++) {
      const int n = chance(0.1) ? 1 : uni(2, o.markers);
      run.chromstarts.push_back((unsigned int)run.markerposes.size());
      double at = uni(0, 16) * 0.25 + (o.negative ? -uni(1, 12) : 0);
      for (int j = 0; j < n; j++) {
        if (j > 0) {
          if (chance(0.12))
            at += 0;
          else if (o.decreasing && chance(0.12))
            at -= uni(1, 40) * 0.25;
          else
            at += uni(1, o.spacing) * 0.25;
        }
        const bool same = j == 0 || at == run.markerposes.back();
        run.markerposes.push_back(at);
        for (int k = 0; k < 2; k++)
          run.actrec[k].push_back(same ? -1.0 : -0.02 * (0.5 + uni(0, 10) * 0.15));
      }
    }
    run.chromstarts.push_back((unsigned int)run.markerposes.size());
    sizecaches();
    for (int m = 0; m < SHIFTMODES; m++) {
      plain.done[m].resize(run.markerposes.size());
      plain.factors[m].resize(run.markerposes.size());
      plain.cacheprobs[m].resize(run.markerposes.size());
    }

    gridcase sc;
    sc.o = o;
    sc.first = run.chromstarts[run.chromstarts.size() - 2];
    sc.last = run.chromstarts.back() - 1;
    sc.f = makefamily();
    const family& f = sc.f;
    int state = uni(0, 3);
    int pside[2] = {uni(0, 3), uni(0, 3)};
    for (unsigned int m = 0; m < run.markerposes.size(); m++) {
      if (chance(0.15)) state ^= 1 << uni(0, 1);
      for (int q = 0; q < 2; q++)
        if (chance(0.1)) pside[q] ^= 1 << uni(0, 1);
      individ* gp[2][2] = {{f.g00, f.g01}, {f.g10, f.g11}};
      individ* par[2] = {f.p0, f.p1};
      int pg[2][2];
      for (int q = 0; q < 2; q++) {
        for (int h = 0; h < 2; h++) {
          const int a0 = uni(1, 3), a1 = uni(1, 3);
          gp[q][h]->markerdata.set(m, genotype(a0, a1));
          pg[q][h] = ((pside[q] >> h) & 1) ? a1 : a0;
        }
        par[q]->markerdata.set(m, genotype(pg[q][0], pg[q][1]));
      }
      const int x0 = pg[0][state & 1], x1 = pg[1][(state >> 1) & 1];
      f.x->markerdata.set(m, chance(0.5) ? genotype(x0, x1) : genotype(x1, x0));
      if (chance(0.03)) f.x->markerdata.set(m, genotype{uni(1, 4), uni(1, 4)});
      for (individ* i : {f.x, f.p0, f.p1, f.g00, f.g01, f.g10, f.g11}) {
        genotype g = i->markerdata[m];
        if (chance(0.5)) std::swap(g.first, g.second);
        if (chance(0.2))
          g = {0, 0};
        else if (chance(0.05))
          g.second = 0;
        else if (chance(0.03))
          g.first = 66;
        i->markerdata.set(m, g);
      }
    }
    return sc;
  }

  // Compares everything the two engine states hold that a later walk reads.
  void sametables(const std::string& where) {
    for (int s = 0; s < 128; s++)
      ASSERT_EQ(engine.impossible[s], plain.impossible[s]) << where << ": memo slot " << s;
    for (int m = 0; m < SHIFTMODES; m++) {
      ASSERT_EQ(engine.quickgen[m], plain.quickgen[m]) << where << " mode " << m;
      ASSERT_EQ(engine.lockpos[m], plain.lockpos[m]) << where << " mode " << m;
      ASSERT_EQ(engine.quickmark[m], plain.quickmark[m]) << where << " mode " << m;
      ASSERT_TRUE(samebits(engine.quickfactor[m], plain.quickfactor[m])) << where;
      for (int t = 0; t < 4; t++) {
        ASSERT_TRUE(samebits(engine.quickmem[m][t], plain.quickmem[m][t])) << where;
        ASSERT_TRUE(samebits(engine.quickendfactor[m][t], plain.quickendfactor[m][t]))
            << where << " tail " << t << " " << bitsof(engine.quickendfactor[m][t]) << " "
            << bitsof(plain.quickendfactor[m][t]);
        for (int k = 0; k < 4; k++)
          ASSERT_TRUE(samebits(engine.quickendprobs[m][t][k], plain.quickendprobs[m][t][k]))
              << where;
      }
      if (engine.window.on) {
        samewindowblocks(m, where);
        continue;
      }
      ASSERT_EQ(engine.done[m], plain.done[m]) << where;
      for (size_t i = 0; i < engine.factors[m].size(); i++)
        for (int k = 0; k < 4; k++)
          ASSERT_TRUE(samebits(engine.factors[m][i][k], plain.factors[m][i][k])) << where;
    }
  }

  // The block cache of mode m of `engine`, laid out for its window, against
  // the one of `plain`, laid out for the whole map: every block inside the
  // window has the same stamp and factors in both.
  void samewindowblocks(int m, const std::string& where) {
    const unsigned int first = engine.window.first;
    const unsigned int end = first + (unsigned int)engine.window.count;
    const unsigned int n = (unsigned int)run.markerposes.size();
    for (unsigned int B = 2; B <= end - first; B *= 2) {
      const int k = __builtin_ctz(B);
      for (unsigned int s = (first + B - 1) / B * B; s + B <= end; s += B) {
        const unsigned int w = windowblocks(first, end, k) + (s >> k) - (first >> k);
        const unsigned int g = blockindex(n, s, B);
        const bool held = w < engine.done[m].size();
        ASSERT_EQ(held ? engine.done[m][w] : 0, g < plain.done[m].size() ? plain.done[m][g] : 0)
            << where << " block " << s << "," << B;
        if (!held || engine.done[m][w] == 0) continue;
        for (int i = 0; i < 4; i++)
          ASSERT_TRUE(samebits(engine.factors[m][w][i], plain.factors[m][g][i])) << where;
      }
    }
  }

  // One walk (and its completion at the last marker, as the grid walk does it) in
  // both engine states; the results must agree bit for bit. Returns the
  // log-likelihood.
  double both(const gridcase& sc, int mode, int stoppos, int stopstate, const double* start,
              float threshold, const std::string& where) {
    double ll[2], probs[2][4];
    for (int e = 0; e < 2; e++) {
      enginestate& es = e == 0 ? engine : plain;
      es.shiftflagmode = mode;
      const threadblock tb = makethreadblock(es, run);
      std::memcpy(probs[e], start, sizeof probs[e]);
      ll[e] = sc.f.x->quickanalyze<true, noneturner>(tb, none, sc.first, sc.last, stoppos,
                                                     stopstate, -1, stoppos != -1, probs[e],
                                                     threshold);
      if (std::isfinite(ll[e]) && ll[e] > (double)threshold)
        sc.f.x->adjustprobs(tb, probs[e], sc.last, ll[e], false, -1);
    }
    EXPECT_TRUE(samebits(ll[0], ll[1])) << where << ": " << bitsof(ll[0]) << " " << bitsof(ll[1]);
    for (int k = 0; k < 4; k++)
      EXPECT_TRUE(samebits(probs[0][k], probs[1][k]))
          << where << " w" << k << ": " << bitsof(probs[0][k]) << " " << bitsof(probs[1][k]);
    sametables(where);
    return ll[0];
  }

  // The walks of one individual on the walked chromosome, in the order of the
  // driver and the grid walk: a whole-chromosome walk per shift mode, then per grid
  // position the forced walks for each state and mode. `margin` sets the
  // threshold below (or, negative, above) the likelihood; `starts` alternates
  // the start weights between positions.
  void gridwalk(const gridcase& sc, double margin, bool starts, int& walks, int& prefixes,
            std::mt19937* shuffle = nullptr) {
    const parentcacheguard onplain(plain.parentcache), onreuse(engine.parentcache);
    if (sc.o.window) {
      engine.window = markerwindow{true, sc.first, (size_t)(sc.last - sc.first) + 1};
      for (int m = 0; m < SHIFTMODES; m++) {
        engine.done[m].clear();
        engine.factors[m].clear();
        engine.cacheprobs[m].clear();
      }
    }
    sizeparentcache(makethreadblock(plain, run));
    sizeparentcache(bundle());
    engine.generation++;
    plain.generation++;
    engine.enginetrace.on = sc.o.trace;
    ASSERT_EQ(engine.generation, plain.generation);
    const double quarter[4] = {0.25, 0.25, 0.25, 0.25};
    const double other[4] = {0.1, 0.2, 0.3, 0.4};
    double best = -1e15;
    for (int m = 0; m < sc.o.modes; m++) {
      const double ll = both(sc, m, -1, -1, quarter, (float)(best - 20), "whole");
      if (ll > best) best = ll;
    }
    const float threshold = (float)(best - margin);
    const long long p0 = (long long)run.markerposes[sc.first];
    const long long p1 = (long long)run.markerposes[sc.last];
    std::vector<long long> grid;
    for (long long p = p0; p <= p1; p++) grid.push_back(p);
    if (shuffle) {
      // Any order, each position visited twice and with states left out.
      grid.insert(grid.end(), grid.begin(), grid.end());
      std::shuffle(grid.begin(), grid.end(), *shuffle);
    }
    for (long long p : grid) {
      if (sc.first == sc.last || (double)p > run.markerposes[sc.last]) continue;
      const int stoppos = (double)p < run.markerposes[sc.first] ? -1000 - (int)sc.first : (int)p;
      const double* start = starts && (p & 2) ? other : quarter;
      // In any order, the threshold changes between visits too: the
      // snapshot of one threshold serves no other.
      const double margins[] = {margin, margin, margin, 2, -2, -6, -15};
      const float limit = shuffle ? (float)(best - margins[(*shuffle)() % 7]) : threshold;
      for (int f = 0; f < 4; f++)
        for (int m = 0; m < sc.o.modes; m++) {
          if (shuffle && (*shuffle)() % 3 == 0) continue;
          both(sc, m, stoppos, f, start, limit,
               "position " + std::to_string(p) + " state " + std::to_string(f) + " mode " +
                   std::to_string(m));
          walks++;
          for (const tracestep& t : engine.enginetrace.steps)
            prefixes += t.what == tracestep::prefix;
          engine.enginetrace.clear();
          if (HasFatalFailure()) return;
        }
    }
  }
};

}  // namespace

TEST(AlignedBlock, IsTheBlockThatDoublingFinds) {
  for (unsigned int s = 0; s < 600; s++)
    for (unsigned int span = 0; span < 700; span++)
      ASSERT_EQ(alignedblock(s, span), doubling(s, span)) << s << " " << span;
  for (unsigned int s : {1u << 20, 3u << 19, 1u << 30, 0u})
    for (unsigned int span : {2u, 3u, 1000000u, (1u << 30) + 1, 1u << 31})
      EXPECT_EQ(alignedblock(s, span), doubling(s, span)) << s << " " << span;
}

TEST(BlockIndexSum, IsTheSumOverSmallerBlocks) {
  for (unsigned int n = 2; n < 300; n++)
    for (unsigned int B = 2; B <= n; B *= 2)
      for (unsigned int s = 0; s + B <= n; s += B)
        ASSERT_EQ(blockindex(n, s, B), sumindex(n, s, B)) << n << " " << s << " " << B;
  const unsigned int big = 4000000000u;
  for (unsigned int B = 2; B != 0 && B <= big; B *= 2)
    EXPECT_EQ(blockindex(big, 0, B), sumindex(big, 0, B)) << B;
}

TEST_F(Reuse, GridWalksAreTheSameBitForBit) {
  std::mt19937 rng(8675309);
  int walks = 0, prefixes = 0;
  const double margins[] = {20, 20, 6, 0.5, -3};
  for (int c = 0; c < 160; c++) {
    options o;
    o.decreasing = c % 4 == 1;
    o.negative = c % 8 == 3;
    o.modes = c % 3 == 2 ? 2 : 1;
    SCOPED_TRACE("case " + std::to_string(c));
    gridcase sc = makecase(rng, o);
    gridwalk(sc, margins[c % 5], c % 7 == 4, walks, prefixes);
    if (HasFatalFailure()) return;
  }
  // Most walks of a stop position restart from its lock; of the others, those
  // with a stop point strictly inside an interval shared with an earlier one
  // continue from the snapshot.
  EXPECT_GT(walks, 20000);
  EXPECT_GT(prefixes, walks / 20);
}

TEST(WindowBlocks, GiveEveryBlockOfTheWindowAnEntryOfItsOwn) {
  // Windows at every offset of a map, some aligned, some not: the blocks that
  // lie inside one get distinct entries below the window's count; a window
  // from marker 0 has the layout of the whole map.
  for (unsigned int first = 0; first < 70; first++)
    for (unsigned int end = first + 1; end < 140; end++) {
      const unsigned int slots = windowblocks(first, end, 32);
      EXPECT_LE(slots, end - first + 31) << first << " " << end;
      std::vector<bool> taken(slots, false);
      for (unsigned int B = 2; B <= end - first; B *= 2) {
        const int k = __builtin_ctz(B);
        for (unsigned int s = (first + B - 1) / B * B; s + B <= end; s += B) {
          const unsigned int w = windowblocks(first, end, k) + (s >> k) - (first >> k);
          ASSERT_LT(w, slots) << first << " " << end << " block " << s << "," << B;
          ASSERT_FALSE(taken[w]) << first << " " << end << " block " << s << "," << B;
          taken[w] = true;
          if (first == 0) {
            ASSERT_EQ(w, blockindex(end, s, B));
          }
        }
      }
    }
}

TEST_F(Reuse, WalksOnTablesOfTheChromosomeAreTheSameBitForBit) {
  // The driver's tables hold the chromosome under study only, the block
  // cache of the modes it walks, and its walks keep no trace; the plain walks
  // keep tables of the whole map.
  std::mt19937 rng(4242);
  int walks = 0, prefixes = 0;
  const double margins[] = {20, 6, 0.5};
  for (int c = 0; c < 90; c++) {
    options o;
    o.decreasing = c % 4 == 1;
    o.negative = c % 8 == 3;
    o.modes = c % 3 == 2 ? 2 : 1;
    o.window = true;
    o.trace = c % 4 == 3;
    SCOPED_TRACE("case " + std::to_string(c));
    gridcase sc = makecase(rng, o);
    gridwalk(sc, margins[c % 3], c % 5 == 4, walks, prefixes, c % 2 ? &rng : nullptr);
    if (HasFatalFailure()) return;
    // Nothing of the tables lies outside the chromosome.
    const size_t count = sc.last - sc.first + 1;
    EXPECT_LE(engine.parentcache.entries.size(), count);
    EXPECT_LE(engine.legcache.size(), count);
    EXPECT_LE(engine.reuse.emission[0].size(), count);
    EXPECT_LE(engine.done[0].size(), (size_t)windowblocks(sc.first, sc.last + 1, 32));
    if (o.modes == 1) {
      EXPECT_TRUE(engine.done[1].empty());
    }
  }
  EXPECT_GT(walks, 10000);
}

TEST_F(Reuse, BlocksOfLongChromosomesWithoutTraceAreTheSameBitForBit) {
  // Without a trace the block computation walks blocks of two markers and
  // the two halves of larger blocks without a walk of their own; on
  // chromosomes of up to 160 markers the blocks reach 128 markers, with the
  // tables of the whole map and of the chromosome alone.
  std::mt19937 rng(31337);
  int walks = 0, prefixes = 0;
  const double margins[] = {20, 6, 0.5};
  for (int c = 0; c < 24; c++) {
    options o;
    o.decreasing = c % 4 == 1;
    o.negative = c % 6 == 3;
    o.modes = c % 3 == 2 ? 2 : 1;
    o.window = c % 2 == 1;
    o.trace = false;
    o.markers = 160;
    o.spacing = 6;
    SCOPED_TRACE("case " + std::to_string(c));
    gridcase sc = makecase(rng, o);
    gridwalk(sc, margins[c % 3], c % 5 == 4, walks, prefixes);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(walks, 5000);
}

TEST_F(Reuse, WalksInAnyOrderAreTheSameBitForBit) {
  // The grid walk visits positions in ascending order; the reuse must not depend
  // on it.
  std::mt19937 rng(1234567);
  int walks = 0, prefixes = 0;
  const double margins[] = {20, 8, 1};
  for (int c = 0; c < 120; c++) {
    options o;
    o.decreasing = c % 4 == 1;
    o.negative = c % 8 == 3;
    o.modes = c % 3 == 2 ? 2 : 1;
    SCOPED_TRACE("case " + std::to_string(c));
    gridcase sc = makecase(rng, o);
    gridwalk(sc, margins[c % 3], c % 5 == 4, walks, prefixes, &rng);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(walks, 20000);
  EXPECT_GT(prefixes, walks / 200);
}

TEST_F(Reuse, EmissionTableFiltersAndWritesTheMemoAsTheTracking) {
  // Emission steps at random markers, with random weights (some negligible,
  // some not a number), in both shift modes: the table gives the weights and
  // the memo that the tracking gives, call after call.
  std::mt19937 rng(99);
  auto uni = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  int calls = 0;
  for (int c = 0; c < 60; c++) {
    SCOPED_TRACE("case " + std::to_string(c));
    gridcase sc = makecase(rng, options{});
    const parentcacheguard onplain(plain.parentcache), onreuse(engine.parentcache);
    sizeparentcache(makethreadblock(plain, run));
    sizeparentcache(bundle());
    for (int round = 0; round < 3; round++) {
      engine.generation++;
      plain.generation++;
      for (int k = 0; k < 200; k++) {
        const unsigned int m = (unsigned int)uni(0, (int)run.markerposes.size() - 1);
        const int mode = uni(0, 1);
        double in[4];
        for (double& v : in) {
          const int kind = uni(0, 9);
          v = kind == 0 ? 1e-31 : kind == 1 ? 1e-30 : kind == 2 ? std::nan("") : uni(1, 100) * 0.01;
        }
        double out[2][4];
        for (int e = 0; e < 2; e++) {
          enginestate& es = e == 0 ? engine : plain;
          es.shiftflagmode = mode;
          std::memcpy(out[e], in, sizeof in);
          filterstates(*sc.f.x, makethreadblock(es, run), m, out[e], -1);
        }
        for (int s = 0; s < 4; s++)
          ASSERT_TRUE(samebits(out[0][s], out[1][s])) << "marker " << m << " state " << s;
        for (int slot = 0; slot < 128; slot++)
          ASSERT_EQ(engine.impossible[slot], plain.impossible[slot]) << "marker " << m;
        calls++;
      }
    }
  }
  EXPECT_EQ(calls, 60 * 3 * 200);
}

TEST_F(Reuse, ResetEmptiesWhatTheWalksReuse) {
  std::mt19937 rng(5);
  int walks = 0, prefixes = 0;
  gridcase sc = makecase(rng, options{});
  gridwalk(sc, 20, false, walks, prefixes);
  ASSERT_FALSE(engine.reuse.emission[0].empty());
  ASSERT_NE(engine.reuse.offsetsfor, 0u);
  engine.reuse.on = false;
  engine.reset();
  EXPECT_TRUE(engine.reuse.on);
  for (int m = 0; m < SHIFTMODES; m++) {
    EXPECT_TRUE(engine.reuse.emission[m].empty());
    EXPECT_EQ(engine.reuse.prefix[m].stamp, 0);
    EXPECT_EQ(engine.reuse.stop[m].stamp, 0);
  }
  EXPECT_EQ(engine.reuse.monotone.stamp, 0);
  EXPECT_EQ(engine.reuse.offsetsfor, 0u);
  EXPECT_FALSE(engine.window.on);
}
