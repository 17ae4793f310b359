// An exact reference of origin probabilities on the sex chromosome, for one F2
// individual of a line cross: plain forward-backward over the two inheritance
// states of the sex chromosome's walk, from the genotypes of the individual,
// its parents and grandparents as given (nothing is corrected here), and
// Haldane transitions on the map of the sex that recombines it.
//
// The model. XY (`zw` false): a male (sex code 1) has one X, from his mother;
// a female (2) has her father's single X, whole, and a recombinant of her
// mother's two. ZW (`zw` true): the same with the sexes swapped (a female has
// one Z, from her father; a male has his mother's single Z and a recombinant
// of his father's two). So only the homogametic parent recombines, and state t
// (0 or 1) says from which of that parent's parents (slot 0: its father, slot
// 1: its mother) the F2's recombinant copy came at a position. The other copy
// of a homogametic F2 is fixed by the pedigree; a hemizygous F2 has none.
//
// Compatibility of a state at a marker is a yes or no, as in the program's
// walks: the genotypes must be able to come down the F2's ancestry on the sex
// chromosome under that state, each relative checked for the allele that it
// must carry (a missing allele, code 0, agrees with every allele; a
// hemizygous individual carries one allele, typed `a a`, `a 0` or `0 a`).
// Relatives outside that ancestry are not looked at: the sire of a male F2
// under XY, the heterogametic parent's own heterogametic parent (XY: the
// sire's father; ZW: the dam's mother). A hemizygous individual typed with two
// different alleles can carry none, so it rules out every state (the program
// clears such calls before its walks: hand the reference what they see).
//
// Output: per grid position the four columns of the program's output (first
// digit: the line through the sire; second: through the dam):
//   XY female: column (line of the sire's mother) x (line of the dam's parent t)
//   XY male:   on the diagonal, p11 or p22, by the line of the dam's parent t
//   ZW male:   column (line of the sire's parent t) x (line of the dam's father)
//   ZW female: on the diagonal, by the line of the sire's parent t
// The grid runs, in steps of `step` cM, from trunc(first / step) to
// trunc(last / step) on the map given (the homogametic sex's map alone); a
// position outside the markers takes the value of the nearer end marker.

#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace xreference {

using genotype = std::pair<int, int>;  // two allele codes in no order; 0 = missing

struct person {
  int line = 0;              // founder line, 1 or 2 (read at the grandparents)
  std::vector<genotype> g;   // one genotype a marker; untyped where it is shorter
};

struct family {
  bool zw = false;  // false: XY (males hemizygous); true: ZW (females hemizygous)
  int sex = 2;      // the F2's sex code: 1 male, 2 female
  person child, sire, dam;
  person siresire, siredam, damsire, damdam;  // the sire's and the dam's parents
  std::vector<double> cm;  // marker positions (cM) on the homogametic sex's map
  double step = 1;         // grid spacing in cM
};

struct result {
  double loglik = 0;     // of the two-state walk, from 1/2 per state; -inf when no path fits
  long long first = 0;   // the first grid position (in steps)
  std::vector<std::array<double, 4>> columns;  // per grid position p11 p12 p21 p22 (0 when no path fits)
  std::vector<std::array<double, 2>> states;   // per marker, the posterior of states 0 and 1
};

namespace detail {

inline genotype at(const person& p, size_t marker) {
  return marker < p.g.size() ? p.g[marker] : genotype(0, 0);
}

// Can allele a (0: not fixed) be the allele observed as `code` (0: unknown)?
inline bool agrees(int a, int code) { return a == 0 || code == 0 || a == code; }

// Can p, hemizygous or not, carry allele a (0: any) at the marker?
inline bool carries(const person& p, bool hemizygous, int a, size_t marker) {
  const genotype g = at(p, marker);
  if (hemizygous) return agrees(g.first, g.second) && agrees(a, g.first) && agrees(a, g.second);
  return agrees(a, g.first) || agrees(a, g.second);
}

// The roles of the relatives. The homogametic parent recombines; its parents
// are its father (slot 0) and mother (slot 1), one of them hemizygous. The
// heterogametic parent carries one copy, which came from its homogametic
// parent (`source`).
struct roles {
  const person* homo;
  const person* homoparent[2];
  bool hemiparent[2];
  const person* hetero;
  const person* source;
  bool childhemi;
};

inline roles rolesof(const family& f) {
  if (f.sex != 1 && f.sex != 2) throw std::invalid_argument("the F2's sex code must be 1 or 2");
  if (!f.zw) return {&f.dam, {&f.damsire, &f.damdam}, {true, false}, &f.sire, &f.siredam, f.sex == 1};
  return {&f.sire, {&f.siresire, &f.siredam}, {false, true}, &f.dam, &f.damsire, f.sex == 2};
}

// Can the homogametic parent have handed on allele a (0: any) from its parent
// in slot t, with its other allele from the other parent?
inline bool homogives(const roles& r, int a, int t, size_t marker) {
  const genotype gt = at(*r.homo, marker);
  const int g[2] = {gt.first, gt.second};
  for (int o = 0; o < 2; o++) {
    if (!agrees(a, g[o])) continue;
    const int passed = a != 0 ? a : g[o];
    if (carries(*r.homoparent[t], r.hemiparent[t], passed, marker) &&
        carries(*r.homoparent[1 - t], r.hemiparent[1 - t], g[1 - o], marker))
      return true;
  }
  return false;
}

// Can the heterogametic parent have handed on allele a (0: any), its one copy
// from its homogametic parent?
inline bool heterogives(const roles& r, int a, size_t marker) {
  const genotype g = at(*r.hetero, marker);
  if (!agrees(g.first, g.second) || !agrees(a, g.first) || !agrees(a, g.second)) return false;
  const int own = g.first != 0 ? g.first : g.second;
  return carries(*r.source, false, a != 0 ? a : own, marker);
}

inline int checkedline(const person& p) {
  if (p.line != 1 && p.line != 2) throw std::invalid_argument("a grandparent's line must be 1 or 2");
  return p.line;
}

}  // namespace detail

// Is state t (0 or 1) compatible with the genotypes at the marker?
inline bool compatible(const family& f, int t, size_t marker) {
  const detail::roles r = detail::rolesof(f);
  const genotype gt = detail::at(f.child, marker);
  if (r.childhemi) {
    if (!detail::agrees(gt.first, gt.second)) return false;
    return detail::homogives(r, gt.first != 0 ? gt.first : gt.second, t, marker);
  }
  const int g[2] = {gt.first, gt.second};
  for (int o = 0; o < 2; o++) {
    // g[o] came through the sire, g[1 - o] through the dam.
    const int fromhetero = f.zw ? g[1 - o] : g[o];
    const int fromhomo = f.zw ? g[o] : g[1 - o];
    if (detail::heterogives(r, fromhetero, marker) && detail::homogives(r, fromhomo, t, marker)) return true;
  }
  return false;
}

// The output column (0..3: p11 p12 p21 p22) of state t.
inline int column(const family& f, int t) {
  const detail::roles r = detail::rolesof(f);
  if (t != 0 && t != 1) throw std::invalid_argument("a state of the sex chromosome is 0 or 1");
  const int recombinant = detail::checkedline(*r.homoparent[t]) - 1;
  if (r.childhemi) return 3 * recombinant;
  const int whole = detail::checkedline(*r.source) - 1;
  return f.zw ? 2 * recombinant + whole : 2 * whole + recombinant;
}

namespace detail {

using state2 = std::array<double, 2>;

// Over d cM a state flips with Haldane's recombination fraction.
inline state2 move(const state2& v, double d) {
  const double r = 0.5 * (1 - std::exp(-2 * d / 100));
  return {v[0] * (1 - r) + v[1] * r, v[0] * r + v[1] * (1 - r)};
}

inline double normalise(state2& v) {
  const double z = v[0] + v[1];
  v[0] /= z;
  v[1] /= z;
  return z;
}

}  // namespace detail

// Log-likelihood and origin probabilities of the F2 of `f`.
inline result compute(const family& f) {
  using detail::state2;
  const int n = (int)f.cm.size();
  if (n == 0) throw std::invalid_argument("the map needs at least one marker");
  for (int i = 0; i + 1 < n; i++)
    if (f.cm[i + 1] < f.cm[i]) throw std::invalid_argument("marker positions must not decrease");
  if (!(f.step > 0)) throw std::invalid_argument("the step must be positive");
  int cols[2];
  for (int t = 0; t < 2; t++) cols[t] = column(f, t);

  std::vector<state2> e(n), alpha(n), beta(n);
  for (int i = 0; i < n; i++)
    for (int t = 0; t < 2; t++) e[i][t] = compatible(f, t, i) ? 1 : 0;

  result res;
  bool fits = true;
  for (int i = 0; i < n && fits; i++) {
    alpha[i] = i == 0 ? state2{0.5, 0.5} : detail::move(alpha[i - 1], f.cm[i] - f.cm[i - 1]);
    for (int t = 0; t < 2; t++) alpha[i][t] *= e[i][t];
    const double z = detail::normalise(alpha[i]);
    fits = z > 0;
    res.loglik += std::log(z);
  }
  const double x0 = f.cm[0] / f.step, x1 = f.cm[n - 1] / f.step;
  res.first = (long long)x0;
  const long long last = (long long)x1;
  if (!fits) {
    res.loglik = -std::numeric_limits<double>::infinity();
    res.columns.assign((size_t)(last - res.first + 1), std::array<double, 4>{});
    res.states.assign((size_t)n, state2{});
    return res;
  }
  beta[n - 1] = {1, 1};
  for (int i = n - 2; i >= 0; i--) {
    const state2 v{e[i + 1][0] * beta[i + 1][0], e[i + 1][1] * beta[i + 1][1]};
    beta[i] = detail::move(v, f.cm[i + 1] - f.cm[i]);  // the transition is symmetric
    detail::normalise(beta[i]);
  }
  for (int i = 0; i < n; i++) {
    state2 post{alpha[i][0] * beta[i][0], alpha[i][1] * beta[i][1]};
    detail::normalise(post);
    res.states.push_back(post);
  }
  for (long long p = res.first; p <= last; p++) {
    const double q = std::min(std::max((double)p * f.step, f.cm[0]), f.cm[n - 1]);
    int i = 0;
    while (i + 1 < n && f.cm[i + 1] < q) i++;
    state2 post;
    if (i + 1 >= n || q <= f.cm[i]) {
      post = res.states[i];
    } else {
      const state2 a = detail::move(alpha[i], q - f.cm[i]);
      const state2 v{e[i + 1][0] * beta[i + 1][0], e[i + 1][1] * beta[i + 1][1]};
      const state2 b = detail::move(v, f.cm[i + 1] - q);
      post = {a[0] * b[0], a[1] * b[1]};
      detail::normalise(post);
    }
    std::array<double, 4> c{};
    for (int t = 0; t < 2; t++) c[cols[t]] += post[t];
    res.columns.push_back(c);
  }
  return res;
}

}  // namespace xreference
