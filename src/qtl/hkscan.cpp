#include "qtl/hkscan.h"

#include <Eigen/Dense>
#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "model/inputerror.h"
#include "qtl/sexchromosome.h"

namespace scan {

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// A covariate column whose centred part outside the columns before it is
// below this fraction of its own length is dependent on them and left out.
constexpr double NULLDEPENDENT = 1e-9;
// A model whose residual sum of squares is below this fraction of the null
// model's fits the trait exactly: there is no error left to test against.
constexpr double EXACTFIT = 1e-12;
// Permutations handled together in one matrix product. Fixed, so that every
// permutation is computed the same way whatever the number of threads.
constexpr int BATCH = 64;

const double LN10 = std::log(10.0);

double lod(int n, double explained, double rss) { return 0.5 * n * std::log1p(explained / rss) / LN10; }

// The null model on some rows of a trait: an orthonormal basis of its centred
// columns (orthogonal to the intercept) and the trait's residual.
struct nullmodel {
  int m = 0;
  int rank = 0;  // covariate columns kept
  MatrixXd q;    // m x rank
  VectorXd r;    // m, in units of `scale`
  double rss = 0;
  double scale = 1;  // the trait's unit in r: estimates are multiplied by it
  std::vector<int> kept;  // the covariate columns kept (indices into traitdata::x)
};

// Divides v by its largest absolute value, centres it and divides it again
// by what is then the largest absolute value, so that its sums of squares
// neither overflow nor underflow whatever the unit; returns the factor by
// which the result is to be multiplied to give back the centred values.
double standardise(Eigen::Ref<VectorXd> v) {
  const double s1 = v.size() ? v.cwiseAbs().maxCoeff() : 0.0;
  if (!(s1 > 0)) return 1;
  v /= s1;
  v.array() -= v.mean();
  const double s2 = v.cwiseAbs().maxCoeff();
  if (!(s2 > 0)) return s1;
  v /= s2;
  return s1 * s2;
}

// The null model on trait rows rows[0..m-1], in that order.
nullmodel fitnull(const traitdata& t, const std::vector<int>& rows) {
  nullmodel nm;
  const int m = (int)rows.size();
  nm.m = m;
  nm.r.resize(m);
  for (int k = 0; k < m; k++) nm.r(k) = t.y[(size_t)rows[(size_t)k]];
  if (m == 0) return nm;
  nm.scale = standardise(nm.r);
  const int c = (int)t.x.size();
  if (c > 0 && m > 1) {
    MatrixXd x(m, c);
    for (int j = 0; j < c; j++) {
      for (int k = 0; k < m; k++) x(k, j) = t.x[(size_t)j][(size_t)rows[(size_t)k]];
      // Centred, and scaled by the length of the column as given, so that the
      // tolerance compares what is left of a column with the column itself
      // (the length taken once the column is brought near 1, so that no unit
      // makes it overflow or underflow).
      const double largest = x.col(j).cwiseAbs().maxCoeff();
      if (largest > 0) x.col(j) /= largest;
      const double length = x.col(j).norm();
      x.col(j).array() -= x.col(j).mean();
      if (length > 0) x.col(j) /= length;
    }
    const Eigen::ColPivHouseholderQR<MatrixXd> qr(x);
    const int most = std::min(m, c);
    while (nm.rank < most && std::fabs(qr.matrixQR()(nm.rank, nm.rank)) > NULLDEPENDENT) nm.rank++;
    for (int j = 0; j < nm.rank; j++) nm.kept.push_back(qr.colsPermutation().indices()(j));
    if (nm.rank > 0) {
      nm.q = qr.householderQ() * MatrixXd::Identity(m, nm.rank);
      for (int pass = 0; pass < 2; pass++) nm.r -= nm.q * (nm.q.transpose() * nm.r);
    }
  }
  nm.rss = nm.r.squaredNorm();
  return nm;
}

// The three models at one position, on the rows of `nm`; g holds their
// genotype columns a, d, i.
positionfit fitposition(const nullmodel& nm, MatrixXd g) {
  positionfit out;
  const int m = nm.m;
  out.n = m;
  const int k0 = 1 + nm.rank;  // parameters of the null model
  if (m < k0 + 3 || !(nm.rss > 0)) return out;
  for (int j = 0; j < 3; j++) g.col(j).array() -= g.col(j).mean();
  if (nm.rank > 0)
    for (int pass = 0; pass < 2; pass++) g -= nm.q * (nm.q.transpose() * g);
  MatrixXd w(m, 4);
  w.leftCols(3) = g;
  w.col(3) = nm.r;
  const Eigen::HouseholderQR<MatrixXd> qr(w);
  const MatrixXd r = qr.matrixQR().topRows(4).triangularView<Eigen::Upper>();
  const double tol = DEPENDENT * std::sqrt((double)m);
  if (!(std::fabs(r(0, 0)) > tol && std::fabs(r(1, 1)) > tol)) return out;

  // The trait's residual along a, d, i (made orthogonal in turn) and what is left.
  const double e0 = r(0, 3) * r(0, 3), e1 = r(1, 3) * r(1, 3), e2 = r(2, 3) * r(2, 3), e3 = r(3, 3) * r(3, 3);
  const double rss0 = e0 + e1 + e2 + e3, rssad = e2 + e3;
  if (rssad > EXACTFIT * rss0) {
    out.lod_ad = lod(m, e0 + e1, rssad);
    out.f_ad = (e0 + e1) / 2 / (rssad / (m - k0 - 2));
    // The estimates of the a + d model, from the first two columns alone.
    const Eigen::Matrix2d u = r.topLeftCorner(2, 2);
    const Eigen::Vector2d beta = u.triangularView<Eigen::Upper>().solve(r.col(3).head(2));
    const Eigen::Matrix2d uinv = u.triangularView<Eigen::Upper>().solve(Eigen::Matrix2d::Identity());
    const double sigma = std::sqrt(rssad / (m - k0 - 2));
    out.ad_a = beta(0) * nm.scale;
    out.ad_d = beta(1) * nm.scale;
    out.ad_se_a = sigma * uinv.row(0).norm() * nm.scale;
    out.ad_se_d = sigma * uinv.row(1).norm() * nm.scale;
  }
  if (!(std::fabs(r(2, 2)) > tol) || m < k0 + 4 || !(e3 > EXACTFIT * rss0)) return out;
  const double df = m - k0 - 3;
  out.lod_adi = lod(m, e0 + e1 + e2, e3);
  out.f_adi = (e0 + e1 + e2) / 3 / (e3 / df);
  out.lod_i = lod(m, e2, e3);
  out.f_i = e2 / (e3 / df);

  const Eigen::Matrix3d u = r.topLeftCorner(3, 3);
  const Eigen::Vector3d beta = u.triangularView<Eigen::Upper>().solve(r.col(3).head(3));
  const Eigen::Matrix3d uinv = u.triangularView<Eigen::Upper>().solve(Eigen::Matrix3d::Identity());
  const double sigma = std::sqrt(e3 / df);
  out.a = beta(0);
  out.d = beta(1);
  out.i = beta(2);
  out.se_a = sigma * uinv.row(0).norm();
  out.se_d = sigma * uinv.row(1).norm();
  out.se_i = sigma * uinv.row(2).norm();
  for (double* v : {&out.a, &out.d, &out.i, &out.se_a, &out.se_d, &out.se_i}) *v *= nm.scale;
  return out;
}

// The a model alone at one position (the a + d model's fields, d NaN): on the
// sex chromosome where d cannot be estimated.
positionfit fitadditive(const nullmodel& nm, const MatrixXd& g) {
  positionfit out;
  const int m = nm.m;
  out.n = m;
  const int k0 = 1 + nm.rank;
  if (m < k0 + 2 || !(nm.rss > 0)) return out;
  VectorXd a = g.col(0);
  a.array() -= a.mean();
  if (nm.rank > 0)
    for (int pass = 0; pass < 2; pass++) a -= nm.q * (nm.q.transpose() * a);
  MatrixXd w(m, 2);
  w.col(0) = a;
  w.col(1) = nm.r;
  const Eigen::HouseholderQR<MatrixXd> qr(w);
  const MatrixXd& r = qr.matrixQR();
  const double tol = DEPENDENT * std::sqrt((double)m);
  if (!(std::fabs(r(0, 0)) > tol)) return out;
  const double e0 = r(0, 1) * r(0, 1), e1 = r(1, 1) * r(1, 1);
  if (!(e1 > EXACTFIT * (e0 + e1))) return out;
  const double df = m - k0 - 1;
  out.lod_ad = lod(m, e0, e1);
  out.f_ad = e0 / (e1 / df);
  out.ad_a = r(0, 1) / r(0, 0) * nm.scale;
  out.ad_se_a = std::sqrt(e1 / df) / std::fabs(r(0, 0)) * nm.scale;
  return out;
}

// Whether the d column of g depends on the null model and a (a itself not).
bool dependentd(const nullmodel& nm, MatrixXd g) {
  const int m = nm.m;
  g = g.leftCols(2).eval();
  for (int j = 0; j < 2; j++) g.col(j).array() -= g.col(j).mean();
  if (nm.rank > 0)
    for (int pass = 0; pass < 2; pass++) g -= nm.q * (nm.q.transpose() * g);
  const Eigen::HouseholderQR<MatrixXd> qr(g);
  const double tol = DEPENDENT * std::sqrt((double)m);
  return std::fabs(qr.matrixQR()(0, 0)) > tol && !(std::fabs(qr.matrixQR()(1, 1)) > tol);
}

// The fit at one position of the sex chromosome: the three models where the
// rows hold homogametic individuals of both lines of the fixed copy (`both`)
// and d can be estimated, else a alone.
positionfit fitsexposition(const nullmodel& nm, const MatrixXd& g, bool both) {
  if (both && nm.m >= nm.rank + 4 && !dependentd(nm, g)) return fitposition(nm, g);
  return fitadditive(nm, g);
}

// The trait rows that have probabilities on a chromosome.
std::vector<int> analysedrows(const outputchromosome& c, const traitdata& t) {
  std::vector<int> rows;
  for (size_t k = 0; k < t.record.size(); k++)
    if (!c.records[(size_t)t.record[k]].probs.empty()) rows.push_back((int)k);
  return rows;
}

// Positions of a chromosome that use the same rows, with their genotype
// columns: three per position, centred over the rows.
struct group {
  std::vector<int> rows;
  std::vector<int> positions;
  MatrixXd g;                       // rows x 3 positions
  std::vector<Eigen::Matrix3d> gtg;  // per position: its columns' cross products
};

std::vector<group> groups(const outputchromosome& c, const traitdata& t) {
  const std::vector<int> rows = analysedrows(c, t);
  std::map<std::vector<int>, size_t> bymask;
  std::vector<group> out;
  double g[3] = {0, 0, 0};
  for (int p = 0; p < c.positions(); p++) {
    std::vector<int> used;
    for (int k : rows)
      if (genotypecolumns(c.records[(size_t)t.record[(size_t)k]].probs[(size_t)p], g)) used.push_back(k);
    const auto [it, fresh] = bymask.emplace(used, out.size());
    if (fresh) out.push_back(group{used, {}, {}, {}});
    out[it->second].positions.push_back(p);
  }
  for (group& gr : out) {
    const int m = (int)gr.rows.size(), np = (int)gr.positions.size();
    if (m == 0) continue;  // nobody has weight there: nothing to permute
    gr.g.resize(m, 3 * np);
    gr.gtg.resize((size_t)np);
    for (int j = 0; j < np; j++) {
      for (int k = 0; k < m; k++) {
        const int rec = t.record[(size_t)gr.rows[(size_t)k]];
        genotypecolumns(c.records[(size_t)rec].probs[(size_t)gr.positions[(size_t)j]], g);
        for (int l = 0; l < 3; l++) gr.g(k, 3 * j + l) = g[l];
      }
      auto block = gr.g.middleCols(3 * j, 3);
      for (int l = 0; l < 3; l++) block.col(l).array() -= block.col(l).mean();
      gr.gtg[(size_t)j] = block.transpose() * block;
    }
  }
  return out;
}

void keepmax(double& best, double v) {
  if (!std::isnan(v) && (std::isnan(best) || v > best)) best = v;
}

}  // namespace

void (*beforethreadstart)(int) = nullptr;

std::vector<size_t> droppedcolumns(const traitdata& t) {
  std::vector<int> all(t.y.size());
  for (size_t k = 0; k < all.size(); k++) all[k] = (int)k;
  if (all.size() < 2) return {};
  const nullmodel nm = fitnull(t, all);
  std::vector<size_t> dropped;
  for (size_t j = 0; j < t.x.size(); j++)
    if (std::find(nm.kept.begin(), nm.kept.end(), (int)j) == nm.kept.end()) dropped.push_back(j);
  return dropped;
}

bool genotypecolumns(const std::array<double, 4>& p, double g[3]) {
  const double s = p[0] + p[1] + p[2] + p[3];
  if (!(s > 0)) return false;
  if (s == 1) {  // most positions: the division by 1 leaves every value as it is
    g[0] = p[0] - p[3];
    g[1] = p[1] + p[2];
    g[2] = p[1] - p[2];
    return true;
  }
  const double p11 = p[0] / s, p12 = p[1] / s, p21 = p[2] / s, p22 = p[3] / s;
  g[0] = p11 - p22;
  g[1] = p12 + p21;
  g[2] = p12 - p21;
  return true;
}

// The rows of `rows` with weight at position p of chromosome c, and their
// genotype columns there.
void positioncolumns(const outputchromosome& c, const traitdata& t, const std::vector<int>& rows, int p,
                     std::vector<int>& used, std::vector<std::array<double, 3>>& cols) {
  double g[3] = {0, 0, 0};
  for (int k : rows)
    if (genotypecolumns(c.records[(size_t)t.record[(size_t)k]].probs[(size_t)p], g)) {
      used.push_back(k);
      cols.push_back({g[0], g[1], g[2]});
    }
}

std::unordered_map<int, int> recordindex(const outputfile& file, const std::string& path) {
  std::unordered_map<int, int> index;
  if (file.chromosomes.empty()) return index;
  const std::vector<outputrecord>& records = file.chromosomes[0].records;
  for (size_t r = 0; r < records.size(); r++) {
    const auto [it, fresh] = index.emplace(records[r].id, (int)r);
    if (!fresh)
      throw inputerror(formatmessage("%s, line %ld: individual %d has a second record on chromosome %d (the first "
                                     "is on line %ld), so its phenotypes cannot be matched",
                                     path.c_str(), records[r].line, records[r].id, file.chromosomes[0].number,
                                     records[(size_t)it->second].line));
  }
  return index;
}

traitdata maketrait(const std::unordered_map<int, int>& index, const phenotable& table, const std::string& name,
                    size_t trait, const std::vector<size_t>& covariates,
                    const std::vector<std::string>& covariatenames, const std::vector<std::string>& factornames) {
  traitdata t;
  t.name = name;
  std::vector<size_t> rows;
  for (size_t row = 0; row < table.ids.size(); row++) {
    const auto at = index.find(table.ids[row]);
    if (at == index.end()) continue;
    bool complete = !std::isnan(table.numeric[trait][row]);
    for (size_t c : covariates) complete = complete && !std::isnan(table.numeric[c][row]);
    for (const std::vector<int>& f : table.factor) complete = complete && f[row] >= 0;
    if (!complete) {
      t.missing++;
      continue;
    }
    rows.push_back(row);
    t.row.push_back(row);
    t.record.push_back(at->second);
    t.y.push_back(table.numeric[trait][row]);
  }
  for (size_t k = 0; k < covariates.size(); k++) {
    std::vector<double> col;
    for (size_t row : rows) col.push_back(table.numeric[covariates[k]][row]);
    t.x.push_back(std::move(col));
    t.xnames.push_back(k < covariatenames.size() ? covariatenames[k] : "covariate " + std::to_string(k + 1));
  }
  for (size_t f = 0; f < table.factor.size(); f++) {
    for (size_t level = 1; level < table.levels[f].size(); level++) {
      std::vector<double> col;
      for (size_t row : rows) col.push_back(table.factor[f][row] == (int)level ? 1.0 : 0.0);
      t.x.push_back(std::move(col));
      t.xnames.push_back((f < factornames.size() ? factornames[f] : "factor " + std::to_string(f + 1)) + "=" +
                         table.levels[f][level]);
    }
  }
  return t;
}

namespace {

// The scan of one chromosome; `classes` the rows' classes on a sex
// chromosome (null on an autosome). `allcols` and `weighed` are room for the
// genotype columns, kept from one chromosome to the next.
chromosomescan scanchromosome(const outputchromosome& c, const traitdata& t, const std::vector<int>* classes,
                              std::vector<std::array<double, 3>>& allcols, std::vector<char>& weighed) {
  chromosomescan cs;
  cs.number = c.number;
  cs.p0 = c.p0;
  cs.fits.resize((size_t)c.positions());
  const std::vector<int> rows = analysedrows(c, t);
  const nullmodel base = fitnull(t, rows);
  // The null model of the last position that had to leave out individuals
  // without weight: neighbouring positions often leave out the same ones.
  std::vector<int> lastrows;
  nullmodel last;
  // The genotype columns of every row at every position: row j at
  // position p at [p * m + j], with whether the row has weight there.
  // Taken sixteen rows at a time: their records (each one's probabilities
  // together in memory) are read along, and each position's columns of
  // them are written side by side.
  const size_t m = rows.size();
  allcols.resize(m * (size_t)c.positions());
  weighed.resize(allcols.size());
  for (size_t from = 0; from < m; from += 16) {
    const size_t to = std::min(m, from + 16);
    const std::array<double, 4>* probs[16];
    for (size_t j = from; j < to; j++) probs[j - from] = c.records[(size_t)t.record[(size_t)rows[j]]].probs.data();
    for (size_t p = 0; p < (size_t)c.positions(); p++)
      for (size_t j = from; j < to; j++) {
        double g[3];
        if ((weighed[p * m + j] = genotypecolumns(probs[j - from][p], g))) allcols[p * m + j] = {g[0], g[1], g[2]};
      }
  }
  for (int p = 0; p < c.positions(); p++) {
    const size_t at = (size_t)p * m;
    std::vector<int> used;
    for (size_t j = 0; j < m; j++)
      if (weighed[at + j]) used.push_back(rows[j]);
    MatrixXd gm((Eigen::Index)used.size(), 3);
    for (size_t j = 0, k = 0; j < m; j++)
      if (weighed[at + j]) {
        for (int l = 0; l < 3; l++) gm((Eigen::Index)k, l) = allcols[at + j][(size_t)l];
        k++;
      }
    const nullmodel* nm = &base;
    if (used.size() != rows.size()) {
      if (used != lastrows || last.m == 0) {
        last = fitnull(t, used);
        lastrows = used;
      }
      nm = &last;
    }
    cs.fits[(size_t)p] = classes ? fitsexposition(*nm, gm, bothdirections(used, *classes)) : fitposition(*nm, gm);
  }
  return cs;
}

}  // namespace

std::vector<chromosomescan> scantrait(const outputfile& file, const traitdata& t) {
  std::vector<chromosomescan> out;
  // The genotype columns of a chromosome, their room kept from one
  // chromosome to the next.
  std::vector<std::array<double, 3>> allcols;
  std::vector<char> weighed;
  for (const outputchromosome& c : file.chromosomes) {
    if (c.positions() <= 0) continue;
    const auto classes = t.sexclasses.find(c.number);
    if (c.sex && classes != t.sexclasses.end())
      out.push_back(scanchromosome(c, sextrait(t, classes->second, c.sex), &classes->second, allcols, weighed));
    else
      out.push_back(scanchromosome(c, t, nullptr, allcols, weighed));
  }
  return out;
}

uint64_t drawbelow(std::mt19937_64& g, uint64_t bound) {
  // Draws below 2^64 mod bound are refused: what remains is a whole number
  // of runs of 0 .. bound - 1.
  const uint64_t refuse = (0 - bound) % bound;
  for (;;) {
    const uint64_t x = g();
    if (x >= refuse) return x % bound;
  }
}

std::vector<int> permutation(uint64_t seed, uint64_t stream, uint64_t k, int m, const std::vector<int>& strata) {
  std::seed_seq seq{(uint32_t)seed, (uint32_t)(seed >> 32), (uint32_t)stream, (uint32_t)(stream >> 32), (uint32_t)k,
                    (uint32_t)(k >> 32)};
  std::mt19937_64 g(seq);
  std::vector<int> perm((size_t)std::max(m, 0));
  for (int j = 0; j < m; j++) perm[(size_t)j] = j;
  if (strata.empty()) {
    for (int j = m - 1; j > 0; j--) std::swap(perm[(size_t)j], perm[drawbelow(g, (uint64_t)j + 1)]);
    return perm;
  }
  // The rows of each stratum shuffled among themselves, the strata in the
  // order of their numbers.
  std::map<int, std::vector<int>> members;
  for (int j = 0; j < m; j++) members[strata[(size_t)j]].push_back(j);
  for (const auto& [stratum, rows] : members)
    for (size_t j = rows.size() - 1; j > 0; j--)
      std::swap(perm[(size_t)rows[j]], perm[(size_t)rows[drawbelow(g, (uint64_t)j + 1)]]);
  return perm;
}

namespace {

// The null models of one batch of permutations on the rows of a group: their
// residuals side by side and, for the products with the genotype columns, the
// place of each one's basis among all of theirs.
struct permutednulls {
  bool everyone = false;  // the group holds every row of the trait
  MatrixXd r;             // rows x permutations
  std::vector<int> rank, offset;
  std::vector<double> rss;
  std::vector<nullmodel> nulls;  // per permutation, unless the group holds every row
  int totalrank = 0;
};

permutednulls fitpermutednulls(const traitdata& t, const nullmodel& full, const group& gr,
                               const std::vector<std::vector<int>>& perms) {
  const int m = (int)gr.rows.size(), mt = (int)t.y.size();
  const size_t nb = perms.size();
  permutednulls pn;
  pn.everyone = m == mt;
  pn.r.resize(m, (Eigen::Index)nb);
  pn.rank.resize(nb);
  pn.offset.resize(nb);
  pn.rss.resize(nb);
  pn.nulls.resize(pn.everyone ? 0 : nb);
  for (size_t j = 0; j < nb; j++) {
    if (pn.everyone) {
      // The same rows in another order: the null model's residual and
      // basis are those of all rows, permuted.
      for (int k = 0; k < m; k++) pn.r(k, (Eigen::Index)j) = full.r(perms[j][(size_t)k]);
      pn.rank[j] = full.rank;
      pn.rss[j] = full.rss;
    } else {
      std::vector<int> rows((size_t)m);
      for (int k = 0; k < m; k++) rows[(size_t)k] = perms[j][(size_t)gr.rows[(size_t)k]];
      pn.nulls[j] = fitnull(t, rows);
      pn.r.col((Eigen::Index)j) = pn.nulls[j].r;
      pn.rank[j] = pn.nulls[j].rank;
      pn.rss[j] = pn.nulls[j].rss;
    }
    pn.offset[j] = pn.totalrank;
    pn.totalrank += pn.rank[j];
  }
  return pn;
}

// The products of the group's genotype columns with the bases of the null
// models (3 positions x all bases; empty when no null model has a basis).
MatrixXd basisproducts(const nullmodel& full, const group& gr, const permutednulls& pn,
                       const std::vector<std::vector<int>>& perms) {
  const int m = (int)gr.rows.size();
  MatrixXd gr_q;
  if (pn.totalrank > 0) {
    MatrixXd qs(m, pn.totalrank);
    for (size_t j = 0; j < perms.size(); j++) {
      if (pn.everyone) {
        for (int k = 0; k < m; k++) qs.block(k, pn.offset[j], 1, pn.rank[j]) = full.q.row(perms[j][(size_t)k]);
      } else if (pn.rank[j] > 0) {
        qs.middleCols(pn.offset[j], pn.rank[j]) = pn.nulls[j].q;
      }
    }
    gr_q = gr.g.transpose() * qs;
  }
  return gr_q;
}

// The largest explained over residual sums of squares of one permutation's
// three tests; NaN while no position has had one.
struct bestratios {
  double ad = NAN, adi = NAN, i = NAN;
};

// Takes in one position: `a` the cross products of its genotype columns once
// made orthogonal to the null model, `bv` their products with its residual.
// `withi` tells whether there are rows enough for the a + d + i model.
void keepposition(const Eigen::Matrix3d& a, const Eigen::Vector3d& bv, double rss0, bool withi, double tol2,
                  bestratios& best) {
  // Cholesky factor, column by column, stopping at a dependent column.
  const double l00s = a(0, 0);
  if (!(l00s > tol2)) return;
  const double l00 = std::sqrt(l00s), l10 = a(1, 0) / l00;
  const double l11s = a(1, 1) - l10 * l10;
  if (!(l11s > tol2)) return;
  const double l11 = std::sqrt(l11s);
  const double z0 = bv(0) / l00, z1 = (bv(1) - l10 * z0) / l11;
  const double explad = z0 * z0 + z1 * z1, rssad = rss0 - explad;
  if (rssad > EXACTFIT * rss0) keepmax(best.ad, explad / rssad);
  if (!withi) return;
  const double l20 = a(2, 0) / l00, l21 = (a(2, 1) - l20 * l10) / l11;
  const double l22s = a(2, 2) - l20 * l20 - l21 * l21;
  if (!(l22s > tol2)) return;
  const double z2 = (bv(2) - l20 * z0 - l21 * z1) / std::sqrt(l22s);
  const double rssadi = rssad - z2 * z2;
  if (!(rssadi > EXACTFIT * rss0)) return;
  keepmax(best.adi, (explad + z2 * z2) / rssadi);
  keepmax(best.i, z2 * z2 / rssadi);
}

// The same on the sex chromosome: the three tests where `both` (see
// fitsexposition) and d is not dependent, else a alone as the a + d test.
void keepsexposition(const Eigen::Matrix3d& a, const Eigen::Vector3d& bv, double rss0, bool both, bool withi,
                     double tol2, bestratios& best) {
  const double l00s = a(0, 0);
  if (!(l00s > tol2)) return;
  const double l10 = a(1, 0) / std::sqrt(l00s);
  if (both && a(1, 1) - l10 * l10 > tol2) {
    keepposition(a, bv, rss0, withi, tol2, best);
    return;
  }
  const double z0 = bv(0) / std::sqrt(l00s), rssa = rss0 - z0 * z0;
  if (rssa > EXACTFIT * rss0) keepmax(best.ad, z0 * z0 / rssa);
}

// Takes the LODs of permutation `at`'s best ratios on m rows into the maxima.
void keeplods(permutationmaxima& out, size_t at, int m, const bestratios& best) {
  if (!std::isnan(best.ad)) keepmax(out.ad[at], 0.5 * m * std::log1p(best.ad) / LN10);
  if (!std::isnan(best.adi)) keepmax(out.adi[at], 0.5 * m * std::log1p(best.adi) / LN10);
  if (!std::isnan(best.i)) keepmax(out.i[at], 0.5 * m * std::log1p(best.i) / LN10);
}

// The permutations perms (those from index `first` on) at the positions of one
// group; `classes` the rows' classes on a sex chromosome (null on an autosome).
void permutegroup(const traitdata& t, const nullmodel& full, const group& gr,
                  const std::vector<std::vector<int>>& perms, size_t first, permutationmaxima& out,
                  const std::vector<int>* classes = nullptr) {
  const int m = (int)gr.rows.size(), np = (int)gr.positions.size();
  if (m < (classes ? 3 : 4)) return;
  const bool both = classes && bothdirections(gr.rows, *classes);
  const permutednulls pn = fitpermutednulls(t, full, gr, perms);
  const MatrixXd gr_r = gr.g.transpose() * pn.r;  // 3 positions x permutations
  const MatrixXd gr_q = basisproducts(full, gr, pn, perms);
  const double tol2 = DEPENDENT * DEPENDENT * m;
  for (size_t j = 0; j < perms.size(); j++) {
    const int k0 = 1 + pn.rank[j];
    const double rss0 = pn.rss[j];
    if (m < k0 + (classes ? 2 : 3) || !(rss0 > 0)) continue;
    bestratios best;
    for (int p = 0; p < np; p++) {
      // Cross products of the genotype columns once made orthogonal to
      // the null model, and their products with its residual.
      Eigen::Matrix3d a = gr.gtg[(size_t)p];
      for (int l = 0; l < pn.rank[j]; l++) {
        const Eigen::Vector3d v = gr_q.block(3 * p, pn.offset[j] + l, 3, 1);
        a -= v * v.transpose();
      }
      const Eigen::Vector3d bv = gr_r.block(3 * p, (Eigen::Index)j, 3, 1);
      if (classes)
        keepsexposition(a, bv, rss0, both && m >= k0 + 3, m >= k0 + 4, tol2, best);
      else
        keepposition(a, bv, rss0, m >= k0 + 4, tol2, best);
    }
    keeplods(out, first + j, m, best);
  }
}

// Runs batch(0) .. batch(batches - 1) on `threads` threads, each taking the
// next batch nobody has taken; the first failure stops them all and is thrown
// here once they are done. When the system starts no more threads (a process
// limit) the batches run on those there are; returns how many ran.
template <class F>
int runbatches(int batches, int threads, F batch) {
  std::atomic<int> next{0};
  std::exception_ptr failure;
  std::mutex failuremutex;
  auto worker = [&] {
    try {
      for (int b; (b = next++) < batches;) batch(b);
    } catch (...) {
      std::lock_guard<std::mutex> lock(failuremutex);
      if (!failure) failure = std::current_exception();
      next = batches;
    }
  };
  std::vector<std::thread> pool;
  for (int k = 1; k < threads; k++) {
    try {
      if (beforethreadstart) beforethreadstart(k);
      pool.emplace_back(worker);
    } catch (const std::system_error&) {
      break;
    }
  }
  worker();
  for (std::thread& th : pool) th.join();
  if (failure) std::rethrow_exception(failure);
  return 1 + (int)pool.size();
}

}  // namespace

namespace {

// The permutations of one chromosome into out's maxima, on `threads` threads;
// `classes` as in permutegroup. Returns the threads that ran.
int permutechromosome(const outputchromosome& c, const traitdata& t, const std::vector<int>* classes, size_t n,
                      uint64_t seed, uint64_t stream, int threads, permutationmaxima& out) {
  const int mt = (int)t.y.size();
  std::vector<int> all((size_t)mt);
  for (int k = 0; k < mt; k++) all[(size_t)k] = k;
  const nullmodel full = fitnull(t, all);
  const int batches = (int)((n + BATCH - 1) / BATCH);
  const std::vector<group> gs = groups(c, t);
  return runbatches(batches, threads, [&](int b) {
    const size_t first = (size_t)b * BATCH, nb = std::min<size_t>(BATCH, n - first);
    std::vector<std::vector<int>> perms(nb);
    for (size_t j = 0; j < nb; j++) perms[j] = permutation(seed, stream, first + j, mt, t.stratum);
    for (const group& gr : gs) permutegroup(t, full, gr, perms, first, out, classes);
  });
}

}  // namespace

permutationmaxima permute(const outputfile& file, const traitdata& t, int count, uint64_t seed, uint64_t stream,
                          int threads) {
  permutationmaxima out;
  const size_t n = (size_t)std::max(count, 0);
  out.ad.assign(n, NAN);
  out.adi.assign(n, NAN);
  out.i.assign(n, NAN);
  if (n == 0) return out;
  const int mt = (int)t.y.size();
  if (mt < 4) return out;
  const int batches = (int)((n + BATCH - 1) / BATCH);
  threads = std::max(1, std::min(threads, batches));
  out.threads = threads;
  // The sex chromosomes' maxima apart, in a record of their own.
  permutationmaxima sexmaxima;
  bool anysex = false;
  for (const outputchromosome& c : file.chromosomes) {
    if (c.positions() <= 0) continue;
    const auto classes = t.sexclasses.find(c.number);
    const bool sex = c.sex && classes != t.sexclasses.end();
    int ran = 0;
    if (sex) {
      if (!anysex) {
        sexmaxima.ad.assign(n, NAN);
        sexmaxima.adi.assign(n, NAN);
        sexmaxima.i.assign(n, NAN);
        anysex = true;
      }
      ran = permutechromosome(c, sextrait(t, classes->second, c.sex), &classes->second, n, seed, stream, threads,
                              sexmaxima);
    } else {
      ran = permutechromosome(c, t, nullptr, n, seed, stream, threads, out);
    }
    // The threads that could not be started now are not asked for again.
    if (ran < threads) out.limited = true;
    threads = out.threads = std::min(out.threads, ran);
  }
  if (anysex) {
    out.xad = std::move(sexmaxima.ad);
    out.xadi = std::move(sexmaxima.adi);
    out.xi = std::move(sexmaxima.i);
  }
  return out;
}

double quantile(std::vector<double> values, double p) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }), values.end());
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const double h = (double)(values.size() - 1) * p;
  const size_t lo = (size_t)std::floor(h);
  const size_t hi = std::min(lo + 1, values.size() - 1);
  return values[lo] + (h - (double)lo) * (values[hi] - values[lo]);
}

peak findpeak(const chromosomescan& c, double drop, bool adi) {
  peak pk;
  auto lodat = [&](size_t p) { return adi ? c.fits[p].lod_adi : c.fits[p].lod_ad; };
  for (size_t p = 0; p < c.fits.size(); p++) {
    const double v = lodat(p);
    if (!std::isnan(v) && (!pk.found || v > lodat(pk.at))) {
      pk.found = true;
      pk.at = p;
    }
  }
  if (!pk.found) return pk;
  const double floor = lodat(pk.at) - drop;
  auto inside = [&](size_t p) { return !std::isnan(lodat(p)) && lodat(p) >= floor; };
  pk.lower = pk.upper = pk.at;
  while (pk.lower > 0 && inside(pk.lower - 1)) pk.lower--;
  while (pk.upper + 1 < c.fits.size() && inside(pk.upper + 1)) pk.upper++;
  return pk;
}

namespace {

// The interaction model at one position: `pheno` the phenotype rows of the
// individuals whose genotype columns are the rows of g (m x 3), `nm` the
// null model on those phenotype rows.
interactionfit fitinteraction(const traitdata& t, const nullmodel& nm, const std::vector<int>& pheno, MatrixXd g,
                              bool adi) {
  interactionfit out;
  const int m = nm.m, kq = adi ? 3 : 2, nz = (int)t.interactive.size();
  const int k0 = 1 + nm.rank, cols = kq * (1 + nz);
  if (m < k0 + cols + 1 || !(nm.rss > 0)) return out;
  MatrixXd w(m, cols + 1);
  for (int l = 0; l < kq; l++) w.col(l) = g.col(l);
  for (int c = 0; c < nz; c++) {
    VectorXd z(m);
    for (int k = 0; k < m; k++) z(k) = t.x[t.interactive[(size_t)c]][(size_t)pheno[(size_t)k]];
    const double largest = z.cwiseAbs().maxCoeff();
    if (largest > 0) z /= largest;
    for (int l = 0; l < kq; l++) w.col(kq * (1 + c) + l) = g.col(l).cwiseProduct(z);
  }
  for (int j = 0; j < cols; j++) w.col(j).array() -= w.col(j).mean();
  if (nm.rank > 0)
    for (int pass = 0; pass < 2; pass++) w.leftCols(cols) -= nm.q * (nm.q.transpose() * w.leftCols(cols));
  w.col(cols) = nm.r;
  const Eigen::HouseholderQR<MatrixXd> qr(w);
  const MatrixXd& r = qr.matrixQR();
  const double tol = DEPENDENT * std::sqrt((double)m);
  double explainedqtl = 0, explained = 0;
  for (int j = 0; j < cols; j++) {
    if (!(std::fabs(r(j, j)) > tol)) return out;
    const double e = r(j, cols) * r(j, cols);
    explained += e;
    if (j < kq) explainedqtl += e;
  }
  const double rssfull = nm.rss - explained;
  if (!(rssfull > EXACTFIT * nm.rss)) return out;
  out.lod_full = lod(m, explained, rssfull);
  out.lod_int = lod(m, explained - explainedqtl, rssfull);
  return out;
}

// The interaction scan of one chromosome with scan row k taking phenotype
// row perm[k] (the identity for the scan itself); calls take(p, fit).
template <class F>
void interactionchromosome(const outputchromosome& c, const traitdata& t, const std::vector<int>& perm, bool adi,
                           F take) {
  const std::vector<int> rows = analysedrows(c, t);
  std::vector<int> lastused, pheno;
  nullmodel nm;
  bool fitted = false;
  for (int p = 0; p < c.positions(); p++) {
    std::vector<int> used;
    std::vector<std::array<double, 3>> cols;
    positioncolumns(c, t, rows, p, used, cols);
    if (!fitted || used != lastused) {
      pheno.clear();
      for (int k : used) pheno.push_back(perm[(size_t)k]);
      nm = fitnull(t, pheno);
      lastused = used;
      fitted = true;
    }
    MatrixXd gm((Eigen::Index)used.size(), 3);
    for (size_t k = 0; k < used.size(); k++)
      for (int l = 0; l < 3; l++) gm((Eigen::Index)k, l) = cols[k][(size_t)l];
    take(p, used.empty() ? interactionfit{} : fitinteraction(t, nm, pheno, gm, adi));
  }
}

std::vector<int> identity(size_t m) {
  std::vector<int> id(m);
  for (size_t k = 0; k < m; k++) id[k] = (int)k;
  return id;
}

}  // namespace

std::vector<interactionscan> scaninteractive(const outputfile& file, const traitdata& t, bool adi) {
  std::vector<interactionscan> out;
  const std::vector<int> perm = identity(t.y.size());
  for (const outputchromosome& c : file.chromosomes) {
    if (c.positions() <= 0) continue;
    interactionscan is;
    is.number = c.number;
    is.fits.resize((size_t)c.positions());
    if (!(c.sex && t.sexclasses.count(c.number)))
      interactionchromosome(c, t, perm, adi, [&](int p, const interactionfit& f) { is.fits[(size_t)p] = f; });
    out.push_back(std::move(is));
  }
  return out;
}

interactionmaxima permuteinteractive(const outputfile& file, const traitdata& t, bool adi, int count, uint64_t seed,
                                     uint64_t stream, int threads) {
  interactionmaxima out;
  const size_t n = (size_t)std::max(count, 0);
  out.full.assign(n, NAN);
  out.interaction.assign(n, NAN);
  const int mt = (int)t.y.size();
  if (n == 0 || mt < 4) return out;
  const int batches = (int)((n + BATCH - 1) / BATCH);
  runbatches(batches, std::max(1, std::min(threads, batches)), [&](int b) {
    const size_t first = (size_t)b * BATCH, nb = std::min<size_t>(BATCH, n - first);
    for (size_t j = first; j < first + nb; j++) {
      const std::vector<int> perm = permutation(seed, stream, j, mt, t.stratum);
      for (const outputchromosome& c : file.chromosomes)
        if (c.positions() > 0 && !(c.sex && t.sexclasses.count(c.number)))
          interactionchromosome(c, t, perm, adi, [&](int, const interactionfit& f) {
            keepmax(out.full[j], f.lod_full);
            keepmax(out.interaction[j], f.lod_int);
          });
    }
  });
  return out;
}

}  // namespace scan
