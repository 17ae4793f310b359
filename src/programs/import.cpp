// originprob-import: converts a cross as geneticists hold it (PLINK binary or
// text files, VCF or BCF, R/qtl's csv of an F2 intercross) into the program's
// three input files, with tables that lead from the program's numbers back to
// the input's ids and markers, and a report of what was read, dropped,
// renumbered and assumed.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "import/conversion.h"
#include "import/markers.h"
#include "import/textinput.h"
#include "model/inputerror.h"
#include "outputfile/safeoutput.h"
#include "programs/toolmain.h"

namespace {

// Builds one importoptions from the command line, hands it to importer::convert and prints what
// came of it. The parser fills some options directly and leaves the others as text in clivalues,
// which the pick functions then turn into settings. Their order matters: picksexchromosome and
// checkformat read the format that pickinput chose, checkformat also reads what pickpositions and
// picklines stored, and checkoutputs needs the finished options. A mistake on the command line is
// thrown by usage before any conversion starts, and main turns it into exit status 2, or a refused
// input into 1.
const char* const NAME = "originprob-import";

const char* const DESCRIPTION =
    "Converts a line cross into the three input files of originprob (PREFIX.map,\n"
    "PREFIX.pedigree, PREFIX.genotypes), with PREFIX.ids.tsv (program number, family, id,\n"
    "generation, sex, line), PREFIX.markers.tsv (genotype column, name, chromosome, cM,\n"
    "bp, alleles) and PREFIX.report.txt; then prints the originprob command line that\n"
    "runs the converted data.";

const char* const FOOTER =
    "Generations come from the parent links: founders have no parents, F1 two founder\n"
    "parents, F2 two F1 parents; every F2 family (one pair of F1 parents) becomes one\n"
    "block of the pedigree. Founders need a line: a line column of the pedigree table,\n"
    "--lines FILE (columns id, line and, where ids repeat across families, family), with\n"
    "names mapped by --line NAME=1|2. Text ids are numbered 1, 2, 3, ...; integer ids\n"
    "from 1 to 1999999 that are all different are kept.\n"
    "\n"
    "Positions: the cM column of .bim/.map (--cm-unit for Morgans), or base pairs through\n"
    "--genetic-map FILE (chromosome, bp, cM; linear between its points, flat past its\n"
    "ends) or --cm-per-mb RATE. Y, XY, MT, 0 and unplaced contigs are left out, and so is\n"
    "the X (with a warning) unless --x-chromosome names it: then the sex chromosome is\n"
    "kept as the last chromosome of the map, and the command printed passes its number\n"
    "to originprob. PLINK writes the X as 23 (or, with --chr-set N, as N+1), and the codes\n"
    "after it (Y, XY, MT) are left out where it follows the numbered autosomes; a VCF\n"
    "names it by its contig (X, chrX, Z), an R/qtl csv file by its chromosome (X), with\n"
    "R/qtl's sex and pgm columns. The sex chromosome needs the sex of every F1 and F2 and\n"
    "of every founder with genotypes; haploid calls of the sex with one copy become\n"
    "homozygous, heterozygous ones are kept and counted (originprob clears them).\n"
    "\n"
    "Exit status: 0 when the files are written, 1 when an input is refused (the message\n"
    "names the file and the line, or the variant and the sample), 2 for a mistake on the\n"
    "command line.";

// Values kept as text until the pick functions and parse have checked them, so that the messages
// can quote what was typed. An empty string counts as not given, except for --chromosomes, where
// parse asks the parser whether the option occurred.
struct clivalues {
  std::string bfile, ped, vcf, rqtl, unit, geneticmap, rate, sexes, chromosomes, heterogametic;
  std::vector<std::string> lines;
};

// Does not return, and the callers rely on it: the code after a failed check may take the
// condition as met, as picklines does when it turns line[0] into a number.
void usage(const std::string& text) { throw tools::usageerror{text + " (see originprob-import --help)"}; }

// The parser keeps references to the fields of o and v and writes to them when it parses, so both
// must outlive the app. parse declares them before it for that reason.
void addoptions(CLI::App& app, importer::importoptions& o, clivalues& v) {
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.get_formatter()->column_width(30);
  app.add_option("--bfile", v.bfile, "PLINK binary file set PREFIX.bed, .bim, .fam")->type_name("PREFIX");
  app.add_option("--ped", v.ped, "PLINK text file set PREFIX.ped, PREFIX.map")->type_name("PREFIX");
  app.add_option("--vcf", v.vcf, "VCF or BCF file (plain or bgzipped)")->type_name("FILE");
  app.add_option("--rqtl-csv", v.rqtl, "R/qtl csv file of an F2 intercross")->type_name("FILE");
  app.add_option("--out", o.out, "Prefix of the files written")->required()->type_name("PREFIX");
  app.add_option("--pedigree", o.pedigree, "Pedigree table: id, sire, dam [, sex, line,\nfamily]")->type_name("FILE");
  app.add_option("--lines", o.lines, "Table of founder lines: id, line [, family]")->type_name("FILE");
  // Each --line takes exactly one value, so it does not swallow the arguments after it, and
  // TakeAll keeps the values of all repeats instead of refusing the second.
  app.add_option("--line", v.lines, "A line name of the tables taken as line 1 or\n2; may be repeated")
      ->type_name("NAME=1|2")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--cm-unit", v.unit, "Unit of the .bim/.map position column: cM\nor M (default cM)")
      ->type_name("cM|M");
  app.add_option("--genetic-map", o.geneticmap, "Genetic map: chromosome, bp, cM")->type_name("FILE");
  app.add_option("--cm-per-mb", v.rate, "Positions as base pairs times RATE cM per Mb")->type_name("RATE");
  app.add_option("--sexes", v.sexes, "Number of sexes of the map written (default 1)")->type_name("1|2");
  app.add_option("--chromosomes", v.chromosomes, "Chromosomes to keep: numbers, ranges (2-5)\nand names")
      ->type_name("LIST");
  app.add_option("--x-chromosome", o.xchromosome, "The sex chromosome's name in the input: kept")->type_name("NAME");
  app.add_option("--heterogametic", v.heterogametic,
                 "The sex with one copy of the sex chromosome:\nmale (XY, the default) or female (ZW)")
      ->type_name("SEX");
  app.add_option("--rqtl-genotypes", o.rqtlgenotypes,
                 "R/qtl genotype codes AA,AB,BB[,notBB,notAA]\n(default: "
                 "from the file)")
      ->type_name("CODES");
}

}  // namespace

namespace {

// Counts the input options that have a value, so that none and several are refused by the same
// test. With several, the loop overwrites the format and the source, which does no harm because
// the options are then thrown away.
void pickinput(const clivalues& v, importer::importoptions& o) {
  int given = 0;
  const std::pair<const std::string*, importer::inputformat> inputs[] = {{&v.bfile, importer::inputformat::bed},
                                                                         {&v.ped, importer::inputformat::ped},
                                                                         {&v.vcf, importer::inputformat::vcf},
                                                                         {&v.rqtl, importer::inputformat::rqtl}};
  for (const auto& [value, format] : inputs)
    if (!value->empty()) {
      given++;
      o.format = format;
      o.source = *value;
    }
  if (given != 1) usage("give one input: --bfile PREFIX, --ped PREFIX, --vcf FILE or --rqtl-csv FILE");
}

void pickpositions(const clivalues& v, importer::importoptions& o) {
  // Each test counts as 0 or 1: a unit and a rate together give 2 and are refused. With none
  // given, the defaults of importoptions stay, and checkformat decides whether the format can do
  // with them.
  const int given = !v.unit.empty() + !o.geneticmap.empty() + !v.rate.empty();
  if (given > 1) usage("--cm-unit, --genetic-map and --cm-per-mb exclude each other: give one of them");
  if (!v.unit.empty()) {
    if (v.unit != "cM" && v.unit != "cm" && v.unit != "M") usage("--cm-unit needs cM or M, not \"" + v.unit + "\"");
    // "cm" is stored as "cM", so that later comparisons, such as the one in checkformat, have one
    // spelling to deal with.
    o.unit = v.unit == "M" ? "M" : "cM";
  }
  if (!o.geneticmap.empty()) o.from = importer::positionsource::geneticmap;
  if (!v.rate.empty()) {
    // Written as !(rate > 0) so that a value that is not a number is refused along with zero and
    // negative ones.
    if (!importer::parsenumber(v.rate, o.rate) || !(o.rate > 0))
      usage("--cm-per-mb needs a positive number of cM per Mb, such as 0.5, not \"" + v.rate + "\"");
    o.from = importer::positionsource::rate;
  }
}

void picklines(const clivalues& v, importer::importoptions& o) {
  for (const std::string& l : v.lines) {
    const size_t eq = l.rfind('=');
    const std::string name = eq == std::string::npos ? "" : l.substr(0, eq);
    const std::string line = eq == std::string::npos ? "" : l.substr(eq + 1);
    if (name.empty() || (line != "1" && line != "2")) usage("--line needs NAME=1 or NAME=2, not \"" + l + "\"");
    // A repeated name is refused even when both times give the same line.
    for (const auto& [other, value] : o.linenames)
      if (other == name) usage("--line names " + name + " twice");
    o.linenames.push_back({name, line[0] - '0'});
  }
}

// Numbers, ranges of numbers (2-5) and names, each chromosome once.
void pickchromosomes(const std::string& text, importer::importoptions& o) {
  for (const std::string& item : importer::splitdelimited(text, ',')) {
    // The search starts at the second character, so a leading dash does not count as the dash of a
    // range. "-3" therefore is no range, and it is refused as a name as well because it holds a
    // dash.
    const size_t dash = item.find('-', 1);
    long long a, b;
    std::vector<std::string> keys;
    if (dash != std::string::npos && importer::parseinteger(item.substr(0, dash), a) &&
        importer::parseinteger(item.substr(dash + 1), b) && a >= 1 && a <= b && b - a < 100000) {
      // "2-5" gives the keys 2, 3, 4 and 5. The condition above tests a >= 1 and a <= b before it
      // takes b - a, which therefore cannot overflow, and the limit on the difference keeps a
      // mistyped range from filling the memory.
      for (long long c = a; c <= b; c++) keys.push_back(std::to_string(c));
    } else if (!item.empty() && item.find('-') == std::string::npos) {
      // A single number comes this way too, since it has no dash.
      keys.push_back(importer::chromosomekey(item));
    } else {
      usage("--chromosomes needs numbers, ranges such as 2-5 and names, separated by commas, not \"" + text + "\"");
    }
    for (const std::string& k : keys) {
      // Compared with everything collected so far, across items as well: "2-5,4-6" is refused at
      // 4.
      if (std::find(o.chromosomes.begin(), o.chromosomes.end(), k) != o.chromosomes.end())
        usage("--chromosomes names chromosome " + k + " twice");
      o.chromosomes.push_back(k);
    }
  }
}

// --x-chromosome names the X (or Z), never Y, XY, MT or 0; --heterogametic
// goes with it.
void picksexchromosome(const clivalues& v, importer::importoptions& o) {
  if (!o.xchromosome.empty()) {
    // The comparison uses the key that chromosomekey makes, not the name as typed; the message
    // shows the name as typed.
    const std::string key = importer::chromosomekey(o.xchromosome);
    if (key == "Y" || key == "XY" || key == "MT" || key == "M" || key == "0")
      usage("--x-chromosome names " + o.xchromosome +
            ", which is not the sex chromosome of the model (Y, the pseudo-autosomal XY, MT and 0 are left out)");
  }
  // Without the option o.zw keeps its default, and the remaining checks concern the option alone.
  if (v.heterogametic.empty()) return;
  if (v.heterogametic != "male" && v.heterogametic != "female")
    usage("--heterogametic needs male or female, not \"" + v.heterogametic + "\"");
  if (o.xchromosome.empty()) usage("--heterogametic goes with --x-chromosome NAME, which names the sex chromosome");
  o.zw = v.heterogametic == "female";
  // Reads o.format, so pickinput must have run before.
  if (o.zw && o.format == importer::inputformat::rqtl)
    usage("--rqtl-csv holds an XY cross (R/qtl's sex and pgm columns): --heterogametic female does not apply");
}

// The options that a format does not take, and those it needs.
void checkformat(const importer::importoptions& o) {
  using importer::inputformat;
  if (o.format == inputformat::rqtl) {
    if (!o.pedigree.empty() || !o.lines.empty() || !o.linenames.empty())
      usage("--rqtl-csv makes its own pedigree of founders, F1 and F2: --pedigree, --lines and --line do not apply");
    // Judged by the settings that pickpositions left behind, not by which options were typed.
    if (o.from != importer::positionsource::column || o.unit != "cM")
      usage("--rqtl-csv takes the map in cM from the file: --cm-unit, --genetic-map and --cm-per-mb do not apply");
  } else if (!o.rqtlgenotypes.empty()) {
    usage("--rqtl-genotypes applies to --rqtl-csv only");
  }
  if (o.format == inputformat::vcf) {
    if (o.pedigree.empty()) usage("--vcf needs --pedigree FILE: a VCF file has no parent columns");
    // --cm-unit does not change o.from, so a VCF file given with that option alone is refused here
    // too.
    if (o.from == importer::positionsource::column)
      usage(
          "--vcf needs --genetic-map FILE or --cm-per-mb RATE: a VCF file holds physical positions only "
          "(--cm-unit is for a column of genetic positions)");
  }
}

// No file written may be one of the inputs (PREFIX.map of --ped, say).
void checkoutputs(const importer::importoptions& o) {
  // Comes first because the names of all the files written are built from the prefix.
  if (o.out.empty()) usage("--out needs a prefix for the files written");
  const std::vector<std::string> inputs = importer::inputfiles(o);
  for (const std::string& f : importer::outputfiles(o.out)) {
    // Two tests are needed. sameinput recognises an input through a link or another path, but only
    // when both files exist; the comparison of names also catches an output that is spelled like
    // an input that cannot be looked at.
    const int same = sameinput(f, inputs);
    if (same >= 0 || std::find(inputs.begin(), inputs.end(), f) != inputs.end())
      usage("--out " + o.out + " would write " + f + " over the input " + (same >= 0 ? inputs[(size_t)same] : f) +
            "; the files written need names of their own");
  }
}

}  // namespace

namespace {

// Gives back finished and checked options, or throws. When help was asked for, it sets help and
// returns options that have not been checked, which the caller must not use.
importer::importoptions parse(int argc, char** argv, bool& help) {
  importer::importoptions o;
  clivalues v;
  CLI::App app{DESCRIPTION, NAME};
  app.footer(FOOTER);
  addoptions(app, o, v);
  try {
    // CallForHelp is itself a kind of ParseError, so its handler has to stand first; otherwise
    // --help would end as a mistake on the command line.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    fputs(app.help().c_str(), stdout);
    help = true;
    return o;
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    // The parser's text may span several lines; it is joined into one for the message.
    std::replace(what.begin(), what.end(), '\n', ' ');
    usage(what);
  }
  pickinput(v, o);
  pickpositions(v, o);
  picklines(v, o);
  if (!v.sexes.empty()) {
    if (v.sexes != "1" && v.sexes != "2") usage("--sexes needs 1 or 2, not \"" + v.sexes + "\"");
    o.sexes = v.sexes[0] - '0';
  }
  if (app.count("--chromosomes")) pickchromosomes(v.chromosomes, o);
  // The count tells an empty value from an absent option. Without this check an empty name would
  // pass for a cross without a sex chromosome.
  if (app.count("--x-chromosome") && o.xchromosome.empty()) usage("--x-chromosome needs a chromosome name");
  picksexchromosome(v, o);
  checkformat(o);
  // Comes last because the list of input files is taken from the options as a whole.
  checkoutputs(o);
  return o;
}

// Prints nothing of its own until convert has returned, so a refused input leaves no summary and
// no list of files on standard output.
int run(int argc, char** argv) {
  bool help = false;
  const importer::importoptions o = parse(argc, argv, help);
  if (help) return 0;
  importer::notices out;
  const importer::importresult r = importer::convert(o, out);
  printf("%s: %s\n", NAME, r.summary.c_str());
  if (!r.sexline.empty()) printf("%s\n", r.sexline.c_str());
  std::string files;
  // The list comes from the same function that checkoutputs used, so the names reported are the
  // names that were compared with the inputs. Each one brings its own leading space.
  for (const std::string& f : importer::outputfiles(o.out)) files += " " + f;
  printf("wrote%s\n", files.c_str());
  printf("run it with:\n%s\n", r.command.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const tools::usageerror& e) {
    fprintf(stderr, "%s: %s\n", NAME, e.what.c_str());
    return 2;
  } catch (const inputerror& e) {
    // Flushed first so that anything already printed stands before the message when both streams
    // go to the same place.
    fflush(stdout);
    fprintf(stderr, "%s: %s\n", NAME, e.what());
    return 1;
  } catch (const std::bad_alloc&) {
    // Prints fixed text only, since building a message could need memory again.
    fprintf(stderr, "%s: out of memory\n", NAME);
    return 1;
  }
}
