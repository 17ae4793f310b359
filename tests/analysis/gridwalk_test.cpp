// The pieces of the analysis stage that stand on their own: the phase-weight
// adjustment, the origin map, the 66 rules, the stop positions of grid
// positions, the text blocks and the position-line formatter.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis/gridwalk.h"
#include "analysis/output.h"
#include "analysis/textblock.h"
#include "consistency/tracking.h"
#include "model/globals.h"
#include "model/inputerror.h"
#include "testutil.h"

namespace {

class gridwalktest : public testutil::runtest {
 protected:
  individ* person(int id, genotype g, individ* p0 = nullptr, individ* p1 = nullptr) {
    individ* x = getind(id);
    x->markerdata.assign(1, g);
    x->parents[0] = p0;
    x->parents[1] = p1;
    return x;
  }

  // X (1, 2); parent slot 0 (1, 3) with parents (1, 1) and (3, 3); parent slot
  // 1 (2, 4) with parents (2, 2) and (4, 4): only state 0 explains X.
  individ* onlystatezero() {
    run.markerposes.assign(1, 0.0);
    individ* a = person(1, {1, 1});
    individ* b = person(2, {3, 3});
    individ* c = person(3, {2, 2});
    individ* d = person(4, {4, 4});
    individ* p0 = person(5, {1, 3}, a, b);
    individ* p1 = person(6, {2, 4}, c, d);
    return person(7, {1, 2}, p0, p1);
  }
};

class AdjustProbs : public gridwalktest {};
class OriginMap : public gridwalktest {};
class GridStop : public gridwalktest {};

TEST_F(AdjustProbs, KeepsOnlyTheStatesTheGenotypesAllow) {
  individ* x = onlystatezero();
  engine.generation++;
  engine.shiftflagmode = 0;
  const threadblock tb = bundle();
  double probs[4] = {0.25, 0.25, 0.25, 0.25};
  double ll = -3;
  x->adjustprobs(tb, probs, 0, ll, false, -1);
  EXPECT_EQ(probs[0], 1);
  EXPECT_EQ(probs[1], 0);
  EXPECT_EQ(probs[2], 0);
  EXPECT_EQ(probs[3], 0);
  EXPECT_DOUBLE_EQ(ll, -3 - std::log(4.0));
}

TEST_F(AdjustProbs, WithoutParentsScalesAndAddsTheLogOfTheSum) {
  run.markerposes.assign(1, 0.0);
  individ* x = person(1, {5, 6});
  engine.generation++;
  const threadblock tb = bundle();
  struct {
    double in[4];
    double dll;
  } cases[] = {
      {{0.1, 0.2, 0.3, 0.4}, 0.0},                        // already sums to 1: unchanged
      {{0.05, 0.05, 0.1, 0.3}, std::log(0.5)},            // proportions kept
      {{1e-30, 9.9e-31, 0.5, 0.5}, std::log(1.0 + 1e-30)},  // 9.9e-31 is dropped, 1e-30 kept
  };
  for (auto& c : cases) {
    double probs[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
    double sum = 0;
    for (double v : c.in) sum += v >= 1e-30 ? v : 0;
    double ll = 0;
    x->adjustprobs(tb, probs, 0, ll, false, -1);
    for (int k = 0; k < 4; k++) EXPECT_DOUBLE_EQ(probs[k], c.in[k] >= 1e-30 ? c.in[k] / sum : 0);
    EXPECT_NEAR(ll, c.dll, 1e-15);
  }
}

TEST_F(AdjustProbs, NoStateLeftGivesMinusInfinity) {
  individ* x = onlystatezero();
  engine.generation++;
  const threadblock tb = bundle();
  double probs[4] = {0, 0.5, 0.25, 0.25};  // the only possible state has no weight
  double ll = 0;
  x->adjustprobs(tb, probs, 0, ll, false, -1);
  EXPECT_TRUE(std::isinf(ll) && ll < 0);
  for (double v : probs) EXPECT_TRUE(std::isnan(v));
}

TEST_F(OriginMap, FollowsTheFounderLinesOfTheGrandparents) {
  run.markerposes.assign(1, 0.0);
  individ* f1 = person(1, {1, 1});
  individ* f2 = person(2, {2, 2});
  f1->founderline = 1;
  f2->founderline = 2;
  individ* p0 = person(3, {1, 2}, f1, f2);
  individ* p1 = person(4, {2, 1}, f2, f1);  // the other founder in slot 0
  individ* x = person(5, {1, 2}, p0, p1);
  const threadblock tb = bundle();
  engine.shiftflagmode = 1;
  int map[4];
  makeoriginmap(x, tb, map);
  // State s: through slot 0 the line of p0's parent s&1, through slot 1 the
  // line of p1's parent (s>>1)&1; column 2 x (line0 - 1) + (line1 - 1).
  EXPECT_EQ(map[0], 2 * 0 + 1);
  EXPECT_EQ(map[1], 2 * 1 + 1);
  EXPECT_EQ(map[2], 2 * 0 + 0);
  EXPECT_EQ(map[3], 2 * 1 + 0);
  EXPECT_EQ(engine.shiftflagmode, 0);
}

TEST_F(OriginMap, WithoutParentsEveryStateGoesToTheFirstColumn) {
  run.markerposes.assign(1, 0.0);
  individ* x = person(1, {1, 2});
  const threadblock tb = bundle();
  int map[4] = {9, 9, 9, 9};
  makeoriginmap(x, tb, map);
  for (int v : map) EXPECT_EQ(v, 0);
}

TEST_F(OriginMap, RefusesLineCodesOtherThanOneAndTwoNamingEachGrandparentOnce) {
  struct {
    const char* name;
    int line11, line12;   // line codes of the founders 11 and 12
    bool p1parents;       // parent slot 1 has the founders as parents too
    bool listed;          // the records carry their pedigree lines
    const char* says;     // the whole message
  } cases[] = {
      // Founder 11 reached through both parents' sides is named once.
      {"no fifth column for one founder", -1, 2, true, true,
       "ped.txt, line 9: the grandparents of individual 15 do not name founder lines 1 and 2: "
       "11 (line code -1 on line 2)"},
      {"both founders without line codes", -1, -1, true, true,
       "ped.txt, line 9: the grandparents of individual 15 do not name founder lines 1 and 2: "
       "11 (line code -1 on line 2), 12 (line code -1 on line 3)"},
      // With one side unknown the codes 1 and 3 would still give a column
      // (a wrong one): refused as well.
      {"line code 3, the other side unknown", 1, 3, false, true,
       "ped.txt, line 9: the grandparents of individual 15 do not name founder lines 1 and 2: "
       "12 (line code 3 on line 3)"},
      {"records that no pedigree line lists", 0, 2, true, false,
       "pedigree file: the grandparents of individual 15 do not name founder lines 1 and 2: "
       "11 (line code 0, not listed in the pedigree)"},
  };
  for (auto& c : cases) {
    resetstate();
    run.markerposes.assign(1, 0.0);
    if (c.listed) run.pedfile = "ped.txt";
    individ* f1 = person(11, {1, 1});
    individ* f2 = person(12, {2, 2});
    f1->founderline = c.line11;
    f2->founderline = c.line12;
    individ* p0 = person(13, {1, 2}, f1, f2);
    individ* p1 = c.p1parents ? person(14, {1, 2}, f1, f2) : person(14, {1, 2});
    individ* x = person(15, {1, 2}, p0, p1);
    if (c.listed) {
      f1->pedline = 2;
      f2->pedline = 3;
      p0->pedline = 4;
      p1->pedline = 5;
      x->pedline = 9;
    }
    const threadblock tb = bundle();
    int map[4];
    try {
      makeoriginmap(x, tb, map);
      ADD_FAILURE() << c.name << ": no refusal";
    } catch (const inputerror& e) {
      EXPECT_EQ(std::string(e.what()), c.says) << c.name;
    }
  }
}

TEST(Code66, ClearsTheOriginBitOfItsPositionPerShiftMode) {
  struct {
    genotype g;
    int mode, in, out;
  } cases[] = {
      {{66, 5}, 0, 3, 2},  {{5, 66}, 0, 3, 1},  {{66, 66}, 0, 3, 0},
      {{66, 5}, 1, 3, 1},  {{5, 66}, 1, 3, 2},  {{5, 6}, 0, 3, 3},
      {{66, 5}, 0, 2, 2},  {{5, 66}, 0, 2, 0},  {{0, 0}, 1, 1, 1},
  };
  for (auto& c : cases)
    EXPECT_EQ(maskorigin(c.in, c.g, c.mode), c.out)
        << c.g.first << "," << c.g.second << " mode " << c.mode << " origin " << c.in;
}

TEST(Code66, MergeDropsOneHeterozygousAndOneHomozygousCombination) {
  struct {
    double in[4], out[4];
  } cases[] = {
      {{0.4, 0.1, 0.3, 0.2}, {0.4, 0, 0.3, 0}},
      {{0.1, 0.4, 0.2, 0.3}, {0, 0, 0.2, 0.3}},
      {{0.1, 0.2, 0.3, 0.4}, {0, 0.2, 0, 0.4}},
      {{0.25, 0.25, 0.25, 0.25}, {0, 0.25, 0, 0.25}},  // ties keep column 1 and column 3
  };
  for (auto& c : cases) {
    double p[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
    mergerel66(p);
    for (int k = 0; k < 4; k++) EXPECT_EQ(p[k], c.out[k]) << k;
  }
}

TEST_F(GridStop, PositionsOutsideTheMarkersTakeTheEndMarker) {
  // Chromosome of markers 2..4 at 2.5, 6 and 9 steps; chromosome of one
  // marker (5) at 3.
  run.markerposes = {0, 1, 2.5, 6, 9, 3};
  struct {
    long long p;
    unsigned first, last;
    stopkind kind;
    int stop;
  } cases[] = {
      {2, 2, 4, stopkind::walk, -1002},  // before the first marker: its code
      {3, 2, 4, stopkind::walk, 3},      {6, 2, 4, stopkind::walk, 6},
      {9, 2, 4, stopkind::walk, 9},      {10, 2, 4, stopkind::lastend, 0},
      {3, 5, 5, stopkind::lastend, 0},   // a single marker: always the marker itself
  };
  for (auto& c : cases) {
    int stop = 0;
    EXPECT_EQ(gridstop(run, c.p, c.first, c.last, stop), c.kind) << c.p;
    if (c.kind == stopkind::walk) {
      EXPECT_EQ(stop, c.stop) << c.p;
    }
  }
}

TEST(TextBlock, StartsSmallGrowsWithItsTextAndKeepsEveryByte) {
  textblock b;
  EXPECT_EQ(b.length(), 0u);
  EXPECT_EQ(b.str(), "");
  // A record that is never filled holds no block of record size.
  EXPECT_LT(b.capacity(), 1000u);
  std::string expect;
  for (int i = 0; i < 5000; i++) {
    char line[64];
    const int n = snprintf(line, sizeof line, "%035d\n", i);
    b.append(line, (size_t)n);
    expect.append(line, (size_t)n);
    ASSERT_EQ(b.length(), expect.size());
  }
  EXPECT_EQ(b.str(), expect);
  FILE* f = tmpfile();
  b.write(f);
  rewind(f);
  std::string back(expect.size() + 1, '\0');
  EXPECT_EQ(fread(back.data(), 1, back.size(), f), expect.size());
  back.resize(expect.size());
  EXPECT_EQ(back, expect);
  fclose(f);
}

TEST(TextBlock, ReusedForTheNextRecordHoldsOnlyItsText) {
  textblock b;
  b.reserve(36 * 100);
  EXPECT_GE(b.capacity(), 3600u);
  EXPECT_EQ(b.length(), 0u);
  const std::string first(3000, 'x');
  b.append(first.data(), first.size());
  const size_t held = b.capacity();
  b.clear();
  EXPECT_EQ(b.length(), 0u);
  EXPECT_EQ(b.capacity(), held);  // the memory stays for the next record
  b.append("yz", 2);
  EXPECT_EQ(b.str(), "yz");
  FILE* f = tmpfile();
  b.write(f);
  EXPECT_EQ(ftell(f), 2);
  fclose(f);
  // An empty text writes nothing.
  textblock none;
  f = tmpfile();
  none.write(f);
  EXPECT_EQ(ftell(f), 0);
  fclose(f);
}

TEST(PositionLine, IsThirtySixBytesForProbabilities) {
  textblock b;
  EXPECT_EQ(appendposition(b, 0, 0, 1, 0), 36u);
  EXPECT_EQ(appendposition(b, 0.571429, 0, 0.428571, 0), 36u);
  EXPECT_EQ(b.str(),
            "0.000000\t0.000000\t1.000000\t0.000000\n"
            "0.571429\t0.000000\t0.428571\t0.000000\n");
  // A value outside [0, 1] is written in full, not cut.
  EXPECT_EQ(appendposition(b, 1e20, 0, 0, 0), std::string("100000000000000000000.000000").size() + 28);
}

// The grid walk with the reuse between the walks of a generation and
// without it, on random families and maps: the same lines.
class GridWalkReuse : public testutil::runtest {
 protected:
  enginestate plain;
  std::mt19937 rng{20240917};

  int uni(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }

  // Chromosomes of 1 to 30 markers at positions in quarter steps (shared
  // positions, first markers off the grid, some intervals running
  // backwards); one family of seven, the grandparents of founder lines 1 and
  // 2, genotypes dropped down the pedigree with missing codes, 66 codes and
  // genotypes that fit no state.
  individ* makecase(bool backwards) {
    resetstate();
    plain.reset();
    plain.reuse.on = false;
    run.markerposes.clear();
    run.actrec[0].clear();
    run.actrec[1].clear();
    run.chromstarts.clear();
    const int chromosomes = uni(1, 4);
    for (int c = 0; c < chromosomes; c++) {
      const int n = chance(0.15) ? 1 : uni(2, 30);
      run.chromstarts.push_back((unsigned int)run.markerposes.size());
      double at = uni(0, 12) * 0.25;
      for (int j = 0; j < n; j++) {
        if (j > 0) {
          if (chance(0.1))
            at += 0;
          else if (backwards && chance(0.1))
            at -= uni(1, 30) * 0.25;
          else
            at += uni(1, 60) * 0.25;
        }
        const bool same = j == 0 || at == run.markerposes.back();
        run.markerposes.push_back(at);
        for (int k = 0; k < 2; k++)
          run.actrec[k].push_back(same ? -1.0 : -0.02 * (0.5 + uni(0, 10) * 0.15));
      }
    }
    run.chromstarts.push_back((unsigned int)run.markerposes.size());
    const size_t n = run.markerposes.size();
    individ* g[4];
    for (int i = 0; i < 4; i++) {
      g[i] = getind(1 + i);
      g[i]->founderline = 1 + (i & 1);
      g[i]->markerdata.resize(n);
    }
    individ* p0 = getind(5);
    individ* p1 = getind(6);
    individ* x = getind(7);
    p0->parents[0] = g[0];
    p0->parents[1] = g[1];
    p1->parents[0] = g[2];
    p1->parents[1] = g[3];
    x->parents[0] = p0;
    x->parents[1] = p1;
    x->crossgen = chance(0.3) ? 1 : 2;
    for (individ* i : {p0, p1, x}) i->markerdata.resize(n);
    int state = uni(0, 3);
    for (size_t m = 0; m < n; m++) {
      if (chance(0.2)) state ^= 1 << uni(0, 1);
      for (individ* i : g) i->markerdata.set(m, genotype{uni(1, 3), uni(1, 3)});
      p0->markerdata.set(m, genotype(g[0]->markerdata[m].first, g[1]->markerdata[m].second));
      p1->markerdata.set(m, genotype(g[2]->markerdata[m].second, g[3]->markerdata[m].first));
      const int a = (state & 1) ? p0->markerdata[m].second : p0->markerdata[m].first;
      const int b = (state & 2) ? p1->markerdata[m].second : p1->markerdata[m].first;
      x->markerdata.set(m, chance(0.05) ? genotype(uni(1, 4), uni(1, 4)) : genotype(a, b));
      for (individ* i : {g[0], g[1], g[2], g[3], p0, p1, x}) {
        genotype gt = i->markerdata[m];
        if (chance(0.4)) std::swap(gt.first, gt.second);
        if (chance(0.15))
          gt = {0, 0};
        else if (chance(0.03))
          gt.first = 66;
        i->markerdata.set(m, gt);
      }
    }
    return x;
  }

  // The analysis of x on chromosome c as the driver runs it: a new
  // generation, the whole-chromosome walks per shift mode, the grid walk.
  std::string analyse(enginestate& es, individ* x, unsigned int c) {
    const unsigned int first = run.chromstarts[c], last = run.chromstarts[c + 1] - 1;
    es.generation++;
    const threadblock tb = makethreadblock(es, run);
    sizeparentcache(tb);
    for (int m = 0; m < SHIFTMODES; m++) {
      es.done[m].resize(run.markerposes.size());
      es.factors[m].resize(run.markerposes.size());
      es.cacheprobs[m].resize(run.markerposes.size());
    }
    gridjob job;
    job.ind = x;
    job.first = first;
    job.last = last;
    makeoriginmap(x, tb, job.originmap);
    job.rel66 = false;
    for (const individ* r : {x, x->parents[0], x->parents[1], x->parents[0]->parents[0],
                             x->parents[0]->parents[1], x->parents[1]->parents[0],
                             x->parents[1]->parents[1]})
      job.rel66 =
          job.rel66 || r->markerdata[first].first == 66 || r->markerdata[first].second == 66;
    job.shiftcount = x->crossgen < 2 ? 2 : 1;
    double best = -1e15;
    for (int m = 0; m < job.shiftcount; m++) {
      es.shiftflagmode = m;
      const float threshold = (float)(best - 20);
      double probs[4] = {0.25, 0.25, 0.25, 0.25};
      double ll = x->quickanalyze<true, noneturner>(tb, none, first, last, -1, -1, -1, false,
                                                    probs, threshold);
      job.endll[m] = ll;
      for (int t = 0; t < 4; t++) job.endprobs[m][t] = probs[t];
      job.endvalid[m] = std::isfinite(ll) && ll > (double)threshold;
      if (job.endvalid[m]) x->adjustprobs(tb, probs, last, ll, false, -1);
      job.shiftll[m] = ll;
      if (ll > best) best = ll;
    }
    double sum = std::exp(job.shiftll[0] - best);
    if (job.shiftcount == 2) sum += std::exp(job.shiftll[1] - best);
    job.totalll = best + std::log(sum);
    if (std::isnan(job.totalll)) return "no likelihood";
    textblock block;
    walkgrid(job, tb, block);
    return block.str();
  }
};

TEST_F(GridWalkReuse, GivesTheLinesOfThePlainWalks) {
  int lines = 0;
  for (int c = 0; c < 150; c++) {
    SCOPED_TRACE("case " + std::to_string(c));
    individ* x = makecase(c % 3 == 1);
    const parentcacheguard on(engine.parentcache), onplain(plain.parentcache);
    // Every chromosome in turn and then again, each a generation of its own.
    const unsigned int chromosomes = (unsigned int)run.chromstarts.size() - 1;
    for (unsigned int k = 0; k < 2 * chromosomes; k++) {
      const unsigned int chrom = k % chromosomes;
      const std::string got = analyse(engine, x, chrom), want = analyse(plain, x, chrom);
      ASSERT_EQ(got, want) << "chromosome " << chrom;
      lines += (int)std::count(got.begin(), got.end(), '\n');
    }
  }
  EXPECT_GT(lines, 20000);
}

}  // namespace
