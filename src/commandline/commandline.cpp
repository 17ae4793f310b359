/*
 * Turns the argument vector into a checked `commandline`, or throws a `usagemistake` for the first
 * thing it refuses. The parser only sorts arguments into the strings of `optiontexts`; number
 * formats, repeats, empty names and clashes between options are checked afterwards by the
 * functions here, so that the messages are their own. `parsecommandline` runs these steps in a
 * fixed order, since later ones rely on what earlier ones refused or filled in. The two functions
 * at the end need the number of chromosomes in the map, so they are separate from the parse and
 * report with `inputerror`, naming the map.
 */
#include "commandline/commandline.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "outputfile/safeoutput.h"
#include "model/inputerror.h"
#include "model/runoptions.h"

#ifndef ORIGINPROB_VERSION
#error "ORIGINPROB_VERSION must be defined by the build"
#endif

namespace {

// Serves both as the upper bound checked for --threads and as the number printed in its help, so
// the two cannot disagree.
constexpr unsigned int MAXTHREADS = 4096;

const char* const DESCRIPTION =
    "Origin probabilities of the F2 individuals of experimental line crosses: makes the genotypes\n"
    "consistent with Mendelian inheritance through parents and grandparents, then writes for every\n"
    "F2, chromosome and grid position the probabilities of the four founder-line origin combinations\n"
    "to the output file.\n"
    "\n"
    "Given none of --map, --pedigree, --genotypes, --output, --step and --sexes, it asks for them\n"
    "on the console instead (the dialogue) and reads the answers from standard input.\n";

const char* const FOOTER =
    "Exit status: 0 when the output file is written; 1 when an input is refused (the message names\n"
    "the file and the line) or the output cannot be written; 2 for a mistake on the command line\n"
    "(or \"internal error: ...\", a fault of the program itself). An existing output file is\n"
    "replaced only by a complete new one.";

// Callers rely on this not returning: the code after a failed check goes on as if the value were
// good.
[[noreturn]] void mistake(const std::string& what) { throw usagemistake{what}; }

std::string inquotes(const std::string& s) { return "\"" + s + "\""; }

bool alldigits(const std::string& s) {
  // A sign, a blank or a decimal point fails here, and so does the empty text, which `all_of`
  // alone would accept.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number of digits only, from lo to hi.
bool wholenumber(const std::string& s, long long lo, long long hi, long long& v) {
  // Twelve digits fit a long long, so strtoll cannot overflow. Leading zeros count towards the
  // twelve. `v` is written even when the range test then fails, so callers use it only after a
  // true result.
  if (!alldigits(s) || s.size() > 12) return false;
  v = std::strtoll(s.c_str(), nullptr, 10);
  return v >= lo && v <= hi;
}

// The step: a positive finite number in decimal notation, all of the text.
bool positivenumber(const std::string& s, double& v) {
  // The character filter keeps out forms that strtod would accept: leading blanks, "inf", "nan"
  // and hexadecimal such as 0x10.
  if (s.empty() || s.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  // What passes the filter can still be no number: "1-2" stops at the second sign, "1e999" becomes
  // infinite and "-1" is not positive. Each fails one of these three tests.
  return *end == '\0' && std::isfinite(v) && v > 0;
}

// "2,5-7": numbers from 1 and ranges, separated by commas.
std::vector<chromosomerange> chromosomelist(const std::string& text) {
  // Built before the loop because each malformed item gets the same message, which quotes the
  // whole list and not the item.
  const std::string bad = "--chromosomes needs chromosome numbers (from 1) and ranges separated by "
                          "commas, such as 2,5-7, not " + inquotes(text);
  std::vector<chromosomerange> ranges;
  size_t at = 0;
  while (true) {
    const size_t comma = text.find(',', at);
    // After a trailing comma `at` equals the length of the text, which substr allows; the item is
    // then empty and refused as no number, as is the gap in "2,,5".
    const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    const size_t dash = item.find('-');
    long long first = 0, last = 0;
    // Without a dash this substr is the whole item. "-5" leaves an empty first number, "5-" an
    // empty last one, and "1-2-3" leaves "2-3" as the last; all are refused. The upper bound keeps
    // the casts to int below in range.
    if (!wholenumber(item.substr(0, dash), 1, 2147483647, first)) mistake(bad);
    last = first;
    if (dash != std::string::npos && !wholenumber(item.substr(dash + 1), 1, 2147483647, last)) mistake(bad);
    if (last < first)
      mistake("--chromosomes has the range " + item + ", which runs backwards (write " + std::to_string(last) +
              "-" + std::to_string(first) + ")");
    ranges.push_back({(int)first, (int)last});
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  // Once sorted by first number, comparing neighbours is enough to find any overlap. "5-7,2,6"
  // becomes 2, 5-7, 6, and 6 <= 7 reports chromosome 6. The result is ascending and disjoint,
  // which `selectedchromosomes` builds on.
  std::sort(ranges.begin(), ranges.end(),
            [](const chromosomerange& a, const chromosomerange& b) { return a.first < b.first; });
  for (size_t i = 1; i < ranges.size(); i++)
    if (ranges[i].first <= ranges[i - 1].last)
      mistake("--chromosomes names chromosome " + std::to_string(ranges[i].first) + " twice, in " + inquotes(text));
  return ranges;
}

}  // namespace

namespace {

// The values of the options as they stand on the command line, before they
// are checked.
struct optiontexts {
  // Kept as text, so an option that was not given looks the same as one given as "". Code that
  // must tell them apart asks the parser for the option's count.
  std::string map, pedigree, genotypes, output, step, sexes, threads, chromosomes, corrections, qc;
  std::string xchromosome, heterogametic;
  bool quiet = false, progress = false;
};

// An option that takes a value, with the text it is read into.
struct valueoption {
  const char* name;
  // Points into an `optiontexts` owned by the caller, which has to stay alive and in place until
  // parsing is over.
  std::string* value;
  const char* type;
  std::string help;
};

// The options that take a value, read into `texts`; `cores` is the default
// number of worker threads, for the help.
std::vector<valueoption> valueoptions(optiontexts& texts, unsigned int cores) {
  return {
      {"--map", &texts.map, "FILE", "The genetic map (marker info file); required"},
      {"--pedigree", &texts.pedigree, "FILE", "The pedigree file; required"},
      {"--genotypes", &texts.genotypes, "FILE", "The marker genotypes (marker data file); required"},
      {"--output", &texts.output, "FILE",
       "Where to write the probabilities; required. Written\nwhole or not at all; not one of the inputs"},
      {"--step", &texts.step, "CM",
       "Discretization step: the spacing of the analysis\ngrid, in cM, a positive number; required"},
      {"--sexes", &texts.sexes, "1|2", "Sexes in the map: 1, one map for both, or 2, a map\nper sex (default: 1)"},
      {"--threads", &texts.threads, "N",
       "Worker threads, 1 to " + std::to_string(MAXTHREADS) + " (default: all\navailable cores, " +
           std::to_string(cores) + " here)"},
      {"--chromosomes", &texts.chromosomes, "LIST",
       "Analyse only these chromosomes, by their numbers in\nthe map: numbers and ranges such as 2,5-7, each\n"
       "chromosome once (default: every chromosome)"},
      {"--corrections", &texts.corrections, "FILE",
       "Write every genotype that the correction changed\nto FILE, a CSV table (default: none)"},
      {"--qc", &texts.qc, "PREFIX",
       "Write the genotype QC tables PREFIX.markers.csv\nand PREFIX.individuals.csv (default: none)"},
      {"--x-chromosome", &texts.xchromosome, "N",
       "Chromosome N of the map is the sex chromosome: only\nthe homogametic parent recombines it, and the\n"
       "heterogametic F2 carry one copy (default: none)"},
      {"--heterogametic", &texts.heterogametic, "SEX",
       "The sex with one copy of the sex chromosome: male\n(XY) or female (ZW); needs --x-chromosome\n"
       "(default: male)"},
  };
}

// Sets up the parser with the help, the version and every option.
void defineoptions(CLI::App& app, const std::vector<valueoption>& values, optiontexts& texts) {
  app.footer(FOOTER);
  app.get_formatter()->column_width(22);
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.set_version_flag("--version", "originprob " ORIGINPROB_VERSION, "Print the version and exit");
  // TakeLast lets a repeated option through the parser instead of raising its own error; the count
  // still shows the repeat, and `refuserepeatedandempty` refuses it later.
  for (const valueoption& o : values)
    app.add_option(o.name, *o.value, o.help)
        ->type_name(o.type)
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Without the override ban, "--quiet=false" would be accepted as a value; with it the parser
  // raises an error that `refuseparseerror` rewords.
  app.add_flag("--quiet", texts.quiet,
               "Leave out the per-marker lines of the map and the\nlog-likelihood of every individual on "
               "standard\noutput; warnings and errors stay (default: off)")
      ->disable_flag_override();
  app.add_flag("--progress", texts.progress,
               "Show the progress line on standard error also when\nit is no terminal, and with the dialogue "
               "(default:\nonly on a terminal, never with the dialogue)")
      ->disable_flag_override();
}

// An option that needs a value and is followed by another option has none
// (the parser would take the option's name as the value).
void refusemissingvalues(int argc, char** argv, const std::vector<valueoption>& values) {
  for (int i = 1; i < argc; i++) {
    // Only the two-word form is caught here. "--map=" is a different word and is left to the
    // parser, and a value that starts with two dashes can be given only as "--map=--name".
    const std::string arg = argv[i];
    for (const valueoption& o : values)
      if (arg == o.name && (i + 1 == argc || std::strncmp(argv[i + 1], "--", 2) == 0))
        mistake(arg + " needs a value");
  }
}

// Arguments left over by the parser: the first unknown option, or else the
// first argument that is no option.
[[noreturn]] void refuseextras(const CLI::App& app) {
  const std::vector<std::string> extra = app.remaining();
  std::string first = extra.empty() ? std::string() : extra.front();
  for (const std::string& e : extra)
    if (!e.empty() && e[0] == '-') {
      // An unknown option leaves its value behind as well, so the option is the better thing to
      // name: for "x --bogus 5" the message is about --bogus, not x.
      first = e;
      break;
    }
  // The value is cut off, so "--stp=1" is reported as "--stp"; without an equals sign substr keeps
  // the whole word.
  if (!first.empty() && first[0] == '-') mistake("unknown option " + inquotes(first.substr(0, first.find('='))));
  mistake("unexpected argument " + inquotes(first));
}

// Any other refusal of the parser: a value missing at the end ("--map="), a
// value given to a flag.
[[noreturn]] void refuseparseerror(const CLI::ParseError& e, const std::vector<valueoption>& values) {
  // Comparing strstr's result with the start of the message makes this a prefix test: the option
  // must open the message, not merely occur in it.
  for (const valueoption& o : values)
    if (std::strstr(e.what(), o.name) == e.what()) mistake(std::string(o.name) + " needs a value");
  // The two dashes are skipped because the parser's message may name the flag without them.
  for (const char* flag : {"--quiet", "--progress"})
    if (std::strstr(e.what(), flag + 2)) mistake(std::string(flag) + " takes no value");
  mistake(e.what());
}

// Parses the arguments; prints the help or the version and returns false for
// --help and --version.
bool parsearguments(CLI::App& app, int argc, char** argv, const std::vector<valueoption>& values) {
  try {
    // Writes the values straight into the strings that the entries of `values` point to.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    fputs(app.help().c_str(), stdout);
    return false;
  } catch (const CLI::CallForVersion& e) {
    printf("%s\n", e.what());
    return false;
  } catch (const CLI::ExtrasError&) {
    // The handlers for help, version and extras must stand before the one for ParseError, their
    // common base, which would otherwise catch them all.
    refuseextras(app);
  } catch (const CLI::ParseError& e) {
    refuseparseerror(e, values);
  }
  return true;
}

// Every option once, and no file option with an empty name.
void refuserepeatedandempty(const CLI::App& app, const std::vector<valueoption>& values) {
  for (const valueoption& o : values)
    if (app[o.name]->count() > 1) mistake(std::string(o.name) + " is given twice");

  // The count is tested first because an option that was not given would also read as empty, and
  // --corrections and --qc may be left out.
  for (const char* file : {"--map", "--pedigree", "--genotypes", "--output", "--corrections", "--qc"})
    if (app.count(file) && app[file]->as<std::string>().empty())
      mistake(std::string(file) + " needs a file name, not \"\"");
}

// --x-chromosome and --heterogametic; the second only with the first.
void takesexchromosome(const CLI::App& app, const optiontexts& texts, commandline& cl) {
  if (app.count("--x-chromosome")) {
    long long n = 0;
    if (!wholenumber(texts.xchromosome, 1, 2147483647, n))
      mistake("--x-chromosome needs the number (from 1) of a chromosome of the map, not " +
              inquotes(texts.xchromosome));
    cl.xchromosome = (int)n;
  }
  if (app.count("--heterogametic")) {
    if (texts.heterogametic != "male" && texts.heterogametic != "female")
      mistake("--heterogametic needs male (XY) or female (ZW), not " + inquotes(texts.heterogametic));
    // A number taken above is at least 1, so 0 stands for no sex chromosome. This is why
    // --x-chromosome is handled first, whatever the order on the command line.
    if (cl.xchromosome == 0) mistake("--heterogametic needs --x-chromosome, the number of the sex chromosome");
    cl.zw = texts.heterogametic == "female";
  }
}

// Checks the values given and takes them into `cl`.
void takevalues(const CLI::App& app, const optiontexts& texts, commandline& cl) {
  cl.map = texts.map;
  cl.pedigree = texts.pedigree;
  cl.genotypes = texts.genotypes;
  cl.output = texts.output;
  // Options that were not given leave the fields of `cl` as the caller set them; this holds for
  // the step, sexes, threads and chromosomes.
  if (app.count("--step") && !positivenumber(texts.step, cl.step))
    mistake("--step needs a positive number of cM, such as 1 or 0.5, not " + inquotes(texts.step));
  if (app.count("--sexes")) {
    if (texts.sexes != "1" && texts.sexes != "2") mistake("--sexes needs 1 or 2, not " + inquotes(texts.sexes));
    cl.sexes = texts.sexes[0] - '0';
  }
  if (app.count("--threads")) {
    long long n = 0;
    if (!wholenumber(texts.threads, 1, MAXTHREADS, n))
      mistake("--threads needs a whole number from 1 to " + std::to_string(MAXTHREADS) + ", not " +
              inquotes(texts.threads));
    cl.threads = (unsigned int)n;
  }
  if (app.count("--chromosomes")) cl.chromosomes = chromosomelist(texts.chromosomes);
  cl.quiet = texts.quiet;
  cl.progress = texts.progress;
  cl.corrections = texts.corrections;
  cl.qc = texts.qc;
  takesexchromosome(app, texts, cl);
}

// A table's file is none of the run's inputs and not its output.
void refusetableover(const char* option, const std::string& name, const commandline& cl) {
  // A result of 0 or more is the index of the matching name, a negative one means no match. The
  // output is in the list too, since a table would overwrite it.
  if (sameinput(name, {cl.map, cl.pedigree, cl.genotypes, cl.output}) >= 0)
    mistake(std::string(option) + " would write " + inquotes(name) +
            ", which is an input or the output of the run; the table needs a name of its own");
}

// The settings of the run: all of them, or none for the dialogue; and the
// output and the tables none of the inputs.
void checksettings(const CLI::App& app, commandline& cl) {
  const char* const settings[] = {"--map", "--pedigree", "--genotypes", "--output", "--step", "--sexes"};
  // One setting is enough to leave the dialogue: "--map m" alone goes on to the complaint that
  // --pedigree is required, while "--quiet" alone still gives the dialogue.
  cl.dialogue = std::none_of(std::begin(settings), std::end(settings), [&](const char* s) { return app.count(s) > 0; });
  // In the dialogue the file names are still empty here, so there is nothing to compare.
  if (cl.dialogue) return;
  for (const char* s : settings)
    if (std::strcmp(s, "--sexes") != 0 && app.count(s) == 0) mistake(std::string(s) + " is required");
  const int same = sameinput(cl.output, {cl.map, cl.pedigree, cl.genotypes});
  if (same >= 0) {
    // Must keep the order of the list passed to `sameinput`, as must the choice of `name` below:
    // index 1 is the pedigree in all three.
    const char* const inputs[] = {"--map", "--pedigree", "--genotypes"};
    const std::string& name = same == 0 ? cl.map : same == 1 ? cl.pedigree : cl.genotypes;
    mistake("--output " + inquotes(cl.output) + " is the file of " + inputs[same] + " " + inquotes(name) +
            "; the output needs a name of its own");
  }
  if (!cl.corrections.empty()) refusetableover("--corrections", cl.corrections, cl);
  if (!cl.qc.empty()) {
    // The names compared are the two files made from the prefix, not the prefix itself: "--qc run"
    // is refused when the map is run.markers.csv.
    refusetableover("--qc", cl.qc + ".markers.csv", cl);
    refusetableover("--qc", cl.qc + ".individuals.csv", cl);
  }
}

}  // namespace

commandaction parsecommandline(int argc, char** argv, commandline& cl) {
  optiontexts texts;
  cl.arguments.assign(argv, argv + argc);
  // `values` points into `texts`, and the parser binds to the same strings, so both must live
  // through the whole function.
  const std::vector<valueoption> values = valueoptions(texts, workerthreads(0));
  CLI::App app{DESCRIPTION, "originprob"};
  defineoptions(app, values, texts);
  // Comes before the parse, so "--map --help" is a missing value and does not print the help.
  refusemissingvalues(argc, argv, values);
  if (!parsearguments(app, argc, argv, values)) return commandaction::done;
  refuserepeatedandempty(app, values);
  // Repeats are already refused, so each text is the only one given. `checksettings` follows
  // because it compares the names stored in `cl` here.
  takevalues(app, texts, cl);
  checksettings(app, cl);
  return commandaction::run;
}

std::vector<int> selectedchromosomes(const std::vector<chromosomerange>& ranges, int count,
                                     const std::string& mapname) {
  std::vector<int> list;
  // An empty list means no selection was made, which the help describes as every chromosome.
  if (ranges.empty()) return list;
  // All ranges are checked before any is expanded, so 1-2147483647 is refused without filling the
  // list. The message names the first number the map lacks: with 5 chromosomes, 4-8 gives max(4,
  // 6) = 6 and 9-10 gives 9.
  for (const chromosomerange& r : ranges)
    if (r.last > count)
      throw inputerror(formatmessage("%s: --chromosomes names chromosome %d, but the map has %d chromosome%s",
                                     mapname.c_str(), std::max(r.first, count + 1), count,
                                     count == 1 ? "" : "s"));
  // Since the ranges are sorted and disjoint, the list comes out ascending and without duplicates:
  // 2,5-7 gives 2, 5, 6, 7.
  for (const chromosomerange& r : ranges)
    for (int c = r.first; c <= r.last; c++) list.push_back(c);
  return list;
}

void checksexchromosome(int n, int count, const std::string& mapname) {
  // Only the upper end is tested, as the parse already refuses numbers below 1; an `n` of 0
  // passes.
  if (n > count)
    throw inputerror(formatmessage("%s: --x-chromosome names chromosome %d, but the map has %d chromosome%s",
                                   mapname.c_str(), n, count, count == 1 ? "" : "s"));
}
