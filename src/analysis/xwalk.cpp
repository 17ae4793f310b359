#include "analysis/xwalk.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "analysis/output.h"
#include "consistency/sexchromosome.h"
#include "model/inputerror.h"

namespace {

// The reserved allele code: a missing allele never matches it.
constexpr int RESERVED = 66;

// Can allele a (0: not fixed) be the allele observed as `code` (0: unknown)?
inline bool agrees(int a, int code) { return a == 0 || a == code || (code == 0 && a != RESERVED); }

// The one allele of a hemizygous genotype (0 when untyped); false for two
// different codes, which no single copy gives.
inline bool onecode(const genotype& g, int& a) {
  if (g.first == 0 || g.first == g.second) {
    a = g.second;
    return true;
  }
  a = g.first;
  return g.second == 0;
}

// Can x (absent: anything), hemizygous or not, carry allele a (0: any)?
inline bool carries(const individ* x, bool hemizygous, int a, unsigned int marker) {
  if (!x) return true;
  const genotype g = x->gen(marker);
  if (hemizygous) {
    int own = 0;
    return onecode(g, own) && agrees(a, own);
  }
  return agrees(a, g.first) || agrees(a, g.second);
}

// The father and the mother of x, or nulls.
void fatherandmother(const individ* x, const individ*& father, const individ*& mother) {
  individ *f = nullptr, *m = nullptr;
  fatherandmother(x->parents, f, m);
  father = f;
  mother = m;
}

// The relatives of an F2 on the sex chromosome in their roles: the
// homogametic parent, which recombines, with its father (slot 0) and mother
// (slot 1), one of them hemizygous; the heterogametic parent, whose one copy
// came from its homogametic parent (`source`).
struct roles {
  const individ* child;
  bool childhemi;
  bool zw;
  const individ* homo;
  const individ* homoparent[2];
  bool hemiparent[2];
  const individ* hetero;
  const individ* source;
};

roles rolesof(const individ* ind, const runoptions& o) {
  const individ *sire = nullptr, *dam = nullptr;
  fatherandmother(ind, sire, dam);
  const individ *siresire = nullptr, *siredam = nullptr, *damsire = nullptr, *damdam = nullptr;
  if (sire) fatherandmother(sire, siresire, siredam);
  if (dam) fatherandmother(dam, damsire, damdam);
  roles r;
  r.child = ind;
  r.childhemi = hemizygous(ind, o);
  r.zw = o.zw;
  if (!o.zw) {
    r.homo = dam;
    r.homoparent[0] = damsire;
    r.homoparent[1] = damdam;
    r.hemiparent[0] = true;
    r.hemiparent[1] = false;
    r.hetero = sire;
    r.source = siredam;
  } else {
    r.homo = sire;
    r.homoparent[0] = siresire;
    r.homoparent[1] = siredam;
    r.hemiparent[0] = false;
    r.hemiparent[1] = true;
    r.hetero = dam;
    r.source = damsire;
  }
  return r;
}

// Can the homogametic parent have handed on allele a (0: any) from its parent
// in slot t, with its other allele from the other parent?
bool homogives(const roles& r, int a, int t, unsigned int marker) {
  if (!r.homo) return carries(r.homoparent[t], r.hemiparent[t], a, marker);
  const genotype gt = r.homo->gen(marker);
  const int g[2] = {gt.first, gt.second};
  for (int o = 0; o < 2; o++) {
    if (!agrees(a, g[o])) continue;
    const int passed = a != 0 ? a : g[o];
    if (carries(r.homoparent[t], r.hemiparent[t], passed, marker) &&
        carries(r.homoparent[1 - t], r.hemiparent[1 - t], g[1 - o], marker))
      return true;
  }
  return false;
}

// Can the heterogametic parent have handed on allele a (0: any), its one copy
// from its homogametic parent?
bool heterogives(const roles& r, int a, unsigned int marker) {
  int own = 0;
  if (r.hetero && (!onecode(r.hetero->gen(marker), own) || !agrees(a, own))) return false;
  const int passed = a != 0 ? a : own;
  return carries(r.source, false, passed, marker);
}

// Does state t fit the genotypes at the marker?
bool statefits(const roles& r, int t, unsigned int marker) {
  const genotype gt = r.child->gen(marker);
  if (r.childhemi) {
    int a = 0;
    return onecode(gt, a) && homogives(r, a, t, marker);
  }
  const int g[2] = {gt.first, gt.second};
  for (int o = 0; o < 2; o++) {
    // g[o] came through the sire, g[1 - o] through the dam.
    const int fromhetero = r.zw ? g[1 - o] : g[o];
    const int fromhomo = r.zw ? g[o] : g[1 - o];
    if (heterogives(r, fromhetero, marker) && homogives(r, fromhomo, t, marker)) return true;
  }
  return false;
}

// The line (0 or 1) of a grandparent; an absent one counts as line 1.
int lineof(const individ* x) { return x && x->founderline == 2 ? 1 : 0; }

// The output column (0..3: p11 p12 p21 p22) of state t.
int columnof(const roles& r, int t) {
  const int recombinant = lineof(r.homoparent[t]);
  if (r.childhemi) return 3 * recombinant;
  const int whole = lineof(r.source);
  return r.zw ? 2 * recombinant + whole : 2 * whole + recombinant;
}

using state2 = std::array<double, 2>;

// Over d steps of the grid a state flips with Haldane's recombination
// fraction, the step being `cm` cM.
inline state2 move(const state2& v, double d, double cm) {
  const double r = 0.5 * (1 - std::exp(-2 * d * cm / 100));
  return {v[0] * (1 - r) + v[1] * r, v[0] * r + v[1] * (1 - r)};
}

inline double normalise(state2& v) {
  const double z = v[0] + v[1];
  v[0] /= z;
  v[1] /= z;
  return z;
}

// The forward pass with the emissions of every marker; the log-likelihood,
// -infinity when no path fits, NaN when a weight sum is neither positive nor
// zero (a map whose positions go backwards).
double forward(const rundata& run, const roles& r, unsigned int first, unsigned int last,
               xworkspace& ws) {
  const std::vector<double>& pos = run.markerposes;
  const size_t n = (size_t)(last - first) + 1;
  ws.emit.resize(n);
  ws.alpha.resize(n);
  ws.beta.resize(n);
  double ll = 0;
  for (size_t i = 0; i < n; i++) {
    const unsigned int m = first + (unsigned int)i;
    for (int t = 0; t < 2; t++) ws.emit[i][t] = statefits(r, t, m) ? 1 : 0;
    ws.alpha[i] = i == 0 ? state2{0.5, 0.5} : move(ws.alpha[i - 1], pos[m] - pos[m - 1], run.discstep);
    for (int t = 0; t < 2; t++) ws.alpha[i][t] *= ws.emit[i][t];
    const double z = normalise(ws.alpha[i]);
    if (z == 0) return -std::numeric_limits<double>::infinity();
    if (!(z > 0)) return std::numeric_limits<double>::quiet_NaN();
    ll += std::log(z);
  }
  return ll;
}

// The backward pass: beta[i] weighs the markers after marker i.
void backward(const rundata& run, unsigned int first, unsigned int last, xworkspace& ws) {
  const std::vector<double>& pos = run.markerposes;
  const size_t n = (size_t)(last - first) + 1;
  ws.beta[n - 1] = {1, 1};
  for (size_t i = n - 1; i-- > 0;) {
    const unsigned int m = first + (unsigned int)i;
    const state2 v{ws.emit[i + 1][0] * ws.beta[i + 1][0], ws.emit[i + 1][1] * ws.beta[i + 1][1]};
    ws.beta[i] = move(v, pos[m + 1] - pos[m], run.discstep);  // the transition is symmetric
    normalise(ws.beta[i]);
  }
}

// The posterior of the two states at position q (in steps), which lies in
// [pos[first + i], pos[first + i + 1]] or at the last marker.
state2 posterior(const rundata& run, unsigned int first, size_t i, size_t n, double q,
                 const xworkspace& ws) {
  const std::vector<double>& pos = run.markerposes;
  const unsigned int m = first + (unsigned int)i;
  state2 post;
  if (i + 1 >= n || q <= pos[m]) {
    post = {ws.alpha[i][0] * ws.beta[i][0], ws.alpha[i][1] * ws.beta[i][1]};
  } else {
    const state2 a = move(ws.alpha[i], q - pos[m], run.discstep);
    const state2 v{ws.emit[i + 1][0] * ws.beta[i + 1][0], ws.emit[i + 1][1] * ws.beta[i + 1][1]};
    const state2 b = move(v, pos[m + 1] - q, run.discstep);
    post = {a[0] * b[0], a[1] * b[1]};
  }
  normalise(post);
  return post;
}

// Refuses a `child` whose two parents carry the same sex code.
void refusesamesex(const rundata& run, const individ* child, const char* whose) {
  const individ* a = child->parents[0];
  const individ* b = child->parents[1];
  if (!a || !b || a->sexcode == 0 || a->sexcode != b->sexcode) return;
  const std::string file = run.pedfile.empty() ? std::string("pedigree file") : run.pedfile;
  const std::string where =
      child->pedline > 0 ? formatmessage("%s, line %ld", file.c_str(), child->pedline) : file;
  throw inputerror(formatmessage(
      "%s: %s %d has two parents of sex code %d (%d and %d); on the sex chromosome (chromosome "
      "%d) one parent must be a male (1) and the other a female (2)",
      where.c_str(), whose, child->id, a->sexcode, a->id, b->id, run.options.sexchromosome));
}

}  // namespace


void checksexchromosomefamilies(const rundata& run) {
  const std::string file = run.pedfile.empty() ? std::string("pedigree file") : run.pedfile;
  for (const individ* ind : run.dous) {
    if (ind->sexcode != 1 && ind->sexcode != 2) {
      const std::string where =
          ind->pedline > 0 ? formatmessage("%s, line %ld", file.c_str(), ind->pedline) : file;
      throw inputerror(formatmessage(
          "%s: F2 individual %d has sex code %d; on the sex chromosome (chromosome %d) every F2 "
          "needs 1 (male) or 2 (female)",
          where.c_str(), ind->id, ind->sexcode, run.options.sexchromosome));
    }
    refusesamesex(run, ind, "F2 individual");
    for (const individ* parent : ind->parents)
      if (parent) refusesamesex(run, parent, "individual");
  }
}

namespace {

// The walk of one F2; `line(p, c)` takes the four columns of grid position p.
template <class Sink>
xwalkresult walkwith(const rundata& run, const individ* ind, unsigned int first, unsigned int last,
                     xworkspace& ws, Sink line) {
  const std::vector<double>& pos = run.markerposes;
  const roles r = rolesof(ind, run.options);
  const int cols[2] = {columnof(r, 0), columnof(r, 1)};
  xwalkresult res;
  res.loglik = forward(run, r, first, last, ws);
  if (std::isnan(res.loglik)) return res;
  const bool fits = std::isfinite(res.loglik);
  if (fits) backward(run, first, last, ws);

  const size_t n = (size_t)(last - first) + 1;
  const long long p0 = (long long)pos[first], p1 = (long long)pos[last];
  size_t i = 0;
  for (long long p = p0; p <= p1; p++) {
    std::array<double, 4> c{};
    if (fits) {
      const double q = std::min(std::max((double)p, pos[first]), pos[last]);
      while (i + 1 < n && pos[first + i + 1] < q) i++;
      const state2 post = posterior(run, first, i, n, q, ws);
      for (int t = 0; t < 2; t++) c[cols[t]] += post[t];
    }
    line(p, c);
  }
  return res;
}

}  // namespace

xwalkresult walksexchromosome(const rundata& run, const individ* ind, unsigned int first,
                              unsigned int last, xworkspace& ws, textblock& block,
                              std::string* console, int index) {
  return walkwith(run, ind, first, last, ws, [&](long long, const std::array<double, 4>& c) {
    if (block.length() > 50000) consoleprintf(console, "%d\t%lld\n", index, (long long)block.length());
    appendposition(block, c[0], c[1], c[2], c[3]);
  });
}

xwalkresult sexchromosomeprobabilities(const rundata& run, const individ* ind, unsigned int first,
                                       unsigned int last, xworkspace& ws,
                                       std::vector<std::array<double, 4>>& columns) {
  columns.clear();
  return walkwith(run, ind, first, last, ws,
                  [&](long long, const std::array<double, 4>& c) { columns.push_back(c); });
}
