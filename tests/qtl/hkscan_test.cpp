// The scan's model: every statistic against least squares solved independently
// (normal equations in long double on well-conditioned designs), singular
// designs reported as NA, permutations against the scan of permuted data and
// independent of the number of threads, quantiles and peaks.

#include "qtl/hkscan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

using ld = long double;

// Uniform numbers from a fixed generator, independent of the standard library.
struct uniform {
  std::mt19937_64 g;
  explicit uniform(uint64_t seed) : g(seed) {}
  double operator()() { return (double)(g() >> 11) * 0x1p-53; }
};

// A synthetic cross: n individuals on two chromosomes of `positions` grid
// positions, probabilities written with six decimals as the program does.
struct cross {
  outputfile file;
  phenotable table;
};

struct design {
  const char* name;
  int n;
  bool covariate;        // column "x"
  int levels;            // levels of factor "f" (0: no factor)
  bool notanalysed;      // individual 3 has no probabilities on chromosome 2
  bool noweight;         // individual 5 has four zeros at position 1 of chromosome 1
  bool missing;          // individuals 7 (trait) and 11 (covariate or factor) lack a value
};

cross makecross(const design& ds, uint64_t seed) {
  uniform u(seed);
  cross c;
  c.file.individuals = ds.n;
  const int positions = 6;
  for (int chrom = 1; chrom <= 2; chrom++) {
    outputchromosome oc;
    oc.number = chrom == 1 ? 3 : 8;  // numbers as in a file of some chromosomes of the map
    oc.p1 = 10 + positions - 1;
    oc.p0 = 10;
    oc.count = positions;
    for (int k = 0; k < ds.n; k++) {
      outputrecord r;
      r.id = 100 + 3 * k;
      if (!(ds.notanalysed && chrom == 2 && k == 3)) {
        for (int p = 0; p < positions; p++) {
          std::array<double, 4> q;
          double s = 0;
          for (double& v : q) s += v = u() + 0.05;
          for (double& v : q) v = std::round(v / s * 1e6) / 1e6;
          if (ds.noweight && chrom == 1 && k == 5 && p == 1) q = {0, 0, 0, 0};
          r.probs.push_back(q);
        }
      }
      oc.records.push_back(r);
    }
    c.file.chromosomes.push_back(oc);
  }
  // The phenotypes, in another order than the output, with one stranger.
  phenotable& t = c.table;
  t.path = "pheno.csv";
  t.header = {"id", "y", "x", "f"};
  t.numeric.assign(ds.covariate ? 2 : 1, {});
  if (ds.levels > 0) {
    t.factor.assign(1, {});
    t.levels.assign(1, {});
    for (int l = 0; l < ds.levels; l++) t.levels[0].push_back("L" + std::to_string(l));
  }
  for (int j = ds.n; j >= 0; j--) {
    const int k = j == ds.n ? -1 : j;
    t.ids.push_back(k < 0 ? 99999 : 100 + 3 * k);
    t.lines.push_back((long)t.ids.size() + 1);
    const auto& g = k < 0 ? c.file.chromosomes[0].records[0].probs[2]
                          : c.file.chromosomes[0].records[(size_t)k].probs[2];
    // A QTL at position 12 of the first chromosome, a covariate and level effects.
    const double x = 3 * u() - 1;
    const int level = ds.levels > 0 ? k < ds.levels ? std::max(k, 0) : (int)(u() * ds.levels) : 0;
    double y = 5 + 0.8 * (g[0] - g[3]) + 0.3 * (g[1] + g[2]) + 0.6 * (g[1] - g[2]) + 0.5 * x + 0.4 * level +
               (u() - 0.5);
    if (ds.missing && k == 7) y = NAN;
    t.numeric[0].push_back(y);
    if (ds.covariate) t.numeric[1].push_back(ds.missing && k == 11 ? NAN : x);
    if (ds.levels > 0) t.factor[0].push_back(ds.missing && k == 11 ? -1 : level);
  }
  return c;
}

scan::traitdata trait(const cross& c, const design& ds) {
  const auto index = scan::recordindex(c.file, "out.txt");
  std::vector<size_t> cov;
  if (ds.covariate) cov.push_back(1);
  return scan::maketrait(index, c.table, "y", 0, cov, {"x"}, {"f"});
}

// Least squares by the normal equations in long double (Gauss-Jordan with
// partial pivoting): the residual sum of squares and (X'X)^-1.
bool leastsquares(const std::vector<std::vector<ld>>& x, const std::vector<ld>& y, ld& rss,
                  std::vector<std::vector<ld>>& inverse, std::vector<ld>& beta) {
  const size_t n = x.size(), p = x[0].size();
  std::vector<std::vector<ld>> a(p, std::vector<ld>(2 * p, 0));
  std::vector<ld> xty(p, 0);
  for (size_t i = 0; i < p; i++) {
    for (size_t j = 0; j < p; j++)
      for (size_t k = 0; k < n; k++) a[i][j] += x[k][i] * x[k][j];
    a[i][p + i] = 1;
    for (size_t k = 0; k < n; k++) xty[i] += x[k][i] * y[k];
  }
  for (size_t col = 0; col < p; col++) {
    size_t best = col;
    for (size_t r = col + 1; r < p; r++)
      if (fabsl(a[r][col]) > fabsl(a[best][col])) best = r;
    if (fabsl(a[best][col]) < 1e-12L) return false;
    std::swap(a[col], a[best]);
    const ld pivot = a[col][col];
    for (ld& v : a[col]) v /= pivot;
    for (size_t r = 0; r < p; r++) {
      if (r == col) continue;
      const ld f = a[r][col];
      for (size_t j = 0; j < 2 * p; j++) a[r][j] -= f * a[col][j];
    }
  }
  inverse.assign(p, std::vector<ld>(p));
  beta.assign(p, 0);
  for (size_t i = 0; i < p; i++)
    for (size_t j = 0; j < p; j++) {
      inverse[i][j] = a[i][p + j];
      beta[i] += inverse[i][j] * xty[j];
    }
  rss = 0;
  for (size_t k = 0; k < n; k++) {
    ld fit = 0;
    for (size_t j = 0; j < p; j++) fit += x[k][j] * beta[j];
    rss += (y[k] - fit) * (y[k] - fit);
  }
  return true;
}

// The expected fit at one position, from the table and the file directly.
scan::positionfit reference(const cross& c, const design& ds, size_t chrom, int p) {
  std::vector<std::vector<ld>> x0, x2, x3;
  std::vector<ld> y;
  const outputchromosome& oc = c.file.chromosomes[chrom];
  for (size_t row = 0; row < c.table.ids.size(); row++) {
    const outputrecord* rec = nullptr;
    for (const outputrecord& r : oc.records)
      if (r.id == c.table.ids[row]) rec = &r;
    if (!rec || rec->probs.empty() || std::isnan(c.table.numeric[0][row])) continue;
    if (ds.covariate && std::isnan(c.table.numeric[1][row])) continue;
    if (ds.levels > 0 && c.table.factor[0][row] < 0) continue;
    const auto& q = rec->probs[(size_t)p];
    const ld s = (ld)q[0] + q[1] + q[2] + q[3];
    if (s == 0) continue;
    std::vector<ld> row0 = {1};
    if (ds.covariate) row0.push_back(c.table.numeric[1][row]);
    for (int l = 1; l < ds.levels; l++) row0.push_back(c.table.factor[0][row] == l ? 1 : 0);
    std::vector<ld> row2 = row0;
    row2.push_back((q[0] - (ld)q[3]) / s);
    row2.push_back((q[1] + (ld)q[2]) / s);
    std::vector<ld> row3 = row2;
    row3.push_back((q[1] - (ld)q[2]) / s);
    x0.push_back(row0);
    x2.push_back(row2);
    x3.push_back(row3);
    y.push_back(c.table.numeric[0][row]);
  }
  scan::positionfit f;
  f.n = (int)y.size();
  ld rss0, rss2, rss3;
  std::vector<std::vector<ld>> inv;
  std::vector<ld> beta;
  EXPECT_TRUE(leastsquares(x0, y, rss0, inv, beta));
  EXPECT_TRUE(leastsquares(x2, y, rss2, inv, beta));
  {
    // The a + d model's own estimates.
    const size_t last = x2[0].size() - 1;
    const ld sigma2 = rss2 / ((ld)y.size() - (ld)x0[0].size() - 2);
    f.ad_a = (double)beta[last - 1];
    f.ad_d = (double)beta[last];
    f.ad_se_a = (double)sqrtl(sigma2 * inv[last - 1][last - 1]);
    f.ad_se_d = (double)sqrtl(sigma2 * inv[last][last]);
  }
  EXPECT_TRUE(leastsquares(x3, y, rss3, inv, beta));
  const ld n = f.n, k0 = (ld)x0[0].size();
  f.lod_ad = (double)(n / 2 * log10l(rss0 / rss2));
  f.f_ad = (double)((rss0 - rss2) / 2 / (rss2 / (n - k0 - 2)));
  f.lod_adi = (double)(n / 2 * log10l(rss0 / rss3));
  f.f_adi = (double)((rss0 - rss3) / 3 / (rss3 / (n - k0 - 3)));
  f.lod_i = (double)(n / 2 * log10l(rss2 / rss3));
  f.f_i = (double)((rss2 - rss3) / (rss3 / (n - k0 - 3)));
  const size_t last = x3[0].size() - 1;
  const ld sigma2 = rss3 / (n - k0 - 3);
  f.a = (double)beta[last - 2];
  f.d = (double)beta[last - 1];
  f.i = (double)beta[last];
  f.se_a = (double)sqrtl(sigma2 * inv[last - 2][last - 2]);
  f.se_d = (double)sqrtl(sigma2 * inv[last - 1][last - 1]);
  f.se_i = (double)sqrtl(sigma2 * inv[last][last]);
  return f;
}

void expectclose(double got, double want, const char* what) {
  EXPECT_LE(std::fabs(got - want), 1e-8 * std::fabs(want) + 1e-13) << what << ": " << got << " against " << want;
}

const design DESIGNS[] = {
    {"intercept only", 30, false, 0, false, false, false},
    {"covariate", 30, true, 0, false, false, false},
    {"factor of three levels", 30, false, 3, false, false, false},
    {"covariate and factor, gaps and missing values", 40, true, 3, true, true, true},
};

TEST(ScanModel, AgreesWithLeastSquaresSolvedIndependently) {
  for (const design& ds : DESIGNS) {
    SCOPED_TRACE(ds.name);
    const cross c = makecross(ds, 11);
    const scan::traitdata t = trait(c, ds);
    const std::vector<scan::chromosomescan> result = scan::scantrait(c.file, t);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].number, 3);
    EXPECT_EQ(result[1].number, 8);
    for (size_t chrom = 0; chrom < 2; chrom++) {
      EXPECT_EQ(result[chrom].p0, 10);
      ASSERT_EQ(result[chrom].fits.size(), 6u);
      for (int p = 0; p < 6; p++) {
        SCOPED_TRACE("chromosome " + std::to_string(chrom) + ", position " + std::to_string(p));
        const scan::positionfit& got = result[chrom].fits[(size_t)p];
        const scan::positionfit want = reference(c, ds, chrom, p);
        EXPECT_EQ(got.n, want.n);
        expectclose(got.lod_ad, want.lod_ad, "lod_ad");
        expectclose(got.f_ad, want.f_ad, "f_ad");
        expectclose(got.lod_adi, want.lod_adi, "lod_adi");
        expectclose(got.f_adi, want.f_adi, "f_adi");
        expectclose(got.lod_i, want.lod_i, "lod_i");
        expectclose(got.f_i, want.f_i, "f_i");
        expectclose(got.a, want.a, "a");
        expectclose(got.se_a, want.se_a, "se_a");
        expectclose(got.d, want.d, "d");
        expectclose(got.se_d, want.se_d, "se_d");
        expectclose(got.i, want.i, "i");
        expectclose(got.se_i, want.se_i, "se_i");
        expectclose(got.ad_a, want.ad_a, "a of the a + d model");
        expectclose(got.ad_se_a, want.ad_se_a, "se_a of the a + d model");
        expectclose(got.ad_d, want.ad_d, "d of the a + d model");
        expectclose(got.ad_se_d, want.ad_se_d, "se_d of the a + d model");
      }
    }
    // The gaps leave out the individuals concerned, the strangers and the
    // incomplete rows are not in the trait.
    const int complete = ds.n - (ds.missing ? 2 : 0);
    EXPECT_EQ((int)t.y.size(), complete);
    EXPECT_EQ(t.missing, ds.missing ? 2 : 0);
    if (ds.notanalysed) {
      EXPECT_EQ(result[1].fits[0].n, complete - 1);
    }
    if (ds.noweight) {
      EXPECT_EQ(result[0].fits[1].n, complete - 1);
      EXPECT_EQ(result[0].fits[2].n, complete);
    }
  }
}

// The parameters of the null model: the covariate, then one indicator per
// level but the first.
TEST(ScanModel, BuildsTheNullModelFromCovariatesAndFactorLevels) {
  const design ds = DESIGNS[3];
  const cross c = makecross(ds, 11);
  const scan::traitdata t = trait(c, ds);
  EXPECT_EQ(t.xnames, (std::vector<std::string>{"x", "f=L1", "f=L2"}));
  ASSERT_EQ(t.x.size(), 3u);
  // Rows in the order of the table, without the stranger (first row) and the incomplete ones.
  EXPECT_EQ(t.record.front(), ds.n - 1);
  for (size_t k = 0; k < t.y.size(); k++) {
    EXPECT_TRUE(t.x[1][k] == 0 || t.x[1][k] == 1);
    EXPECT_LE(t.x[1][k] + t.x[2][k], 1);
  }
}

// Designs in which a model cannot be fitted give NA, never a huge number.
TEST(ScanModel, ReportsModelsOfSingularDesignsAsNotAvailable) {
  struct singular {
    const char* name;
    // Probabilities of individual k (of 12) at every position.
    std::array<double, 4> (*probs)(int k);
    double (*y)(int k);
    bool ad, adi;  // which models can be fitted
    bool permutedadi;  // whether they can with the trait permuted
  } cases[] = {
      {"p12 = p21 for everybody (inbred founders)",
       [](int k) -> std::array<double, 4> {
         const double h = 0.1 + 0.05 * (k % 5), a = 0.1 * (k % 3);
         return {a, h, h, 1 - a - 2 * h};
       },
       [](int k) { return 1.0 + 0.3 * (k % 4) + 0.1 * k; }, true, false, false},
      {"one origin for everybody",
       [](int) -> std::array<double, 4> { return {0, 1, 0, 0}; }, [](int k) { return 1.0 + 0.1 * k * k; }, false,
       false, false},
      {"no heterozygotes: d is 0 for everybody",
       [](int k) -> std::array<double, 4> { return {k % 2 ? 1.0 : 0.0, 0, 0, k % 2 ? 0.0 : 1.0}; },
       [](int k) { return 1.0 + 0.2 * k; }, false, false, false},
      {"a trait without variation",
       [](int k) -> std::array<double, 4> { return {0.1 * (k % 4), 0.2, 0.3, 0.5 - 0.1 * (k % 4)}; },
       [](int) { return 4.0; }, false, false, false},
      {"a trait that the genotype fits exactly",
       [](int k) -> std::array<double, 4> {
         const double p = 0.03 * (k % 4), q = 0.02 * (k % 3), r = 0.025 * (k % 5);
         return {p, 0.2 + q, 0.3 + r, 0.5 - p - q - r};
       },
       [](int k) {
         const double p = 0.03 * (k % 4), q = 0.02 * (k % 3), r = 0.025 * (k % 5);
         const double a = p - (0.5 - p - q - r), d = 0.5 + q + r, i = q - r - 0.1;
         return 2 + a + 3 * d - i;
       },
       true, false, true},
  };
  for (const singular& sc : cases) {
    SCOPED_TRACE(sc.name);
    outputfile file;
    file.individuals = 12;
    outputchromosome oc;
    oc.number = 1;
    oc.p0 = 0;
    oc.p1 = 2;
    oc.count = 3;
    scan::traitdata t;
    for (int k = 0; k < 12; k++) {
      outputrecord r;
      r.id = k + 1;
      for (int p = 0; p < 3; p++) r.probs.push_back(sc.probs(k));
      oc.records.push_back(r);
      t.record.push_back(k);
      t.y.push_back(sc.y(k));
    }
    file.chromosomes.push_back(oc);
    const auto result = scan::scantrait(file, t);
    ASSERT_EQ(result.size(), 1u);
    for (const scan::positionfit& f : result[0].fits) {
      EXPECT_EQ(f.n, 12);
      EXPECT_EQ(!std::isnan(f.lod_ad), sc.ad) << f.lod_ad;
      EXPECT_EQ(!std::isnan(f.f_ad), sc.ad);
      for (double v : {f.lod_adi, f.f_adi, f.lod_i, f.f_i, f.a, f.se_a, f.d, f.se_d, f.i, f.se_i})
        EXPECT_EQ(!std::isnan(v), sc.adi) << v;
      if (sc.ad) {
        EXPECT_LT(f.lod_ad, 20);
      }
    }
    // The permutations skip what cannot be fitted (the permuted trait is no
    // longer fitted exactly).
    const scan::permutationmaxima pm = scan::permute(file, t, 5, 1, 0, 2);
    for (size_t k = 0; k < 5; k++) {
      EXPECT_EQ(!std::isnan(pm.ad[k]), sc.ad);
      EXPECT_EQ(!std::isnan(pm.adi[k]), sc.permutedadi);
      EXPECT_EQ(!std::isnan(pm.i[k]), sc.permutedadi);
    }
  }
}

// Too few individuals for the parameters: the model without a residual
// degree of freedom is not fitted.
TEST(ScanModel, NeedsAResidualDegreeOfFreedom) {
  struct fewcase {
    int n, covariates;
    bool ad, adi;
  } cases[] = {{5, 0, true, true}, {4, 0, true, false}, {3, 0, false, false}, {6, 2, true, false},
               {7, 2, true, true}};
  for (const fewcase& fc : cases) {
    SCOPED_TRACE(std::to_string(fc.n) + " individuals, " + std::to_string(fc.covariates) + " covariates");
    outputfile file;
    outputchromosome oc;
    oc.number = 1;
    oc.count = 1;
    scan::traitdata t;
    t.x.assign((size_t)fc.covariates, {});
    for (int k = 0; k < fc.n; k++) {
      outputrecord r;
      r.id = k + 1;
      const double u = 0.1 * (1 + std::sin(1.3 * k)), v = 0.1 * (1 + std::cos(2.1 * k)),
                   w = 0.05 * (1 + std::sin(0.7 * k + 1));
      r.probs.push_back({0.05 + u, 0.1 + w, 0.1 + v, 0.75 - u - v - w});
      oc.records.push_back(r);
      t.record.push_back(k);
      t.y.push_back(std::sin(1.0 + k));
      for (int j = 0; j < fc.covariates; j++) t.x[(size_t)j].push_back(std::cos(2.0 * k + j));
    }
    file.chromosomes.push_back(oc);
    const scan::positionfit f = scan::scantrait(file, t)[0].fits[0];
    EXPECT_EQ(!std::isnan(f.lod_ad), fc.ad);
    EXPECT_EQ(!std::isnan(f.lod_adi), fc.adi);
    EXPECT_EQ(!std::isnan(f.se_i), fc.adi);
  }
}

// The maximum over the positions of the scan of the permuted phenotypes.
struct maxima {
  double ad = NAN, adi = NAN, i = NAN;
};
maxima permutedscan(const outputfile& file, const scan::traitdata& t, const std::vector<int>& perm) {
  scan::traitdata tp = t;
  for (size_t k = 0; k < perm.size(); k++) {
    tp.y[k] = t.y[(size_t)perm[k]];
    for (size_t j = 0; j < t.x.size(); j++) tp.x[j][k] = t.x[j][(size_t)perm[k]];
  }
  maxima m;
  auto keep = [](double& best, double v) {
    if (!std::isnan(v) && (std::isnan(best) || v > best)) best = v;
  };
  for (const scan::chromosomescan& c : scan::scantrait(file, tp))
    for (const scan::positionfit& f : c.fits) {
      keep(m.ad, f.lod_ad);
      keep(m.adi, f.lod_adi);
      keep(m.i, f.lod_i);
    }
  return m;
}

TEST(ScanPermutations, GiveTheMaximaOfTheScanOfPermutedPhenotypes) {
  for (const design& ds : DESIGNS) {
    SCOPED_TRACE(ds.name);
    const cross c = makecross(ds, 5);
    const scan::traitdata t = trait(c, ds);
    // 70 permutations: a whole batch of the matrix products and part of another.
    const scan::permutationmaxima pm = scan::permute(c.file, t, 70, 42, 1, 3);
    ASSERT_EQ(pm.adi.size(), 70u);
    for (uint64_t k : {0, 1, 63, 64, 69}) {
      SCOPED_TRACE(k);
      const maxima m = permutedscan(c.file, t, scan::permutation(42, 1, k, (int)t.y.size()));
      EXPECT_NEAR(pm.ad[k], m.ad, 1e-9 * m.ad);
      EXPECT_NEAR(pm.adi[k], m.adi, 1e-9 * m.adi);
      EXPECT_NEAR(pm.i[k], m.i, 1e-9 * m.i);
    }
  }
}

TEST(ScanPermutations, DoNotDependOnTheNumberOfThreads) {
  const design ds = DESIGNS[3];
  const cross c = makecross(ds, 8);
  const scan::traitdata t = trait(c, ds);
  const scan::permutationmaxima one = scan::permute(c.file, t, 150, 9, 0, 1);
  for (int threads : {2, 5, 16}) {
    SCOPED_TRACE(threads);
    const scan::permutationmaxima more = scan::permute(c.file, t, 150, 9, 0, threads);
    EXPECT_EQ(more.ad, one.ad);
    EXPECT_EQ(more.adi, one.adi);
    EXPECT_EQ(more.i, one.i);
  }
  // Another seed or another trait's stream gives other permutations.
  EXPECT_NE(scan::permute(c.file, t, 150, 10, 0, 4).adi, one.adi);
  EXPECT_NE(scan::permute(c.file, t, 150, 9, 1, 4).adi, one.adi);
}

// The permutations come from the generator and the index draw fixed here, the
// same with every standard library.
TEST(ScanPermutations, AreFixedBySeedStreamAndIndex) {
  EXPECT_EQ(scan::permutation(1, 0, 0, 10), (std::vector<int>{2, 0, 9, 6, 5, 7, 3, 8, 4, 1}));
  EXPECT_EQ(scan::permutation(1, 0, 1, 10), (std::vector<int>{3, 6, 9, 0, 1, 5, 2, 7, 8, 4}));
  EXPECT_EQ(scan::permutation(2, 0, 0, 10), (std::vector<int>{1, 0, 2, 3, 7, 4, 5, 8, 6, 9}));
  EXPECT_EQ(scan::permutation(1, 1, 0, 10), (std::vector<int>{5, 4, 8, 3, 0, 2, 7, 9, 1, 6}));
  for (int m : {0, 1, 2, 57}) {
    std::vector<int> p = scan::permutation(3, 0, 5, m);
    std::sort(p.begin(), p.end());
    for (int k = 0; k < m; k++) EXPECT_EQ(p[(size_t)k], k);
  }
}

TEST(ScanPermutations, DrawIndicesWithoutBias) {
  // Bounds that divide 2^64 and bounds that do not; each value about equally often.
  for (uint64_t bound : {1ull, 2ull, 3ull, 7ull, 1000ull, (1ull << 63) + 1}) {
    SCOPED_TRACE(bound);
    std::mt19937_64 g(bound);
    const int cells = (int)std::min<uint64_t>(bound, 10), draws = 20000;
    std::vector<int> count((size_t)cells);
    for (int k = 0; k < draws; k++) {
      const uint64_t v = scan::drawbelow(g, bound);
      ASSERT_LT(v, bound);
      count[(size_t)(bound <= 10 ? v : (uint64_t)((long double)v / bound * cells))]++;
    }
    const double expect = (double)draws / cells, sd = std::sqrt(expect);
    for (int c : count) EXPECT_NEAR(c, expect, 5 * sd + 1e-9);
  }
}

TEST(ScanThresholds, AreQuantilesInterpolatedBetweenOrderStatistics) {
  struct qcase {
    std::vector<double> values;
    double p, want;
  } cases[] = {
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.95, 9.55},
      {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 0.99, 9.91},
      {{3, NAN, 1, 2}, 0.5, 2},
      {{4}, 0.95, 4},
      {{2, 8}, 0.95, 7.7},
      {{NAN}, 0.95, NAN},
      {{}, 0.99, NAN},
  };
  for (const qcase& q : cases) {
    const double got = scan::quantile(q.values, q.p);
    if (std::isnan(q.want)) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_NEAR(got, q.want, 1e-12);
    }
  }
}

TEST(ScanPeaks, FindTheLargestLodAndItsSupportInterval) {
  struct peakcase {
    const char* name;
    std::vector<double> lod;
    bool found;
    size_t at, lower, upper;
  } cases[] = {
      {"one peak", {0.1, 1, 2.4, 3, 4, 3.5, 2.6, 2.4, 1}, true, 4, 3, 6},
      {"the first of equal peaks", {5, 1, 5, 4}, true, 0, 0, 0},
      {"the interval to the ends", {3, 3.5, 3.2}, true, 1, 0, 2},
      {"NA ends the interval", {3, NAN, 3.4, 3.6, 2.0}, true, 3, 2, 3},
      {"exactly 1.5 below is inside", {1, 2.5, 4, 2.5, 1}, true, 2, 1, 3},
      {"no position fitted", {NAN, NAN}, false, 0, 0, 0},
  };
  for (const peakcase& pc : cases) {
    SCOPED_TRACE(pc.name);
    scan::chromosomescan c;
    for (double v : pc.lod) {
      scan::positionfit f;
      f.lod_adi = v;
      c.fits.push_back(f);
    }
    const scan::peak pk = scan::findpeak(c, 1.5);
    EXPECT_EQ(pk.found, pc.found);
    if (pc.found) {
      EXPECT_EQ(pk.at, pc.at);
      EXPECT_EQ(pk.lower, pc.lower);
      EXPECT_EQ(pk.upper, pc.upper);
    }
  }
}

TEST(ScanModel, TakesGenotypeColumnsFromNormalisedProbabilities) {
  struct gcase {
    std::array<double, 4> p;
    bool used;
    double a, d, i;
  } cases[] = {
      {{1, 0, 0, 0}, true, 1, 0, 0},       {{0, 0, 0, 1}, true, -1, 0, 0},
      {{0, 1, 0, 0}, true, 0, 1, 1},       {{0, 0, 1, 0}, true, 0, 1, -1},
      {{0.25, 0.25, 0.25, 0.25}, true, 0, 0.5, 0},
      {{0.500001, 0.5, 0, 0}, true, 0.500001 / 1.000001, 0.5 / 1.000001, 0.5 / 1.000001},
      {{0, 0, 0, 0}, false, 0, 0, 0},
  };
  for (const gcase& gc : cases) {
    double g[3] = {7, 7, 7};
    EXPECT_EQ(scan::genotypecolumns(gc.p, g), gc.used);
    if (!gc.used) continue;
    EXPECT_DOUBLE_EQ(g[0], gc.a);
    EXPECT_DOUBLE_EQ(g[1], gc.d);
    EXPECT_DOUBLE_EQ(g[2], gc.i);
  }
}

}  // namespace

namespace {

// The scan of a trait and covariate in other units, or with one far-out
// value: the LODs against the independent least squares (in long double,
// whose range holds the squares of these values), the estimates in the
// trait's unit.
TEST(ScanModel, GivesTheSameFitsInEveryUnit) {
  const design ds = DESIGNS[3];
  const cross plain = makecross(ds, 11);
  const std::vector<scan::chromosomescan> base = scan::scantrait(plain.file, trait(plain, ds));
  struct change {
    const char* name;
    double yscale, xscale, outlier;  // outlier: a value given to the first complete row, 0 for none
    bool independent;  // compared with the independent least squares (whose pivots need units near 1 for x)
  } changes[] = {
      {"trait in units of 1e-155", 1e-155, 1, 0, true},
      {"trait in units of 1e155", 1e155, 1, 0, true},
      {"covariate in units of 1e154", 1, 1e154, 0, true},
      {"covariate in units of 1e-154", 1, 1e-154, 0, false},
      {"one trait value of 1e300", 1, 1, 1e300, true},
  };
  for (const change& ch : changes) {
    SCOPED_TRACE(ch.name);
    cross c = plain;
    for (double& y : c.table.numeric[0]) y *= ch.yscale;
    for (double& x : c.table.numeric[1]) x *= ch.xscale;
    if (ch.outlier != 0) c.table.numeric[0][1] = ch.outlier;
    const scan::traitdata t = trait(c, ds);
    EXPECT_TRUE(scan::droppedcolumns(t).empty());
    const std::vector<scan::chromosomescan> result = scan::scantrait(c.file, t);
    for (size_t chrom = 0; chrom < 2; chrom++)
      for (int p = 0; p < 6; p++) {
        SCOPED_TRACE("chromosome " + std::to_string(chrom) + ", position " + std::to_string(p));
        const scan::positionfit& got = result[chrom].fits[(size_t)p];
        if (ch.independent) {
          const scan::positionfit want = reference(c, ds, chrom, p);
          expectclose(got.lod_ad, want.lod_ad, "lod_ad");
          expectclose(got.lod_adi, want.lod_adi, "lod_adi");
          expectclose(got.lod_i, want.lod_i, "lod_i");
          expectclose(got.a, want.a, "a");
          expectclose(got.se_i, want.se_i, "se_i");
        }
        if (ch.outlier == 0) {
          const scan::positionfit& b = base[chrom].fits[(size_t)p];
          expectclose(got.lod_adi, b.lod_adi, "lod_adi in the plain unit");
          expectclose(got.a, b.a * ch.yscale, "a in the plain unit");
          expectclose(got.se_d, b.se_d * ch.yscale, "se_d in the plain unit");
        }
      }
    if (ch.outlier == 0) {
      const scan::permutationmaxima pm = scan::permute(c.file, t, 20, 3, 0, 2);
      const scan::permutationmaxima pb = scan::permute(plain.file, trait(plain, ds), 20, 3, 0, 2);
      for (size_t k = 0; k < 20; k++) expectclose(pm.adi[k], pb.adi[k], "permutation maximum");
    }
  }
}

// A covariate that is constant, or that repeats another, is named as left out.
TEST(ScanModel, NamesTheNullModelColumnsItLeavesOut) {
  const design ds = DESIGNS[1];
  cross c = makecross(ds, 11);
  const std::vector<double> x = c.table.numeric[1];
  EXPECT_TRUE(scan::droppedcolumns(trait(c, ds)).empty());
  for (double& v : c.table.numeric[1]) v = 7e200;
  EXPECT_EQ(scan::droppedcolumns(trait(c, ds)), (std::vector<size_t>{0}));
  // The covariate twice, once in another unit.
  c.table.numeric[1] = x;
  c.table.numeric.push_back(x);
  for (double& v : c.table.numeric[2]) v *= 1e-100;
  const auto index = scan::recordindex(c.file, "out.txt");
  const scan::traitdata t = scan::maketrait(index, c.table, "y", 0, {1, 2}, {"x", "x2"}, {});
  EXPECT_EQ(scan::droppedcolumns(t).size(), 1u);
}

// A process limit that lets only some threads start: the permutations run on
// those there are, with the same maxima, and say so.
TEST(ScanPermutations, RunOnTheThreadsThatCanBeStarted) {
  const design ds = DESIGNS[3];
  const cross c = makecross(ds, 8);
  const scan::traitdata t = trait(c, ds);
  const scan::permutationmaxima one = scan::permute(c.file, t, 300, 9, 0, 1);
  EXPECT_EQ(one.threads, 1);
  EXPECT_FALSE(one.limited);
  scan::beforethreadstart = [](int k) {
    if (k >= 3) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  const scan::permutationmaxima limited = scan::permute(c.file, t, 300, 9, 0, 5);
  scan::beforethreadstart = nullptr;
  EXPECT_TRUE(limited.limited);
  EXPECT_EQ(limited.threads, 3);
  EXPECT_EQ(limited.adi, one.adi);
  EXPECT_EQ(limited.i, one.i);
}

// Traits where nobody, or too few, can be used: the permutations give NaN
// maxima, without a crash.
TEST(ScanPermutations, GiveNothingForTraitsWithoutIndividuals) {
  const design ds = DESIGNS[0];
  cross c = makecross(ds, 8);
  for (size_t keep : {0, 1, 3}) {
    SCOPED_TRACE(keep);
    cross few = c;
    for (size_t r = keep; r < few.table.numeric[0].size(); r++) few.table.numeric[0][r] = NAN;
    const scan::traitdata t = trait(few, ds);
    const scan::permutationmaxima pm = scan::permute(few.file, t, 10, 1, 0, 2);
    ASSERT_EQ(pm.adi.size(), 10u);
    for (size_t k = 0; k < 10; k++) EXPECT_TRUE(std::isnan(pm.ad[k]) && std::isnan(pm.adi[k]));
    for (const scan::chromosomescan& cs : scan::scantrait(few.file, t))
      for (const scan::positionfit& f : cs.fits) EXPECT_TRUE(std::isnan(f.lod_ad));
  }
  // Everybody without weight at one position: that position is NA, the others are fitted and permuted.
  cross gap = c;
  for (outputrecord& r : gap.file.chromosomes[0].records) r.probs[2] = {0, 0, 0, 0};
  const scan::traitdata t = trait(gap, ds);
  const std::vector<scan::chromosomescan> cs = scan::scantrait(gap.file, t);
  EXPECT_EQ(cs[0].fits[2].n, 0);
  EXPECT_TRUE(std::isnan(cs[0].fits[2].lod_ad));
  EXPECT_FALSE(std::isnan(cs[0].fits[3].lod_adi));
  const scan::permutationmaxima pm = scan::permute(gap.file, t, 10, 1, 0, 2);
  for (size_t k = 0; k < 10; k++) EXPECT_FALSE(std::isnan(pm.adi[k]));
}

}  // namespace

namespace {

// Permutations within strata exchange rows of one stratum only, are fixed by
// seed, stream and index, and give the maxima of the scan of those permutations.
TEST(ScanPermutations, KeepEveryRowInItsStratum) {
  const design ds = DESIGNS[2];
  const cross c = makecross(ds, 5);
  scan::traitdata t = trait(c, ds);
  const int m = (int)t.y.size();
  for (size_t k = 0; k < t.y.size(); k++) t.stratum.push_back(t.row[k] % 3 == 0 ? 7 : (int)(t.row[k] % 2));
  std::vector<int> moved(3, 0);
  for (uint64_t k = 0; k < 50; k++) {
    const std::vector<int> perm = scan::permutation(4, 2, k, m, t.stratum);
    EXPECT_EQ(perm, scan::permutation(4, 2, k, m, t.stratum));
    std::vector<int> sorted = perm;
    std::sort(sorted.begin(), sorted.end());
    for (int j = 0; j < m; j++) {
      EXPECT_EQ(sorted[(size_t)j], j);
      EXPECT_EQ(t.stratum[(size_t)perm[(size_t)j]], t.stratum[(size_t)j]);
      if (perm[(size_t)j] != j) moved[(size_t)(t.stratum[(size_t)j] == 7 ? 2 : t.stratum[(size_t)j])]++;
    }
  }
  // Every stratum is shuffled.
  for (int s = 0; s < 3; s++) EXPECT_GT(moved[(size_t)s], 50);
  EXPECT_NE(scan::permutation(4, 2, 0, m, t.stratum), scan::permutation(4, 2, 0, m));

  const scan::permutationmaxima pm = scan::permute(c.file, t, 70, 42, 1, 3);
  for (uint64_t k : {0, 1, 64, 69}) {
    SCOPED_TRACE(k);
    const maxima want = permutedscan(c.file, t, scan::permutation(42, 1, k, m, t.stratum));
    EXPECT_NEAR(pm.adi[k], want.adi, 1e-9 * want.adi);
    EXPECT_NEAR(pm.ad[k], want.ad, 1e-9 * want.ad);
  }
}

}  // namespace

namespace {

// The QTL x covariate model against least squares solved independently on
// the explicit products, for a covariate and for a factor, with a + d and
// with a + d + i; and its permutations against the scan of permuted rows.
TEST(ScanInteractions, AgreeWithLeastSquaresOnTheProducts) {
  const design ds = DESIGNS[3];
  const cross c = makecross(ds, 11);
  const scan::traitdata base = trait(c, ds);
  struct variant {
    const char* name;
    std::vector<size_t> columns;  // into x: 0 the covariate, 1 and 2 the factor's levels
    bool adi;
  } variants[] = {{"covariate, a + d", {0}, false}, {"covariate, a + d + i", {0}, true},
                  {"factor, a + d", {1, 2}, false}, {"factor, a + d + i", {1, 2}, true}};
  for (const variant& v : variants) {
    SCOPED_TRACE(v.name);
    scan::traitdata t = base;
    t.interactive = v.columns;
    const std::vector<scan::interactionscan> got = scan::scaninteractive(c.file, t, v.adi);
    ASSERT_EQ(got.size(), 2u);
    for (size_t chrom = 0; chrom < 2; chrom++)
      for (int p = 0; p < 6; p++) {
        SCOPED_TRACE("chromosome " + std::to_string(chrom) + ", position " + std::to_string(p));
        // The designs, row by row, from the trait's rows that have weight here.
        std::vector<std::vector<ld>> x0, xq, xf;
        std::vector<ld> y;
        const outputchromosome& oc = c.file.chromosomes[chrom];
        for (size_t k = 0; k < t.y.size(); k++) {
          const outputrecord& rec = oc.records[(size_t)t.record[k]];
          if (rec.probs.empty()) continue;
          const auto& q = rec.probs[(size_t)p];
          const ld s = (ld)q[0] + q[1] + q[2] + q[3];
          if (s == 0) continue;
          std::vector<ld> r0 = {1};
          for (const std::vector<double>& col : t.x) r0.push_back(col[k]);
          std::vector<ld> g = {(q[0] - (ld)q[3]) / s, (q[1] + (ld)q[2]) / s};
          if (v.adi) g.push_back((q[1] - (ld)q[2]) / s);
          std::vector<ld> rq = r0;
          rq.insert(rq.end(), g.begin(), g.end());
          std::vector<ld> rf = rq;
          for (size_t col : v.columns)
            for (ld gl : g) rf.push_back(gl * t.x[col][k]);
          x0.push_back(r0);
          xq.push_back(rq);
          xf.push_back(rf);
          y.push_back(t.y[k]);
        }
        ld rss0, rssq, rssf;
        std::vector<std::vector<ld>> inv;
        std::vector<ld> beta;
        ASSERT_TRUE(leastsquares(x0, y, rss0, inv, beta));
        ASSERT_TRUE(leastsquares(xq, y, rssq, inv, beta));
        ASSERT_TRUE(leastsquares(xf, y, rssf, inv, beta));
        const ld n = (ld)y.size();
        expectclose(got[chrom].fits[(size_t)p].lod_full, (double)(n / 2 * log10l(rss0 / rssf)), "lod_full");
        expectclose(got[chrom].fits[(size_t)p].lod_int, (double)(n / 2 * log10l(rssq / rssf)), "lod_int");
      }
    // The permutations: the maxima of the interaction scan of permuted rows.
    const scan::interactionmaxima pm = scan::permuteinteractive(c.file, t, v.adi, 70, 42, 1, 3);
    ASSERT_EQ(pm.full.size(), 70u);
    for (uint64_t k : {0, 65}) {
      const std::vector<int> perm = scan::permutation(42, 1, k, (int)t.y.size());
      scan::traitdata tp = t;
      for (size_t r = 0; r < perm.size(); r++) {
        tp.y[r] = t.y[(size_t)perm[r]];
        for (size_t j = 0; j < t.x.size(); j++) tp.x[j][r] = t.x[j][(size_t)perm[r]];
      }
      double full = NAN, interaction = NAN;
      for (const scan::interactionscan& is : scan::scaninteractive(c.file, tp, v.adi))
        for (const scan::interactionfit& f : is.fits) {
          if (!std::isnan(f.lod_full) && !(f.lod_full <= full)) full = f.lod_full;
          if (!std::isnan(f.lod_int) && !(f.lod_int <= interaction)) interaction = f.lod_int;
        }
      EXPECT_NEAR(pm.full[k], full, 1e-9 * full);
      EXPECT_NEAR(pm.interaction[k], interaction, 1e-9 * interaction);
    }
    EXPECT_EQ(pm.full, scan::permuteinteractive(c.file, t, v.adi, 70, 42, 1, 1).full);
  }
}

}  // namespace
