// The correction on random crosses with a sex chromosome: outbred founders of
// both lines in both cross directions, F1 and F2 of both sexes, missing
// genotypes, individuals without a genotype line, and planted errors. After
// the correction every F2 has a state of the sex chromosome that the exact
// reference finds compatible at every marker; on a cross without errors no
// genotype changes but for fills of the true codes and the drop of what no
// child informs; any number of threads gives the same.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "analysis/xreference.h"
#include "consistency/correction.h"
#include "consistency/sexchromosome.h"
#include "model/globals.h"
#include "testutil.h"

namespace {

struct recorder : correctionsink {
  std::vector<genotypechange> seen;
  void change(const genotypechange& c) override { seen.push_back(c); }
};

struct crossplan {
  bool zw = false;
  unsigned int seed = 1;
  int families = 3;
  int f2 = 8;
  int markers = 6;       // on each of the two chromosomes: an autosome, then the sex chromosome
  double missing = 0.1;  // of every genotype
  double errors = 0;     // the rate of genotypes replaced by random codes
};

// One simulated individual: its copies at every marker (one or two codes)
// and its record.
struct simulated {
  int id, sex, crossgen, line;
  int parents[2];  // slot 0 the sire, slot 1 the dam; 0 for none
  std::vector<std::vector<int>> copies;
};

class Sexcrosses : public testutil::runtest {
 protected:
  std::vector<simulated> people;
  std::vector<std::vector<genotype>> truth;  // the genotypes without errors or gaps

  bool hemi(int sex, bool zw) const { return sex == (zw ? 2 : 1); }

  // A code of line `line`: mostly of its own pair of codes.
  static int founderallele(std::mt19937& rng, int line) {
    std::uniform_real_distribution<double> u(0, 1);
    const bool own = u(rng) < 0.8;
    const int base = (line == 1) == own ? 1 : 3;
    return base + (u(rng) < 0.5 ? 0 : 1);
  }

  // The copies a child of parents p (slot 0 sire, slot 1 dam) gets at
  // marker k.
  std::vector<int> inherit(std::mt19937& rng, const simulated* p[2], int sex, size_t k,
                           bool xmarker, bool zw) {
    std::uniform_int_distribution<int> coin(0, 1);
    auto anyof = [&](const simulated* q) {
      const std::vector<int>& c = q->copies[k];
      return c[(size_t)coin(rng) % c.size()];
    };
    if (!xmarker) return {anyof(p[0]), anyof(p[1])};
    const int homo = zw ? 0 : 1;
    if (hemi(sex, zw)) return {anyof(p[homo])};
    return {p[0]->copies[k].size() == 1 ? p[0]->copies[k][0] : anyof(p[0]),
            p[1]->copies[k].size() == 1 ? p[1]->copies[k][0] : anyof(p[1])};
  }

  void add(std::mt19937& rng, const crossplan& plan, int id, int sex, int crossgen, int line,
           int sire, int dam) {
    simulated s{id, sex, crossgen, line, {sire, dam}, {}};
    const size_t total = 2 * (size_t)plan.markers;
    const simulated* p[2] = {nullptr, nullptr};
    for (const simulated& q : people) {
      if (q.id == sire) p[0] = &q;
      if (q.id == dam) p[1] = &q;
    }
    for (size_t k = 0; k < total; k++) {
      const bool x = k >= (size_t)plan.markers;
      if (!p[0]) {
        std::vector<int> c = {founderallele(rng, line)};
        if (!x || !hemi(sex, plan.zw)) c.push_back(founderallele(rng, line));
        s.copies.push_back(c);
      } else {
        s.copies.push_back(inherit(rng, p, sex, k, x, plan.zw));
      }
    }
    people.push_back(s);
  }

  // The pedigree: per family a sire and a dam of the two lines (the
  // direction alternating), two F1 sons and two F1 daughters, and F2 of
  // random sex from the two F1 pairs.
  void simulate(const crossplan& plan) {
    resetstate();
    people.clear();
    truth.clear();
    std::mt19937 rng(plan.seed);
    std::uniform_int_distribution<int> sexes(1, 2);
    for (int f = 0; f < plan.families; f++) {
      const int b = 100 * (f + 1);
      add(rng, plan, b + 1, 1, 0, f % 2 ? 2 : 1, 0, 0);
      add(rng, plan, b + 2, 2, 0, f % 2 ? 1 : 2, 0, 0);
      for (int i = 0; i < 4; i++) add(rng, plan, b + 3 + i, 1 + i % 2, 1, 0, b + 1, b + 2);
      for (int i = 0; i < plan.f2; i++)
        add(rng, plan, b + 10 + i, sexes(rng), 2, 0, b + 3 + 2 * (i % 2), b + 4 + 2 * (i % 2));
    }
    enter(rng, plan);
  }

  void enter(std::mt19937& rng, const crossplan& plan) {
    std::uniform_real_distribution<double> u(0, 1);
    std::uniform_int_distribution<int> code(1, 5), coin(0, 1);
    const size_t total = 2 * (size_t)plan.markers;
    for (size_t k = 0; k < total; k++) run.markerposes.push_back(10.0 * (double)(k % plan.markers));
    run.chromstarts = {0u, (unsigned int)plan.markers, (unsigned int)total};
    run.options.sexchromosome = 2;
    run.options.zw = plan.zw;
    for (const simulated& s : people) {
      individ* x = getind(s.id);
      x->sexcode = s.sex;
      x->crossgen = s.crossgen;
      x->founderline = s.crossgen == 0 ? s.line : -1;
      x->parents[0] = getind(s.parents[0]);
      x->parents[1] = getind(s.parents[1]);
      x->pedline = s.id;
      std::vector<genotype> row, plain;
      for (size_t k = 0; k < total; k++) {
        const std::vector<int>& c = s.copies[k];
        genotype g = c.size() == 1 ? genotype(c[0], c[0]) : genotype(c[0], c[1]);
        if (coin(rng)) std::swap(g.first, g.second);
        plain.push_back(g);
        if (u(rng) < plan.errors) g = genotype(code(rng), code(rng));
        if (u(rng) < plan.missing) g = genotype(0, 0);
        row.push_back(g);
      }
      truth.push_back(plain);
      // Some founders have no genotype line.
      if (s.crossgen > 0 || u(rng) >= 0.2) x->markerdata = row;
    }
  }

  struct outcome {
    std::string out, err;
    std::vector<std::vector<genotype>> rows;
    std::vector<genotypechange> changes;
  };

  outcome correct(unsigned int threads, size_t shortest) {
    recorder changes;
    run.options.threads = threads;
    run.options.corrections = &changes;
    outcome o;
    o.out = testutil::capture([&] {
      o.err = testutil::capture(
          [&] {
            preparesexchromosome(run);
            postmarkerdata(run, engine, shortest);
          },
          true);
    });
    for (const simulated& s : people) o.rows.push_back(getind(s.id)->markerdata.codes());
    o.changes = changes.seen;
    run.options.corrections = nullptr;
    return o;
  }

  xreference::person personof(const individ* x, const crossplan& plan) const {
    xreference::person p;
    if (!x) return p;
    p.line = x->founderline;
    for (int k = plan.markers; k < 2 * plan.markers; k++) p.g.push_back(x->gen((unsigned int)k));
    return p;
  }

  // The F2 of the registry as families of the reference.
  std::vector<xreference::family> referencefamilies(const crossplan& plan) const {
    std::vector<xreference::family> v;
    for (const simulated& s : people) {
      if (s.crossgen != 2) continue;
      const individ* x = run.individer[s.id];
      const individ* sire = x->parents[0];
      const individ* dam = x->parents[1];
      xreference::family f;
      f.zw = plan.zw;
      f.sex = s.sex;
      f.child = personof(x, plan);
      f.sire = personof(sire, plan);
      f.dam = personof(dam, plan);
      f.siresire = personof(sire->parents[0], plan);
      f.siredam = personof(sire->parents[1], plan);
      f.damsire = personof(dam->parents[0], plan);
      f.damdam = personof(dam->parents[1], plan);
      v.push_back(f);
    }
    return v;
  }
};

std::string describe(const crossplan& p) {
  return std::string(p.zw ? "ZW" : "XY") + " seed " + std::to_string(p.seed) + " errors " +
         std::to_string(p.errors);
}

TEST_F(Sexcrosses, EveryF2KeepsACompatibleStateAtEveryMarker) {
  int cleared = 0;
  for (bool zw : {false, true}) {
    for (unsigned int seed = 1; seed <= 12; seed++) {
      crossplan plan;
      plan.zw = zw;
      plan.seed = seed;
      plan.errors = 0.08;
      simulate(plan);
      const outcome o = correct(1, 16);
      for (const genotypechange& c : o.changes) cleared += c.after[0] == 0 && c.after[1] == 0;
      for (const xreference::family& f : referencefamilies(plan))
        for (size_t k = 0; k < (size_t)plan.markers; k++)
          EXPECT_TRUE(xreference::compatible(f, 0, k) || xreference::compatible(f, 1, k))
              << describe(plan) << ": an F2 at marker " << k;
    }
  }
  EXPECT_GT(cleared, 50) << "the planted errors were found";
}

TEST_F(Sexcrosses, CrossesWithoutErrorsKeepTheirGenotypes) {
  for (bool zw : {false, true}) {
    for (unsigned int seed = 1; seed <= 12; seed++) {
      crossplan plan;
      plan.zw = zw;
      plan.seed = seed;
      simulate(plan);
      std::vector<std::vector<genotype>> before;
      for (const simulated& s : people) before.push_back(getind(s.id)->markerdata.codes());
      const outcome o = correct(1, 16);
      EXPECT_EQ(o.out.find("Clearing"), std::string::npos) << describe(plan) << o.out;
      // A lenient sweep hands on both codes of an open phase, so a parent
      // with two copies may meet more codes than two; one with one copy
      // never meets more than one.
      const std::string tag = "too many matches: ";
      for (size_t at = o.err.find(tag); at != std::string::npos; at = o.err.find(tag, at + 1)) {
        const int id = std::stoi(o.err.substr(at + tag.size()));
        const int marker = std::stoi(o.err.substr(o.err.find('\t', at) + 1));
        EXPECT_FALSE(marker >= plan.markers && hemizygous(getind(id), run.options))
            << describe(plan) << o.err;
      }
      for (size_t i = 0; i < people.size(); i++)
        if (people[i].crossgen == 2) {
          EXPECT_EQ(o.rows[i], before[i]) << describe(plan);
        }
      for (const genotypechange& c : o.changes) {
        EXPECT_TRUE(c.why == genotypechange::uninformative || c.why == genotypechange::offspringpair ||
                    c.why == genotypechange::offspringcode ||
                    c.why == genotypechange::founderhomozygous)
            << describe(plan) << ": individual " << c.id << " marker " << c.marker;
        size_t i = 0;
        while (people[i].id != c.id) i++;
        const genotype t = truth[i][c.marker];
        for (int a : c.after)
          EXPECT_TRUE(a == 0 || a == t.first || a == t.second)
              << describe(plan) << ": a fill of individual " << c.id << " marker " << c.marker;
      }
    }
  }
}

TEST_F(Sexcrosses, ThreadsGiveTheSame) {
  for (bool zw : {false, true}) {
    for (unsigned int seed = 1; seed <= 4; seed++) {
      crossplan plan;
      plan.zw = zw;
      plan.seed = seed;
      plan.errors = 0.08;
      plan.markers = 12;
      simulate(plan);
      const outcome one = correct(1, 16);
      simulate(plan);
      const outcome four = correct(4, 2);
      EXPECT_EQ(one.out, four.out) << describe(plan);
      EXPECT_EQ(one.err, four.err) << describe(plan);
      EXPECT_EQ(one.rows, four.rows) << describe(plan);
      EXPECT_EQ(one.changes.size(), four.changes.size()) << describe(plan);
      EXPECT_NE(one.out.find("Clearing"), std::string::npos) << describe(plan);
    }
  }
}

}  // namespace
