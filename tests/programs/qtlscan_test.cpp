// originprob-scan as a program: its tables against the model code, a QTL
// simulated with known effects found where it is, its refusals; and the trait
// simulation of tools/simulate.py, which leaves the cross files as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/math/distributions/fisher_f.hpp>
#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "outputfile/reader.h"
#include "programs/runtool.h"
#include "qtl/hkscan.h"
#include "qtl/phenotypes.h"
#include "testutil.h"

namespace {

using runresult = toolresult;

// Runs a command (arguments already quoted) in `dir`.
runresult run(const std::string& command, const testutil::tempdir& dir) {
  // Both streams go to files with fixed names in `dir`, and the next run in the same directory
  // overwrites them, so the result holds their text and not their paths. The redirection binds to
  // the last part of `command`: in "ls -A | grep -c part" it is the output of grep that lands in
  // .out, and in "mkdir x && chmod 555 x" that of chmod.
  const std::string out = dir.file(".out"), err = dir.file(".err");
  const std::string cmd = "cd '" + dir.path + "' && " + command + " > '" + out + "' 2> '" + err + "'";
  const int rc = system(cmd.c_str());
  // WEXITSTATUS has a meaning only after WIFEXITED. A shell that was killed, or a system() that
  // failed, gives -1 here, which no test can take for the expected 0, 1 or 2.
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, testutil::slurp(out), testutil::slurp(err)};
}
// The arguments travel as one string, with quotes where they are needed, such as --peaks '' for an
// empty file name. File names in them are relative to `dir`, and the expected messages rely on
// that: they quote "pheno.csv" and not a full path.
runresult scantool(const std::string& args, const testutil::tempdir& dir) {
  return runtool(ORIGINPROB_SCAN_BIN, args, dir);
}

// Importing a module shows that python3 really starts, not just that the name can be found. A
// false result makes the tests that need the simulator skip instead of fail.
bool havepython() { return system("python3 -c 'import argparse' > /dev/null 2>&1") == 0; }
// run changes into the temporary directory before it starts the command, so SOURCE_DIR has to be
// valid from there. The single quotes keep a path with spaces together.
const std::string SIMULATE = std::string("python3 '") + SOURCE_DIR + "/tools/simulate.py'";

// A CSV table as rows of fields (no quoted fields in these tables).
std::vector<std::vector<std::string>> csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  // getline drops the line end, and a newline at the end of the text adds no further row, so the
  // number of rows is the number of lines, header included. The tests count on that: one trait at
  // three positions makes a table of 4 rows.
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    size_t at = 0;
    // Empty fields are kept, also at the end of a line: "a,,b" gives "a", "" and "b", and "a,"
    // gives "a" and "". The peaks table needs this, because a run without permutations ends its
    // rows in empty columns.
    for (;;) {
      const size_t comma = line.find(',', at);
      fields.push_back(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    rows.push_back(fields);
  }
  return rows;
}

// Rows of a table by the values of some of its columns.
std::map<std::string, std::string> row(const std::vector<std::vector<std::string>>& table,
                                       const std::map<std::string, std::string>& where) {
  // Row 0 is the header, so the search starts at 1. The first row that fits wins, so a caller who
  // names just the trait gets the first chromosome listed for it; that is enough for values such
  // as threshold_5, which belong to the trait.
  for (size_t r = 1; r < table.size(); r++) {
    bool match = true;
    for (const auto& [column, value] : where) {
      size_t c = 0;
      while (c < table[0].size() && table[0][c] != column) c++;
      // A column name that is not in the header counts as a mismatch, so a misspelt name ends in
      // the failure below and does not match by accident. The test for the end of the header has
      // to come first, as it guards the index after it.
      if (c == table[0].size() || table[r][c] != value) match = false;
    }
    if (match) {
      std::map<std::string, std::string> out;
      // The copy stops at the shorter of header and row, so a column missing from a short row is
      // absent from the map and reads as "" through operator[].
      for (size_t c = 0; c < table[0].size() && c < table[r].size(); c++) out[table[0][c]] = table[r][c];
      return out;
    }
  }
  // ADD_FAILURE marks the test as failed but lets it run on. The empty map then gives "" for
  // whatever column is read, and std::stod of that throws, which also counts as a failure of the
  // test.
  ADD_FAILURE() << "no row for the values asked for";
  return {};
}

// Eight individuals: chromosome 1 with positions 2..4 (individual 17 not
// analysed there, individual 12 without weight at position 3), chromosome 2
// without markers.
std::string sampleoutput(int first = 1, int second = 2) {
  // The chromosome's header line holds its number and its last grid position. Three probability
  // lines per record with a last position of 4 make the grid positions 2, 3 and 4; at a step of
  // 0.5 these are 1.0, 1.5 and 2.0.
  std::string text = "8 2\n" + std::to_string(first) + " 4\n";
  const double probs[8][3][4] = {
      {{0.9, 0.05, 0.05, 0}, {0.8, 0.1, 0.1, 0}, {0.5, 0.2, 0.2, 0.1}},
      {{0, 0.1, 0.1, 0.8}, {0, 0.2, 0.1, 0.7}, {0.1, 0.3, 0.1, 0.5}},
      {{0.1, 0.7, 0.1, 0.1}, {0, 0, 0, 0}, {0.2, 0.6, 0.1, 0.1}},
      {{0.1, 0.1, 0.7, 0.1}, {0.2, 0.1, 0.6, 0.1}, {0.25, 0.25, 0.25, 0.25}},
      {{0.3, 0.3, 0.2, 0.2}, {0.4, 0.3, 0.2, 0.1}, {0.6, 0.2, 0.1, 0.1}},
      {{0, 0.5, 0.5, 0}, {0.1, 0.4, 0.4, 0.1}, {0.2, 0.3, 0.3, 0.2}},
      {{0.2, 0.2, 0.2, 0.4}, {0.1, 0.1, 0.1, 0.7}, {0, 0.1, 0, 0.9}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  const int ids[8] = {10, 11, 12, 13, 14, 15, 16, 17};
  char buf[128];
  for (int k = 0; k < 8; k++) {
    text += std::to_string(ids[k]) + "\n";
    // Individual 17 gets a record without probability lines, so its zeros in the table above are
    // not written out. Individual 12 does have a line of zeros at the middle position. These are
    // two different ways to be left out of a fit, and together they give the counts 7, 6 and 7 at
    // the three positions.
    if (k < 7)
      for (const auto& p : probs[k]) {
        // Exactly six decimals, also for a plain 0. A later test turns this text into a file
        // without any weight by replacing every "0." followed by six digits with 0, which works
        // because no probability here reaches 1.
        snprintf(buf, sizeof buf, "%.6f\t%.6f\t%.6f\t%.6f\n", p[0], p[1], p[2], p[3]);
        text += buf;
      }
    text += "\n";
  }
  // A last position of 0 and records that hold nothing but an empty line make a chromosome that
  // exists in the file but has nothing to scan. It must not appear in the tables, and the summary
  // counts one chromosome, not two.
  text += std::to_string(second) + " 0\n";
  for (int id : ids) text += std::to_string(id) + "\n\n";
  return text;
}

const char* const SAMPLEPHENO =
    "id,weight,age,sex\n"
    "10,10.5,3.1,1\n"
    "11,8.25,2.0,2\n"
    "12,9.75,4.2,1\n"
    "13,11.0,1.5,2\n"
    "14,10.125,NA,1\n"
    "15,9.5,2.5,2\n"
    "16,7.0,3.3,1\n"
    "17,9.0,2.2,2\n"
    "999,12.0,1.0,1\n";

// The format of the LOD and F columns. A value that could not be fitted is NaN in the model code
// and NA in the table, so it is translated before printf could spell it in its own way.
std::string fixed6(double v) {
  if (std::isnan(v)) return "NA";
  char buf[64];
  snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}
// The format of the effects and their standard errors: six significant digits rather than six
// decimals, so that small effects keep their digits. It has to match what the tool prints, because
// the comparison is between texts.
std::string g6(double v) {
  if (std::isnan(v)) return "NA";
  char buf[64];
  snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

TEST(ScanTool, WritesTheFitsOfTheModelAtEveryPosition) {
  testutil::tempdir dir;
  dir.write("out.txt", sampleoutput());
  dir.write("pheno.csv", SAMPLEPHENO);
  const runresult r = scantool("out.txt --phenotypes pheno.csv --trait weight --step 0.5", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto table = csv(r.out);
  // The header and one row for each of the three grid positions of the first chromosome; the
  // second one adds nothing.
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "trait,chromosome,position,n,lod_ad,f_ad,lod_adi,f_adi,lod_i,f_i,a,se_a,d,se_d,i,se_i,model,lod_full,lod_int");

  // The same fits from the model code, on the files as the tool reads them.
  const outputfile file = readoutput(dir.file("out.txt"));
  const phenotable pheno = readphenotypes(dir.file("pheno.csv"), "", {"weight"}, {});
  const scan::traitdata t = scan::maketrait(scan::recordindex(file, "out.txt"), pheno, "weight", 0, {}, {}, {});
  const auto fits = scan::scantrait(file, t);
  // The file names two chromosomes, but the one without positions yields no entry, so index 0 is
  // the chromosome with the three positions.
  ASSERT_EQ(fits.size(), 1u);
  // Grid position times step: 2 * 0.5 = 1.0, 3 * 0.5 = 1.5 and 4 * 0.5 = 2.0. The table writes
  // them with a decimal here, while at the default step the same grid position 4 reads "4".
  const char* const positions[3] = {"1.0", "1.5", "2.0"};
  for (size_t p = 0; p < 3; p++) {
    SCOPED_TRACE(p);
    const scan::positionfit& f = fits[0].fits[p];
    // The fields stand in the order of the header checked above, so a new column has to be added
    // in both places. The last two, lod_full and lod_int, are NA because the run has no
    // --interactive.
    const std::vector<std::string> want = {"weight", "1", positions[p], std::to_string(f.n), fixed6(f.lod_ad),
                                           fixed6(f.f_ad), fixed6(f.lod_adi), fixed6(f.f_adi), fixed6(f.lod_i),
                                           fixed6(f.f_i), g6(f.a), g6(f.se_a), g6(f.d), g6(f.se_d), g6(f.i),
                                           g6(f.se_i), "adi", "NA", "NA"};
    EXPECT_EQ(table[p + 1], want);
    // Both sides turn NaN into NA, so the comparison above would also hold if nothing had been
    // fitted. This check on lod_ad makes sure that there are real numbers to compare.
    EXPECT_NE(table[p + 1][4], "NA");
  }
  // Individual 17 is not analysed, 12 has no weight at the middle position.
  EXPECT_EQ(table[1][3], "7");
  EXPECT_EQ(table[2][3], "6");
  EXPECT_EQ(table[3][3], "7");

  // The summary went to standard error, beside the table; so did the stranger.
  EXPECT_NE(r.err.find("originprob-scan: out.txt: 8 individuals, 1 chromosome with 3 grid positions\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("trait weight: 8 individuals (0 left out for a missing value); null model: intercept\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("1 row of pheno.csv is of an individual without a record in out.txt, left out: 999 (line 10)"),
            std::string::npos)
      << r.err;

  // With -o the table goes to the file and the summary to standard output.
  const runresult o = scantool("out.txt --phenotypes pheno.csv --trait weight --step 0.5 -o pos.csv", dir);
  ASSERT_EQ(o.status, 0) << o.err;
  // The same bytes as the table that went to standard output before: -o changes where the table
  // goes and not what it says.
  EXPECT_EQ(testutil::slurp(dir.file("pos.csv")), r.out);
  // 24 is the length of the text compared, so this is a test for the start of the summary. The
  // next check makes sure that the summary is not printed on both streams.
  EXPECT_EQ(o.out.substr(0, 24), "originprob-scan: out.txt");
  EXPECT_EQ(o.err.find("originprob-scan: out.txt"), std::string::npos);
}

// A file of a run on some chromosomes: the chromosomes keep their numbers in the map.
TEST(ScanTool, NamesTheChromosomesByTheirNumbersInTheMap) {
  testutil::tempdir dir;
  dir.write("all.txt", sampleoutput());
  // The same probabilities under the numbers 3 and 7, so any difference from the first run can
  // come only from how chromosomes are named.
  dir.write("some.txt", sampleoutput(3, 7));
  dir.write("pheno.csv", SAMPLEPHENO);
  const runresult all = scantool("all.txt --phenotypes pheno.csv --trait weight --peaks allpeaks.csv", dir);
  const runresult some = scantool("some.txt --phenotypes pheno.csv --trait weight --peaks somepeaks.csv --plot s.svg", dir);
  ASSERT_EQ(all.status, 0) << all.err;
  ASSERT_EQ(some.status, 0) << some.err;
  // The expected tables are those of the first run with the chromosome renamed. The pattern
  // includes the trait, so a 1 in another column stays as it is; its length is the 9 given to
  // replace. The loop ends because the text put in does not contain the pattern any more.
  std::string want = all.out, wantpeaks = testutil::slurp(dir.file("allpeaks.csv"));
  for (std::string* t : {&want, &wantpeaks})
    for (size_t at; (at = t->find("weight,1,")) != std::string::npos;) t->replace(at, 9, "weight,3,");
  EXPECT_EQ(some.out, want);
  EXPECT_EQ(testutil::slurp(dir.file("somepeaks.csv")), wantpeaks);
  EXPECT_TRUE(std::regex_search(testutil::slurp(dir.file("s.svg")), std::regex("class=\"chromlabel\"[^>]*>3</text>")));
}

TEST(ScanTool, LeavesOutIndividualsWithoutACovariateOrFactorLevel) {
  testutil::tempdir dir;
  dir.write("out.txt", sampleoutput());
  dir.write("pheno.csv", SAMPLEPHENO);
  const runresult r =
      scantool("out.txt --phenotypes pheno.csv --trait weight --covariate age --factor sex --peaks peaks.csv", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The fields are read by number below: 3 is n and 6 is lod_adi. Rows 1 to 3 are the grid
  // positions 2 to 4.
  const auto table = csv(r.out);
  // Individual 14 has no age: 6 of the 7 analysed ones remain, 5 where 12 has no weight.
  EXPECT_EQ(table[1][3], "6");
  EXPECT_EQ(table[2][3], "5");
  // Seven parameters of the a + d + i model do not fit into 5 or 6 individuals.
  EXPECT_EQ(table[1][6], "NA");
  EXPECT_NE(r.err.find("trait weight: 7 individuals (1 left out for a missing value); null model: intercept, age, "
                       "sex=2\n"),
            std::string::npos)
      << r.err;
  // Without an a + d + i fit anywhere, the peak is that of the a + d model.
  EXPECT_EQ(testutil::slurp(dir.file("peaks.csv")),
            "trait,chromosome,position,model,lod,lod_adi,lower,upper,a,se_a,d,se_d,i,se_i,lod_i,significant,"
            "threshold_5,threshold_1,p_genome\n"
            "weight,1,4,ad,4.714491,NA,4,4,0.900403,1.29204,6.91075,3.87794,NA,NA,NA,,,,\n");
  // No -o was given, so the table takes standard output and the summary, with the choice of the
  // model, has to be looked for on standard error.
  EXPECT_NE(r.err.find("trait weight: model ad (a + d), chosen by --model auto: the parent-of-origin term i cannot be "
                       "fitted anywhere"),
            std::string::npos)
      << r.err;
  // With the a + d + i model asked for, the peak is NA and nothing is tested.
  const runresult adi = scantool(
      "out.txt --phenotypes pheno.csv --trait weight --covariate age --factor sex --peaks peaks.csv --model adi", dir);
  ASSERT_EQ(adi.status, 0) << adi.err;
  // The chromosome keeps its row, with NA where the peak would be, so a reader of the table still
  // finds a row for the pair of trait and chromosome that was scanned.
  EXPECT_EQ(testutil::slurp(dir.file("peaks.csv")),
            "trait,chromosome,position,model,lod,lod_adi,lower,upper,a,se_a,d,se_d,i,se_i,lod_i,significant,"
            "threshold_5,threshold_1,p_genome\n"
            "weight,1,NA,adi,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,,,,\n");
  EXPECT_NE(adi.err.find("the a + d + i model could not be fitted anywhere for weight on chromosome 1"),
            std::string::npos);
  EXPECT_NE(adi.err.find("trait weight: model adi (a + d + i), as --model asks\n"), std::string::npos) << adi.err;
}

// Refusals: a file that cannot be used gives status 1 and a message with the
// file and the line; a mistake on the command line status 2 and one line that
// names the option and points to --help.
TEST(ScanTool, RefusesBadFilesAndBadArguments) {
  testutil::tempdir dir;
  dir.write("out.txt", sampleoutput());
  dir.write("pheno.csv", SAMPLEPHENO);
  dir.write("damaged.txt", "1 1\n1 0\n5\n0.5\t0.5\t0.0\n\n");
  dir.write("nopositions.txt", "1 1\n1 0\n5\n\n");
  // The lines count as 1 for the sizes, 2 for the chromosome, 3 to 5 for the first record with its
  // empty line, and 6 for the second record of individual 5. The message has to name both 6 and 3.
  dir.write("duplicate.txt", "2 1\n1 0\n5\n0.25\t0.25\t0.25\t0.25\n\n5\n0.25\t0.25\t0.25\t0.25\n\n");
  dir.write("noid.csv", "name,weight\nmouse,1.5\n");
  dir.write("twice.csv", "id,weight\n10,1\n11,2\n10,3\n");
  dir.write("word.csv", "id,weight\n10,1\n11,heavy\n");
  dir.write("short.csv", "id,weight,age\n10,1,2\n11,2\n");
  dir.write("noidvalue.csv", "id,weight\n10,1\nNA,2\n");
  dir.write("empty.csv", "");
  dir.write("header.csv", "id,weight,weight\n10,1,2\n");
  dir.write("quote.csv", "id,weight\n10,\"1.5\n");
  // `message` is a part of what standard error must hold, so a case may leave out the rest of the
  // sentence. Some arguments sit right at a limit: 18446744073709551616 is 2 to the power 64, one
  // more than an unsigned 64-bit number holds, and "10x" begins like a valid number. "./x.csv"
  // beside "x.csv" checks that output names are compared as files and not as texts.
  struct failure {
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {"out.txt --phenotypes pheno.csv --trait height", 1,
       "pheno.csv, line 1: no column \"height\" (a trait or covariate); the header names: id, weight, age, sex"},
      {"out.txt --phenotypes pheno.csv --trait weight --covariate length", 1, "pheno.csv, line 1: no column \"length\""},
      {"out.txt --phenotypes pheno.csv --trait weight --factor batch", 1, "pheno.csv, line 1: no column \"batch\" (a factor)"},
      {"out.txt --phenotypes pheno.csv --trait weight --id mouse", 1,
       "pheno.csv, line 1: no column \"mouse\" (the individual numbers, --id)"},
      {"out.txt --phenotypes noid.csv --trait weight", 1,
       "noid.csv, line 2: the individual number \"mouse\" in column \"name\" is not a whole number"},
      {"out.txt --phenotypes twice.csv --trait weight", 1,
       "twice.csv, line 4: individual 10 has a second row (the first is on line 2)"},
      {"out.txt --phenotypes word.csv --trait weight", 1,
       "word.csv, line 3: column \"weight\": \"heavy\" is not a number (write a missing value as NA or an empty field)"},
      {"out.txt --phenotypes short.csv --trait weight", 1, "short.csv, line 3: 2 fields, but the header has 3 columns"},
      {"out.txt --phenotypes noidvalue.csv --trait weight", 1,
       "noidvalue.csv, line 3: no individual number in column \"id\""},
      {"out.txt --phenotypes empty.csv --trait weight", 1, "empty.csv: the file is empty"},
      {"out.txt --phenotypes header.csv --trait weight", 1,
       "header.csv, line 1: the header names column \"weight\" twice (columns 2 and 3)"},
      {"out.txt --phenotypes quote.csv --trait weight", 1,
       "quote.csv, line 2: a field that opens a double quote must close it on the same line"},
      {"out.txt --phenotypes missing.csv --trait weight", 1, "cannot open phenotype file \"missing.csv\""},
      {"damaged.txt --phenotypes pheno.csv --trait weight", 1,
       "damaged.txt, line 4: a position line must hold four probabilities"},
      {"missing.txt --phenotypes pheno.csv --trait weight", 1, "cannot open output file \"missing.txt\""},
      {"duplicate.txt --phenotypes pheno.csv --trait weight", 1,
       "duplicate.txt, line 6: individual 5 has a second record on chromosome 1 (the first is on line 3), so its "
       "phenotypes cannot be matched"},
      {"nopositions.txt --phenotypes pheno.csv --trait weight", 1,
       "nopositions.txt: no chromosome has grid positions: there is nothing to scan"},
      {"out.txt --phenotypes pheno.csv --trait weight -o nodir/pos.csv", 1,
       "cannot open positions table \"nodir/pos.csv\""},
      {"out.txt --phenotypes pheno.csv --trait weight --plot nodir/lod.svg -o pos.csv", 1,
       "cannot open picture \"nodir/lod.svg\""},
      {"", 2, "OUTPUT is required"},
      {"out.txt --trait weight", 2, "--phenotypes is required"},
      {"out.txt --phenotypes pheno.csv", 2, "--trait is required"},
      {"out.txt --phenotypes pheno.csv --trait weight --bogus", 2, "--bogus"},
      {"out.txt --phenotypes pheno.csv --trait weight age", 2, "age"},
      {"out.txt --phenotypes pheno.csv --trait weight --step 0", 2, "--step needs a positive number"},
      {"out.txt --phenotypes pheno.csv --trait weight --step", 2, "--step"},
      {"out.txt --phenotypes pheno.csv --trait weight --permutations -1", 2,
       "--permutations needs a whole number from 0 to 10000000, not \"-1\""},
      {"out.txt --phenotypes pheno.csv --trait weight --permutations 10x", 2, "--permutations needs a whole number"},
      {"out.txt --phenotypes pheno.csv --trait weight --threads 0", 2, "--threads needs a whole number from 1 to 4096"},
      {"out.txt --phenotypes pheno.csv --trait weight --seed -5", 2, "--seed needs a whole number"},
      {"out.txt --phenotypes pheno.csv --trait weight --model both", 2,
       "--model needs auto, ad or adi, not \"both\""},
      {"out.txt --phenotypes pheno.csv --trait weight --seed 18446744073709551616", 2, "--seed needs a whole number"},
      {"out.txt --phenotypes pheno.csv --trait weight -o", 2, "-o"},
      {"out.txt --phenotypes pheno.csv --trait weight --peaks ''", 2, "--peaks needs a file name"},
      {"out.txt --phenotypes pheno.csv --trait weight -o x.csv --peaks x.csv", 2,
       "-o and --peaks name the same file \"x.csv\""},
      {"out.txt --phenotypes pheno.csv --trait weight --peaks ./x.csv --plot x.csv", 2,
       "--peaks and --plot name the same file"},
      {"out.txt --phenotypes pheno.csv --trait weight -o pheno.csv", 2,
       "-o \"pheno.csv\" is the input \"pheno.csv\"; it needs a name of its own"},
      {"out.txt --phenotypes pheno.csv --trait weight --plot ./out.txt", 2, "--plot \"./out.txt\" is the input"},
      {"out.txt --phenotypes pheno.csv --trait weight --covariate weight", 2,
       "column \"weight\" is given twice (--trait and --covariate"},
      {"out.txt --phenotypes pheno.csv --trait weight --trait age --factor age", 2, "column \"age\" is given twice"},
  };
  for (const failure& c : cases) {
    SCOPED_TRACE(c.args);
    const runresult r = scantool(c.args, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The message starts with the program's name, 17 characters with the colon and the space, and
    // standard output stays empty, so a pipe that reads the table gets nothing from a refused run.
    EXPECT_EQ(r.err.substr(0, 17), "originprob-scan: ");
    EXPECT_EQ(r.out, "");
    if (c.status == 2) {
      // Counting line ends makes sure that a mistake on the command line gives one line and not
      // the whole help text, to which it only points.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    }
  }
  // Nothing was written where a refusal came first.
  EXPECT_FALSE(std::ifstream(dir.file("pos.csv")).good());
}

// The help names every option with its default.
TEST(ScanTool, ExplainsEveryOptionInItsHelp) {
  testutil::tempdir dir;
  const runresult r = scantool("--help", dir);
  ASSERT_EQ(r.status, 0);
  for (const char* option : {"--phenotypes", "--trait", "--covariate", "--factor", "--id", "--step", "--permutations",
                             "--seed", "--threads", "--model", "--perm-strata", "--interactive", "-o", "--peaks",
                             "--plot"}) {
    SCOPED_TRACE(option);
    // Two spaces before the name and one after it find the entry in the list of options and not a
    // mention inside another option's text; the space after it also rules out a longer name that
    // starts the same way.
    const size_t at = r.out.find(std::string("  ") + option + " ");
    ASSERT_NE(at, std::string::npos);
    // These two are required and so have no default to state.
    if (std::string(option) != "--phenotypes" && std::string(option) != "--trait") {
      // The option's text runs to the next option or the end of the list.
      const size_t next = std::min(r.out.find("\n  -", at + 1), r.out.find("\n\n", at));
      // find gives npos, the largest size_t, when there is no further option or empty line, so the
      // smaller of the two ends is the one that exists; with neither, substr simply runs to the
      // end of the help.
      EXPECT_NE(r.out.substr(at, next - at).find("default"), std::string::npos);
    }
  }
  EXPECT_NE(r.out.find("NA"), std::string::npos);
  EXPECT_NE(r.out.find("singular"), std::string::npos);
}

// The trait simulation of the simulator: a QTL at a marker has the origin
// the marker has, and its effects are added as the options say.
TEST(ScanSimulator, AddsTheEffectsOfTheTrueOriginAtTheQtl) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  testutil::tempdir dir;
  // QTL at the first marker of chromosome 1 and at the last of chromosome 2 (50 cM).
  const runresult r = run(SIMULATE + " --families 2 --f2 30 --chromosomes 2 --markers 6 --length 50 --founders "
                                     "outbred --seed 3 --truth --qtl t:1:0:1:10:100 --qtl t:2:50:1000:0:0 --qtl u:1:0:0:0:0 "
                                     "--noise 0 --trait-mean 0 --sex-effect 10000 --out-dir sim",
                          dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // Filled from the truth file, which lists far more positions than the two where a QTL was
  // placed. The trait u has a QTL with zero effects at the first of them, so it needs no entry of
  // its own.
  std::map<std::pair<int, int>, int> origin;  // (id, chromosome) -> origin at the QTL
  std::istringstream truth(testutil::slurp(dir.file("sim/truth.txt")));
  std::string line;
  // The first line is the header. It has to go first, since reading its words as numbers would end
  // the loop at once.
  std::getline(truth, line);
  for (int id, c, p, o; truth >> id >> c >> p >> o;)
    if ((c == 1 && p == 0) || (c == 2 && p == 50)) origin[{id, c}] = o;
  const auto pheno = csv(testutil::slurp(dir.file("sim/phenotypes.csv")));
  // Two families of 30 F2 individuals and the header. Parents and grandparents get no phenotypes.
  ASSERT_EQ(pheno.size(), 61u);
  EXPECT_EQ(pheno[0], (std::vector<std::string>{"id", "family", "sex", "t", "u"}));
  // The coefficients by origin 0 to 3, that is p11, p12, p21 and p22. The two heterozygotes share
  // d and differ in the sign of i, so only i tells apart from which parent an allele came.
  const double a[4] = {1, 0, 0, -1}, d[4] = {0, 1, 1, 0}, i[4] = {0, 1, -1, 0};
  std::map<int, int> sexes;
  std::istringstream ped(testutil::slurp(dir.file("sim/pedigree.txt")));
  for (std::string l; std::getline(ped, l);) {
    std::istringstream f(l);
    int id, p1, p2, sex;
    // A line with fewer than four numbers is skipped, such as the count at the top of a pedigree.
    // Founders and parents enter the map too, which does no harm, as it is looked up by the ids of
    // the phenotype table.
    if (f >> id >> p1 >> p2 >> sex) sexes[id] = sex;
  }
  int origins[4] = {0, 0, 0, 0};
  for (size_t k = 1; k < pheno.size(); k++) {
    const int id = std::stoi(pheno[k][0]);
    SCOPED_TRACE(id);
    // Checked before the lookups, because operator[] would insert a missing pair with the value 0
    // and the test would go on with the coefficients of origin 0.
    ASSERT_TRUE(origin.count({id, 1}) && origin.count({id, 2}));
    const int o1 = origin[{id, 1}], o2 = origin[{id, 2}];
    origins[o1]++;
    EXPECT_EQ(pheno[k][1], id <= 36 ? "1" : "2");
    EXPECT_EQ(std::stoi(pheno[k][2]), sexes[id]);
    // The effects are powers of ten, so each contribution has a digit of its own and a wrong one
    // shows in the value. Sex 2 with origin 1 on chromosome 1 and origin 0 on chromosome 2 gives
    // 10000 + 0 + 10 + 100 + 1000 = 11110. Noise and trait mean are 0, which is what allows an
    // exact comparison.
    const double want = (sexes[id] == 2 ? 10000 : 0) + a[o1] + 10 * d[o1] + 100 * i[o1] + 1000 * a[o2];
    EXPECT_DOUBLE_EQ(std::stod(pheno[k][3]), want);
    // The QTL of u has no effects, so the sex effect alone remains; something leaking over from t
    // would show here.
    EXPECT_DOUBLE_EQ(std::stod(pheno[k][4]), sexes[id] == 2 ? 10000 : 0);
  }
  // All four origin combinations occur, so every coefficient was checked.
  for (int c : origins) EXPECT_GT(c, 0);
}

// With --phenotypes-for, the QTL genotypes come from the probabilities of an output file.
TEST(ScanSimulator, DrawsQtlGenotypesFromTheProbabilitiesOfAnOutputFile) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  testutil::tempdir dir;
  // The middle line of the records of 5 and 7 is certain, while the lines before and after it
  // leave several origins possible. A lookup one position off would therefore draw at random and
  // could miss the expected values. Chromosome 1 has no positions at all, which tests that the
  // reader gets past it.
  dir.write("out.txt",
            "3 2\n1 0\n5\n\n6\n\n7\n\n"
            "2 3\n5\n0.2\t0.2\t0.3\t0.3\n0\t0\t1\t0\n0.5\t0\t0\t0.5\n\n"
            "6\n\n"
            "7\n0.2\t0.2\t0.3\t0.3\n0\t0\t0\t1\n0.5\t0\t0\t0.5\n\n");
  // The fourth number is the sex, so 5 has sex 2, as the phenotype table has to repeat. The order
  // of the lines is not that of the ids: 8 and 9 come before 5.
  dir.write("ped.txt", "3\n1 0 0 1 1\n2 0 0 2 2\n3 2 1 1 0\n4 2 1 2 0\n8 2 1 1 0\n9 2 1 2 0\n5 4 3 2 0\n6 4 3 1 0\n"
                       "7 4 3 2 0\n");
  const runresult r = run(SIMULATE + " --phenotypes-for out.txt --pedigree ped.txt --step 0.5 --qtl t:2:1:1:10:100 "
                                     "--noise 0 --trait-mean 0 --covariate age:0 --out-dir .",
                          dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto pheno = csv(testutil::slurp(dir.file("phenotypes.csv")));
  ASSERT_EQ(pheno.size(), 4u);
  // The covariate stands before the trait, so the trait is column 4 in the checks that follow.
  EXPECT_EQ(pheno[0], (std::vector<std::string>{"id", "family", "sex", "age", "t"}));
  // Position 1 cM is grid position 2 at step 0.5: certain p21 for 5, p22 for
  // 7, no probabilities for 6.
  EXPECT_EQ(pheno[1][0], "5");
  EXPECT_EQ(pheno[1][2], "2");
  EXPECT_EQ(pheno[1][4], "-90.0000");  // 10 d - 100 i
  // Individual 6 has a record without probabilities, so no genotype can be drawn and the trait is
  // missing rather than computed without the QTL.
  EXPECT_EQ(pheno[2][4], "NA");
  // p22 has a = -1 and d = i = 0, so the value is -1 * 1.
  EXPECT_EQ(pheno[3][4], "-1.0000");
  // A position off the grid is refused.
  const runresult off = run(SIMULATE + " --phenotypes-for out.txt --pedigree ped.txt --qtl t:2:9:1:0:0 --out-dir .",
                            dir);
  // At the 0.5 of the run above, 9 cM would be grid position 18, and at a step of 1 position 9;
  // the grid ends at 3 either way.
  EXPECT_NE(off.status, 0);
  EXPECT_NE(off.err.find("lies outside the grid positions 1 to 3 of chromosome 2"), std::string::npos) << off.err;
}

// Options of the simulator that were there before the traits give the same
// files as before, and trait options leave them unchanged.
TEST(ScanSimulator, KeepsTheCrossFilesOfEverySeed) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  // `fixture` names both a folder with the expected files and the folder of the run. `files`
  // differs between the cases because the options decide what is written: truth.txt comes with
  // --truth.
  struct simcase {
    const char* fixture;
    const char* options;
    std::vector<const char*> files;
  } cases[] = {
      {"outbred",
       "--families 1 --f2 3 --chromosomes 2 --markers 4 --length 30 --founders outbred --missing 0.2 --seed 9 --truth "
       "--sexes 2",
       {"map.txt", "pedigree.txt", "markerdata.txt", "answers.txt", "truth.txt"}},
      {"inbred", "--families 2 --f2 2 --chromosomes 1 --markers 5 --seed 4 --shuffle-columns",
       {"map.txt", "pedigree.txt", "markerdata.txt", "answers.txt", "rqtl.csv"}},
  };
  testutil::tempdir dir;
  for (const simcase& c : cases) {
    // The second round adds options that need random draws of their own. The files stay the same
    // only if these draws do not shift the random numbers that the cross is made from.
    for (const char* traits : {"", " --qtl w:1:10:1:0.5:0.5 --covariate age:1 --family-effect 1 --missing-phenotype 0.1"}) {
      SCOPED_TRACE(std::string(c.fixture) + traits);
      // Each combination writes into its own folder, so a file left by the first round cannot
      // stand in for one that the second round failed to write.
      const std::string out = std::string(c.fixture) + (*traits ? "-traits" : "");
      const runresult r = run(SIMULATE + " " + c.options + traits + " --out-dir " + out, dir);
      ASSERT_EQ(r.status, 0) << r.err;
      for (const char* f : c.files) {
        SCOPED_TRACE(f);
        EXPECT_EQ(testutil::slurp(dir.file(out + "/" + f)),
                  testutil::slurp(std::string(TESTDATA_DIR) + "/simulate/" + c.fixture + "/" + f));
      }
      // The phenotype table appears exactly when trait options are given, so a run without them
      // produces no file that was not there before.
      EXPECT_EQ(std::ifstream(dir.file(out + "/phenotypes.csv")).good(), *traits != '\0');
    }
  }
}

// A cross simulated with an imprinted QTL on chromosome 1 and a Mendelian one
// on chromosome 2, run through the program and the scan: both are found where
// they are, with their effects, and only the imprinted one shows a
// parent-of-origin effect.
TEST(ScanTool, FindsSimulatedQtlWithTheirEffects) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  testutil::tempdir dir;
  // The same numbers are typed into the options below, where they are text; a change here has to
  // be made there too.
  const double a = 0.4, d = 0.2, i = 0.5;
  const runresult sim =
      run(SIMULATE + " --families 4 --f2 100 --chromosomes 3 --markers 25 --founders outbred --missing 0.05 --seed 5 "
                     "--qtl imprinted:1:40:0.4:0.2:0.5 --qtl mendelian:2:60:0.4:0.2:0 --covariate age:0.3 "
                     "--sex-effect 0.5 --out-dir .",
          dir);
  ASSERT_EQ(sim.status, 0) << sim.err;
  // The simulator wrote the answers that the program would ask for, so its run uses the simulated
  // cross. The scan then reads the output.txt that this run leaves in the directory.
  const testutil::runresult prog = testutil::runprogram(dir.path, testutil::slurp(dir.file("answers.txt")));
  ASSERT_EQ(prog.status, 0) << prog.err;
  const runresult r = scantool("output.txt --phenotypes phenotypes.csv --trait imprinted --trait mendelian "
                               "--covariate age --factor sex --step 1 --permutations 200 --seed 3 --threads 4 "
                               "-o pos.csv --peaks peaks.csv --plot lod.svg",
                               dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto peaks = csv(testutil::slurp(dir.file("peaks.csv")));
  const auto positions = csv(testutil::slurp(dir.file("pos.csv")));
  // The header and one row for each of the 2 traits on each of the 3 chromosomes, also where there
  // is no QTL.
  ASSERT_EQ(peaks.size(), 7u);

  struct qtl {
    const char* trait;
    const char* chromosome;
    double position, a, d, i;
  } qtls[] = {{"imprinted", "1", 40, a, d, i}, {"mendelian", "2", 60, a, d, 0}};
  for (const qtl& q : qtls) {
    SCOPED_TRACE(q.trait);
    // Not const, because the fields are read with operator[]. The same holds for the other rows
    // whose fields are read by name more than once.
    auto pk = row(peaks, {{"trait", q.trait}, {"chromosome", q.chromosome}});
    // The position may be off by up to 5 cM, but the interval from lower to upper has to contain
    // the true place.
    EXPECT_NEAR(std::stod(pk["position"]), q.position, 5);
    EXPECT_LE(std::stod(pk["lower"]), q.position);
    EXPECT_GE(std::stod(pk["upper"]), q.position);
    // Estimates within two standard errors of the effects simulated.
    EXPECT_NEAR(std::stod(pk["a"]), q.a, 2 * std::stod(pk["se_a"]));
    EXPECT_NEAR(std::stod(pk["d"]), q.d, 2 * std::stod(pk["se_d"]));
    EXPECT_NEAR(std::stod(pk["i"]), q.i, 2 * std::stod(pk["se_i"]));
    // A limit on the standard error itself: without it a very uncertain estimate would pass the
    // checks above, since their tolerance grows with the error.
    EXPECT_LT(std::stod(pk["se_a"]), 0.1);
    EXPECT_EQ(pk["significant"], "true");
    // The verdict in the column and the numbers it rests on are checked apart, so a peak that is
    // marked significant must really lie above its 5 % threshold.
    EXPECT_GT(std::stod(pk["lod_adi"]), std::stod(pk["threshold_5"]));
    // The test of i at the peak: F with 1 and n - 6 degrees of freedom (null
    // model: intercept, age, sex).
    auto at = row(positions, {{"trait", q.trait}, {"chromosome", q.chromosome}, {"position", pk["position"]}});
    // Six parameters are estimated at the peak: the intercept, age, one column for sex, a, d and
    // i. The residual has n - 6 degrees of freedom, and leaving out i alone gives the 1 in the
    // numerator.
    const boost::math::fisher_f_distribution<double> fdist(1, std::stod(at["n"]) - 6);
    // The complement asks for the upper tail directly. Computing 1 - cdf would lose the digits of
    // a very small p value, as is expected for the imprinted trait.
    const double pvalue = boost::math::cdf(boost::math::complement(fdist, std::stod(at["f_i"])));
    if (q.i != 0) {
      EXPECT_LT(pvalue, 1e-3);
    } else {
      EXPECT_GT(pvalue, 0.05);
    }
    // The peaks table copies this value from the row of the positions table at the same place. The
    // row was found by the text of the position, so the two tables also have to write positions
    // alike.
    EXPECT_EQ(at["lod_i"], pk["lod_i"]);
  }
  // Chromosome 3 carries no QTL.
  for (const char* trait : {"imprinted", "mendelian"}) {
    EXPECT_EQ(row(peaks, {{"trait", trait}, {"chromosome", "3"}})["significant"], "false");
  }
  // The thresholds of the summary, the peaks table and the picture agree.
  const std::string t5 = row(peaks, {{"trait", "imprinted"}})["threshold_5"];
  // An empty field would mean that no permutations were done, and the searches below would then
  // look for the wrong text.
  EXPECT_NE(t5, "");
  const std::string svg = testutil::slurp(dir.file("lod.svg"));
  // The picture carries the threshold as an attribute with the same text as the table, so the
  // comparison does not depend on how the line is scaled in the drawing.
  EXPECT_NE(svg.find("class=\"threshold lod_adi p5\" data-value=\"" + t5 + "\""), std::string::npos);
  char summary[64];
  // The summary rounds to three decimals, so the value of the table is brought to that form before
  // the search.
  snprintf(summary, sizeof summary, "imprinted  lod_adi  %.3f", std::stod(t5));
  EXPECT_NE(r.out.find(summary), std::string::npos) << r.out;

  // The thresholds do not depend on the number of threads.
  const runresult one = scantool("output.txt --phenotypes phenotypes.csv --trait imprinted --trait mendelian "
                                 "--covariate age --factor sex --step 1 --permutations 200 --seed 3 --threads 1 "
                                 "-o pos1.csv --peaks peaks1.csv",
                                 dir);
  ASSERT_EQ(one.status, 0) << one.err;
  // Same seed, 1 thread instead of 4, and files equal byte for byte. This holds only if the
  // permutations are fixed by the seed and not by which thread takes which share of the work.
  EXPECT_EQ(testutil::slurp(dir.file("peaks1.csv")), testutil::slurp(dir.file("peaks.csv")));
  EXPECT_EQ(testutil::slurp(dir.file("pos1.csv")), testutil::slurp(dir.file("pos.csv")));
}

// The picture: one panel per trait, a curve per model and chromosome, the
// thresholds as lines when there are permutations.
TEST(ScanTool, DrawsTheLodCurvesOfBothModels) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  testutil::tempdir dir;
  dir.write("out.txt", sampleoutput() );
  std::string pheno = SAMPLEPHENO;
  dir.write("pheno.csv", pheno);
  // The script parses the picture as XML, so it also fails on a file that is not well formed. It
  // reports what the classes and data attributes say in the order of the document, one line per
  // kind of element. For curves it drops the class "curve" and for thresholds the first class,
  // leaving names such as lod_adi and lod_adi.p5.
  dir.write("summary.py", R"(import sys, xml.etree.ElementTree as ET
ns = '{http://www.w3.org/2000/svg}'
root = ET.parse(sys.argv[1]).getroot()
def cls(e): return e.get('class', '').split()
print('panels', ' '.join(e.get('data-trait') for e in root.iter(ns + 'g') if 'panel' in cls(e)))
print('curves', ' '.join(c + ':' + e.get('data-chromosome') for e in root.iter(ns + 'path') if 'curve' in cls(e) for c in cls(e) if c != 'curve'))
print('thresholds', ' '.join('.'.join(cls(e)[1:]) for e in root.iter(ns + 'line') if 'threshold' in cls(e)))
print('labels', ' '.join(e.text for e in root.iter(ns + 'text') if 'chromlabel' in cls(e)))
)");
  for (const char* perms : {"", " --permutations 20"}) {
    SCOPED_TRACE(perms);
    const runresult r =
        scantool(std::string("out.txt --phenotypes pheno.csv --trait weight --trait age -o pos.csv --plot lod.svg") +
                     perms,
                 dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const runresult s = run("python3 summary.py lod.svg", dir);
    ASSERT_EQ(s.status, 0) << s.err;
    // Each trait has its panel, and within it the a + d curve comes before the a + d + i curve.
    // Chromosome 2 has no positions and so has neither a curve nor a label.
    std::string want = "panels weight age\n"
                       "curves lod_ad:1 lod_adi:1 lod_ad:1 lod_adi:1\n";
    // Without permutations the list is empty, but the space after "thresholds" stays: Python's
    // print puts it between its two arguments even when the second is an empty string.
    want += *perms ? "thresholds lod_ad.p5 lod_ad.p1 lod_adi.p5 lod_adi.p1 lod_ad.p5 lod_ad.p1 lod_adi.p5 lod_adi.p1\n"
                   : "thresholds \n";
    want += "labels 1 1\n";
    EXPECT_EQ(s.out, want);
  }
}

}  // namespace

namespace {

// The walk of the README from the bundled example to its QTL: the peaks it shows.
TEST(ScanTool, FindsTheQtlOfTheBundledExample) {
  testutil::tempdir dir;
  // The wildcard stands outside the single quotes, because the shell does not expand it inside
  // them, while the quotes still protect the path before it.
  const std::string cp = "cp '" SOURCE_DIR "'/examples/*.txt '" SOURCE_DIR "'/examples/phenotypes.csv '" + dir.path + "'";
  ASSERT_EQ(system(cp.c_str()), 0);
  // The answers come with the example. The run has to succeed first, as it writes the
  // example-output.txt that the scan reads.
  const testutil::runresult prog = testutil::runprogram(dir.path, testutil::slurp(dir.file("answers.txt")));
  ASSERT_EQ(prog.status, 0) << prog.err;
  const runresult r = scantool("example-output.txt --phenotypes phenotypes.csv --trait weight --covariate age "
                               "--factor sex --step 1 --permutations 1000 --threads 3 -o scan-positions.csv "
                               "--peaks scan-peaks.csv --plot scan.svg",
                               dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The whole table is fixed, so a change in the fits, the permutations or the number format shows
  // up here. The columns can be checked against each other: 4.488191 lies between the thresholds
  // 4.178402 and 5.534798, and its p_genome of 0.031 lies between 0.01 and 0.05, hence true;
  // 1.224170 lies below both, hence false.
  EXPECT_EQ(testutil::slurp(dir.file("scan-peaks.csv")),
            "trait,chromosome,position,model,lod,lod_adi,lower,upper,a,se_a,d,se_d,i,se_i,lod_i,significant,"
            "threshold_5,threshold_1,p_genome\n"
            "weight,1,36,adi,4.488191,4.488191,26,40,0.838007,0.230041,0.618119,0.339634,0.983703,0.300119,2.473306,"
            "true,4.178402,5.534798,0.031\n"
            "weight,2,70,adi,1.224170,1.224170,2,70,0.490091,0.417158,-0.535393,0.578086,0.484028,0.298379,0.748037,"
            "false,4.178402,5.534798,0.925\n");
  // The thresholds of the table rounded to three decimals: 4.178402 becomes 4.178 and 5.534798
  // becomes 5.535.
  EXPECT_NE(r.out.find("  weight  lod_adi  4.178  5.535\n"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// Phenotype files that leave a trait with too few individuals: refused when
// no trait is left (status 1, nothing written), else the trait's rows NA, its
// thresholds NA and a warning that says why.
TEST(ScanTool, WarnsAboutTraitsWithTooFewIndividualsAndRefusesWhenNoneIsLeft) {
  testutil::tempdir dir;
  dir.write("out.txt", sampleoutput());
  std::string zeros = sampleoutput();
  // Each probability becomes 0 while the lines stay, so the file has grid positions but no weight
  // at them. That is another cause than a chromosome without positions, and it needs its own
  // message.
  zeros = std::regex_replace(zeros, std::regex("0\\.[0-9]{6}"), "0");
  dir.write("zeros.txt", zeros);
  dir.write("pheno.csv", SAMPLEPHENO);
  dir.write("nomatch.csv", "id,weight\n1,2\n2,3\n");
  // Both spellings of a missing value, NA and the empty field, are in the weight column. Age is
  // complete, so it can be the trait while weight as a covariate takes everybody out.
  dir.write("allna.csv", "id,weight,age\n10,NA,1\n11,NA,2\n12,,3\n");
  dir.write("header.csv", "id,weight\n");
  // `weight` has seven values and can be scanned, `empty` has none, and `three` has values for 10,
  // 11 and 12. Intercept, a and d are three parameters and need a fourth individual to leave a
  // residual, so `three` falls short by one.
  dir.write("few.csv", "id,weight,empty,three\n10,1,NA,1\n11,2,NA,2\n12,3,NA,5\n13,4,NA,NA\n14,5,NA,NA\n15,7,NA,NA\n"
                       "16,6,NA,NA\n");
  struct refusal {
    std::string args;
    const char* message;
  } refusals[] = {
      {"out.txt --phenotypes nomatch.csv --trait weight",
       "originprob-scan: no trait can be scanned: trait weight: no row of nomatch.csv is of an individual with a "
       "record in out.txt\n"},
      {"out.txt --phenotypes allna.csv --trait weight",
       "originprob-scan: no trait can be scanned: trait weight: none of the 3 individuals of allna.csv with a record "
       "in out.txt has a value of the trait\n"},
      {"out.txt --phenotypes allna.csv --trait age --covariate weight",
       "trait age: none of the 3 individuals of allna.csv with a record in out.txt has a value of the trait and of "
       "every covariate and factor\n"},
      {"out.txt --phenotypes header.csv --trait weight",
       "originprob-scan: no trait can be scanned: trait weight: header.csv has no rows below its header\n"},
      {"zeros.txt --phenotypes pheno.csv --trait weight",
       "originprob-scan: no trait can be scanned: trait weight: none of its 8 individuals has probabilities other "
       "than 0 0 0 0 at any position\n"},
      {"out.txt --phenotypes few.csv --trait empty --trait three",
       "originprob-scan: no trait can be scanned: trait empty: none of the 7 individuals of few.csv with a record in "
       "out.txt has a value of the trait; trait three: at most 3 individuals with a value of the trait have "
       "probabilities at a position, and the a + d model of 3 parameters needs at least 4\n"},
  };
  // With and without permutations, since the refusal has to come in either case before any of that
  // work.
  for (const refusal& c : refusals)
    for (const char* perms : {"", " --permutations 20"}) {
      SCOPED_TRACE(c.args + perms);
      const runresult r = scantool(c.args + perms + " -o pos.csv --peaks peaks.csv", dir);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      // The reason is part of the error, so it must not be printed a second time as a warning
      // about the trait.
      EXPECT_EQ(r.err.find("warning: trait"), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_FALSE(std::ifstream(dir.file("pos.csv")).good());
      EXPECT_FALSE(std::ifstream(dir.file("peaks.csv")).good());
    }

  // Beside a trait that can be scanned.
  const runresult r =
      scantool("out.txt --phenotypes few.csv --trait weight --trait empty --trait three --permutations 20 -o pos.csv "
               "--peaks peaks.csv",
               dir);
  // One usable trait is enough for the run to succeed. The reasons that were errors above become
  // warnings here, followed by what they mean for the tables.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("warning: trait empty: none of the 7 individuals of few.csv with a record in out.txt has a "
                       "value of the trait, so its rows are NA and its thresholds NA\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("warning: trait three: at most 3 individuals with a value of the trait have probabilities at "
                       "a position, and the a + d model of 3 parameters needs at least 4, so its rows are NA and its "
                       "thresholds NA\n"),
            std::string::npos)
      << r.err;
  const auto positions = csv(testutil::slurp(dir.file("pos.csv")));
  EXPECT_EQ(row(positions, {{"trait", "empty"}, {"position", "2"}})["lod_ad"], "NA");
  EXPECT_EQ(row(positions, {{"trait", "three"}, {"position", "2"}})["lod_ad"], "NA");
  // The counterpart to the two checks above: the unusable traits must not pull down the one that
  // can be fitted at the same position.
  EXPECT_NE(row(positions, {{"trait", "weight"}, {"position", "2"}})["lod_ad"], "NA");
  const auto peaks = csv(testutil::slurp(dir.file("peaks.csv")));
  // NA and not empty: permutations were asked for, but this trait has no statistic to take a
  // threshold from.
  EXPECT_EQ(row(peaks, {{"trait", "three"}})["threshold_5"], "NA");
  EXPECT_NE(row(peaks, {{"trait", "weight"}})["threshold_5"], "NA");
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\n  three +lod_adi +NA +NA\n"))) << r.out;
  // The note on chromosomes without any fit does not send the reader to lod_ad.
  EXPECT_NE(r.out.find("no model could be fitted anywhere for empty on chromosome 1, three on chromosome 1 (too few "
                       "individuals with a value and probabilities, or every individual of the same origin)\n"),
            std::string::npos)
      << r.out;
  // The hint to look at lod_ad helps where the a + d model was fitted and just i is missing. For
  // this trait lod_ad is NA as well, so the hint would lead nowhere.
  EXPECT_EQ(r.out.find("for empty on chromosome 1 (see lod_ad"), std::string::npos) << r.out;
}

// Every file of a run is written before any is put in place, and every
// folder is checked before the scan: a failure leaves the files as they were.
TEST(ScanTool, PutsNoFileInPlaceUnlessAllAreWritten) {
  testutil::tempdir dir;
  dir.write("out.txt", sampleoutput());
  dir.write("pheno.csv", SAMPLEPHENO);
  // Old contents that are easy to recognise. After a failed run these exact texts must still be
  // there, which shows that the files were neither emptied nor replaced.
  dir.write("pos.csv", "old positions\n");
  dir.write("peaks.csv", "old peaks\n");
  // /dev/full can be opened, but writing to it fails for lack of space, so it stands for a disk
  // that fills up during the run. It comes as the positions table, the peaks table and the
  // picture, so the failure strikes at different points of the writing. The case with 100000
  // permutations names a folder that does not exist, which has to be noticed before the long work
  // starts.
  struct failure {
    std::string args, message;
  } cases[] = {
      {"-o pos.csv --peaks /dev/full", "originprob-scan: writing peaks table \"/dev/full\" failed: No space left on device\n"},
      {"-o /dev/full --peaks peaks.csv", "originprob-scan: writing positions table \"/dev/full\" failed: No space left on device\n"},
      {"-o pos.csv --peaks peaks.csv --plot /dev/full", "originprob-scan: writing picture \"/dev/full\" failed: No space left on device\n"},
      {"-o pos.csv --peaks peaks.csv --plot nodir/x.svg --permutations 100000",
       "originprob-scan: cannot open picture \"nodir/x.svg\": the folder \"nodir\" does not exist\n"},
      {"-o pos.csv --peaks pos.csv/x.csv", "originprob-scan: cannot open peaks table \"pos.csv/x.csv\": \"pos.csv\" is not a folder\n"},
      {"-o . --peaks peaks.csv", "originprob-scan: cannot open positions table \".\": it is a folder\n"},
  };
  for (const failure& c : cases) {
    SCOPED_TRACE(c.args);
    const runresult r = scantool("out.txt --phenotypes pheno.csv --trait weight " + c.args, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(testutil::slurp(dir.file("pos.csv")), "old positions\n");
    EXPECT_EQ(testutil::slurp(dir.file("peaks.csv")), "old peaks\n");
    // No temporary file may be left over. ls -A also lists names that start with a dot, and the
    // .out and .err of run do not contain the word searched for. grep -c prints 0 but exits with 1
    // when nothing matches, so the output is checked and not the status.
    EXPECT_EQ(run("ls -A | grep -c part", dir).out, "0\n");
  }
  // A folder that takes no new files (root may write anywhere).
  if (geteuid() != 0) {
    // Mode 555 lets the folder be entered and listed but takes no new entries. The failure then
    // concerns the temporary file beside the table and not the table's own name.
    run("mkdir locked && chmod 555 locked", dir);
    const runresult r = scantool("out.txt --phenotypes pheno.csv --trait weight -o locked/pos.csv", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot open positions table \"locked/pos.csv\": the folder \"locked\" does not allow new "
                         "files (Permission denied), so no temporary file can be written beside it"),
              std::string::npos)
        << r.err;
    run("chmod 755 locked", dir);
  }
}

// Phenotype files that gave a confident wrong result or a misleading message.
TEST(ScanTool, NamesTheRealCauseOfAPhenotypeFileItCannotUse) {
  testutil::tempdir dir;
  dir.write("out.txt", sampleoutput());
  dir.write("pheno.csv", SAMPLEPHENO);
  // R's write.csv: row numbers in an unnamed first column.
  std::string rcsv = "\"\",\"id\",\"weight\"\n";
  // The first column counts 1 to 8 and the second holds the true ids 10 to 17, so taking the first
  // for the ids would match nobody. As 5 and 8 share no factor, (k * 5) % 8 runs through 0 to 7
  // and the weights are eight different values: 7, 12, 9, 14 and so on.
  for (int k = 0; k < 8; k++)
    rcsv.append("\"").append(std::to_string(k + 1)).append("\",").append(std::to_string(10 + k)).append(",")
        .append(std::to_string(7 + (k * 5) % 8)).append("\n");
  dir.write("rcsv.csv", rcsv);
  std::string cr = SAMPLEPHENO;
  // Without a single line feed the file looks like one long line, so a reader would find a header
  // and no rows. The message has to name the line ends instead.
  std::replace(cr.begin(), cr.end(), '\n', '\r');
  dir.write("cr.csv", cr);
  std::string utf16 = "\xFF\xFE";
  // The two bytes before the loop are the byte order mark of little-endian UTF-16, in which an
  // ASCII character is its own byte followed by a zero byte. The zero is added as a char, because
  // a string literal "\0" would add nothing.
  for (char ch : std::string(SAMPLEPHENO)) utf16 += std::string(1, ch) + '\0';
  dir.write("utf16.csv", utf16);
  // Status 1 is for what is wrong with a file or its columns, 2 for options that contradict
  // themselves whatever the files hold. An option given twice belongs to the second kind, even
  // when both values are the same.
  struct refusal {
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {"--phenotypes rcsv.csv --trait weight", 1,
       "rcsv.csv, line 1: the first column, which holds the individual numbers, has no name; a file written by R's "
       "write.csv holds row numbers there: write it with row.names = FALSE, or name the column of the individual "
       "numbers with --id NAME\n"},
      {"--phenotypes cr.csv --trait weight", 1,
       "cr.csv, line 1: the lines end in a carriage return (CR) alone, as in old Mac text files; save the file with "
       "line ends of LF or CR LF\n"},
      {"--phenotypes utf16.csv --trait weight", 1,
       "utf16.csv, line 1: the file is in UTF-16 (it starts with a UTF-16 byte order mark); UTF-16 is not read, save "
       "it as UTF-8\n"},
      {"--phenotypes pheno.csv --trait id", 1,
       "pheno.csv, line 1: column \"id\" holds the individual numbers (the first column), so it cannot be a trait or "
       "covariate\n"},
      {"--phenotypes pheno.csv --phenotypes pheno.csv --trait weight", 2,
       "originprob-scan: --phenotypes is given twice; it takes one value, give it once (see originprob-scan --help)\n"},
      {"--phenotypes pheno.csv --trait weight -o a.csv -o b.csv -o c.csv", 2,
       "originprob-scan: -o is given 3 times; it takes one value, give it once (see originprob-scan --help)\n"},
      {"--phenotypes pheno.csv --trait weight --seed 1 --seed 2", 2, "--seed is given twice"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.args);
    const runresult r = scantool("out.txt " + c.args, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Named with --id, the same file is scanned.
  const runresult r = scantool("out.txt --phenotypes rcsv.csv --id id --trait weight", dir);
  // With the id column named, the unnamed first column is no obstacle and does not even cause a
  // warning.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

// More than a tenth of the phenotype rows without a record: a warning with
// the count and the first ids; a tenth or fewer: the count as before.
TEST(ScanTool, WarnsWhenManyPhenotypeRowsMatchNoRecord) {
  testutil::tempdir dir;
  dir.write("out.txt", sampleoutput());
  std::string many = "id,weight\n10,1\n11,2\n12,4\n13,3\n14,6\n15,5\n16,8\n17,7\n";
  for (int k = 1; k <= 7; k++) many += std::to_string(k) + ",1\n";
  dir.write("many.csv", many);
  // Ten individuals of another output, one stranger among eleven rows.
  std::string ten = "10 1\n1 2\n", few = "id,weight\n";
  // The individuals alternate between two sets of probabilities, so the fit has a contrast to work
  // with, and the weights (k * 7) % 10 are the digits 0 to 9 in mixed order. A last position of 2
  // with two lines each makes the grid positions 1 and 2.
  for (int k = 0; k < 10; k++) {
    ten += std::to_string(10 + k) + "\n" + (k % 2 ? "0.7\t0.1\t0.1\t0.1\n0.4\t0.3\t0.2\t0.1\n"
                                              : "0.1\t0.2\t0.3\t0.4\n0.2\t0.1\t0.1\t0.6\n") + "\n";
    few += std::to_string(10 + k) + "," + std::to_string(k * 7 % 10) + "\n";
  }
  dir.write("ten.txt", ten);
  dir.write("few.csv", few + "20,1\n");
  runresult r = scantool("out.txt --phenotypes many.csv --trait weight -o pos.csv", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("warning: 7 rows of many.csv are of individuals without a record in out.txt, left out: 1 "
                       "(line 10), 2 (line 11), 3 (line 12), 4 (line 13), 5 (line 14), ...\n"),
            std::string::npos)
      << r.err;
  r = scantool("ten.txt --phenotypes few.csv --trait weight -o pos.csv", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("originprob-scan: 1 row of few.csv is of an individual without a record in ten.txt, left out: "
                       "20 (line 12)\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

// Levels that read as the same number are one level; a null-model column that
// is constant is named and left out of the summary's model; the units of the
// trait do not change the LODs.
TEST(ScanTool, FitsTheSameModelWhateverTheUnitsAndSpellings) {
  testutil::tempdir dir;
  dir.write("out.txt", sampleoutput());
  dir.write("pheno.csv", SAMPLEPHENO);
  std::string spelled = SAMPLEPHENO;
  // Only the first match changes, so individual 10 has sex "1.0" while the others of its level
  // keep "1". This step has to come before a column is added, since it finds the sex by the line
  // end that follows it.
  spelled = std::regex_replace(spelled, std::regex(",1\n"), ",1.0\n", std::regex_constants::format_first_only);
  spelled = std::regex_replace(spelled, std::regex("id,weight,age,sex"), "id,weight,age,sex,batch");
  // Adds the value 7 to each row of data, giving a covariate that is the same for everybody. Such
  // a column cannot be told from the intercept. The header starts with a letter and has no line
  // end before it, so it does not match.
  spelled = std::regex_replace(spelled, std::regex("\n([0-9]+,[^\n]*)"), "\n$1,7");
  dir.write("spelled.csv", spelled);
  std::string tiny = "id,weight,age,sex\n";
  std::istringstream lines(SAMPLEPHENO);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    const size_t a = line.find(','), b = line.find(',', a + 1);
    char buf[64];
    // Weights of about 1e-154 have squares of about 1e-308, below the smallest normal double,
    // where digits are lost. Plain sums of squares would spoil the LODs, so the equality below
    // holds only if the fit copes with the scale. The 17 digits write the double so that it is
    // read back exactly.
    snprintf(buf, sizeof buf, "%.17g", std::stod(line.substr(a + 1, b - a - 1)) * 1e-155);
    tiny += line.substr(0, a + 1) + buf + line.substr(b) + "\n";
  }
  dir.write("tiny.csv", tiny);
  const runresult plain = scantool("out.txt --phenotypes pheno.csv --trait weight --factor sex", dir);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const runresult r = scantool("out.txt --phenotypes spelled.csv --trait weight --factor sex --covariate batch", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("warning: trait weight: column batch of the null model is constant or depends on the others, "
                       "so it is left out of the model\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("null model: intercept, sex=2\n"), std::string::npos) << r.err;
  // The whole table equals that of the plain file, so the constant column costs no degree of
  // freedom and the two spellings of sex 1 did not become a third level.
  EXPECT_EQ(r.out, plain.out);
  const runresult t = scantool("out.txt --phenotypes tiny.csv --trait weight --factor sex", dir);
  ASSERT_EQ(t.status, 0) << t.err;
  const auto a = csv(plain.out), b = csv(t.out);
  ASSERT_EQ(a.size(), b.size());
  // Columns 4 to 9 are the LOD and F values, which are ratios and have no unit, so they must agree
  // as text. The effects and their errors from column 10 on scale with the trait and are left out.
  for (size_t k = 1; k < a.size(); k++)
    for (size_t c = 4; c < 10; c++) EXPECT_EQ(a[k][c], b[k][c]) << a[0][c];
}

}  // namespace

namespace {

// An F2 of inbred lines, where p12 = p21 for everybody: the a + d model
// chosen by itself gives on every chromosome a peak with its LOD, interval,
// significance and a, d with standard errors; the permutations within the
// sexes are named in the summary.
TEST(ScanTool, GivesEveryChromosomeOfAnInbredCrossPeaksAndEffects) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  testutil::tempdir dir;
  const runresult sim =
      run(SIMULATE + " --families 4 --f2 50 --chromosomes 3 --markers 15 --founders inbred --seed 11 "
                     "--qtl growth:2:50:0.6:0.3:0 --sex-effect 0.5 --out-dir .",
          dir);
  ASSERT_EQ(sim.status, 0) << sim.err;
  const testutil::runresult prog = testutil::runprogram(dir.path, testutil::slurp(dir.file("answers.txt")));
  ASSERT_EQ(prog.status, 0) << prog.err;
  const runresult r = scantool("output.txt --phenotypes phenotypes.csv --trait growth --factor sex --step 1 "
                               "--permutations 200 --perm-strata sex --threads 4 -o pos.csv --peaks peaks.csv",
                               dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // With -o the summary is on standard output. The simulated QTL has i = 0, but the reason given
  // is another one: it lies in the cross, where the two heterozygotes cannot be told apart.
  EXPECT_NE(r.out.find("trait growth: model ad (a + d), chosen by --model auto: the parent-of-origin term i cannot be "
                       "fitted anywhere (p12 = p21 for everybody, as in a cross of inbred lines)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("permutations: 200 (seed 1, 4 threads) within the 2 levels of sex; genome-wide thresholds:\n"),
            std::string::npos)
      << r.out;
  const auto peaks = csv(testutil::slurp(dir.file("peaks.csv")));
  ASSERT_EQ(peaks.size(), 4u);
  EXPECT_EQ(peaks[0], (std::vector<std::string>{"trait", "chromosome", "position", "model", "lod", "lod_adi", "lower",
                                                "upper", "a", "se_a", "d", "se_d", "i", "se_i", "lod_i", "significant",
                                                "threshold_5", "threshold_1", "p_genome"}));
  for (const char* chromosome : {"1", "2", "3"}) {
    SCOPED_TRACE(chromosome);
    auto pk = row(peaks, {{"chromosome", chromosome}});
    EXPECT_EQ(pk["model"], "ad");
    for (const char* column : {"position", "lod", "lower", "upper", "a", "se_a", "d", "se_d", "threshold_5",
                               "threshold_1", "p_genome"})
      EXPECT_NE(pk[column], "NA") << column;
    // i counts p12 as +1 and p21 as -1. With the two equal for everybody its column is zero
    // throughout and nothing can be estimated from it, so its fields are NA on each chromosome
    // while the a + d fields above are filled.
    EXPECT_EQ(pk["lod_adi"], "NA");
    EXPECT_EQ(pk["i"], "NA");
    EXPECT_EQ(pk["se_i"], "NA");
    EXPECT_LE(std::stod(pk["lower"]), std::stod(pk["position"]));
    EXPECT_GE(std::stod(pk["upper"]), std::stod(pk["position"]));
    // The QTL was placed on chromosome 2; the other two are there to show that a peak is reported
    // without being called significant.
    EXPECT_EQ(pk["significant"], std::string(chromosome) == "2" ? "true" : "false");
    // The threshold and the genome-wide p value come from the same permutations, so the two ways
    // of judging a peak at 5 % have to agree, on either side of the limit.
    EXPECT_EQ(std::stod(pk["lod"]) > std::stod(pk["threshold_5"]), std::stod(pk["p_genome"]) < 0.05);
  }
  auto qtl = row(peaks, {{"chromosome", "2"}});
  EXPECT_NEAR(std::stod(qtl["position"]), 50, 8);
  EXPECT_NEAR(std::stod(qtl["a"]), 0.6, 2.5 * std::stod(qtl["se_a"]));
  EXPECT_NEAR(std::stod(qtl["d"]), 0.3, 2.5 * std::stod(qtl["se_d"]));
  EXPECT_EQ(qtl["p_genome"], "0");
  // The positions table gives the a + d estimates, with i NA, and the model.
  const auto positions = csv(testutil::slurp(dir.file("pos.csv")));
  auto at = row(positions, {{"chromosome", "2"}, {"position", qtl["position"]}});
  EXPECT_EQ(at["model"], "ad");
  // Compared as text: the estimates in the peaks table are those of the positions table at the
  // peak, in the same format.
  EXPECT_EQ(at["a"], qtl["a"]);
  EXPECT_EQ(at["se_d"], qtl["se_d"]);
  EXPECT_EQ(at["i"], "NA");
  // When the model is ad, the LOD of the peak is lod_ad and not lod_adi, which is NA here.
  EXPECT_EQ(at["lod_ad"], qtl["lod"]);

  // The a + d + i model asked for: every peak NA, and the note says why.
  const runresult adi = scantool("output.txt --phenotypes phenotypes.csv --trait growth --factor sex --model adi "
                                 "--peaks adipeaks.csv",
                                 dir);
  // A model that fits nowhere is not an error when it was asked for by name: the status stays 0,
  // and the NA peak and the note carry the news.
  ASSERT_EQ(adi.status, 0) << adi.err;
  EXPECT_EQ(row(csv(testutil::slurp(dir.file("adipeaks.csv"))), {{"chromosome", "2"}})["position"], "NA");
  EXPECT_NE(adi.err.find("(see lod_ad; i cannot be estimated where p12 = p21 for everybody)"), std::string::npos);
  // The QTL x sex model: lod_full and lod_int at every position, with
  // thresholds of their own; the interactive column needs to be in the model.
  const runresult inter = scantool("output.txt --phenotypes phenotypes.csv --trait growth --factor sex --step 1 "
                                   "--interactive sex --permutations 50 -o inter.csv",
                                   dir);
  ASSERT_EQ(inter.status, 0) << inter.err;
  const auto interpos = csv(testutil::slurp(dir.file("inter.csv")));
  auto interat = row(interpos, {{"chromosome", "2"}, {"position", qtl["position"]}});
  // The full model contains the a + d model and adds terms, so its LOD cannot be the lower one;
  // strictly greater shows that the added terms took part in the fit.
  EXPECT_GT(std::stod(interat["lod_full"]), std::stod(interat["lod_ad"]));
  // lod_int is the gain from the interaction terms, lod_full - lod_ad. The table rounds each of
  // the three values to six decimals, so together they may be off by 1.5e-6, which the tolerance
  // of 1e-5 covers.
  EXPECT_NEAR(std::stod(interat["lod_full"]) - std::stod(interat["lod_int"]), std::stod(interat["lod_ad"]), 1e-5);
  EXPECT_TRUE(std::regex_search(inter.out, std::regex("\n  growth +lod_full +[0-9.]+ +[0-9.]+\n  growth +lod_int +"
                                                      "[0-9.]+ +[0-9.]+\n")))
      << inter.out;
  EXPECT_NE(inter.out.find(", with its QTL terms also as interactions with sex\n"), std::string::npos) << inter.out;
  // `positions` is from the first run, which had no --interactive, so the column exists there but
  // stays NA.
  EXPECT_EQ(row(positions, {{"chromosome", "2"}, {"position", qtl["position"]}})["lod_full"], "NA");
  const runresult notinmodel =
      scantool("output.txt --phenotypes phenotypes.csv --trait growth --interactive sex", dir);
  // The sex column is present in the file, so this is a mistake on the command line and not in the
  // data: the interaction needs the main effect of sex in the null model.
  EXPECT_EQ(notinmodel.status, 2);
  EXPECT_NE(notinmodel.err.find("originprob-scan: --interactive \"sex\" needs to be a --covariate or a --factor too "
                                "(see originprob-scan --help)\n"),
            std::string::npos)
      << notinmodel.err;
  // Strata need a value in every row of an individual with a record.
  dir.write("nosex.csv", std::regex_replace(testutil::slurp(dir.file("phenotypes.csv")), std::regex("\n([0-9]+),([0-9]+),[12],"), "\n$1,$2,NA,",
                                            std::regex_constants::format_first_only));
  // Only the first row that matches lost its sex, and one missing value is enough to refuse. Here
  // the file is at fault, hence status 1. An individual without a stratum has no group within
  // which its values could be exchanged.
  const runresult nosex = scantool("output.txt --phenotypes nosex.csv --trait growth --perm-strata sex", dir);
  EXPECT_EQ(nosex.status, 1);
  EXPECT_NE(nosex.err.find("has no value in column \"sex\" (--perm-strata); every individual needs a stratum of the "
                           "permutations\n"),
            std::string::npos)
      << nosex.err;
}

}  // namespace
