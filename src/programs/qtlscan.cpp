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

int run(int argc, char** argv) {
  std::string outputpath, phenopath, idcolumn, steptext, positionspath, peakspath, plotpath;
  std::vector<std::string> traits, covariates, factors;
  std::string permtext, seedtext, threadtext;
  int permutations = 0;
  uint64_t seed = 1;
  const int cores = (int)std::max(1u, std::thread::hardware_concurrency());
  int threads = cores;

  CLI::App app{DESCRIPTION, NAME};
  app.footer(FOOTER);
  app.get_formatter()->column_width(26);
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.add_option("OUTPUT", outputpath, "Output file of originprob")->required()->type_name("FILE");
  app.add_option("--phenotypes", phenopath, "Phenotype table (see below)")->required()->type_name("FILE");
  app.add_option("--trait", traits, "Column of a trait to scan; repeat the option\nfor more traits")
      ->required()
      ->type_name("NAME")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--covariate", covariates, "Numeric column in the null model; may be\nrepeated (default: none)")
      ->type_name("NAME")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--factor", factors, "Categorical column in the null model; may be\nrepeated (default: none)")
      ->type_name("NAME")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--id", idcolumn, "Column of the individual numbers (default:\nthe first column)")->type_name("NAME");
  app.add_option("--step", steptext,
                 "Discretisation step of the originprob run:\npositions in cM instead of grid steps\n"
                 "(default: grid steps)")
      ->type_name("CM");
  app.add_option("--permutations", permtext,
                 "Permutations for the genome-wide thresholds,\n0 to 10000000 (default: 0, no thresholds)")
      ->type_name("N");
  app.add_option("--seed", seedtext, "Seed of the permutations, 0 to 2^64 - 1\n(default: 1)")->type_name("S");
  app.add_option("--threads", threadtext,
                 "Threads for the permutations, 1 to 4096\n(default: all available cores, " + std::to_string(cores) +
                     " here)")
      ->type_name("N");
  app.add_option("-o", positionspath, "Write the positions table to FILE (default:\nstandard output)")
      ->type_name("FILE");
  app.add_option("--peaks", peakspath, "Write the peaks table to FILE (default: none)")->type_name("FILE");
  app.add_option("--plot", plotpath, "Draw the LOD curves as an SVG picture into\nFILE (default: none)")
      ->type_name("FILE");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    std::replace(what.begin(), what.end(), '\n', ' ');
    throw tools::usageerror{what + " (see originprob-scan --help)"};
  }
  double step = 0;
  if (app.count("--step")) {
    try {
      step = tools::parsestep(steptext.c_str());
    } catch (tools::usageerror& e) {
      e.what += " (see originprob-scan --help)";
      throw;
    }
  }
  if (app.count("--permutations") && !(tools::parseint(permtext.c_str(), permutations) && permutations >= 0 &&
                                       permutations <= 10000000))
    throw tools::usageerror{"--permutations needs a whole number from 0 to 10000000, not \"" + permtext +
                            "\" (see originprob-scan --help)"};
  if (app.count("--threads") &&
      !(tools::parseint(threadtext.c_str(), threads) && threads >= 1 && threads <= 4096))
    throw tools::usageerror{"--threads needs a whole number from 1 to 4096, not \"" + threadtext +
                            "\" (see originprob-scan --help)"};
  if (app.count("--seed")) {
    char* end = nullptr;
    errno = 0;
    seed = strtoull(seedtext.c_str(), &end, 10);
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
  {
    // The files written need names of their own, none of them an input.
    const std::vector<std::pair<const char*, const std::string*>> targets = {
        {"-o", &positionspath}, {"--peaks", &peakspath}, {"--plot", &plotpath}};
    const std::vector<std::string> inputs = {outputpath, phenopath};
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
  {
    // Every column plays one part.
    std::vector<std::pair<std::string, const char*>> roles;
    for (const std::string& t : traits) roles.push_back({t, "--trait"});
    for (const std::string& c : covariates) roles.push_back({c, "--covariate"});
    for (const std::string& f : factors) roles.push_back({f, "--factor"});
    if (!idcolumn.empty()) roles.push_back({idcolumn, "--id"});
    for (size_t a = 0; a < roles.size(); a++)
      for (size_t b = 0; b < a; b++)
        if (roles[a].first == roles[b].first)
          throw tools::usageerror{"column \"" + roles[a].first + "\" is given twice (" + roles[b].second + " and " +
                                  roles[a].second + "; see originprob-scan --help)"};
  }

  const outputfile file = readoutput(outputpath);
  int positions = 0, scanned = 0;
  for (const outputchromosome& c : file.chromosomes)
    if (c.positions() > 0) {
      positions += c.positions();
      scanned++;
    }
  if (scanned == 0)
    throw inputerror(formatmessage("%s: no chromosome has grid positions: there is nothing to scan",
                                   outputpath.c_str()));

  std::vector<std::string> numeric = traits;
  numeric.insert(numeric.end(), covariates.begin(), covariates.end());
  const phenotable table = readphenotypes(phenopath, idcolumn, numeric, factors);
  const std::unordered_map<int, int> index = scan::recordindex(file, outputpath);

  // Rows of individuals that the output does not hold: counted, left out.
  std::vector<size_t> strangers;
  for (size_t r = 0; r < table.ids.size(); r++)
    if (!index.count(table.ids[r])) strangers.push_back(r);
  if (!strangers.empty()) {
    std::string which;
    for (size_t k = 0; k < strangers.size() && k < 5; k++)
      which += formatmessage("%s%d (line %ld)", k ? ", " : "", table.ids[strangers[k]], table.lines[strangers[k]]);
    if (strangers.size() > 5) which += ", ...";
    fprintf(stderr, "%s: %zu row%s of %s %s without a record in %s, left out: %s\n", NAME, strangers.size(),
            strangers.size() == 1 ? "" : "s", phenopath.c_str(),
            strangers.size() == 1 ? "is of an individual" : "are of individuals", outputpath.c_str(), which.c_str());
  }

  std::vector<size_t> covcols;
  for (size_t k = 0; k < covariates.size(); k++) covcols.push_back(traits.size() + k);
  std::vector<traitresult> results(traits.size());
  for (size_t t = 0; t < traits.size(); t++) {
    traitresult& tr = results[t];
    tr.data = scan::maketrait(index, table, traits[t], t, covcols, covariates, factors);
    tr.scan = scan::scantrait(file, tr.data);
    if (permutations > 0) {
      tr.maxima = scan::permute(file, tr.data, permutations, seed, t, threads);
      tr.ad5 = scan::quantile(tr.maxima.ad, 0.95);
      tr.ad1 = scan::quantile(tr.maxima.ad, 0.99);
      tr.adi5 = scan::quantile(tr.maxima.adi, 0.95);
      tr.adi1 = scan::quantile(tr.maxima.adi, 0.99);
      tr.i5 = scan::quantile(tr.maxima.i, 0.95);
      tr.i1 = scan::quantile(tr.maxima.i, 0.99);
    }
  }

  const int decimals = step > 0 ? tools::decimalsfor(step) : 0;
  auto pos = [&](int p) { return tools::positiontext(p, step, decimals); };

  std::string table1 = "trait,chromosome,position,n,lod_ad,f_ad,lod_adi,f_adi,lod_i,f_i,a,se_a,d,se_d,i,se_i\n";
  for (const traitresult& tr : results) {
    const std::string name = csvfield(tr.data.name);
    for (const scan::chromosomescan& c : tr.scan)
      for (size_t p = 0; p < c.fits.size(); p++) {
        const scan::positionfit& f = c.fits[p];
        table1 += name + "," + std::to_string(c.number) + "," + pos(c.p0 + (int)p) + "," + std::to_string(f.n) + "," +
                  fixed6(f.lod_ad) + "," + fixed6(f.f_ad) + "," + fixed6(f.lod_adi) + "," + fixed6(f.f_adi) + "," +
                  fixed6(f.lod_i) + "," + fixed6(f.f_i) + "," + est(f.a) + "," + est(f.se_a) + "," + est(f.d) + "," +
                  est(f.se_d) + "," + est(f.i) + "," + est(f.se_i) + "\n";
      }
  }

  std::string table2 =
      "trait,chromosome,position,lod_adi,lower,upper,a,se_a,d,se_d,i,se_i,lod_i,significant,threshold_5,threshold_1\n";
  std::vector<std::vector<std::string>> peakrows = {
      {"trait", "chromosome", "position", "lod_adi", "interval", "a (se)", "d (se)", "i (se)", "lod_i", "significant"}};
  std::vector<std::string> unestimable;  // chromosomes without any a + d + i fit
  for (const traitresult& tr : results) {
    const bool perms = !std::isnan(tr.adi5);
    for (const scan::chromosomescan& c : tr.scan) {
      const scan::peak pk = scan::findpeak(c, SUPPORTDROP);
      std::string row = csvfield(tr.data.name) + "," + std::to_string(c.number) + ",";
      std::string significant;
      if (pk.found) {
        const scan::positionfit& f = c.fits[pk.at];
        if (perms) significant = f.lod_adi > tr.adi5 ? "true" : "false";
        row += pos(c.p0 + (int)pk.at) + "," + fixed6(f.lod_adi) + "," + pos(c.p0 + (int)pk.lower) + "," +
               pos(c.p0 + (int)pk.upper) + "," + est(f.a) + "," + est(f.se_a) + "," + est(f.d) + "," + est(f.se_d) +
               "," + est(f.i) + "," + est(f.se_i) + "," + fixed6(f.lod_i);
        peakrows.push_back({tr.data.name, std::to_string(c.number), pos(c.p0 + (int)pk.at), na(f.lod_adi, "%.3f"),
                            pos(c.p0 + (int)pk.lower) + " - " + pos(c.p0 + (int)pk.upper),
                            na(f.a, "%.4g") + " (" + na(f.se_a, "%.3g") + ")",
                            na(f.d, "%.4g") + " (" + na(f.se_d, "%.3g") + ")",
                            na(f.i, "%.4g") + " (" + na(f.se_i, "%.3g") + ")", na(f.lod_i, "%.3f"),
                            perms ? significant : "-"});
      } else {
        row += "NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA";
        peakrows.push_back({tr.data.name, std::to_string(c.number), "NA", "NA", "NA", "NA", "NA", "NA", "NA", "-"});
        unestimable.push_back(tr.data.name + " on chromosome " + std::to_string(c.number));
      }
      row += "," + significant + "," + (perms ? fixed6(tr.adi5) : "") + "," + (perms ? fixed6(tr.adi1) : "") + "\n";
      table2 += row;
    }
  }

  std::string svgtext;
  if (!plotpath.empty()) {
    std::vector<scan::plotpanel> panels;
    for (const traitresult& tr : results)
      panels.push_back({tr.data.name, &tr.scan, tr.ad5, tr.ad1, tr.adi5, tr.adi1});
    svgtext = scan::lodplot(panels, step);
  }

  // The summary.
  std::string report = formatmessage("%s: %s: %d individuals, %d chromosome%s with %d grid positions\n", NAME,
                                     outputpath.c_str(), file.individuals, scanned, scanned == 1 ? "" : "s", positions);
  for (const traitresult& tr : results) {
    std::string nullmodel = "intercept";
    for (const std::string& x : tr.data.xnames) nullmodel += ", " + x;
    report += formatmessage("trait %s: %zu individuals (%d left out for a missing value); null model: %s\n",
                            tr.data.name.c_str(), tr.data.y.size(), tr.data.missing, nullmodel.c_str());
  }
  if (permutations > 0) {
    report += formatmessage("permutations: %d (seed %llu, %d thread%s); genome-wide thresholds:\n", permutations,
                            (unsigned long long)seed, threads, threads == 1 ? "" : "s");
    std::vector<std::vector<std::string>> rows = {{"trait", "test", "5%", "1%"}};
    for (const traitresult& tr : results) {
      rows.push_back({tr.data.name, "lod_ad", na(tr.ad5, "%.3f"), na(tr.ad1, "%.3f")});
      rows.push_back({tr.data.name, "lod_adi", na(tr.adi5, "%.3f"), na(tr.adi1, "%.3f")});
      rows.push_back({tr.data.name, "lod_i", na(tr.i5, "%.3f"), na(tr.i1, "%.3f")});
    }
    report += aligned(rows, "  ");
  }
  report += formatmessage("peaks (largest a + d + i LOD per chromosome, %.1f-LOD support interval):\n", SUPPORTDROP);
  report += aligned(peakrows, "  ");
  if (!unestimable.empty()) {
    report += "the a + d + i model could not be fitted anywhere for ";
    for (size_t k = 0; k < unestimable.size(); k++) report += (k ? ", " : "") + unestimable[k];
    report += " (see lod_ad; i cannot be estimated where p12 = p21 for everybody)\n";
  }

  // Every file is opened before any is put in place: a refusal leaves them all as they were.
  std::vector<std::unique_ptr<safeoutput>> files;
  std::vector<const std::string*> texts;
  auto open = [&](const std::string& path, const std::string& text, const char* what) {
    if (path.empty()) return;
    files.push_back(std::make_unique<safeoutput>(path, what));
    texts.push_back(&text);
  };
  open(positionspath, table1, "positions table");
  open(peakspath, table2, "peaks table");
  open(plotpath, svgtext, "picture");
  for (size_t k = 0; k < files.size(); k++) fwrite(texts[k]->data(), 1, texts[k]->size(), files[k]->stream());
  for (const auto& f : files) f->commit();
  if (positionspath.empty() &&
      (fwrite(table1.data(), 1, table1.size(), stdout) != table1.size() || fflush(stdout) != 0))
    throw inputerror(formatmessage("writing the positions table to standard output failed: %s", strerror(errno)));
  FILE* summary = positionspath.empty() ? stderr : stdout;
  fputs(report.c_str(), summary);
  if (fflush(summary) != 0) return 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return tools::runmain(NAME, "", [&] { return run(argc, argv); });
}
