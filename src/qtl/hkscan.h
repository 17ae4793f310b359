#pragma once
// Haley-Knott regression of a trait on the origin probabilities, position by
// position. For an individual with probabilities p11, p12, p21, p22 at a
// position (first digit: founder line through the sire, second: through the
// dam) the genotype columns are
//   a = p11 - p22  (additive: positive when line-1 alleles raise the trait),
//   d = p12 + p21  (dominance),
//   i = p12 - p21  (parent of origin: positive when the line-1 allele raises
//                   the trait more through the sire than through the dam),
// the four probabilities first divided by their sum. At every position three
// models are fitted by least squares: the null model (intercept, covariates,
// factor levels), the null model with a and d, and with a, d and i.
//
// The null model is fitted once by a column-pivoting QR of its centred
// columns; the genotype columns are centred, made orthogonal to it, and the
// trait's residual is split along them by a Householder QR, so that every sum
// of squares comes out as a sum of squared entries of R, without subtraction.
// The permutations use the same decomposition in the form of a Cholesky
// factor of the genotype columns' cross products, with all permutations of a
// batch in one matrix product.

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "outputfile/reader.h"
#include "qtl/phenotypes.h"

namespace scan {

// The genotype columns of one position: false when the four probabilities
// are all 0 (no weight was found there), and the individual is left out.
bool genotypecolumns(const std::array<double, 4>& p, double g[3]);

// A genotype column whose part outside the null model and the columns before
// it has a root mean square below this is taken as dependent on them: the
// models that hold it are not fitted.
constexpr double DEPENDENT = 1e-4;

// One trait ready for the scan: the rows of the phenotype table with a value
// of the trait and of every covariate and factor, whose individual has a
// record in the output file, in file order.
struct traitdata {
  std::string name;
  std::vector<int> record;  // per row: index of the individual's record on every chromosome
  std::vector<double> y;    // per row: the trait
  // The null model's columns besides the intercept: the covariates, then one
  // indicator per factor level but the first. Each holds a value per row.
  std::vector<std::vector<double>> x;
  std::vector<std::string> xnames;
  int missing = 0;  // individuals of the output left out for a missing value
  std::vector<size_t> row;  // per row: its row in the phenotype table
  // Per row: its stratum of the permutations (rows are permuted only among
  // rows of their stratum); empty for permutations of all rows.
  std::vector<int> stratum;
  // The columns of `x` that also enter as interactions with the QTL terms
  // (--interactive: a covariate, or the indicators of a factor's levels).
  std::vector<size_t> interactive;
  // Per row: the individual's sex code (1 male, 2 female, 0 unknown); empty
  // when no sex is known. Needed on a sex chromosome.
  std::vector<int> sex;
  // Per sex chromosome (by number): the class of each row there (see
  // qtl/sexchromosome.h). A sex chromosome without an entry is scanned as an
  // autosome.
  std::map<int, std::vector<int>> sexclasses;
};

// The index of each individual's record, by number. Throws `inputerror`, with
// the line, when an individual has more than one record (its phenotypes could
// not be matched).
std::unordered_map<int, int> recordindex(const outputfile& file, const std::string& path);

// Builds the trait from the table's numeric column `trait`, with its numeric
// columns `covariates` (named `covariatenames`) and every factor of the table
// (named `factornames`).
traitdata maketrait(const std::unordered_map<int, int>& index, const phenotable& table, const std::string& name,
                    size_t trait, const std::vector<size_t>& covariates,
                    const std::vector<std::string>& covariatenames, const std::vector<std::string>& factornames);

// The columns of the trait's null model (indices into `x`) that depend on the
// others on all its rows (a constant covariate, a factor level
// that a covariate determines) and are left out of the model.
std::vector<size_t> droppedcolumns(const traitdata& t);

// The fit at one position. NaN stands for a model that cannot be fitted: a
// design whose genotype columns are dependent (see DEPENDENT), fewer
// individuals than parameters plus one, or no residual variation left.
struct positionfit {
  int n = 0;  // individuals used
  double lod_ad = NAN, f_ad = NAN;    // a + d against the null model
  double lod_adi = NAN, f_adi = NAN;  // a + d + i against the null model
  double lod_i = NAN, f_i = NAN;      // i given a + d
  double a = NAN, se_a = NAN, d = NAN, se_d = NAN, i = NAN, se_i = NAN;  // in the a + d + i model
  double ad_a = NAN, ad_se_a = NAN, ad_d = NAN, ad_se_d = NAN;          // in the a + d model
};

struct chromosomescan {
  int number = 0;
  int p0 = 0;  // grid position of fits[0], in steps
  std::vector<positionfit> fits;
};

// The whole scan of one trait: every chromosome that has grid positions. On
// a sex chromosome with classes in `t.sexclasses` the model is that of
// qtl/sexchromosome.h.
std::vector<chromosomescan> scantrait(const outputfile& file, const traitdata& t);

// The QTL x covariate model at one position: the null model, the QTL terms
// (a, d, and i when `adi`) and their products with each of the columns
// `t.interactive`. lod_full: that model against the null model; lod_int:
// against the null model with the QTL terms alone. NaN where a design is
// singular or leaves no residual degree of freedom.
struct interactionfit {
  double lod_full = NAN, lod_int = NAN;
};
struct interactionscan {
  int number = 0;
  std::vector<interactionfit> fits;
};
// The interaction LODs are NaN on a sex chromosome with classes.
std::vector<interactionscan> scaninteractive(const outputfile& file, const traitdata& t, bool adi);

// The genome-wide maxima of lod_full and lod_int per permutation of the
// trait's rows, drawn as in permute() (the same permutations).
struct interactionmaxima {
  std::vector<double> full, interaction;
};
interactionmaxima permuteinteractive(const outputfile& file, const traitdata& t, bool adi, int count, uint64_t seed,
                                     uint64_t stream, int threads);

// Genome-wide maxima of the three LODs over all positions, one entry per
// permutation of the trait's rows (NaN where nothing could be fitted).
struct permutationmaxima {
  std::vector<double> ad, adi, i;
  // When the file holds a sex chromosome: the maxima over the sex
  // chromosomes alone (permuted within the classes of the sex chromosome),
  // and ad, adi, i those over the autosomes alone. Empty otherwise.
  std::vector<double> xad, xadi, xi;
  // The threads that ran: fewer than asked for when the system would start
  // no more (a limit on the processes of the user, as on cluster nodes).
  int threads = 0;
  bool limited = false;
};

// Called, when set, before each worker thread of the permutations is started
// (k = 1, 2, ...); it may throw std::system_error as a thread that the system
// refuses does. For tests of the refusal, which a process limit gives only
// to users other than root.
extern void (*beforethreadstart)(int k);

// Runs `count` permutations of the trait's rows (trait value, covariates and
// factors together; within the strata of `t.stratum` when it is set) on
// `threads` threads. Permutation k is drawn from a
// generator seeded by (seed, stream, k) alone, so that the result does not
// depend on the number of threads.
permutationmaxima permute(const outputfile& file, const traitdata& t, int count, uint64_t seed, uint64_t stream,
                          int threads);

// The permutation with index k of m rows: row j of the scan takes phenotype
// row perm[j]. With `strata` (a number per row) rows are exchanged only
// within a stratum.
std::vector<int> permutation(uint64_t seed, uint64_t stream, uint64_t k, int m, const std::vector<int>& strata = {});
// A uniform draw from 0 .. bound - 1 (bound >= 1), without the bias of a plain modulo.
uint64_t drawbelow(std::mt19937_64& g, uint64_t bound);

// The p quantile of the values that are not NaN, interpolated linearly between
// order statistics (the default of R's quantile()); NaN when there are none.
double quantile(std::vector<double> values, double p);

// The position of the largest a + d + i LOD on a chromosome (the first of equal
// ones; of the a + d LOD when `adi` is false) and its support interval: the
// positions on both sides, without a gap, whose LOD is at most `drop` below it.
struct peak {
  bool found = false;  // false when no position has a LOD of the model
  size_t at = 0, lower = 0, upper = 0;  // indices into fits
};
peak findpeak(const chromosomescan& c, double drop, bool adi = true);

}  // namespace scan
