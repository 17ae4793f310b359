// The command line of the program: mistakes, defaults, --help and --version,
// and a run with options that is the dialogue's run.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "programs/runargs.h"
#include "testutil.h"

using mainutil::goldenrun;
using mainutil::lines;
using mainutil::runargs;
using testutil::tempdir;

namespace {

// Runs the program with many argument lists in temporary directories and compares exit status,
// standard output, standard error and the files left behind with exact expectations. A table of
// mistaken command lines feeds one parameterized test. The help text is parsed into a map from
// option to description, which is checked against the expected names and defaults and against the
// manual page. The later tests take a stored dialogue run and repeat it with options, so its
// output, with the questions removed, is the reference. Tests that expect a refusal first put
// known text in the output file, so that a touched file shows.
const char* const EARLIER = "earlier output\n";
const char* const MAP = "1 2\n2 1 2\n0 0 10\n";
const char* const PED = "1\n1 0 0 1 1\n2 0 0 2 2\n3 2 1 1\n4 2 1 2\n5 2 1 1\n6 2 1 2\n7 4 3 1\n";
const char* const DATA = "1 1 1 1 1\n2 2 2 2 2\n3 1 2 1 2\n4 1 2 1 2\n7 1 1 1 2\n";

// The options of a complete run on the small fixture, with `name` replaced by
// `value` (or left out when `value` is null).
std::vector<std::string> full(const std::string& name = "", const char* value = "") {
  // The order here is the order on the command line. Rows that append with plus() rely on these
  // options coming first, so that an added "--map" is the second one.
  const std::pair<std::string, std::string> all[] = {
      {"--map", "map.txt"}, {"--pedigree", "ped.txt"}, {"--genotypes", "data.txt"}, {"--output", "out.txt"},
      {"--step", "1"}};
  std::vector<std::string> a;
  for (const auto& [n, v] : all) {
    if (n == name && !value) continue;
    a.push_back(n);
    a.push_back(n == name ? value : v);
  }
  return a;
}

// Takes `a` by value, so the list that full() built is extended as a copy and the caller's own
// vector stays as it was.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// One mistaken command line and the complaint expected for it. `name` becomes part of a test name,
// so it has to be unique in the table and made of letters, digits or underscores.
struct usagecase {
  std::string name;
  std::vector<std::string> args;
  std::string message;  // between "originprob: " and " (see originprob --help)"
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// usagecase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const usagecase& c, std::ostream* os) { *os << c.name; }

// Builds the table when the suite is instantiated. The messages that several rows share are put
// together from a common beginning and the refused value in quotes, so a changed wording is edited
// in one place.
std::vector<usagecase> usagecases() {
  const std::string stepbad = "--step needs a positive number of cM, such as 1 or 0.5, not ";
  const std::string sexesbad = "--sexes needs 1 or 2, not ";
  const std::string threadsbad = "--threads needs a whole number from 1 to 4096, not ";
  const std::string listbad =
      "--chromosomes needs chromosome numbers (from 1) and ranges separated by commas, such as 2,5-7, not ";
  // Some rows hold more than one mistake and so fix which is reported. "--map map.txt ped.txt"
  // also lacks four required options, yet the stray argument is named; "--sexes 2" lacks all five,
  // and --map is the one named. A new row should hold a single mistake unless it is meant to fix
  // such an order.
  std::vector<usagecase> c = {
      // Options and arguments that the program does not take.
      {"UnknownOption", plus(full(), {"--colour"}), "unknown option \"--colour\""},
      {"UnknownOptionWithAValue", plus(full(), {"--colour=red"}), "unknown option \"--colour\""},
      {"UnknownShortOption", {"-x"}, "unknown option \"-x\""},
      {"MisspelledOption", {"--chromosome", "2"}, "unknown option \"--chromosome\""},
      {"StrayArgument", plus(full(), {"extra.txt"}), "unexpected argument \"extra.txt\""},
      {"SecondValueAfterAnOption", {"--map", "map.txt", "ped.txt"}, "unexpected argument \"ped.txt\""},
      // Values that are missing or given twice.
      {"ValueMissingAtTheEnd", plus(full("--step", nullptr), {"--step"}), "--step needs a value"},
      {"ValueMissingBeforeAnOption", {"--map", "--pedigree", "ped.txt"}, "--map needs a value"},
      {"EmptyValueAfterEquals", {"--threads="}, "--threads needs a value"},
      {"EmptyFileName", full("--genotypes", ""), "--genotypes needs a file name, not \"\""},
      {"MapTwice", plus(full(), {"--map", "map.txt"}), "--map is given twice"},
      {"OutputTwice", plus(full(), {"--output=other.txt"}), "--output is given twice"},
      {"StepTwice", plus(full(), {"--step", "1"}), "--step is given twice"},
      {"ThreadsTwice", plus(full(), {"--threads", "2", "--threads", "2"}), "--threads is given twice"},
      {"FlagWithAValue", plus(full(), {"--quiet=yes"}), "--quiet takes no value"},
      {"ProgressWithAValue", plus(full(), {"--progress=1"}), "--progress takes no value"},
      // Required options: any of the settings asks for all of them.
      {"MapMissing", full("--map", nullptr), "--map is required"},
      {"PedigreeMissing", full("--pedigree", nullptr), "--pedigree is required"},
      {"GenotypesMissing", full("--genotypes", nullptr), "--genotypes is required"},
      {"OutputMissing", full("--output", nullptr), "--output is required"},
      {"StepMissing", full("--step", nullptr), "--step is required"},
      {"OnlyTheNumberOfSexes", {"--sexes", "2"}, "--map is required"},
      // Values that are not what the option takes, never read in part.
      {"StepWithDecimalComma", full("--step", "1,5"), stepbad + "\"1,5\""},
      {"StepWithUnit", full("--step", "1cM"), stepbad + "\"1cM\""},
      {"StepZero", full("--step", "0"), stepbad + "\"0\""},
      {"StepNegative", full("--step", "-0.5"), stepbad + "\"-0.5\""},
      {"StepNaN", full("--step", "nan"), stepbad + "\"nan\""},
      {"StepInfinite", full("--step", "inf"), stepbad + "\"inf\""},
      {"StepOverflows", full("--step", "1e400"), stepbad + "\"1e400\""},
      {"StepHexadecimal", full("--step", "0x1p0"), stepbad + "\"0x1p0\""},
      {"StepWithSpace", full("--step", " 1"), stepbad + "\" 1\""},
      {"SexesThree", plus(full(), {"--sexes", "3"}), sexesbad + "\"3\""},
      {"SexesZero", plus(full(), {"--sexes", "0"}), sexesbad + "\"0\""},
      {"SexesDecimal", plus(full(), {"--sexes", "1.0"}), sexesbad + "\"1.0\""},
      {"SexesLeadingZero", plus(full(), {"--sexes", "01"}), sexesbad + "\"01\""},
      {"SexesWord", plus(full(), {"--sexes", "one"}), sexesbad + "\"one\""},
      {"ThreadsWord", plus(full(), {"--threads", "x"}), threadsbad + "\"x\""},
      {"ThreadsZero", plus(full(), {"--threads", "0"}), threadsbad + "\"0\""},
      {"ThreadsTooMany", plus(full(), {"--threads", "4097"}), threadsbad + "\"4097\""},
      {"ThreadsHuge", plus(full(), {"--threads", "99999999999999999999"}), threadsbad + "\"99999999999999999999\""},
      {"ThreadsDecimal", plus(full(), {"--threads", "1.5"}), threadsbad + "\"1.5\""},
      {"ThreadsNegative", plus(full(), {"--threads", "-2"}), threadsbad + "\"-2\""},
      {"ThreadsWithText", plus(full(), {"--threads", "2x"}), threadsbad + "\"2x\""},
      {"ChromosomesEmptyItem", plus(full(), {"--chromosomes", "2,,5"}), listbad + "\"2,,5\""},
      {"ChromosomesTrailingComma", plus(full(), {"--chromosomes", "2,"}), listbad + "\"2,\""},
      {"ChromosomesZero", plus(full(), {"--chromosomes", "0"}), listbad + "\"0\""},
      {"ChromosomesWord", plus(full(), {"--chromosomes", "X"}), listbad + "\"X\""},
      {"ChromosomesOpenRange", plus(full(), {"--chromosomes", "2-"}), listbad + "\"2-\""},
      {"ChromosomesNegative", plus(full(), {"--chromosomes", "-3"}), listbad + "\"-3\""},
      {"ChromosomesSpaces", plus(full(), {"--chromosomes", "2, 5"}), listbad + "\"2, 5\""},
      {"ChromosomesThreeParts", plus(full(), {"--chromosomes", "1-2-3"}), listbad + "\"1-2-3\""},
      {"ChromosomesBeyond32Bits", plus(full(), {"--chromosomes", "4294967297"}), listbad + "\"4294967297\""},
      {"ChromosomesBackwards", plus(full(), {"--chromosomes", "7-5"}),
       "--chromosomes has the range 7-5, which runs backwards (write 5-7)"},
      {"ChromosomesRepeated", plus(full(), {"--chromosomes", "3,3"}), "--chromosomes names chromosome 3 twice, in \"3,3\""},
      {"ChromosomesOverlapping", plus(full(), {"--chromosomes", "6,5-7"}),
       "--chromosomes names chromosome 6 twice, in \"6,5-7\""},
      // The sex chromosome: a map number, male or female, and the sex only with the chromosome.
      {"SexChromosomeZero", plus(full(), {"--x-chromosome", "0"}),
       "--x-chromosome needs the number (from 1) of a chromosome of the map, not \"0\""},
      {"SexChromosomeWord", plus(full(), {"--x-chromosome", "X"}),
       "--x-chromosome needs the number (from 1) of a chromosome of the map, not \"X\""},
      {"SexChromosomeBeyond32Bits", plus(full(), {"--x-chromosome", "2147483648"}),
       "--x-chromosome needs the number (from 1) of a chromosome of the map, not \"2147483648\""},
      {"SexChromosomeTwice", plus(full(), {"--x-chromosome", "1", "--x-chromosome", "1"}),
       "--x-chromosome is given twice"},
      {"SexChromosomeWithoutValue", plus(full(), {"--x-chromosome", "--quiet"}), "--x-chromosome needs a value"},
      {"HeterogameticWithoutSexChromosome", plus(full(), {"--heterogametic", "female"}),
       "--heterogametic needs --x-chromosome, the number of the sex chromosome"},
      {"HeterogameticWithoutSexChromosomeInTheDialogue", {"--heterogametic", "male"},
       "--heterogametic needs --x-chromosome, the number of the sex chromosome"},
      {"HeterogameticUnknown", plus(full(), {"--x-chromosome", "1", "--heterogametic", "ZW"}),
       "--heterogametic needs male (XY) or female (ZW), not \"ZW\""},
      {"HeterogameticCapitalised", plus(full(), {"--x-chromosome", "1", "--heterogametic", "Female"}),
       "--heterogametic needs male (XY) or female (ZW), not \"Female\""},
      // An output that is one of the inputs.
      {"OutputIsTheMap", full("--output", "map.txt"),
       "--output \"map.txt\" is the file of --map \"map.txt\"; the output needs a name of its own"},
      {"OutputIsThePedigreeThroughALink", full("--output", "pedlink.txt"),
       "--output \"pedlink.txt\" is the file of --pedigree \"ped.txt\"; the output needs a name of its own"},
      {"OutputIsTheGenotypesByAnotherName", full("--output", "./data.txt"),
       "--output \"./data.txt\" is the file of --genotypes \"data.txt\"; the output needs a name of its own"},
  };
  return c;
}

// Carries only the parameter. The directory is made in the test body, so each row starts with
// fresh files and no row sees what another one left.
class Usage : public testing::TestWithParam<usagecase> {};

// One line naming the option, status 2, and nothing read or written.
TEST_P(Usage, OneLineNamingTheOptionAndStatus2) {
  const usagecase& c = GetParam();
  tempdir dir;
  // The input files are well formed and present for every row, so a refusal can only come from the
  // arguments and not from a file that cannot be opened.
  dir.write("map.txt", MAP);
  dir.write("ped.txt", PED);
  dir.write("data.txt", DATA);
  // Opening the output for writing before the arguments are checked would empty this file, and the
  // comparison below would show it.
  dir.write("out.txt", EARLIER);
  // The target is relative and resolves in the directory of the link, so pedlink.txt is ped.txt
  // under a second name. Comparing names alone would not find that; the row
  // OutputIsThePedigreeThroughALink depends on it.
  ASSERT_EQ(symlink("ped.txt", dir.file("pedlink.txt").c_str()), 0);
  // Standard input answers all six questions in the dialogue's order: step, sexes, map, pedigree,
  // genotypes, output. If a mistake were overlooked and the dialogue started, it would get usable
  // answers, and its questions on standard output would fail the test instead of leaving it
  // waiting for input.
  const auto r = runargs(dir.path, c.args, "1\n1\nmap.txt\nped.txt\ndata.txt\nout.txt\n");
  EXPECT_EQ(r.status, 2);
  // The whole text is compared, so a second complaint or a further line fails as well as a wrong
  // wording.
  EXPECT_EQ(r.err, "originprob: " + c.message + " (see originprob --help)\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(testutil::slurp(dir.file("out.txt")), EARLIER);
  // The inputs are compared too because some rows name one of them as the output; writing to
  // ./data.txt, for example, would destroy data.txt.
  EXPECT_EQ(testutil::slurp(dir.file("map.txt")), MAP);
  EXPECT_EQ(testutil::slurp(dir.file("ped.txt")), PED);
  EXPECT_EQ(testutil::slurp(dir.file("data.txt")), DATA);
  // other.txt is the second output name in the row OutputTwice. It must not come into being,
  // whichever of the two names the program might have preferred.
  EXPECT_NE(access(dir.file("other.txt").c_str(), F_OK), 0);
}

// The lambda names each test after its row instead of its index, as in
// Mistakes/Usage.OneLineNamingTheOptionAndStatus2/StepZero, so a filter on a row keeps working
// when rows are added above it.
INSTANTIATE_TEST_SUITE_P(Mistakes, Usage, testing::ValuesIn(usagecases()),
                         [](const testing::TestParamInfo<usagecase>& info) { return info.param.name; });

// ---- --help and --version ----

// The options of a help text, each with its description (its lines joined by
// spaces): "--map" -> "The genetic map ...".
std::map<std::string, std::string> helpoptions(const std::string& help) {
  std::map<std::string, std::string> opts;
  std::string current;
  bool inoptions = false;
  for (const std::string& l : lines(help)) {
    if (l == "Options:") {
      inoptions = true;
      continue;
    }
    if (!inoptions) continue;
    if (l.empty()) break;
    if (l.compare(0, 3, "  -") == 0) {
      // "  --name TYPE   description" or "  -h,--help   description"
      const size_t end = l.find(' ', 2);
      std::string names = l.substr(2, end - 2);
      // Keeps what follows the last comma, so "-h,--help" is filed under "--help" and a name
      // without a comma is kept whole.
      current = names.substr(names.rfind(',') == std::string::npos ? 0 : names.rfind(',') + 1);
      // A single space separates the name from its value type and at least two precede the
      // description, so looking for two spaces steps over " FILE". When there are none, the
      // description starts empty and is filled from the following lines.
      const size_t desc = l.find("  ", end);
      opts[current] = desc == std::string::npos ? "" : l.substr(l.find_first_not_of(' ', desc));
    } else if (!current.empty()) {
      // The indentation is replaced by one space, so a phrase that the help wraps over two lines
      // can still be found as one string.
      opts[current] += " " + l.substr(l.find_first_not_of(' '));
    }
  }
  return opts;
}

// Counts the cores this process may run on. A child process inherits the affinity mask, so the
// program started from here should report the same number. The check is an EXPECT because a
// GoogleTest ASSERT cannot be used in a function that returns a value.
int affinitycores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  return CPU_COUNT(&set);
}

TEST(Help, ListsEveryOptionWithItsDefault) {
  tempdir dir;
  for (const char* flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    const auto r = runargs(dir.path, {flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const auto opts = helpoptions(r.out);
    std::set<std::string> names;
    for (const auto& [n, d] : opts) names.insert(n);
    // Comparing whole sets fails for an option that is missing and also for one that is new, so
    // adding an option to the program means adding it here.
    EXPECT_EQ(names, (std::set<std::string>{"--help", "--version", "--map", "--pedigree", "--genotypes", "--output",
                                            "--step", "--sexes", "--threads", "--chromosomes", "--quiet",
                                            "--progress", "--corrections", "--qc", "--x-chromosome",
                                            "--heterogametic"}));
    for (const char* required : {"--map", "--pedigree", "--genotypes", "--output", "--step"})
      EXPECT_NE(opts.at(required).find("required"), std::string::npos) << required;
    const std::map<std::string, std::string> defaults = {
        {"--sexes", "(default: 1)"},
        {"--threads", "(default: all available cores, " + std::to_string(affinitycores()) + " here)"},
        {"--chromosomes", "(default: every chromosome)"},
        {"--quiet", "(default: off)"},
        {"--progress", "(default: only on a terminal, never with the dialogue)"},
        {"--x-chromosome", "(default: none)"},
        {"--heterogametic", "(default: male)"},
    };
    // Looks for the default inside the joined description, so the words around it may change
    // freely. at() throws for an option that the help does not list, which ends the test as a
    // failure.
    for (const auto& [name, text] : defaults) EXPECT_NE(opts.at(name).find(text), std::string::npos) << name;
    // The usage line and how the dialogue is chosen.
    EXPECT_NE(r.out.find("Usage: originprob [OPTIONS]\n"), std::string::npos);
    // --threads, --chromosomes, --quiet and --progress are absent from this sentence: they do not
    // count as settings, and giving only them still leads to the dialogue.
    EXPECT_NE(r.out.find("Given none of --map, --pedigree, --genotypes, --output, --step and --sexes"),
              std::string::npos);
  }
}

// The default thread count is that of the cores the process may run on.
TEST(Help, DefaultThreadsAreTheCoresOfTheAffinityMask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  // The numbers of the allowed cores are collected because they need not start at 0 or be
  // consecutive, and taskset can fail for a core outside the permitted set.
  std::vector<int> cpus;
  for (int i = 0; i < CPU_SETSIZE; i++)
    if (CPU_ISSET(i, &set)) cpus.push_back(i);
  tempdir dir;
  // Tries one core and then up to three. On a machine with a mask of 2, 5 and 9 the lists are "2"
  // and "2,5,9", and the help must say 1 and 3. With a single core both passes are the same.
  for (size_t n : {(size_t)1, std::min<size_t>(3, cpus.size())}) {
    std::string list;
    for (size_t i = 0; i < n; i++) {
      if (i) list += ',';
      list += std::to_string(cpus[i]);
    }
    const auto r = runargs(dir.path, {"--help"}, "", "taskset -c " + list);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(helpoptions(r.out).at("--threads").find("(default: all available cores, " + std::to_string(n) + " here)"),
              std::string::npos)
        << r.out;
  }
}

TEST(Help, VersionIsTheProjectVersion) {
  tempdir dir;
  const auto r = runargs(dir.path, {"--version"});
  EXPECT_EQ(r.status, 0);
  // The macro is a string literal that the compiler joins with its neighbours, so the expected
  // line is fixed when the test is built. After a version change the test has to be rebuilt
  // together with the program.
  EXPECT_EQ(r.out, "originprob " ORIGINPROB_VERSION "\n");
  EXPECT_EQ(r.err, "");
  const std::string v = ORIGINPROB_VERSION;
  // The version has exactly two dots and otherwise only digits; a suffix such as "-rc1" would fail
  // the next check.
  ASSERT_EQ(std::count(v.begin(), v.end(), '.'), 2) << v;
  EXPECT_EQ(v.find_first_not_of("0123456789."), std::string::npos) << v;
}

// The manual page lists the options of --help, with the same value names.
TEST(Help, ManualPageAgreesWithTheHelp) {
  tempdir dir;
  const auto help = helpoptions(runargs(dir.path, {"--help"}).out);
  const std::string page = testutil::slurp(SOURCE_DIR "/docs/man/originprob.1");
  const size_t from = page.find(".SH OPTIONS\n");
  ASSERT_NE(from, std::string::npos);
  // Cuts out the section up to the next heading. The search starts one character on so that it
  // looks past the heading just found; if no heading follows, the length becomes huge and substr
  // takes the rest of the page.
  const std::string options = page.substr(from, page.find("\n.SH ", from + 1) - from);
  // ".BI \-\-map " FILE"" or ".B \-\-quiet": the option and its value name.
  std::map<std::string, std::string> manual;
  std::vector<std::string> ls = lines(options);
  // The option stands on the line after ".TP", so the loop stops one line early to keep ls[i + 1]
  // inside the vector.
  for (size_t i = 0; i + 1 < ls.size(); i++) {
    if (ls[i] != ".TP") continue;
    const std::string& l = ls[i + 1];
    // Searches for the escaped dashes as they stand in the page source. Starting at the first pair
    // skips the macro name and any short form in front of the long one; a tagged paragraph without
    // a long option is passed over.
    const size_t dash = l.find("\\-\\-");
    if (dash == std::string::npos) continue;
    std::string rest = l.substr(dash);
    std::string name;
    size_t k = 0;
    // Copies up to the first space and leaves out the backslashes, so "\-\-map" becomes "--map",
    // the key that helpoptions() uses.
    for (; k < rest.size() && rest[k] != ' '; k++)
      if (rest[k] != '\\') name += rest[k];
    std::string value = rest.substr(k);
    // What remains after the name still has the quotes and the space of the macro argument;
    // removing them leaves FILE, or nothing for a flag.
    value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return c == '"' || c == ' '; }), value.end());
    manual[name] = value;
  }
  std::set<std::string> helpnames, manualnames;
  for (const auto& [n, d] : help) helpnames.insert(n);
  for (const auto& [n, v] : manual) manualnames.insert(n);
  EXPECT_EQ(manualnames, helpnames);
  const std::string helptext = runargs(dir.path, {"--help"}).out;
  for (const auto& [n, v] : manual) {
    SCOPED_TRACE(n);
    // The closing space makes the match end at a whole word: "--map FILE " would not be satisfied
    // by a longer value name that merely begins with FILE.
    const size_t at = helptext.find(n + (v.empty() ? "" : " " + v) + " ");
    ASSERT_NE(at, std::string::npos) << v;
    // The character before the match must be a space or the comma of "-h,--help", so a name is not
    // accepted as the tail of a longer one.
    EXPECT_TRUE(helptext[at - 1] == ' ' || helptext[at - 1] == ',') << v;
  }
  // Every default of the help is in the page.
  for (const char* text : {"(default: 1)", "(default: all available cores)", "(default: every chromosome)"})
    EXPECT_NE(options.find(text), std::string::npos) << text;
}

// ---- A run with options is the dialogue's run ----

class OptionsRun : public testing::TestWithParam<const char*> {};

// The same output file, the same standard error and status, and the same
// standard output but for the six questions of the dialogue.
TEST_P(OptionsRun, IsTheDialogueRunWithoutTheQuestions) {
  goldenrun g(GetParam());
  // Standard input holds answers that must not be read.
  const auto r = runargs(g.dir.path, g.options(), "1\n1\nx\ny\nz\nother.txt\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // Compared inside EXPECT_TRUE so that a difference prints a short remark and not two complete
  // output files.
  EXPECT_TRUE(g.written() == g.output) << "output file differs";
  EXPECT_EQ(r.err, g.err);
  // An empty result means that the questions could not all be found in the stored text. The test
  // stops there, since comparing with an empty reference would say nothing about the program.
  const std::string want = mainutil::withoutprompts(g.out);
  ASSERT_FALSE(want.empty()) << "a question is missing from the dialogue's standard output";
  // Exactly the questions differ, nothing else.
  size_t questions = 0;
  // Adds up the lengths of the questions. The reference must be shorter than the stored output by
  // exactly this sum, which shows that removing the questions took away no other text.
  for (const std::string& p : mainutil::prompts()) questions += p.size();
  EXPECT_EQ(want.size() + questions, g.out.size());
  EXPECT_TRUE(r.out == want) << r.out.substr(0, 300);
  EXPECT_NE(access(g.dir.file("other.txt").c_str(), F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(Golden, OptionsRun, testing::Values("example", "outbred2s", "inbred66"));

// Without --sexes, --threads and --chromosomes: one sex, all cores, the whole map.
TEST(OptionsDefaults, OneSexAllCoresWholeMap) {
  for (const char* name : {"example", "inbred66"}) {
    SCOPED_TRACE(name);
    goldenrun g(name);
    // Guards the choice of fixtures: leaving out --sexes can only reproduce a stored run that was
    // itself made with one sex.
    ASSERT_EQ(g.answers[1], "1");
    // With false, options() leaves out --sexes, so the program has to fall back on its own
    // default.
    const auto r = runargs(g.dir.path, g.options(false));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(g.written() == g.output);
    EXPECT_EQ(r.out, mainutil::withoutprompts(g.out));
    EXPECT_EQ(r.err, g.err);
  }
  // Two sexes in the map need --sexes 2: read as one, the map is refused.
  goldenrun g("outbred2s");
  g.dir.write(g.answers[5], EARLIER);
  const auto r = runargs(g.dir.path, g.options(false));
  // Status 1 and not 2: the command line itself is valid, and the trouble shows only when the map
  // is read.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is the number of sexes (1) right"), std::string::npos) << r.err;
  EXPECT_EQ(g.written(), EARLIER);
}

// The thread count changes nothing of what a run writes.
TEST(OptionsThreads, OneAndSevenThreadsWriteTheSame) {
  goldenrun g("outbred2s");
  std::string written[2];
  testutil::runresult r[2];
  const char* counts[] = {"1", "7"};
  // Both runs write to the same output file, so its content is taken after each run; read after
  // the loop, it would be that of the seven threads twice.
  for (int i = 0; i < 2; i++) {
    r[i] = runargs(g.dir.path, g.options(true, {"--threads", counts[i]}));
    written[i] = g.written();
    EXPECT_EQ(r[i].status, 0) << r[i].err;
  }
  EXPECT_TRUE(written[0] == written[1]);
  // The two runs could agree and both be wrong, so one of them is also held against the stored
  // output.
  EXPECT_TRUE(written[0] == g.output);
  EXPECT_EQ(r[0].out, r[1].out);
  EXPECT_EQ(r[0].err, r[1].err);
  EXPECT_EQ(r[0].out, mainutil::withoutprompts(g.out));
}

// The options of how a run is carried out go with the dialogue too: no
// setting among them, so the questions are asked.
TEST(OptionsWithTheDialogue, ThreadsAndQuietGoWithTheAnswers) {
  goldenrun g("outbred2s");
  auto r = runargs(g.dir.path, {"--threads", "3"}, g.answertext());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(g.written() == g.output);
  // Here the questions are part of the expected text, so it is compared with the whole of g.out
  // and not with the version without prompts.
  EXPECT_EQ(r.out, g.out);
  EXPECT_EQ(r.err, g.err);

  r = runargs(g.dir.path, {"--quiet"}, g.answertext());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(g.written() == g.output);
  // The questions run together because the answers come from standard input and their line ends
  // are not echoed. After the map question come one line for each of the three chromosomes and the
  // summary, 3 times 25 being 75 markers, and then directly the next question: no position line
  // stands between.
  const std::string start =
      "Discretization step: Number of sexes in map: Marker info file: Number on ch 1: 25 \n"
      "Number on ch 2: 25 \nNumber on ch 3: 25 \n3 chromosomes, 75 markers, really 75/3\nPedigree file: ";
  // Only the beginning is compared, since --quiet also changes later lines and the stored output
  // cannot serve for the rest.
  EXPECT_EQ(r.out.substr(0, start.size()), start);
}

// --quiet leaves out the position line of every marker of the map (and the
// log-likelihood lines, see the driver's options); everything else stays.
TEST(OptionsQuiet, LeavesOutTheMapPositionLines) {
  for (const char* name : {"outbred2s", "inbred66"}) {
    SCOPED_TRACE(name);
    goldenrun g(name);
    const auto r = runargs(g.dir.path, g.options(true, {"--quiet"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(g.written() == g.output);
    EXPECT_EQ(r.err, g.err);
    // The map's lines: one per chromosome and the summary, no positions.
    const std::vector<std::string> want = lines(mainutil::withoutprompts(g.out));
    std::vector<std::string> wantmap, gotmap, wantrest, gotrest;
    // True until the summary line with " chromosomes, " has been seen. The summary still belongs
    // to the map part, so it is stored before the flag changes.
    bool inmap = true;
    for (const std::string& l : want) {
      // On the reference side only the lines known to stay are picked out (13 is the length of
      // "Number on ch "), which drops the position lines of the run without --quiet.
      if (inmap && l.compare(0, 13, "Number on ch ") == 0) wantmap.push_back(l);
      else if (inmap && l.find(" chromosomes, ") != std::string::npos) {
        wantmap.push_back(l);
        inmap = false;
      } else if (!inmap && !mainutil::loglikelihoodline(l)) {
        wantrest.push_back(l);
      }
    }
    inmap = true;
    for (const std::string& l : lines(r.out)) {
      // The quiet output is taken unfiltered up to the summary, unlike the reference. A position
      // line that was still printed would land in gotmap as an extra line and fail the comparison.
      if (inmap) gotmap.push_back(l);
      if (inmap && l.find(" chromosomes, ") != std::string::npos) inmap = false;
      else if (!inmap && !mainutil::loglikelihoodline(l)) gotrest.push_back(l);
    }
    EXPECT_EQ(gotmap, wantmap);
    // After the map, the lines other than log-likelihoods are those of a run without --quiet.
    EXPECT_EQ(gotrest, wantrest);
  }
}

// A chromosome that the map does not have is refused once the map is read.
TEST(OptionsChromosomes, BeyondTheMapIsRefused) {
  goldenrun g("outbred2s");
  g.dir.write(g.answers[5], EARLIER);
  // The range is valid in itself, so it passes the check of the arguments. Chromosomes 2 and 3
  // exist in the map of three, and 4, the first one beyond it, is the one the message names.
  auto r = runargs(g.dir.path, g.options(true, {"--chromosomes", "2-5"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.size() > 0 && r.err == "map.txt: --chromosomes names chromosome 4, but the map has 3 chromosomes\n")
      << r.err;
  // The refusal comes before the pedigree is reported, so a long run does not begin only to fail
  // later.
  EXPECT_EQ(r.out.find("Pedigree containing"), std::string::npos);
  EXPECT_EQ(g.written(), EARLIER);
  // With the dialogue, the same.
  r = runargs(g.dir.path, {"--chromosomes", "9"}, g.answertext());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "map.txt: --chromosomes names chromosome 9, but the map has 3 chromosomes\n");
  EXPECT_EQ(g.written(), EARLIER);
}

}  // namespace
