// originprob-scan: the QTL scan of a line cross by Haley-Knott regression on
// the origin probabilities of an output file, with additive, dominance and
// parent-of-origin effects; permutation thresholds, peaks with their support
// intervals and a picture of the LOD curves.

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
#include <vector>

#include "outputfile/safeoutput.h"
#include "qtl/hkscan.h"
#include "outputfile/reader.h"
#include "outputfile/runrecord.h"
#include "qtl/phenotypes.h"
#include "drawing/lodplot.h"
#include "outputfile/positions.h"
#include "programs/toolmain.h"
#include "model/inputerror.h"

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
    "position, n, lod_ad, f_ad, lod_adi, f_adi, lod_i, f_i, a, se_a, d, se_d, i, se_i.\n"
    "lod_ad, f_ad: a + d against the null model; lod_adi, f_adi: a + d + i against the null\n"
    "model; lod_i, f_i: i given a + d; LOD = n/2 log10(RSS0/RSS1). a, d, i and their\n"
    "standard errors are those of the a + d + i model. A model is NA where it cannot be\n"
    "fitted: where its design is singular (a genotype column whose part outside the null\n"
    "model and the columns before it has a root mean square below 1e-4: i when p12 = p21\n"
    "for everybody, as in crosses of inbred lines; all three when every individual has the\n"
    "same origin), where it has no residual degree of freedom, or where it fits the trait\n"
    "exactly.\n"
    "\n"
    "Peaks table (--peaks): per trait and chromosome the position of the largest lod_adi,\n"
    "its 1.5-LOD support interval (lower, upper: the outermost positions on either side,\n"
    "without a gap, within 1.5 of the peak), the estimates and lod_i there; significant is\n"
    "true when lod_adi exceeds the 5% genome-wide threshold (empty, like threshold_5 and\n"
    "threshold_1, without --permutations).\n"
    "\n"
    "Permutations shuffle the phenotype rows (trait, covariates and factors together) over\n"
    "the individuals and keep the genome-wide maximum of lod_ad, lod_adi and lod_i; the\n"
    "thresholds are their 95% and 99% quantiles. They do not depend on --threads.\n"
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
  std::vector<std::string> traits, covariates, factors;
  double step = 0;  // 0: positions in grid steps
  int permutations = 0;
  uint64_t seed = 1;
  int threads = 1;
};

// The option values taken as text, checked once the command line is parsed.
struct optiontexts {
  std::string step, permutations, seed, threads;
};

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
  app.add_option("-o", o.positionspath, "Write the positions table to FILE (default:\nstandard output)")
      ->type_name("FILE");
  app.add_option("--peaks", o.peakspath, "Write the peaks table to FILE (default: none)")->type_name("FILE");
  app.add_option("--plot", o.plotpath, "Draw the LOD curves as an SVG picture into\nFILE (default: none)")
      ->type_name("FILE");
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
  for (const char* opt : {"-o", "--peaks", "--plot"}) {
    const std::string& value = app[opt]->as<std::string>();
    if (app.count(opt) && value.empty())
      throw tools::usageerror{std::string(opt) + " needs a file name (see originprob-scan --help)"};
  }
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
    std::string what = e.what();
    std::replace(what.begin(), what.end(), '\n', ' ');
    throw tools::usageerror{what + " (see originprob-scan --help)"};
  }
  checkvalues(app, texts, o);
  return true;
}

// The files written need names of their own, none of them an input.
void checkfilenames(const options& o) {
  const std::vector<std::pair<const char*, const std::string*>> targets = {
      {"-o", &o.positionspath}, {"--peaks", &o.peakspath}, {"--plot", &o.plotpath}};
  const std::vector<std::string> inputs = {o.outputpath, o.phenopath};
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

// Every column plays one part.
void checkcolumns(const options& o) {
  std::vector<std::pair<std::string, const char*>> roles;
  for (const std::string& t : o.traits) roles.push_back({t, "--trait"});
  for (const std::string& c : o.covariates) roles.push_back({c, "--covariate"});
  for (const std::string& f : o.factors) roles.push_back({f, "--factor"});
  if (!o.idcolumn.empty()) roles.push_back({o.idcolumn, "--id"});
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
};

// Rows of individuals that the output does not hold: counted on standard error, left out.
void reportstrangers(const options& o, const scaninputs& in) {
  std::vector<size_t> strangers;
  for (size_t r = 0; r < in.table.ids.size(); r++)
    if (!in.index.count(in.table.ids[r])) strangers.push_back(r);
  if (strangers.empty()) return;
  std::string which;
  for (size_t k = 0; k < strangers.size() && k < 5; k++)
    which += formatmessage("%s%d (line %ld)", k ? ", " : "", in.table.ids[strangers[k]], in.table.lines[strangers[k]]);
  if (strangers.size() > 5) which += ", ...";
  fprintf(stderr, "%s: %zu row%s of %s %s without a record in %s, left out: %s\n", NAME, strangers.size(),
          strangers.size() == 1 ? "" : "s", o.phenopath.c_str(),
          strangers.size() == 1 ? "is of an individual" : "are of individuals", o.outputpath.c_str(), which.c_str());
}

scaninputs readinputs(const options& o) {
  scaninputs in;
  in.file = readoutput(o.outputpath);
  for (const outputchromosome& c : in.file.chromosomes)
    if (c.positions() > 0) {
      in.positions += c.positions();
      in.scanned++;
    }
  if (in.scanned == 0)
    throw inputerror(formatmessage("%s: no chromosome has grid positions: there is nothing to scan",
                                   o.outputpath.c_str()));
  std::vector<std::string> numeric = o.traits;
  numeric.insert(numeric.end(), o.covariates.begin(), o.covariates.end());
  in.table = readphenotypes(o.phenopath, o.idcolumn, numeric, o.factors);
  in.index = scan::recordindex(in.file, o.outputpath);
  reportstrangers(o, in);
  return in;
}

// Every trait scanned, with its permutation thresholds when permutations are asked for.
std::vector<traitresult> scantraits(const options& o, const scaninputs& in) {
  std::vector<size_t> covcols;
  for (size_t k = 0; k < o.covariates.size(); k++) covcols.push_back(o.traits.size() + k);
  std::vector<traitresult> results(o.traits.size());
  for (size_t t = 0; t < o.traits.size(); t++) {
    traitresult& tr = results[t];
    tr.data = scan::maketrait(in.index, in.table, o.traits[t], t, covcols, o.covariates, o.factors);
    tr.scan = scan::scantrait(in.file, tr.data);
    if (o.permutations > 0) {
      tr.maxima = scan::permute(in.file, tr.data, o.permutations, o.seed, t, o.threads);
      tr.ad5 = scan::quantile(tr.maxima.ad, 0.95);
      tr.ad1 = scan::quantile(tr.maxima.ad, 0.99);
      tr.adi5 = scan::quantile(tr.maxima.adi, 0.95);
      tr.adi1 = scan::quantile(tr.maxima.adi, 0.99);
      tr.i5 = scan::quantile(tr.maxima.i, 0.95);
      tr.i1 = scan::quantile(tr.maxima.i, 0.99);
    }
  }
  return results;
}

// Grid positions as text: in cM with --step, else in grid steps.
struct positionformat {
  double step;
  int decimals;
  explicit positionformat(double s) : step(s), decimals(s > 0 ? tools::decimalsfor(s) : 0) {}
  std::string operator()(int p) const { return tools::positiontext(p, step, decimals); }
};

std::string positionstable(const std::vector<traitresult>& results, const positionformat& pos) {
  std::string table = "trait,chromosome,position,n,lod_ad,f_ad,lod_adi,f_adi,lod_i,f_i,a,se_a,d,se_d,i,se_i\n";
  for (const traitresult& tr : results) {
    const std::string name = csvfield(tr.data.name);
    for (const scan::chromosomescan& c : tr.scan)
      for (size_t p = 0; p < c.fits.size(); p++) {
        const scan::positionfit& f = c.fits[p];
        table += name + "," + std::to_string(c.number) + "," + pos(c.p0 + (int)p) + "," + std::to_string(f.n) + "," +
                 fixed6(f.lod_ad) + "," + fixed6(f.f_ad) + "," + fixed6(f.lod_adi) + "," + fixed6(f.f_adi) + "," +
                 fixed6(f.lod_i) + "," + fixed6(f.f_i) + "," + est(f.a) + "," + est(f.se_a) + "," + est(f.d) + "," +
                 est(f.se_d) + "," + est(f.i) + "," + est(f.se_i) + "\n";
      }
  }
  return table;
}

// The peak of every trait and chromosome: as the rows of the peaks table and
// as those of the summary, with the chromosomes where no a + d + i fit exists.
struct peaklist {
  std::string table;
  std::vector<std::vector<std::string>> rows = {
      {"trait", "chromosome", "position", "lod_adi", "interval", "a (se)", "d (se)", "i (se)", "lod_i", "significant"}};
  std::vector<std::string> unestimable;
};

// Adds the peak of one trait on one chromosome.
void addpeak(const traitresult& tr, const scan::chromosomescan& c, const positionformat& pos, peaklist& out) {
  const bool perms = !std::isnan(tr.adi5);
  const scan::peak pk = scan::findpeak(c, SUPPORTDROP);
  std::string row = csvfield(tr.data.name) + "," + std::to_string(c.number) + ",";
  std::string significant;
  if (pk.found) {
    const scan::positionfit& f = c.fits[pk.at];
    if (perms) significant = f.lod_adi > tr.adi5 ? "true" : "false";
    row += pos(c.p0 + (int)pk.at) + "," + fixed6(f.lod_adi) + "," + pos(c.p0 + (int)pk.lower) + "," +
           pos(c.p0 + (int)pk.upper) + "," + est(f.a) + "," + est(f.se_a) + "," + est(f.d) + "," + est(f.se_d) + "," +
           est(f.i) + "," + est(f.se_i) + "," + fixed6(f.lod_i);
    out.rows.push_back({tr.data.name, std::to_string(c.number), pos(c.p0 + (int)pk.at), na(f.lod_adi, "%.3f"),
                        pos(c.p0 + (int)pk.lower) + " - " + pos(c.p0 + (int)pk.upper),
                        na(f.a, "%.4g") + " (" + na(f.se_a, "%.3g") + ")",
                        na(f.d, "%.4g") + " (" + na(f.se_d, "%.3g") + ")",
                        na(f.i, "%.4g") + " (" + na(f.se_i, "%.3g") + ")", na(f.lod_i, "%.3f"),
                        perms ? significant : "-"});
  } else {
    row += "NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA";
    out.rows.push_back({tr.data.name, std::to_string(c.number), "NA", "NA", "NA", "NA", "NA", "NA", "NA", "-"});
    out.unestimable.push_back(tr.data.name + " on chromosome " + std::to_string(c.number));
  }
  row += "," + significant + "," + (perms ? fixed6(tr.adi5) : "") + "," + (perms ? fixed6(tr.adi1) : "") + "\n";
  out.table += row;
}

peaklist peaks(const std::vector<traitresult>& results, const positionformat& pos) {
  peaklist out;
  out.table =
      "trait,chromosome,position,lod_adi,lower,upper,a,se_a,d,se_d,i,se_i,lod_i,significant,threshold_5,threshold_1\n";
  for (const traitresult& tr : results)
    for (const scan::chromosomescan& c : tr.scan) addpeak(tr, c, pos, out);
  return out;
}

// The SVG picture of the LOD curves.
std::string picture(const std::vector<traitresult>& results, double step) {
  std::vector<scan::plotpanel> panels;
  for (const traitresult& tr : results) panels.push_back({tr.data.name, &tr.scan, tr.ad5, tr.ad1, tr.adi5, tr.adi1});
  return scan::lodplot(panels, step);
}

// The summary: counts, thresholds, peaks.
std::string summary(const options& o, const scaninputs& in, const std::vector<traitresult>& results,
                    const peaklist& pl) {
  std::string report =
      formatmessage("%s: %s: %d individuals, %d chromosome%s with %d grid positions\n", NAME, o.outputpath.c_str(),
                    in.file.individuals, in.scanned, in.scanned == 1 ? "" : "s", in.positions);
  for (const traitresult& tr : results) {
    std::string nullmodel = "intercept";
    for (const std::string& x : tr.data.xnames) nullmodel += ", " + x;
    report += formatmessage("trait %s: %zu individuals (%d left out for a missing value); null model: %s\n",
                            tr.data.name.c_str(), tr.data.y.size(), tr.data.missing, nullmodel.c_str());
  }
  if (o.permutations > 0) {
    report += formatmessage("permutations: %d (seed %llu, %d thread%s); genome-wide thresholds:\n", o.permutations,
                            (unsigned long long)o.seed, o.threads, o.threads == 1 ? "" : "s");
    std::vector<std::vector<std::string>> rows = {{"trait", "test", "5%", "1%"}};
    for (const traitresult& tr : results) {
      rows.push_back({tr.data.name, "lod_ad", na(tr.ad5, "%.3f"), na(tr.ad1, "%.3f")});
      rows.push_back({tr.data.name, "lod_adi", na(tr.adi5, "%.3f"), na(tr.adi1, "%.3f")});
      rows.push_back({tr.data.name, "lod_i", na(tr.i5, "%.3f"), na(tr.i1, "%.3f")});
    }
    report += aligned(rows, "  ");
  }
  report += formatmessage("peaks (largest a + d + i LOD per chromosome, %.1f-LOD support interval):\n", SUPPORTDROP);
  report += aligned(pl.rows, "  ");
  if (!pl.unestimable.empty()) {
    report += "the a + d + i model could not be fitted anywhere for ";
    for (size_t k = 0; k < pl.unestimable.size(); k++) report += (k ? ", " : "") + pl.unestimable[k];
    report += " (see lod_ad; i cannot be estimated where p12 = p21 for everybody)\n";
  }
  return report;
}

// Writes the files asked for, the positions table to standard output when -o
// is not given, and the summary; the exit status.
int writeresults(const options& o, const std::string& positions, const std::string& peakstable,
                 const std::string& svgtext, const std::string& report) {
  // Every file is opened before any is put in place: a refusal leaves them all as they were.
  std::vector<std::unique_ptr<safeoutput>> files;
  std::vector<const std::string*> texts;
  auto open = [&](const std::string& path, const std::string& text, const char* what) {
    if (path.empty()) return;
    files.push_back(std::make_unique<safeoutput>(path, what));
    texts.push_back(&text);
  };
  open(o.positionspath, positions, "positions table");
  open(o.peakspath, peakstable, "peaks table");
  open(o.plotpath, svgtext, "picture");
  for (size_t k = 0; k < files.size(); k++) fwrite(texts[k]->data(), 1, texts[k]->size(), files[k]->stream());
  for (const auto& f : files) f->commit();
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
  const scaninputs in = readinputs(o);
  o.step = steporrecord(o.outputpath, o.step, NAME);
  const std::vector<traitresult> results = scantraits(o, in);
  const positionformat pos(o.step);
  const std::string positions = positionstable(results, pos);
  const peaklist pl = peaks(results, pos);
  const std::string svgtext = o.plotpath.empty() ? std::string() : picture(results, o.step);
  const std::string report = summary(o, in, results, pl);
  return writeresults(o, positions, pl.table, svgtext, report);
}

}  // namespace

int main(int argc, char** argv) {
  return tools::runmain(NAME, "", [&] { return run(argc, argv); });
}
