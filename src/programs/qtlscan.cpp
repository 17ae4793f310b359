// originprob-scan: the QTL scan of a line cross by Haley-Knott regression on
// the origin probabilities of an output file, with additive, dominance and
// parent-of-origin effects; permutation thresholds, peaks with their support
// intervals and a picture of the LOD curves.

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "outputfile/safeoutput.h"
#include "qtl/hkscan.h"
#include "outputfile/reader.h"
#include "outputfile/runrecord.h"
#include "outputfile/names.h"
#include "qtl/phenotypes.h"
#include "drawing/lodplot.h"
#include "outputfile/positions.h"
#include "programs/toolmain.h"
#include "model/inputerror.h"
#include "report/scanpictures.h"
#include "qtl/sexchromosome.h"

namespace {

const char* const NAME = "originprob-scan";
const double SUPPORTDROP = 1.5;

const char* const DESCRIPTION =
    "Scans a line cross for QTL by Haley-Knott regression on the origin probabilities of\n"
    "OUTPUT, a file written by originprob. At every grid position and for every trait it\n"
    "fits by least squares the null model (intercept, covariates, factors), the null model\n"
    "with a = p11 - p22 (additive: positive when line-1 alleles raise the trait) and\n"
    "d = p12 + p21 (dominance), and the null model with a, d and i = p12 - p21 (parent of\n"
    "origin: positive when the line-1 allele raises the trait more through the sire than\n"
    "through the dam). The first digit of p11 .. p22 is the founder line through the sire\n"
    "(the parent with sex code 1), the second that through the dam.";

const char* const FOOTER =
    "Phenotype file: a header line of column names, then one row per individual, fields\n"
    "separated by commas (or by tabs when the header holds a tab), optionally in double\n"
    "quotes; the individual's number in the first column or in the column named by --id;\n"
    "NA or an empty field for a missing value. --factor columns are categorical (one\n"
    "indicator column per level but the first, in the order of their first row), the trait\n"
    "and --covariate columns numeric.\n"
    "\n"
    "Individuals without a value of the trait, a covariate or a factor, or without\n"
    "probabilities on a chromosome, are left out there; so is an individual whose four\n"
    "probabilities are all 0 at a position. The four probabilities are divided by their sum.\n"
    "Rows of the phenotype file whose individual is not in OUTPUT are counted on standard\n"
    "error and left out.\n"
    "\n"
    "Positions table (-o; standard output when -o is not given): trait, chromosome,\n"
    "position, n, lod_ad, f_ad, lod_adi, f_adi, lod_i, f_i, a, se_a, d, se_d, i, se_i, model,\n"
    "lod_full, lod_int. lod_ad, f_ad: a + d against the null model; lod_adi, f_adi: a + d + i\n"
    "against the null model; lod_i, f_i: i given a + d; LOD = n/2 log10(RSS0/RSS1). a, d, i\n"
    "and their standard errors are those of the trait's model (model: ad or adi, see\n"
    "--model; under ad, i and se_i are NA). lod_full: with --interactive, the null model,\n"
    "the QTL terms and their products with the column against the null model; lod_int: the\n"
    "same against the null model with the QTL terms (NA without --interactive). Under\n"
    "--model auto a trait's model is adi where the a + d + i model can be fitted at some\n"
    "position, else ad. A model is NA where it cannot be\n"
    "fitted: where its design is singular (a genotype column whose part outside the null\n"
    "model and the columns before it has a root mean square below 1e-4: i when p12 = p21\n"
    "for everybody, as in crosses of inbred lines; all three when every individual has the\n"
    "same origin), where it has no residual degree of freedom, or where it fits the trait\n"
    "exactly.\n"
    "\n"
    "Peaks table (--peaks): trait, chromosome, position, model, lod, lod_adi, lower, upper,\n"
    "a, se_a, d, se_d, i, se_i, lod_i, significant, threshold_5, threshold_1, p_genome: per\n"
    "trait and chromosome the position of the largest LOD of the trait's model (lod), its\n"
    "1.5-LOD support interval (lower, upper: the outermost positions on either side, without\n"
    "a gap, within 1.5 of the peak), the estimates and lod_i there; significant is true when\n"
    "lod exceeds the model's 5% genome-wide threshold, p_genome the share of permutation\n"
    "maxima at or above it (empty, like threshold_5 and threshold_1, without --permutations).\n"
    "\n"
    "Permutations shuffle the phenotype rows (trait, covariates and factors together) over\n"
    "the individuals (with --perm-strata only among the rows of one level of that column)\n"
    "and keep the genome-wide maximum of lod_ad, lod_adi and lod_i (and of lod_full and\n"
    "lod_int); the thresholds are their 95% and 99% quantiles. They do not depend on\n"
    "--threads.\n"
    "\n"
    "A summary (counts, thresholds, peaks) goes to standard output, or to standard error\n"
    "when the positions table goes to standard output. The files are written when the whole\n"
    "scan has succeeded, each through a temporary file beside it; -o, --peaks and --plot\n"
    "need names of their own, none of them an input. Exit status: 0 on success, 1 for a\n"
    "file that cannot be used (the message names the file and the line), 2 for a mistake on\n"
    "the command line.";

std::string na(double v, const char* fmt) {
  if (std::isnan(v)) return "NA";
  char buf[64];
  snprintf(buf, sizeof buf, fmt, v);
  return buf;
}
std::string fixed6(double v) { return na(v, "%.6f"); }
std::string est(double v) { return na(v, "%.6g"); }

// A CSV field: in double quotes when it holds a comma, a quote or a line end.
std::string csvfield(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char ch : s) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return q + "\"";
}

struct traitresult {
  scan::traitdata data;
  std::vector<scan::chromosomescan> scan;
  scan::permutationmaxima maxima;
  // Genome-wide thresholds, NaN without permutations.
  double ad5 = NAN, ad1 = NAN, adi5 = NAN, adi1 = NAN, i5 = NAN, i1 = NAN;
  std::vector<size_t> dropped;  // columns of the null model left out (indices into data.x)
  std::string unusable;         // why no model can be fitted for the trait; empty when one can
  bool permuted = false;        // permutations were asked for (the thresholds are NA, not empty, without a value)
  bool adi = true;              // the trait's model: a + d + i, else a + d
  // The trait's model's thresholds and permutation maxima.
  double threshold5() const { return adi ? adi5 : ad5; }
  double threshold1() const { return adi ? adi1 : ad1; }
  const std::vector<double>& modelmaxima() const { return adi ? maxima.adi : maxima.ad; }
  const char* model() const { return adi ? "adi" : "ad"; }
  // The sex chromosome (see qtl/sexchromosome.h): its model, and with
  // permutations its thresholds apart from the autosomes' (ad5 .. i1 are
  // then those of the autosomes), each at its share of the genome's grid
  // positions (`sexshare` that of the sex chromosomes).
  bool sexadi = true;
  bool sexsplit = false;
  char sexletter = 0;  // X or Z; 0 without a sex chromosome
  double sexshare = 0;
  double xad5 = NAN, xad1 = NAN, xadi5 = NAN, xadi1 = NAN, xi5 = NAN, xi1 = NAN;
  bool onsex(int chromosome) const { return data.sexclasses.count(chromosome) > 0; }
  bool adion(int chromosome) const { return onsex(chromosome) ? sexadi : adi; }
  const char* model(int chromosome) const { return adion(chromosome) ? "adi" : "ad"; }
  double threshold5(int chromosome) const {
    if (!sexsplit || !onsex(chromosome)) return adion(chromosome) ? adi5 : ad5;
    return adion(chromosome) ? xadi5 : xad5;
  }
  double threshold1(int chromosome) const {
    if (!sexsplit || !onsex(chromosome)) return adion(chromosome) ? adi1 : ad1;
    return adion(chromosome) ? xadi1 : xad1;
  }
  const std::vector<double>& modelmaxima(int chromosome) const {
    if (!sexsplit || !onsex(chromosome)) return adion(chromosome) ? maxima.adi : maxima.ad;
    return adion(chromosome) ? maxima.xadi : maxima.xad;
  }
  // The share of the genome's grid positions whose maxima `chromosome`'s are.
  double share(int chromosome) const { return !sexsplit ? 1.0 : onsex(chromosome) ? sexshare : 1.0 - sexshare; }
  // With --interactive: the QTL x covariate scan, its permutation maxima and thresholds.
  std::vector<scan::interactionscan> interaction;
  scan::interactionmaxima intmaxima;
  double full5 = NAN, full1 = NAN, int5 = NAN, int1 = NAN;
};

// Whether two names stand for the same file: the same file where it exists,
// else the same path once "." and ".." and symbolic links are resolved.
bool samename(const std::string& a, const std::string& b) {
  if (a == b || samefile(a, b)) return true;
  std::error_code ea, eb;
  namespace fs = std::filesystem;
  const fs::path pa = fs::weakly_canonical(fs::absolute(a, ea), ea), pb = fs::weakly_canonical(fs::absolute(b, eb), eb);
  return !ea && !eb && pa == pb;
}

// Left-aligned columns of text.
std::string aligned(const std::vector<std::vector<std::string>>& rows, const char* indent) {
  std::vector<size_t> width;
  for (const auto& r : rows)
    for (size_t c = 0; c < r.size(); c++) {
      if (width.size() <= c) width.push_back(0);
      width[c] = std::max(width[c], r[c].size());
    }
  std::string out;
  for (const auto& r : rows) {
    std::string line = indent;
    for (size_t c = 0; c < r.size(); c++) {
      line += r[c];
      if (c + 1 < r.size()) line += std::string(width[c] - r[c].size() + 2, ' ');
    }
    out += line + "\n";
  }
  return out;
}

// What the command line asks for, its values checked.
struct options {
  std::string outputpath, phenopath, idcolumn, positionspath, peakspath, plotpath;
  std::string idspath, markerspath;  // the names tables of a converted cross; empty: none
  std::string model = "auto";  // auto, ad or adi
  std::string strata;          // column whose levels the permutations keep apart; empty: none
  std::string interactive;     // covariate or factor whose products with the QTL terms are fitted; empty: none
  std::string sexcolumn;       // column of the sex of each individual (--sex); empty: none
  std::vector<std::string> traits, covariates, factors;
  double step = 0;  // 0: positions in grid steps
  int permutations = 0;
  uint64_t seed = 1;
  int threads = 1;
  scan::pictureoptions pics;
  std::vector<std::string> unused;  // warnings for options whose output is not asked for
};

// The values of the picture options as text.
struct picturetexts {
  std::string width, height, chromosomes;
  std::vector<std::string> at;
};

// The option values taken as text, checked once the command line is parsed.
struct optiontexts {
  std::string step, permutations, seed, threads;
  picturetexts pictures;
};

const char* const PICTURESFOOTER =
    "Pictures (--plot, --effects, --report): the LOD picture draws the curves that have a\n"
    "LOD somewhere (lod_ad, lod_adi, and lod_full, lod_int with --interactive) and marks\n"
    "the significant peaks of the peaks table (those of the trait's model, see --model)\n"
    "with their 1.5-LOD support intervals shaded and their positions and LODs written\n"
    "by them; with --map (else with --markers), the markers stand as ticks along the\n"
    "bottom. The effects are the trait's mean and standard error in the origin classes\n"
    "11, 12, 21 and 22, each individual weighted by its probability of the class, and n,\n"
    "the individuals whose likeliest class it is. The report page holds the summary, the\n"
    "LOD picture, the peaks table (sorted by a click on a header), a picture of every\n"
    "chromosome and the effects at every significant peak, all in one HTML file that\n"
    "needs nothing else.";

// The options of the pictures and the report page.
void definepictureoptions(CLI::App& app, options& o, picturetexts& texts) {
  app.footer(std::string(FOOTER) + "\n\n" + PICTURESFOOTER);
  app.add_option("--map", o.pics.mappath, "The map file of the originprob run: its\nmarkers as ticks on the "
                 "pictures (needs\nthe step: --step or the run record)")->type_name("FILE");
  app.add_option("--chromosomes", texts.chromosomes, "Draw only these chromosomes in --plot:\nnumbers and ranges "
                 "such as 2,5-7\n(default: all)")->type_name("LIST");
  app.add_option("--width", texts.width, "Width of --plot in pixels, 300 to 20000\n(default: 884)")->type_name("PX");
  app.add_option("--height", texts.height, "Height of --plot in pixels, 200 to 20000\n(default: 264 per trait)")
      ->type_name("PX");
  app.add_option("--effects", o.pics.effectspaths, "Write the trait's means in the four origin\nclasses at every "
                 "significant peak (or\n--at) to FILE: .csv a table, .png an\nimage, else SVG; may be repeated")
      ->type_name("FILE")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--at", texts.at, "Position of --effects instead of the\nsignificant peaks (cM with --step, else "
                 "grid\nsteps); may be repeated")
      ->type_name("CHR:POS")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--report", o.pics.reportpath, "Write the report page, one self-contained\nHTML file, to FILE "
                 "(default: none)")->type_name("FILE");
}

const char* const SEXFOOTER =
    "The sex chromosome (its chromosome line in OUTPUT ends in X or Z): every individual\n"
    "scanned there needs a sex, from the --sex column of the phenotype file (1, M or male\n"
    "for males, 2, F or female for females, letters in any case; NA, 0 or empty: none) or\n"
    "from the sex column of the --ids table; a file with a sex chromosome is refused\n"
    "without it, unless --chromosomes leaves that chromosome out (it is then not scanned).\n"
    "A hemizygous F2 (a male under X, a female under Z) is written on the diagonal, p11 or\n"
    "p22; the other F2 have two non-zero columns, whose first digit (X) or second (Z) is\n"
    "the line of the copy the pedigree fixes (the cross direction). There the null model\n"
    "adds the homogametic sex and, among the homogametic F2, the line of the fixed copy; a\n"
    "is estimated from both sexes; d and i (a + d and a + d + i) only at positions that\n"
    "hold homogametic F2 of both lines of the fixed copy, elsewhere the a + d columns hold\n"
    "the model of a alone and d and i are NA; lod_full and lod_int are NA. Under --model\n"
    "auto the sex chromosome's model is adi where the a + d + i model can be fitted on it.\n"
    "Permutations treat the sex chromosome apart (rows exchanged only within sex and\n"
    "cross direction) and the autosomes apart; as R/qtl's perm.Xsp, the thresholds of each\n"
    "are the quantiles at its share of the genome-wide level, 1 - (1 - level)^(L/Lg) with\n"
    "L its grid positions and Lg those of the whole genome, and p_genome is\n"
    "1 - (1 - p)^(Lg/L) of its own share p of maxima at or above the peak.";

// The option of the individuals' sex, for the sex chromosome.
void definesexoption(CLI::App& app, options& o) {
  app.add_option("--sex", o.sexcolumn,
                 "Column of the sex of each individual, needed\non a sex chromosome (default: the sex\n"
                 "column of --ids)")
      ->type_name("NAME");
}

void defineoptions(CLI::App& app, options& o, optiontexts& texts, int cores) {
  app.footer(FOOTER);
  app.get_formatter()->column_width(26);
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.add_option("OUTPUT", o.outputpath, "Output file of originprob")->required()->type_name("FILE");
  app.add_option("--phenotypes", o.phenopath, "Phenotype table (see below)")->required()->type_name("FILE");
  app.add_option("--trait", o.traits, "Column of a trait to scan; repeat the option\nfor more traits")
      ->required()
      ->type_name("NAME")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--covariate", o.covariates, "Numeric column in the null model; may be\nrepeated (default: none)")
      ->type_name("NAME")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--factor", o.factors, "Categorical column in the null model; may be\nrepeated (default: none)")
      ->type_name("NAME")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--id", o.idcolumn, "Column of the individual numbers (default:\nthe first column)")
      ->type_name("NAME");
  app.add_option("--ids", o.idspath,
                 "Ids table of a converted cross: the phenotype\nfile's id column holds the original ids\n"
                 "(with a column \"family\" where ids repeat\nacross families)")
      ->type_name("FILE");
  app.add_option("--markers", o.markerspath,
                 "Markers table of a converted cross: the\ntables name the markers nearest to each\n"
                 "position and flanking each support interval\n(needs the step: --step or the run record)")
      ->type_name("FILE");
  app.add_option("--step", texts.step,
                 "Discretisation step of the originprob run:\npositions in cM instead of grid steps\n"
                 "(default: grid steps)")
      ->type_name("CM");
  app.add_option("--permutations", texts.permutations,
                 "Permutations for the genome-wide thresholds,\n0 to 10000000 (default: 0, no thresholds)")
      ->type_name("N");
  app.add_option("--seed", texts.seed, "Seed of the permutations, 0 to 2^64 - 1\n(default: 1)")->type_name("S");
  app.add_option("--threads", texts.threads,
                 "Threads for the permutations, 1 to 4096\n(default: all available cores, " + std::to_string(cores) +
                     " here)")
      ->type_name("N");
  app.add_option("--model", o.model,
                 "Model of the peaks, significance and estimates:\nauto, ad or adi (default: auto, adi for a\n"
                 "trait where i can be fitted somewhere, else ad)")
      ->type_name("MODEL");
  app.add_option("--perm-strata", o.strata,
                 "Permute only within the levels of this column\n(default: all rows together)")
      ->type_name("NAME");
  definesexoption(app, o);
  app.add_option("--interactive", o.interactive,
                 "Fit the QTL terms also as interactions with\nthis --covariate or --factor (lod_full,\n"
                 "lod_int; default: none)")
      ->type_name("NAME");
  app.add_option("-o", o.positionspath, "Write the positions table to FILE (default:\nstandard output)")
      ->type_name("FILE");
  app.add_option("--peaks", o.peakspath, "Write the peaks table to FILE (default: none)")->type_name("FILE");
  app.add_option("--plot", o.plotpath, "Draw the LOD curves into FILE: a PNG image\nwhen it ends in .png, else "
                 "SVG (default:\nnone)")
      ->type_name("FILE");
  definepictureoptions(app, o, texts.pictures);
  app.footer(app.get_footer() + "\n\n" + SEXFOOTER);
}

// The chromosomes of --chromosomes: numbers and ranges, each once.
std::vector<int> chromosomelistoption(const std::string& text) {
  std::vector<int> out;
  const tools::usageerror wrong{"--chromosomes needs chromosome numbers and ranges such as 2,5-7, not \"" + text +
                                "\" (see originprob-scan --help)"};
  size_t at = 0;
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string item = text.substr(at, comma - at);
    const size_t dash = item.find('-');
    int a = 0, b = 0;
    if (!tools::parseint(item.substr(0, dash).c_str(), a) ||
        !tools::parseint(dash == std::string::npos ? item.c_str() : item.substr(dash + 1).c_str(), b) ||
        item.find_first_not_of("0123456789-") != std::string::npos || a < 1 || b < a || b - a > 100000)
      throw wrong;
    for (int c = a; c <= b; c++) {
      if (std::find(out.begin(), out.end(), c) != out.end()) throw wrong;
      out.push_back(c);
    }
    at = comma + 1;
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A position of --at: CHR:POS.
std::pair<int, double> positionoption(const std::string& text) {
  const size_t colon = text.find(':');
  int c = 0;
  char* end = nullptr;
  const std::string pos = colon == std::string::npos ? "" : text.substr(colon + 1);
  const double v = strtod(pos.c_str(), &end);
  if (colon == std::string::npos || !tools::parseint(text.substr(0, colon).c_str(), c) || c < 1 || pos.empty() ||
      *end != '\0' || !std::isfinite(v) || text.substr(0, colon).find_first_not_of("0123456789") != std::string::npos)
    throw tools::usageerror{"--at needs a chromosome and a position such as 2:35.5, not \"" + text +
                            "\" (see originprob-scan --help)"};
  return {c, v};
}

// The values of the picture options; --map needs --step.
void checkpictureoptions(CLI::App& app, const picturetexts& texts, options& o) {
  scan::pictureoptions& p = o.pics;
  for (const auto& [opt, text, value, low] : {std::tuple{"--width", &texts.width, &p.width, 300},
                                              std::tuple{"--height", &texts.height, &p.height, 200}})
    if (app.count(opt) && !(tools::parseint(text->c_str(), *value) && *value >= low && *value <= 20000))
      throw tools::usageerror{std::string(opt) + " needs a whole number of pixels from " + std::to_string(low) +
                              " to 20000, not \"" + *text + "\" (see originprob-scan --help)"};
  if (app.count("--chromosomes")) p.chromosomes = chromosomelistoption(texts.chromosomes);
  for (const std::string& t : texts.at) p.at.push_back(positionoption(t));
  for (const std::string& path : p.effectspaths)
    if (path.empty()) throw tools::usageerror{"--effects needs a file name (see originprob-scan --help)"};
  if (app.count("--report") && p.reportpath.empty())
    throw tools::usageerror{"--report needs a file name (see originprob-scan --help)"};
  p.outputpath = o.outputpath;
  p.plotpath = o.plotpath;
  p.step = o.step;
  p.permutations = o.permutations;
  p.drop = SUPPORTDROP;
}

// The options given whose output is not asked for, each as the warning that
// says what it needs; they change nothing.
std::vector<std::string> unusedoptions(const CLI::App& app, const options& o) {
  std::vector<std::string> out;
  const bool plot = !o.plotpath.empty(), effects = !o.pics.effectspaths.empty(), page = !o.pics.reportpath.empty();
  if (app.count("--at") && !effects)
    out.push_back("--at is not used: it gives the positions of the effects, which need --effects");
  if (app.count("--chromosomes") && !plot)
    out.push_back("--chromosomes is not used: it chooses the chromosomes of the LOD picture, which needs --plot");
  for (const char* size : {"--width", "--height"})
    if (app.count(size) && !plot)
      out.push_back(std::string(size) + " is not used: it sets the size of the LOD picture, which needs --plot");
  if (!o.pics.mappath.empty() && !plot && !page)
    out.push_back("--map is not used: its markers are drawn on the LOD pictures, which need --plot or --report");
  if (o.permutations <= 0)
    for (const char* perm : {"--seed", "--threads", "--perm-strata"})
      if (app.count(perm))
        out.push_back(std::string(perm) + " is not used: it " +
                      (perm[2] == 's' ? "seeds" : perm[2] == 't' ? "shares out" : "groups the rows of") +
                      " the permutations, which need --permutations N with N above 0");
  return out;
}

// The values given as text, and the file names that were given: none empty.
void checkvalues(CLI::App& app, const optiontexts& texts, options& o) {
  if (app.count("--step")) {
    try {
      o.step = tools::parsestep(texts.step.c_str());
    } catch (tools::usageerror& e) {
      e.what += " (see originprob-scan --help)";
      throw;
    }
  }
  if (app.count("--permutations") && !(tools::parseint(texts.permutations.c_str(), o.permutations) &&
                                       o.permutations >= 0 && o.permutations <= 10000000))
    throw tools::usageerror{"--permutations needs a whole number from 0 to 10000000, not \"" + texts.permutations +
                            "\" (see originprob-scan --help)"};
  if (app.count("--threads") &&
      !(tools::parseint(texts.threads.c_str(), o.threads) && o.threads >= 1 && o.threads <= 4096))
    throw tools::usageerror{"--threads needs a whole number from 1 to 4096, not \"" + texts.threads +
                            "\" (see originprob-scan --help)"};
  if (app.count("--seed")) {
    const std::string& seedtext = texts.seed;
    char* end = nullptr;
    errno = 0;
    o.seed = strtoull(seedtext.c_str(), &end, 10);
    if (seedtext.empty() || seedtext.find_first_not_of("0123456789") != std::string::npos || *end != '\0' ||
        errno == ERANGE)
      throw tools::usageerror{"--seed needs a whole number from 0 to 18446744073709551615, not \"" + seedtext +
                              "\" (see originprob-scan --help)"};
  }
  if (o.model != "auto" && o.model != "ad" && o.model != "adi")
    throw tools::usageerror{"--model needs auto, ad or adi, not \"" + o.model + "\" (see originprob-scan --help)"};
  for (const char* opt : {"-o", "--peaks", "--plot", "--ids", "--markers"}) {
    const std::string& value = app[opt]->as<std::string>();
    if (app.count(opt) && value.empty())
      throw tools::usageerror{std::string(opt) + " needs a file name (see originprob-scan --help)"};
  }
  checkpictureoptions(app, texts.pictures, o);
  o.unused = unusedoptions(app, o);
}

// CLI11's message for an option given more than once ("-o: At Most 1 required
// but received 2") said plainly; any other message as it is.
std::string repeatedoption(const std::string& what) {
  const std::string mark = ": At Most 1 required but received ";
  const size_t at = what.find(mark);
  if (at == std::string::npos || at == 0) return what;
  const std::string option = what.substr(0, at), count = what.substr(at + mark.size());
  const std::string times = count == "2" ? "twice" : count + " times";
  return option + " is given " + times + "; it takes one value, give it once";
}

// Parses the command line into `o`; false when the help was asked for (and printed).
bool parseoptions(int argc, char** argv, options& o) {
  const int cores = (int)std::max(1u, std::thread::hardware_concurrency());
  o.threads = cores;
  optiontexts texts;
  CLI::App app{DESCRIPTION, NAME};
  defineoptions(app, o, texts, cores);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    fputs(app.help().c_str(), stdout);
    return false;
  } catch (const CLI::ParseError& e) {
    std::string what = repeatedoption(e.what());
    std::replace(what.begin(), what.end(), '\n', ' ');
    throw tools::usageerror{what + " (see originprob-scan --help)"};
  }
  checkvalues(app, texts, o);
  return true;
}

// The files written need names of their own, none of them an input.
void checkfilenames(const options& o) {
  std::vector<std::pair<const char*, const std::string*>> targets = {
      {"-o", &o.positionspath}, {"--peaks", &o.peakspath}, {"--plot", &o.plotpath}};
  for (const std::string& path : o.pics.effectspaths) targets.push_back({"--effects", &path});
  targets.push_back({"--report", &o.pics.reportpath});
  std::vector<std::string> inputs = {o.outputpath, o.phenopath};
  for (const std::string* table : {&o.idspath, &o.markerspath})
    if (!table->empty()) inputs.push_back(*table);
  for (size_t a = 0; a < targets.size(); a++) {
    const std::string& path = *targets[a].second;
    if (path.empty()) continue;
    const int same = sameinput(path, inputs);
    if (same >= 0)
      throw tools::usageerror{std::string(targets[a].first) + " \"" + path + "\" is the input \"" +
                              inputs[(size_t)same] + "\"; it needs a name of its own (see originprob-scan --help)"};
    for (size_t b = 0; b < a; b++) {
      const std::string& other = *targets[b].second;
      if (!other.empty() && samename(other, path))
        throw tools::usageerror{std::string(targets[b].first) + " and " + targets[a].first +
                                " name the same file \"" + path + "\" (see originprob-scan --help)"};
    }
  }
}

// The folder of `path`, as a name to look it up by.
std::string folderof(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Every file to be written can be: its folder exists and takes new files (for
// the temporary file beside it), and it is not a folder itself. A FIFO, a
// device and whatever lies under /dev or /proc are written in place and not
// looked at. Checked before any work, so that a long scan does not end in a
// refusal.
void checkoutputfolders(const options& o) {
  std::vector<std::pair<const char*, const std::string*>> targets = {
      {"positions table", &o.positionspath}, {"peaks table", &o.peakspath}, {"picture", &o.plotpath},
      {"report page", &o.pics.reportpath}};
  for (const std::string& e : o.pics.effectspaths) targets.push_back({"effect plot", &e});
  for (const auto& [what, pathp] : targets) {
    const std::string& path = *pathp;
    if (path.empty()) continue;
    auto refuse = [&](const std::string& why) {
      throw inputerror(formatmessage("cannot open %s \"%s\": %s", what, path.c_str(), why.c_str()));
    };
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
      if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) continue;
      if (S_ISDIR(st.st_mode)) refuse("it is a folder");
    }
    const std::string folder = folderof(path);
    char* real = realpath(folder.c_str(), nullptr);
    if (!real) {
      const int err = errno;
      refuse(err == ENOENT ? "the folder \"" + folder + "\" does not exist"
                           : "the folder \"" + folder + "\" cannot be used: " + strerror(err));
    }
    const std::string dir = real;
    free(real);
    if (dir == "/dev" || dir == "/proc" || dir.compare(0, 5, "/dev/") == 0 || dir.compare(0, 6, "/proc/") == 0)
      continue;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) refuse("\"" + folder + "\" is not a folder");
    if (access(dir.c_str(), W_OK | X_OK) != 0)
      refuse("the folder \"" + folder + "\" does not allow new files (" + strerror(errno) +
             "), so no temporary file can be written beside it");
  }
}

// Every column plays one part.
void checkcolumns(const options& o) {
  std::vector<std::pair<std::string, const char*>> roles;
  for (const std::string& t : o.traits) roles.push_back({t, "--trait"});
  for (const std::string& c : o.covariates) roles.push_back({c, "--covariate"});
  for (const std::string& f : o.factors) roles.push_back({f, "--factor"});
  if (!o.idcolumn.empty()) roles.push_back({o.idcolumn, "--id"});
  // The sex may be a factor of the null model and the strata of the
  // permutations too, but neither a trait, a covariate nor the id.
  if (!o.sexcolumn.empty() && o.sexcolumn != o.strata &&
      std::find(o.factors.begin(), o.factors.end(), o.sexcolumn) == o.factors.end())
    roles.push_back({o.sexcolumn, "--sex"});
  if (!o.interactive.empty() &&
      std::find(o.covariates.begin(), o.covariates.end(), o.interactive) == o.covariates.end() &&
      std::find(o.factors.begin(), o.factors.end(), o.interactive) == o.factors.end())
    throw tools::usageerror{"--interactive \"" + o.interactive +
                            "\" needs to be a --covariate or a --factor too (see originprob-scan --help)"};
  for (size_t a = 0; a < roles.size(); a++)
    for (size_t b = 0; b < a; b++)
      if (roles[a].first == roles[b].first)
        throw tools::usageerror{"column \"" + roles[a].first + "\" is given twice (" + roles[b].second + " and " +
                                roles[a].second + "; see originprob-scan --help)"};
}

// The output file and the phenotype table, matched by individual.
struct scaninputs {
  outputfile file;
  int positions = 0, scanned = 0;  // grid positions, and chromosomes that have them
  phenotable table;                // columns: the traits, then the covariates
  std::unordered_map<int, int> index;
  std::vector<int> strata;  // per phenotype row: its level of --perm-strata (empty without)
  size_t stratumcount = 0;
  // The names tables (--ids, --markers); null where not given.
  std::unique_ptr<idtable> ids;
  std::unique_ptr<markertable> markers;
  // Per phenotype row: the individual's sex code (1, 2, or 0 for none), from
  // --sex or the ids table; empty when neither gives one.
  std::vector<int> rowsex;
  std::string sexsource;  // where the sex comes from, for messages
};

// Rows of individuals that the output does not hold: counted on standard
// error, left out; a warning when they are more than a tenth of the rows.
void reportstrangers(const options& o, const scaninputs& in) {
  std::vector<size_t> strangers;
  for (size_t r = 0; r < in.table.ids.size(); r++)
    if (!in.index.count(in.table.ids[r])) strangers.push_back(r);
  if (strangers.empty()) return;
  std::string which;
  for (size_t k = 0; k < strangers.size() && k < 5; k++)
    which += formatmessage("%s%s (line %ld)", k ? ", " : "",
                           in.ids ? in.ids->label(in.table.ids[strangers[k]]).c_str()
                                  : std::to_string(in.table.ids[strangers[k]]).c_str(),
                           in.table.lines[strangers[k]]);
  if (strangers.size() > 5) which += ", ...";
  const bool many = strangers.size() * 10 > in.table.ids.size();
  fprintf(stderr, "%s: %zu row%s of %s %s without a record in %s, left out: %s\n", many ? "warning" : NAME,
          strangers.size(),
          strangers.size() == 1 ? "" : "s", o.phenopath.c_str(),
          strangers.size() == 1 ? "is of an individual" : "are of individuals", o.outputpath.c_str(), which.c_str());
}

// The levels of the --perm-strata column, taken out of the table's factors
// when it is not a --factor too; a row of an individual with a record needs one.
void takestrata(const options& o, scaninputs& in, bool ownstrata) {
  const size_t k = (size_t)(std::find(o.factors.begin(), o.factors.end(), o.strata) - o.factors.begin());
  in.strata = in.table.factor[k];
  in.stratumcount = in.table.levels[k].size();
  if (ownstrata) {
    in.table.factor.pop_back();
    in.table.levels.pop_back();
  }
  for (size_t r = 0; r < in.strata.size(); r++)
    if (in.strata[r] < 0 && in.index.count(in.table.ids[r]))
      throw inputerror(formatmessage("%s, line %ld: individual %d has no value in column \"%s\" (--perm-strata); "
                                     "every individual needs a stratum of the permutations",
                                     o.phenopath.c_str(), in.table.lines[r], in.table.ids[r], o.strata.c_str()));
}

// The names tables asked for.
void readnames(const options& o, scaninputs& in) {
  if (!o.idspath.empty()) in.ids = std::make_unique<idtable>(readidtable(o.idspath));
  if (!o.markerspath.empty()) in.markers = std::make_unique<markertable>(readmarkertable(o.markerspath));
}

// The run record beside the output, as far as --map needs it: with --step
// given, a record that cannot be read is passed over (the step is known, and
// nothing else is taken from the record), as it always was.
recordsettings maprecord(const options& o) {
  if (o.step <= 0) return readrunrecord(o.outputpath);
  try {
    return readrunrecord(o.outputpath);
  } catch (const inputerror&) {
    return {};
  }
}

// The map's markers stand at their positions in cM: --map needs the step of
// the run, from --step or the run record, and a --step that contradicts the
// record would put them in the wrong places.
void checkmapstep(const options& o) {
  if (o.pics.mappath.empty()) return;
  const recordsettings record = maprecord(o);
  if (o.step <= 0 && !record.found)
    throw tools::usageerror{"--map needs --step: the map's positions are in cM, and there is no run record with a "
                            "step beside \"" + o.outputpath + "\" (see originprob-scan --help)"};
  if (o.step > 0 && record.found && std::fabs(o.step - record.step) > 1e-9 * record.step)
    throw tools::usageerror{formatmessage("--step %.10g contradicts the run record \"%s\", whose step is %.10g cM: "
                                          "--map places the markers by the step of the run (give --step %.10g or "
                                          "leave it out; see originprob-scan --help)",
                                          o.step, record.path.c_str(), record.step, record.step)};
}

// The options whose output is not asked for, one warning line each.
void warnunused(const options& o) {
  for (const std::string& w : o.unused) fprintf(stderr, "warning: %s\n", w.c_str());
}

// The markers table finds markers by their position in cM: it needs the step
// of the run, from --step or the run record.
void checkmarkerstep(const options& o) {
  if (o.markerspath.empty() || o.step > 0) return;
  if (readrunrecord(o.outputpath).step > 0) return;
  throw tools::usageerror{"--markers needs the step of the run: give --step (there is no run record with a step "
                          "beside \"" + o.outputpath + "\"; see originprob-scan --help)"};
}

// Whether the file holds a sex chromosome with grid positions.
bool hassexchromosome(const outputfile& file) {
  for (const outputchromosome& c : file.chromosomes)
    if (c.sex && c.positions() > 0) return true;
  return false;
}

// A sex chromosome that --chromosomes leaves out is not scanned (it would
// need the sex of every individual).
void leaveoutsexchromosomes(const options& o, outputfile& file) {
  if (o.pics.chromosomes.empty()) return;
  std::vector<outputchromosome>& cs = file.chromosomes;
  cs.erase(std::remove_if(cs.begin(), cs.end(),
                          [&](const outputchromosome& c) {
                            return c.sex && std::find(o.pics.chromosomes.begin(), o.pics.chromosomes.end(),
                                                      c.number) == o.pics.chromosomes.end();
                          }),
           cs.end());
}

// The sex of every phenotype row: from the --sex column (the table's factor
// `factors` names; taken out of the table's factors when it is not a --factor
// too), else from the sex column of the ids table. A sex written in a way
// that is none of the codes is refused where the file holds a sex chromosome.
void takesex(const options& o, scaninputs& in, const std::vector<std::string>& factors, bool ownsex) {
  const bool needed = hassexchromosome(in.file);
  const phenotable& t = in.table;
  if (!o.sexcolumn.empty()) {
    const size_t k = (size_t)(std::find(factors.begin(), factors.end(), o.sexcolumn) - factors.begin());
    in.rowsex.assign(t.ids.size(), 0);
    for (size_t r = 0; r < t.ids.size(); r++) {
      const int level = t.factor[k][r];
      if (level < 0) continue;
      const std::string& text = t.levels[k][(size_t)level];
      const int code = sexcode(text);
      if (code < 0 && needed)
        throw inputerror(formatmessage("%s, line %ld: individual %s has the sex \"%s\" in column \"%s\" (--sex), "
                                       "which is none of 1, M, male (male), 2, F, female (female), NA, 0 or empty "
                                       "(none)",
                                       o.phenopath.c_str(), t.lines[r],
                                       in.ids ? in.ids->label(t.ids[r]).c_str() : std::to_string(t.ids[r]).c_str(),
                                       text.c_str(), o.sexcolumn.c_str()));
      in.rowsex[r] = std::max(code, 0);
    }
    if (ownsex) {
      in.table.factor.pop_back();
      in.table.levels.pop_back();
    }
    in.sexsource = "column \"" + o.sexcolumn + "\" of " + o.phenopath + " (--sex)";
  } else if (in.ids && in.ids->hassex) {
    in.rowsex.assign(t.ids.size(), 0);
    for (size_t r = 0; r < t.ids.size(); r++) {
      const idname* n = in.ids->find(t.ids[r]);
      const int code = n ? sexcode(n->sex) : 0;
      if (code < 0 && needed)
        throw inputerror(formatmessage("%s: individual %s (number %d) has the sex \"%s\", which is none of 1 "
                                       "(male), 2 (female) or 0 (none)",
                                       o.idspath.c_str(), in.ids->label(t.ids[r]).c_str(), t.ids[r], n->sex.c_str()));
      in.rowsex[r] = std::max(code, 0);
    }
    in.sexsource = "the sex column of " + o.idspath + " (--ids)";
  }
}

scaninputs readinputs(const options& o) {
  scaninputs in;
  in.file = readoutput(o.outputpath);
  leaveoutsexchromosomes(o, in.file);
  for (const outputchromosome& c : in.file.chromosomes)
    if (c.positions() > 0) {
      in.positions += c.positions();
      in.scanned++;
    }
  if (in.scanned == 0)
    throw inputerror(formatmessage("%s: no chromosome has grid positions: there is nothing to scan",
                                   o.outputpath.c_str()));
  std::vector<std::string> numeric = o.traits, factors = o.factors;
  numeric.insert(numeric.end(), o.covariates.begin(), o.covariates.end());
  const bool ownstrata = !o.strata.empty() && std::find(factors.begin(), factors.end(), o.strata) == factors.end();
  if (ownstrata) factors.push_back(o.strata);
  const bool ownsex = !o.sexcolumn.empty() && std::find(factors.begin(), factors.end(), o.sexcolumn) == factors.end();
  if (ownsex) factors.push_back(o.sexcolumn);
  readnames(o, in);
  in.table = readphenotypes(o.phenopath, o.idcolumn, numeric, factors, in.ids.get());
  in.index = scan::recordindex(in.file, o.outputpath);
  takesex(o, in, factors, ownsex);
  if (!o.strata.empty()) takestrata(o, in, ownstrata);
  reportstrangers(o, in);
  return in;
}

// Why no model can be fitted for a trait anywhere (fewer individuals at every
// position than the a + d model has parameters plus one); empty when one can.
std::string whyunusable(const options& o, const scaninputs& in, const traitresult& tr) {
  const size_t parameters = 1 + tr.data.x.size() - tr.dropped.size() + 2;
  size_t most = 0;
  for (const scan::chromosomescan& c : tr.scan)
    for (const scan::positionfit& f : c.fits) most = std::max(most, (size_t)f.n);
  if (most > parameters) return "";
  const bool others = !o.covariates.empty() || !o.factors.empty();
  size_t matched = 0;
  for (int id : in.table.ids) matched += in.index.count(id);
  if (in.table.ids.empty()) return formatmessage("%s has no rows below its header", o.phenopath.c_str());
  if (matched == 0)
    return formatmessage("no row of %s is of an individual with a record in %s", o.phenopath.c_str(),
                         o.outputpath.c_str());
  if (tr.data.y.empty())
    return formatmessage("none of the %zu individuals of %s with a record in %s has a value of the trait%s",
                         matched, o.phenopath.c_str(), o.outputpath.c_str(),
                         others ? " and of every covariate and factor" : "");
  if (most == 0)
    return formatmessage("none of its %zu individuals has probabilities other than 0 0 0 0 at any position",
                         tr.data.y.size());
  return formatmessage("at most %zu individual%s with a value of the trait%s ha%s probabilities at a position, and "
                       "the a + d model of %zu parameters needs at least %zu",
                       most, most == 1 ? "" : "s", others ? ", the covariates and factors" : "",
                       most == 1 ? "s" : "ve", parameters, parameters + 1);
}

// Warnings for the columns left out of a null model and the traits that
// cannot be scanned; a refusal when no trait can.
void reportunusable(const options& o, const std::vector<traitresult>& results) {
  bool any = false;
  for (const traitresult& tr : results) any = any || tr.unusable.empty();
  if (!any) {
    std::string why;
    for (const traitresult& tr : results)
      why += (why.empty() ? "" : "; ") + ("trait " + tr.data.name + ": " + tr.unusable);
    throw inputerror("no trait can be scanned: " + why);
  }
  for (const traitresult& tr : results) {
    for (size_t j : tr.dropped)
      fprintf(stderr,
              "warning: trait %s: column %s of the null model is constant or depends on the others, so it is left "
              "out of the model\n",
              tr.data.name.c_str(), tr.data.xnames[j].c_str());
    if (!tr.unusable.empty())
      fprintf(stderr, "warning: trait %s: %s, so its rows are NA%s\n", tr.data.name.c_str(), tr.unusable.c_str(),
              o.permutations > 0 ? " and its thresholds NA" : "");
  }
}

// The thresholds of the autosomes and of the sex chromosome, permuted apart:
// each the quantile at its share of the level, 1 - (1 - level)^share, with
// its share of the genome's grid positions.
void sexthresholds(const scaninputs& in, traitresult& tr) {
  int sex = 0, all = 0;
  for (const outputchromosome& c : in.file.chromosomes) {
    if (c.positions() <= 0) continue;
    all += c.positions();
    if (tr.onsex(c.number)) sex += c.positions();
  }
  tr.sexsplit = true;
  tr.sexshare = (double)sex / (double)all;
  const double x = tr.sexshare, a = 1.0 - x;
  const scan::permutationmaxima& m = tr.maxima;
  tr.ad5 = scan::quantile(m.ad, std::pow(0.95, a));
  tr.ad1 = scan::quantile(m.ad, std::pow(0.99, a));
  tr.adi5 = scan::quantile(m.adi, std::pow(0.95, a));
  tr.adi1 = scan::quantile(m.adi, std::pow(0.99, a));
  tr.i5 = scan::quantile(m.i, std::pow(0.95, a));
  tr.i1 = scan::quantile(m.i, std::pow(0.99, a));
  tr.xad5 = scan::quantile(m.xad, std::pow(0.95, x));
  tr.xad1 = scan::quantile(m.xad, std::pow(0.99, x));
  tr.xadi5 = scan::quantile(m.xadi, std::pow(0.95, x));
  tr.xadi1 = scan::quantile(m.xadi, std::pow(0.99, x));
  tr.xi5 = scan::quantile(m.xi, std::pow(0.95, x));
  tr.xi1 = scan::quantile(m.xi, std::pow(0.99, x));
}

// The permutations of every trait that can be scanned, and their thresholds.
void permutetraits(const options& o, const scaninputs& in, std::vector<traitresult>& results) {
  bool warned = false;
  for (size_t t = 0; t < results.size(); t++) {
    traitresult& tr = results[t];
    if (!tr.unusable.empty()) continue;
    tr.maxima = scan::permute(in.file, tr.data, o.permutations, o.seed, t, o.threads);
    if (tr.maxima.limited && !warned) {
      warned = true;
      fprintf(stderr,
              "warning: the system would start only %d of the %d threads asked for (a limit on the processes of the "
              "user?); the permutations run on %d\n",
              tr.maxima.threads, o.threads, tr.maxima.threads);
    }
    tr.ad5 = scan::quantile(tr.maxima.ad, 0.95);
    tr.ad1 = scan::quantile(tr.maxima.ad, 0.99);
    tr.adi5 = scan::quantile(tr.maxima.adi, 0.95);
    tr.adi1 = scan::quantile(tr.maxima.adi, 0.99);
    tr.i5 = scan::quantile(tr.maxima.i, 0.95);
    tr.i1 = scan::quantile(tr.maxima.i, 0.99);
    if (!tr.maxima.xad.empty()) sexthresholds(in, tr);
    if (!o.interactive.empty()) {
      tr.intmaxima = scan::permuteinteractive(in.file, tr.data, tr.adi, o.permutations, o.seed, t, o.threads);
      tr.full5 = scan::quantile(tr.intmaxima.full, 0.95);
      tr.full1 = scan::quantile(tr.intmaxima.full, 0.99);
      tr.int5 = scan::quantile(tr.intmaxima.interaction, 0.95);
      tr.int1 = scan::quantile(tr.intmaxima.interaction, 0.99);
    }
  }
}

// The columns of the null model that --interactive names: the covariate, or
// the indicators of the factor's levels.
std::vector<size_t> interactivecolumns(const options& o, const scan::traitdata& t) {
  std::vector<size_t> cols;
  for (size_t j = 0; j < t.xnames.size(); j++)
    if (t.xnames[j] == o.interactive || t.xnames[j].compare(0, o.interactive.size() + 1, o.interactive + "=") == 0)
      cols.push_back(j);
  return cols;
}

// Whether the trait's model is a + d + i: as --model asks, or under auto
// where the a + d + i model can be fitted at some position.
// The sex chromosome's model is chosen on it alone, and the autosomes' on
// them alone (on the sex chromosome where the file holds nothing else).
bool choosemodel(const options& o, const traitresult& tr, bool sex = false) {
  if (o.model != "auto") return o.model == "adi";
  bool autosomes = false;
  for (const scan::chromosomescan& c : tr.scan) autosomes = autosomes || !tr.onsex(c.number);
  for (const scan::chromosomescan& c : tr.scan) {
    if (tr.onsex(c.number) != (sex || !autosomes)) continue;
    for (const scan::positionfit& f : c.fits)
      if (!std::isnan(f.lod_adi)) return true;
  }
  return false;
}

// The sex of the trait's rows and their classes on every sex chromosome;
// refused where an individual scanned there has no sex.
void classifysex(const options& o, const scaninputs& in, scan::traitdata& t) {
  if (!in.rowsex.empty())
    for (size_t row : t.row) t.sex.push_back(in.rowsex[row]);
  for (const outputchromosome& c : in.file.chromosomes) {
    if (!c.sex || c.positions() <= 0) continue;
    std::vector<size_t> none;  // trait rows without a sex
    for (size_t k = 0; k < t.record.size(); k++)
      if (!c.records[(size_t)t.record[k]].probs.empty() && (t.sex.empty() || (t.sex[k] != 1 && t.sex[k] != 2)))
        none.push_back(k);
    if (!none.empty()) {
      std::string which;
      for (size_t j = 0; j < none.size() && j < 5; j++) {
        const size_t row = t.row[none[j]];
        const int id = in.table.ids[row];
        which += formatmessage("%s%s (line %ld)", j ? ", " : "",
                               in.ids ? in.ids->label(id).c_str() : std::to_string(id).c_str(), in.table.lines[row]);
      }
      if (none.size() > 5) which += ", ...";
      const std::string how =
          in.sexsource.empty()
              ? "give the column of the sex with --sex COLUMN (or an --ids table with a sex column)"
              : "give each one a sex (1, M or male; 2, F or female) in " + in.sexsource;
      throw inputerror(formatmessage(
          "%s: chromosome %d of %s is the sex chromosome %c, and %zu individual%s scanned there (trait %s) ha%s no "
          "sex: %s; %s, or leave the chromosome out with --chromosomes",
          o.phenopath.c_str(), c.number, o.outputpath.c_str(), c.sex, none.size(), none.size() == 1 ? "" : "s",
          t.name.c_str(), none.size() == 1 ? "s" : "ve", which.c_str(), how.c_str()));
    }
    t.sexclasses[c.number] = scan::classify(c, t, o.outputpath);
  }
}

// Every trait scanned, with its permutation thresholds when permutations are asked for.
std::vector<traitresult> scantraits(const options& o, const scaninputs& in) {
  std::vector<size_t> covcols;
  for (size_t k = 0; k < o.covariates.size(); k++) covcols.push_back(o.traits.size() + k);
  std::vector<traitresult> results(o.traits.size());
  for (size_t t = 0; t < o.traits.size(); t++) {
    traitresult& tr = results[t];
    tr.data = scan::maketrait(in.index, in.table, o.traits[t], t, covcols, o.covariates, o.factors);
    if (!in.strata.empty())
      for (size_t row : tr.data.row) tr.data.stratum.push_back(in.strata[row]);
    classifysex(o, in, tr.data);
    tr.dropped = scan::droppedcolumns(tr.data);
    tr.scan = scan::scantrait(in.file, tr.data);
    tr.unusable = whyunusable(o, in, tr);
  }
  reportunusable(o, results);
  for (traitresult& tr : results) {
    tr.permuted = o.permutations > 0;
    tr.adi = choosemodel(o, tr);
    tr.sexadi = choosemodel(o, tr, true);
    for (const outputchromosome& c : in.file.chromosomes)
      if (c.sex && tr.onsex(c.number)) tr.sexletter = c.sex;
    if (!o.interactive.empty() && tr.unusable.empty()) {
      tr.data.interactive = interactivecolumns(o, tr.data);
      tr.interaction = scan::scaninteractive(in.file, tr.data, tr.adi);
    }
  }
  if (o.permutations > 0) permutetraits(o, in, results);
  return results;
}

// Grid positions as text: in cM with --step, else in grid steps.
struct positionformat {
  double step;
  int decimals;
  explicit positionformat(double s) : step(s), decimals(s > 0 ? tools::decimalsfor(s) : 0) {}
  std::string operator()(int p) const { return tools::positiontext(p, step, decimals); }
};

// The estimates of a position in a model: under a + d, a and d of that model and i NA.
struct estimates {
  double a, se_a, d, se_d, i, se_i;
};
estimates estimatesof(const scan::positionfit& f, bool adi) {
  if (adi) return {f.a, f.se_a, f.d, f.se_d, f.i, f.se_i};
  return {f.ad_a, f.ad_se_a, f.ad_d, f.ad_se_d, NAN, NAN};
}

// The marker fields of the tables (with --markers): a marker's name and, where
// the table has base pairs, its base pair.
std::string markerfield(const markername* m) { return m ? csvfield(m->name) : std::string(); }
std::string bpfield(const markertable& markers, const markername* m) {
  if (!markers.hasbp) return "";
  return "," + (m && m->bp >= 0 ? std::to_string(m->bp) : std::string("NA"));
}

// The columns that --markers adds to a position of the positions table.
std::string positionmarkers(const markertable* markers, int chromosome, double cm) {
  if (!markers) return "";
  const markername* near = markers->nearest(chromosome, cm);
  return "," + markerfield(near) + bpfield(*markers, near);
}

// The columns that --markers adds to a peak: the marker nearest to it, those
// flanking its support interval from `lower` to `upper` (cM), and the base pair
// of the nearest.
std::string peakmarkers(const markertable* markers, int chromosome, double at, double lower, double upper) {
  if (!markers) return "";
  const markername* near = markers->nearest(chromosome, at);
  return "," + markerfield(near) + "," + markerfield(markers->leftof(chromosome, lower)) + "," +
         markerfield(markers->rightof(chromosome, upper)) + bpfield(*markers, near);
}

std::string positionstable(const std::vector<traitresult>& results, const positionformat& pos,
                           const markertable* markers) {
  std::string table =
      "trait,chromosome,position,n,lod_ad,f_ad,lod_adi,f_adi,lod_i,f_i,a,se_a,d,se_d,i,se_i,model,lod_full,lod_int";
  if (markers) table += markers->hasbp ? ",nearest_marker,bp" : ",nearest_marker";
  table += "\n";
  for (const traitresult& tr : results) {
    const std::string name = csvfield(tr.data.name);
    for (size_t ci = 0; ci < tr.scan.size(); ci++) {
      const scan::chromosomescan& c = tr.scan[ci];
      for (size_t p = 0; p < c.fits.size(); p++) {
        const scan::positionfit& f = c.fits[p];
        const estimates e = estimatesof(f, tr.adion(c.number));
        const scan::interactionfit in = tr.interaction.empty() ? scan::interactionfit{} : tr.interaction[ci].fits[p];
        table += name + "," + std::to_string(c.number) + "," + pos(c.p0 + (int)p) + "," + std::to_string(f.n) + "," +
                 fixed6(f.lod_ad) + "," + fixed6(f.f_ad) + "," + fixed6(f.lod_adi) + "," + fixed6(f.f_adi) + "," +
                 fixed6(f.lod_i) + "," + fixed6(f.f_i) + "," + est(e.a) + "," + est(e.se_a) + "," + est(e.d) + "," +
                 est(e.se_d) + "," + est(e.i) + "," + est(e.se_i) + "," + tr.model(c.number) + "," + fixed6(in.lod_full) + "," +
                 fixed6(in.lod_int) + positionmarkers(markers, c.number, (c.p0 + (int)p) * pos.step) + "\n";
      }
    }
  }
  return table;
}

// The peak of every trait and chromosome: as the rows of the peaks table and
// as those of the summary, with the chromosomes where the trait's model has
// no fit.
struct peaklist {
  std::string table;
  std::vector<std::vector<std::string>> rows = {{"trait", "chromosome", "position", "model", "lod", "interval",
                                                 "a (se)", "d (se)", "i (se)", "lod_i", "significant"}};
  std::vector<std::string> unestimable;  // a + d + i asked for, but only a + d fitted
  std::vector<std::string> nofit;        // neither model fitted
};

// The share of permutation maxima at or above `lod` (NaN when there are none).
double genomewidep(const std::vector<double>& maxima, double lod) {
  size_t n = 0, above = 0;
  for (double m : maxima)
    if (!std::isnan(m)) {
      n++;
      above += m >= lod;
    }
  return n ? (double)above / (double)n : NAN;
}

// The share of permutation maxima at or above `lod` on the part of the genome
// that `chromosome` belongs to, made genome-wide where the sex chromosome is
// permuted apart: 1 - (1 - p)^(1 / share).
double peakp(const traitresult& tr, int chromosome, double lod) {
  const double p = genomewidep(tr.modelmaxima(chromosome), lod);
  if (!tr.sexsplit || std::isnan(p)) return p;
  return 1.0 - std::pow(1.0 - p, 1.0 / tr.share(chromosome));
}

// A chromosome in the summary: its number, with X or Z on the sex chromosome.
std::string chromosomelabel(const traitresult& tr, int chromosome) {
  if (!tr.onsex(chromosome)) return std::to_string(chromosome);
  return std::to_string(chromosome) + (tr.sexletter == 'Z' ? " (Z)" : " (X)");
}

// Adds the peak of one trait on one chromosome.
void addpeak(const traitresult& tr, const scan::chromosomescan& c, const positionformat& pos,
             const markertable* markers, peaklist& out) {
  const bool perms = tr.permuted;
  const bool adi = tr.adion(c.number);
  const scan::peak pk = scan::findpeak(c, SUPPORTDROP, adi);
  std::string row = csvfield(tr.data.name) + "," + std::to_string(c.number) + ",";
  std::string significant, pgenome, names;
  if (pk.found) {
    names = peakmarkers(markers, c.number, (c.p0 + (int)pk.at) * pos.step, (c.p0 + (int)pk.lower) * pos.step,
                        (c.p0 + (int)pk.upper) * pos.step);
    const scan::positionfit& f = c.fits[pk.at];
    const double lod = adi ? f.lod_adi : f.lod_ad;
    const estimates e = estimatesof(f, adi);
    if (perms) {
      significant = std::isnan(tr.threshold5(c.number)) ? "NA" : lod > tr.threshold5(c.number) ? "true" : "false";
      pgenome = est(peakp(tr, c.number, lod));
    }
    row += pos(c.p0 + (int)pk.at) + "," + tr.model(c.number) + "," + fixed6(lod) + "," + fixed6(f.lod_adi) + "," +
           pos(c.p0 + (int)pk.lower) + "," + pos(c.p0 + (int)pk.upper) + "," + est(e.a) + "," + est(e.se_a) + "," +
           est(e.d) + "," + est(e.se_d) + "," + est(e.i) + "," + est(e.se_i) + "," + fixed6(f.lod_i);
    out.rows.push_back({tr.data.name, chromosomelabel(tr, c.number), pos(c.p0 + (int)pk.at), tr.model(c.number), na(lod, "%.3f"),
                        pos(c.p0 + (int)pk.lower) + " - " + pos(c.p0 + (int)pk.upper),
                        na(e.a, "%.4g") + " (" + na(e.se_a, "%.3g") + ")",
                        na(e.d, "%.4g") + " (" + na(e.se_d, "%.3g") + ")",
                        na(e.i, "%.4g") + " (" + na(e.se_i, "%.3g") + ")", na(f.lod_i, "%.3f"),
                        perms ? significant : "-"});
  } else {
    row += std::string("NA,") + tr.model(c.number) + ",NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA";
    if (markers) names = markers->hasbp ? ",,,,NA" : ",,,";
    out.rows.push_back(
        {tr.data.name, chromosomelabel(tr, c.number), "NA", tr.model(c.number), "NA", "NA", "NA", "NA", "NA", "NA", "-"});
    bool ad = false;
    for (const scan::positionfit& f : c.fits) ad = ad || !std::isnan(f.lod_ad);
    (ad ? out.unestimable : out.nofit).push_back(tr.data.name + " on chromosome " + std::to_string(c.number));
  }
  row += "," + significant + "," + (perms ? fixed6(tr.threshold5(c.number)) : "") + "," +
         (perms ? fixed6(tr.threshold1(c.number)) : "") + "," + pgenome + names + "\n";
  out.table += row;
}

peaklist peaks(const std::vector<traitresult>& results, const positionformat& pos, const markertable* markers) {
  peaklist out;
  out.table =
      "trait,chromosome,position,model,lod,lod_adi,lower,upper,a,se_a,d,se_d,i,se_i,lod_i,significant,threshold_5,"
      "threshold_1,p_genome";
  if (markers) out.table += ",nearest_marker,left_marker,right_marker";
  if (markers && markers->hasbp) out.table += ",bp";
  out.table += "\n";
  for (const traitresult& tr : results)
    for (const scan::chromosomescan& c : tr.scan) addpeak(tr, c, pos, markers, out);
  return out;
}

// The sex chromosome of a trait's pictures.
void sexview(const scaninputs& in, const traitresult& tr, scan::traitview& t) {
  for (const outputchromosome& c : in.file.chromosomes)
    if (tr.onsex(c.number)) {
      t.sexchromosome = c.number;
      t.sexletter = c.sex;
      t.sexmodel = tr.model(c.number);
    }
  if (!tr.sexsplit) return;
  t.xad5 = tr.xad5;
  t.xad1 = tr.xad1;
  t.xadi5 = tr.xadi5;
  t.xadi1 = tr.xadi1;
}

// The pictures and the report page asked for.
std::vector<scan::picturefile> pictures(const options& o, const scan::picturesetup& setup, const scaninputs& in,
                                        const std::vector<traitresult>& results, const std::string& report,
                                        const std::string& peakstable) {
  std::vector<scan::traitview> traits;
  for (const traitresult& tr : results) {
    // The trait's model and thresholds: the pictures mark the peaks of the
    // peaks table's rows that are significant.
    scan::traitview t{&tr.data, &tr.scan, tr.ad5, tr.ad1, tr.adi5, tr.adi1, tr.model()};
    sexview(in, tr, t);
    if (!tr.interaction.empty()) {
      t.interaction = &tr.interaction;
      t.interactive = o.interactive;
      t.full5 = tr.full5;
      t.full1 = tr.full1;
      t.int5 = tr.int5;
      t.int1 = tr.int1;
    }
    traits.push_back(t);
  }
  return scan::drawpictures(o.pics, setup, in.file, traits, report, peakstable);
}

// The trait's model and why it is the one.
std::string modelreason(const options& o, const traitresult& tr) {
  const std::string model = tr.adi ? "adi (a + d + i)" : "ad (a + d)";
  if (o.model != "auto") return model + ", as --model asks";
  return model + (tr.adi ? ", chosen by --model auto: the parent-of-origin term i can be fitted"
                         : ", chosen by --model auto: the parent-of-origin term i cannot be fitted anywhere (p12 = "
                           "p21 for everybody, as in a cross of inbred lines)");
}

// The summary's line of the sex chromosome's model; empty without one.
std::string sexmodelline(const options& o, const scaninputs& in, const traitresult& tr) {
  if (!tr.sexletter) return "";
  std::string which;
  for (const outputchromosome& c : in.file.chromosomes)
    if (tr.onsex(c.number)) which += (which.empty() ? "" : ", ") + std::to_string(c.number);
  const bool z = tr.sexletter == 'Z';
  std::string model = tr.sexadi ? "adi (a + d + i)" : "ad (a + d)";
  if (o.model == "auto") model += tr.sexadi ? ", where it can be fitted on it" : ", the a + d + i model cannot be fitted on it";
  return formatmessage("trait %s: on the sex chromosome %c (chromosome %s, sex from %s): null model adds the sex "
                       "and, among the %s, the line of the %s %c; model %s; d and i only where %s of both lines of "
                       "the %s %c are used, a alone elsewhere\n",
                       tr.data.name.c_str(), tr.sexletter, which.c_str(), o.sexcolumn.empty() && !o.idspath.empty()
                           ? o.idspath.c_str() : o.phenopath.c_str(),
                       z ? "males" : "females", z ? "dam's" : "sire's", tr.sexletter, model.c_str(),
                       z ? "males" : "females", z ? "dam's" : "sire's", tr.sexletter);
}

// The summary's thresholds of the sex chromosome, permuted apart; empty
// without one.
std::string sexthresholdlines(const std::vector<traitresult>& results) {
  std::vector<std::vector<std::string>> rows = {{"trait", "test", "5%", "1%"}};
  double share = -1;
  char letter = 'X';
  for (const traitresult& tr : results) {
    if (!tr.sexsplit) continue;
    share = tr.sexshare;
    letter = tr.sexletter;
    rows.push_back({tr.data.name, "lod_ad", na(tr.xad5, "%.3f"), na(tr.xad1, "%.3f")});
    rows.push_back({tr.data.name, "lod_adi", na(tr.xadi5, "%.3f"), na(tr.xadi1, "%.3f")});
    rows.push_back({tr.data.name, "lod_i", na(tr.xi5, "%.3f"), na(tr.xi1, "%.3f")});
  }
  if (share < 0) return "";
  return formatmessage("the sex chromosome %c permuted apart from the autosomes (rows exchanged only within sex and "
                       "cross direction), as R/qtl's perm.Xsp: the thresholds above are the autosomes' at the "
                       "levels 1 - (1 - level)^%.4f (5%%: %.3f%%, 1%%: %.3f%%), those of %c below at "
                       "1 - (1 - level)^%.4f (5%%: %.3f%%, 1%%: %.3f%%), the exponents the shares of the grid "
                       "positions; genome-wide thresholds of the sex chromosome:\n",
                       letter, 1 - share, 100 * (1 - std::pow(0.95, 1 - share)), 100 * (1 - std::pow(0.99, 1 - share)),
                       letter, share, 100 * (1 - std::pow(0.95, share)), 100 * (1 - std::pow(0.99, share))) +
         aligned(rows, "  ");
}

// The summary: counts, thresholds, peaks.
std::string summary(const options& o, const scaninputs& in, const std::vector<traitresult>& results,
                    const peaklist& pl) {
  std::string report =
      formatmessage("%s: %s: %d individuals, %d chromosome%s with %d grid positions\n", NAME, o.outputpath.c_str(),
                    in.file.individuals, in.scanned, in.scanned == 1 ? "" : "s", in.positions);
  for (const traitresult& tr : results) {
    std::string nullmodel = "intercept";
    for (size_t j = 0; j < tr.data.xnames.size(); j++)
      if (std::find(tr.dropped.begin(), tr.dropped.end(), j) == tr.dropped.end()) nullmodel += ", " + tr.data.xnames[j];
    report += formatmessage("trait %s: %zu individuals (%d left out for a missing value); null model: %s\n",
                            tr.data.name.c_str(), tr.data.y.size(), tr.data.missing, nullmodel.c_str());
    report += "trait " + tr.data.name + ": model " + modelreason(o, tr) +
              (o.interactive.empty() ? "" : ", with its QTL terms also as interactions with " + o.interactive) + "\n";
    report += sexmodelline(o, in, tr);
  }
  if (o.permutations > 0) {
    const std::string strata =
        o.strata.empty() ? ""
                         : formatmessage(" within the %zu levels of %s", in.stratumcount, o.strata.c_str());
    report += formatmessage("permutations: %d (seed %llu, %d thread%s)%s; genome-wide thresholds:\n", o.permutations,
                            (unsigned long long)o.seed, o.threads, o.threads == 1 ? "" : "s", strata.c_str());
    std::vector<std::vector<std::string>> rows = {{"trait", "test", "5%", "1%"}};
    for (const traitresult& tr : results) {
      rows.push_back({tr.data.name, "lod_ad", na(tr.ad5, "%.3f"), na(tr.ad1, "%.3f")});
      rows.push_back({tr.data.name, "lod_adi", na(tr.adi5, "%.3f"), na(tr.adi1, "%.3f")});
      rows.push_back({tr.data.name, "lod_i", na(tr.i5, "%.3f"), na(tr.i1, "%.3f")});
      if (!o.interactive.empty()) {
        rows.push_back({tr.data.name, "lod_full", na(tr.full5, "%.3f"), na(tr.full1, "%.3f")});
        rows.push_back({tr.data.name, "lod_int", na(tr.int5, "%.3f"), na(tr.int1, "%.3f")});
      }
    }
    report += aligned(rows, "  ");
    report += sexthresholdlines(results);
  }
  report += formatmessage("peaks (largest LOD of the trait's model per chromosome, %.1f-LOD support interval):\n",
                          SUPPORTDROP);
  report += aligned(pl.rows, "  ");
  if (!pl.unestimable.empty()) {
    report += "the a + d + i model could not be fitted anywhere for ";
    for (size_t k = 0; k < pl.unestimable.size(); k++) report += (k ? ", " : "") + pl.unestimable[k];
    report += " (see lod_ad; i cannot be estimated where p12 = p21 for everybody)\n";
  }
  if (!pl.nofit.empty()) {
    report += "no model could be fitted anywhere for ";
    for (size_t k = 0; k < pl.nofit.size(); k++) report += (k ? ", " : "") + pl.nofit[k];
    report += " (too few individuals with a value and probabilities, or every individual of the same origin)\n";
  }
  return report;
}

// The files of one run, put in place together: each is written whole to its
// temporary file (or, for a device or a FIFO, directly) and flushed when it is
// added; commit() renames them only once every one has been written, so that
// a failure in any leaves every existing file as it was.
class outputset {
 public:
  // Writes `text` as the file `path`; throws `inputerror` naming the file and
  // the reason when it cannot be opened or written.
  void add(const std::string& path, const std::string& text, const char* what) {
    files_.push_back(std::make_unique<safeoutput>(path, what));
    FILE* f = files_.back()->stream();
    errno = 0;
    const bool written = fwrite(text.data(), 1, text.size(), f) == text.size() && fflush(f) == 0 && !ferror(f);
    if (!written)
      throw inputerror(
          formatmessage("writing %s \"%s\" failed: %s", what, path.c_str(), strerror(errno ? errno : EIO)));
  }
  // Puts the files in place: those written directly first (nothing is left to
  // fail there once they are flushed), then the renames.
  void commit() {
    for (const auto& f : files_)
      if (f->direct()) f->commit();
    for (const auto& f : files_)
      if (f->stream()) f->commit();
  }

 private:
  std::vector<std::unique_ptr<safeoutput>> files_;
};

// Writes the files asked for, the positions table to standard output when -o
// is not given, and the summary; the exit status.
int writeresults(const options& o, const std::string& positions, const std::string& peakstable,
                 const std::vector<scan::picturefile>& pics, const std::string& report) {
  outputset files;
  if (!o.positionspath.empty()) files.add(o.positionspath, positions, "positions table");
  if (!o.peakspath.empty()) files.add(o.peakspath, peakstable, "peaks table");
  for (const scan::picturefile& p : pics) files.add(p.path, p.text, p.what.c_str());
  files.commit();
  if (o.positionspath.empty() &&
      (fwrite(positions.data(), 1, positions.size(), stdout) != positions.size() || fflush(stdout) != 0))
    throw inputerror(formatmessage("writing the positions table to standard output failed: %s", strerror(errno)));
  FILE* out = o.positionspath.empty() ? stderr : stdout;
  fputs(report.c_str(), out);
  if (fflush(out) != 0) return 1;
  return 0;
}

int run(int argc, char** argv) {
  options o;
  if (!parseoptions(argc, argv, o)) return 0;
  checkfilenames(o);
  checkcolumns(o);
  checkoutputfolders(o);
  checkmarkerstep(o);
  checkmapstep(o);
  warnunused(o);
  const scaninputs in = readinputs(o);
  o.step = steporrecord(o.outputpath, o.step, NAME);
  o.pics.step = o.step;
  o.pics.markers = in.markers.get();
  const scan::picturesetup setup = scan::preparepictures(o.pics, in.file);
  const std::vector<traitresult> results = scantraits(o, in);
  const positionformat pos(o.step);
  const std::string positions = positionstable(results, pos, in.markers.get());
  const peaklist pl = peaks(results, pos, in.markers.get());
  const std::string report = summary(o, in, results, pl);
  return writeresults(o, positions, pl.table, pictures(o, setup, in, results, report, pl.table), report);
}

}  // namespace

int main(int argc, char** argv) {
  return tools::runmain(NAME, "", [&] { return run(argc, argv); });
}
