#pragma once
// Small pedigrees built straight into the registry for the consistency tests.

#include <initializer_list>
#include <set>
#include <vector>

#include "model/globals.h"
#include "testutil.h"

namespace pedigree {

struct person {
  int id;
  std::vector<genotype> g;  // empty: no line in the marker data file
  int p0 = 0, p1 = 0;
  int crossgen = 0;
  int line = 0;
};

// A test on a fresh run into which pedigrees are built.
class pedigreetest : public testutil::runtest {
 protected:
  // Sizes the map to `markers` markers and enters the people; parents are
  // looked up (and created) by number.
  void build(int markers, std::initializer_list<person> people) {
    run.markerposes.clear();
    for (int m = 0; m < markers; m++) run.markerposes.push_back(10.0 * m);
    for (const person& p : people) {
      individ* x = getind(p.id);
      x->markerdata = p.g;
      x->parents[0] = getind(p.p0);
      x->parents[1] = getind(p.p1);
      x->crossgen = p.crossgen;
      x->founderline = p.line;
    }
  }

  genotype gen(int id, unsigned int marker = 0) { return getind(id)->gen(marker); }

  // The codes of an allele set (at most two: the tests fill no more).
  std::set<int> set(int id, unsigned int marker = 0) {
    const allelesetref s = getind(id)->allelesets.at(marker);
    std::set<int> codes;
    if (!s || s->empty()) return codes;
    EXPECT_LE(s->size(), 2) << id << ":" << marker;
    codes.insert(s->smallest());
    codes.insert(s->largest());
    return codes;
  }

  // X 10 with (1, 2); parent slot 0 is 20 (1, 3) with parents 30 (1, 1) and
  // 31 (3, 3); parent slot 1 is 21 (2, 4) with parents 32 (2, 2) and 33 (4, 4).
  // Only state 0 in phase 0 explains X.
  void threegenerations(int markers = 1) {
    auto row = [&](int a, int b) { return std::vector<genotype>(markers, genotype(a, b)); };
    build(markers, {{10, row(1, 2), 20, 21, 2},
                    {20, row(1, 3), 30, 31, 1},
                    {21, row(2, 4), 32, 33, 1},
                    {30, row(1, 1), 0, 0, 0, 1},
                    {31, row(3, 3), 0, 0, 0, 2},
                    {32, row(2, 2), 0, 0, 0, 1},
                    {33, row(4, 4), 0, 0, 0, 2}});
  }
};

}  // namespace pedigree
