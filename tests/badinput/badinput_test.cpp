// Every kind of bad input that the program handles, run through the built
// program and its dialogue: what the user gives, what the program says, its
// exit status and what is left on disk. One case per row of docs/bad-input.md.
// A run that ends with status 0 is checked for its whole standard error (the
// warnings among it) and the shape of its output file; a warning leaves the
// run as it was, so where the input means the same as the plain fixture the
// output must be that of the fixture. Every run leaves the input files as they
// were and no temporary file beside the output.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/inputerror.h"
#include "testutil.h"

using testutil::runprogram;
using testutil::tempdir;

namespace {

// One chromosome of three markers, one family with two F2, consistent genotypes.
const char* const MAP = "1 3\n3 1 2 3\n0 0 10 5\n";
const char* const PED =
    "2\n1 0 0 1 1\n2 0 0 2 2\n3 2 1 1\n4 2 1 2\n5 2 1 1\n6 2 1 2\n7 4 3 1\n8 6 5 2\n";
const char* const DATA =
    "1 1 1 1 1 1 1\n2 2 2 2 2 2 2\n3 1 2 1 2 1 2\n4 1 2 1 2 1 2\n5 1 2 1 2 1 2\n"
    "6 1 2 1 2 1 2\n7 1 2 1 1 2 2\n8 1 2 2 2 1 1\n";
// One answer per line, in the order of the prompts: step 1, one sex, the three input files and the
// output file. The dialogue rows cut this sequence short or change one answer in it.
const char* const ANSWERS = "1\n1\nmap.txt\nped.txt\ndata.txt\nout.txt\n";
// Put into out.txt before each run, so that an output file which was not touched can be told from
// one that was emptied, removed or written anew.
const char* const EARLIER = "earlier output\n";
// Stands for an empty file where an empty text means the fixture.
const char* const NOTHING = "\x01";
// What the correction loop writes on the fixture: two sweeps, no change.
const std::string SWEPT = "Number of corrected genotypes: 0\nNumber of corrected genotypes: 0\n";
// The UTF-8 form of the byte order mark. Rows wrap it in std::string before adding a fixture text,
// because two character pointers cannot be added.
const char* const BOM = "\xEF\xBB\xBF";
// Where the family structure looks like a wrong block count.
const std::string BLOCKHINT =
    "; is the number of F2 given for its family, or for the family before it, right?";
// The fixture's pedigree without its F2 lines, and with three F2.
const std::string PEDHEAD = "2\n1 0 0 1 1\n2 0 0 2 2\n3 2 1 1\n4 2 1 2\n5 2 1 1\n6 2 1 2\n";
// substr(1) drops the leading count 2 so that 3 can take its place. Individual 9 is a second child
// of 4 and 3. PEDHEAD has to be defined above this line, since strings at namespace scope are
// initialised in the order of their definitions.
const std::string PED3 = "3" + PEDHEAD.substr(1) + "7 4 3 1\n8 6 5 2\n9 4 3 2\n";
// The last record of DATA, "8 1 2 2 2 1 1" and its newline, is 14 characters long. Cutting those
// off and adding a new record changes the second allele of 8 in marker column 1 to 66. A change to
// the last record of the fixture must keep this length in step.
const std::string DATA66 = std::string(DATA).substr(0, std::string(DATA).size() - 14) + "8 1 66 2 2 1 1\n";
// The common end of the refusals for a text where an allele code must stand. It starts with a
// space because the rows put it straight after "(marker column 2)".
const std::string ALLELECOL =
    " was expected; use 0 0 for a missing genotype";

// What the run leaves where the output file was named.
enum disk {
  // Also used where the answers name another output, such as /dev/full or one of the input files.
  // Then out.txt shows that the run did not fall back on it, and the comparison of the inputs at
  // the end of the test covers the file that was named.
  kept,      // out.txt still holds the earlier output: nothing was written
  // Used where the output rightly differs from that of the fixture, or where only its shape is
  // fixed. The probabilities themselves are not compared here.
  written,   // out.txt holds a new output file of the header and line count given
  plain,     // out.txt holds what the plain fixture gives
  nofolder,  // the missing folder of the output path was not created
  stilldir,  // the directory named as output is still an empty directory
};

// One row of the table, filled by position. The members with default values may be left off at the
// end, but a row that needs a late one must spell out those before it: OutputWriteFails writes 0,
// "", 0 to reach fileblocks.
struct badcase {
  // Becomes the last part of the test name, so it must be unique and hold only letters, digits and
  // underscores, as GoogleTest demands. The test body also compares it with "UnreadableFile", so
  // renaming that row means changing the body too.
  std::string name;
  // As an empty text selects ANSWERS, a row cannot ask for a standard input without a single byte.
  // InputEndsBeforeStep gives a lone newline instead.
  std::string answers;  // empty: ANSWERS
  // An empty file has to be asked for with NOTHING, since the empty text is taken for the fixture.
  std::string map, ped, data;  // empty: MAP, PED, DATA
  // Also decides how err is compared: 0 asks for the whole of standard error, and another value
  // only for its end.
  int status;
  // A refusal is written without its final newline, which the test adds. For status 0 the text is
  // compared as it stands, so it must carry each of its newlines itself.
  std::string err;  // the refusal, the last line on standard error; for a run
                    // that ends with status 0, the whole of standard error
  disk left;
  // In units of 1024 bytes, as ulimit -v takes it. The 150000 of MapColumnsBeyondMemory is
  // 153600000 bytes, less than 50000000 columns would fill even at four bytes a column.
  long memorykb = 0;  // when not 0: the program runs with this much address space
  // The number of individuals and the number of chromosomes, so "2 1" for both F2 on one
  // chromosome. An F2 without a genotype record is not counted: "1 1" when only 7 has one.
  std::string header = "";  // `written`: the first line of the output file
  // The counts in the rows follow one sum: 1 line for the file, then per chromosome 1 line plus,
  // for each individual, 2 lines and one per grid position. The fixture spans 15 cM, which at step
  // 1 is 16 positions: 1 + 1 + 2 * (2 + 16) = 38. At step 0.1 it is 151 positions and 308 lines.
  // Two chromosomes of 10 and 5 cM give 1 + (1 + 2 * 13) + (1 + 2 * 8) = 45. With 0 here the count
  // is not checked.
  int lines = 0;            // `written`: its number of lines
  // The one row that sets it allows 2 blocks, 1024 bytes, and asks for step 0.1, so that the
  // output is long enough to meet the limit part way through.
  int fileblocks = 0;  // when not 0: files the program writes may grow to this many 512-byte blocks
};

// Gives the empty string when n is 0 or less.
std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; i++) r += s;
  return r;
}

// A map of 3000 columns of which the chromosome places three, and a data file
// whose last record has no pairs at all.
std::string widemap() { return "1 3000\n3 1 2 3\n0 0 10 5\n"; }
// Individuals 1 to 7 get 3000 pairs of 1 2 each, to match the column count of widemap(). The
// records are complete, so the only mismatch the program can report is that of individual 8.
std::string widedata() {
  std::string d;
  for (int id = 1; id <= 7; id++) d += std::to_string(id) + repeat(" 1 2", 3000) + "\n";
  // The record of 8 is its number alone, so all 3000 columns lack a pair. The expected text has
  // 1000 single mismatch lines and then one line for the other 2000.
  return d + "8\n";
}

// The fixture's pedigree with six more families of one F2 each, whose two
// founders are both of line 2.
std::string sixfamiliesofline2() {
  std::string p = PED;
  // b runs through 10, 20, ... 60 and is the base of the individual numbers of a family, which
  // keeps the six families apart from each other and from 1 to 8. Each family is 8 lines long
  // (count, two founders, four F1, one F2), so the founder lines start at 11, 19, 27, 35, 43 and
  // 51.
  for (int b = 10; b <= 60; b += 10) {
    // Captures b by reference and is made anew in each round, so n(7) is "17" in the first family
    // and "27" in the second.
    auto n = [&](int k) { return std::to_string(b + k); };
    // The last column is the founder line, 2 for both, which is what the warning is about. The
    // column before it is the sex, 1 and 2, so the parents can still be told apart.
    p += "1\n" + n(1) + " 0 0 1 2\n" + n(2) + " 0 0 2 2\n";
    // 2 - k % 2 gives sex 1 to the odd numbers and 2 to the even ones: 13 and 15 are male, 14 and
    // 16 female, as in the fixture.
    for (int k = 3; k <= 6; k++) p += n(k) + " " + n(2) + " " + n(1) + " " + std::to_string(2 - k % 2) + "\n";
    // The single F2 descends from the F1 numbered 4 and 3, a female and a male. It has no record
    // in DATA, which is why the row also expects the warning that 6 of the 8 F2 are not analysed.
    p += n(7) + " " + n(4) + " " + n(3) + " 1\n";
  }
  return p;
}
// Takes the file line of the first founder and the base number of the family. The sixth family
// gets no such text in the expected output, as the program names five and only counts the rest.
std::string foundersofline2(int line, int b) {
  return formatmessage("warning: ped.txt, lines %d and %d: both founders of a family (%d and %d) are "
                       "of line 2, so its F2 can only have origins from line 2; should the line "
                       "code of one of them be 1?\n",
                       line, line + 1, b + 1, b + 2);
}
// A map answer of 254 characters, the most an answer may have.
std::string longmapname() { return ".//" + repeat("./", 122) + "map.txt"; }
// The fixture's data with the record of individual 5 changed.
std::string datawith5(const std::string& record) {
  // A copy, as DATA itself is shared by the other rows.
  std::string d = DATA;
  // The digit 5 occurs in DATA only as the number of that individual, so the first match is the
  // start of its record.
  const size_t at = d.find("5 1 2");
  return d.substr(0, at) + record + d.substr(d.find('\n', at));
}
// A second family after the fixture's.
const std::string FAMILY2 =
    "2\n11 0 0 1 1\n12 0 0 2 2\n13 12 11 1\n14 12 11 2\n15 12 11 1\n16 12 11 2\n17 14 13 1\n"
    "18 16 15 2\n";
const std::string SHIFTED =
    "ped.txt, line 12: 12 was read as the number of F2 of a family, and the rest of its line as a "
    "record of individual 0; is the number of F2 of the family before it right, and does each of "
    "its F2 lines hold three numbers (individual, sire, dam)? ";
// The common end of the two refusals for a record that does not end with its line, be it too long
// or too short.
const std::string PAIRS = "; one pair per marker column, 0 0 for a missing genotype";

// Builds the whole table. When adding a row, work out the line numbers in its message from the
// text the program really gets: a line put before PED or DATA shifts all the later ones.
// PEDHEAD.substr(22) in some rows leaves out the count line (2 characters) and both founder lines
// (10 each), so that the F1 lines can follow other founders.
std::vector<badcase> cases() {
  // The correction counts in the expected texts run up to the first 0 and then one line further: 0
  // and 0, 0 and 4, or 2, 0 and 0. MarkerDataTooFewColumns cuts 9 of the last 14 characters,
  // leaving "8 1 2", so two columns lack a pair and two mismatch lines appear.
  // MarkerDataTooManyColumns adds a lone 5, which starts a second record of individual 5 without
  // pairs, hence three mismatch lines and the warning about the second record.
  std::vector<badcase> c = {
      // Files that cannot be used.
      {"MissingMapFile", "1\n1\nnosuch.txt\nped.txt\ndata.txt\nout.txt\n", "", "", "", 1,
       "cannot open marker info file \"nosuch.txt\": No such file or directory", kept},
      {"MissingPedigreeFile", "1\n1\nmap.txt\nnosuch.txt\ndata.txt\nout.txt\n", "", "", "", 1,
       "cannot open pedigree file \"nosuch.txt\": No such file or directory", kept},
      {"MissingMarkerDataFile", "1\n1\nmap.txt\nped.txt\nnosuch.txt\nout.txt\n", "", "", "", 1,
       "cannot open marker data file \"nosuch.txt\": No such file or directory", kept},
      {"EmptyFileName", "1\n1\n\nped.txt\ndata.txt\nout.txt\n", "", "", "", 1,
       "cannot open marker info file \"\": No such file or directory", kept},
      {"UnreadableFile", "1\n1\nmap.txt\nsecret.txt\ndata.txt\nout.txt\n", "", "", "", 1,
       "cannot open pedigree file \"secret.txt\": Permission denied", kept},
      {"DirectoryAsInputFile", "1\n1\nmap.txt\nadir\ndata.txt\nout.txt\n", "", "", "", 1,
       "adir, line 1: the file cannot be read: Is a directory", kept},
      {"OutputInMissingFolder", "1\n1\nmap.txt\nped.txt\ndata.txt\nnodir/out.txt\n", "", "", "", 1,
       "cannot open output file \"nodir/out.txt\": No such file or directory", nofolder},
      {"OutputIsADirectory", "1\n1\nmap.txt\nped.txt\ndata.txt\noutdir\n", "", "", "", 1,
       "cannot open output file \"outdir\": Is a directory", stilldir},
      {"OutputDiskFull", "1\n1\nmap.txt\nped.txt\ndata.txt\n/dev/full\n", "", "", "", 1,
       "writing output file \"/dev/full\" failed: No space left on device", kept},
      // The output file cannot be written to its end (here: a limit on the size
      // of files); the earlier file stays.
      {"OutputWriteFails", "0.1\n1\nmap.txt\nped.txt\ndata.txt\nout.txt\n", "", "", "", 1,
       "writing output file \"out.txt\" failed: File too large", kept, 0, "", 0, 2},
      // An output file that is one of the input files, also by another name or
      // through a link, is refused before the genotype correction.
      {"OutputIsTheMap", "1\n1\nmap.txt\nped.txt\ndata.txt\nmap.txt\n", "", "", "", 1,
       "the output file \"map.txt\" is the marker info file \"map.txt\"; the output needs a name of its own",
       kept},
      {"OutputIsThePedigreeByAnotherName", "1\n1\nmap.txt\nped.txt\ndata.txt\nadir/../ped.txt\n", "", "", "", 1,
       "the output file \"adir/../ped.txt\" is the pedigree file \"ped.txt\"; the output needs a name of its own",
       kept},
      {"OutputIsASymbolicLinkToThePedigree", "1\n1\nmap.txt\nped.txt\ndata.txt\npedlink.txt\n", "", "", "", 1,
       "the output file \"pedlink.txt\" is the pedigree file \"ped.txt\"; the output needs a name of its own",
       kept},
      {"OutputIsAHardLinkToTheMarkerData", "1\n1\nmap.txt\nped.txt\ndata.txt\ndatalink.txt\n", "", "", "", 1,
       "the output file \"datalink.txt\" is the marker data file \"data.txt\"; the output needs a name of its "
       "own",
       kept},

      // The dialogue.
      {"InputEndsBeforeStep", "\n", "", "", "", 1,
       "standard input ended before the discretization step was given", kept},
      {"InputEndsBeforeSexes", "1\n", "", "", "", 1,
       "standard input ended before the number of sexes was given", kept},
      {"InputEndsBeforeMapName", "1\n1\n", "", "", "", 1,
       "standard input ended before the answer to \"Marker info file: \"", kept},
      {"InputEndsBeforePedigreeName", "1\n1\nmap.txt\n", "", "", "", 1,
       "standard input ended before the answer to \"Pedigree file: \"", kept},
      {"InputEndsBeforeDataName", "1\n1\nmap.txt\nped.txt\n", "", "", "", 1,
       "standard input ended before the answer to \"Marker data file: \"", kept},
      {"InputEndsBeforeOutputName", "1\n1\nmap.txt\nped.txt\ndata.txt", "", "", "", 1,
       "standard input ended before the answer to \"Output file: \"", kept},
      {"StepZero", "0\n1\nmap.txt\nped.txt\ndata.txt\nout.txt\n", "", "", "", 1,
       "the discretization step must be a positive finite number, not 0", kept},
      {"StepNegative", "-0.5\n1\nmap.txt\nped.txt\ndata.txt\nout.txt\n", "", "", "", 1,
       "the discretization step must be a positive finite number, not -0.5", kept},
      {"StepNaN", "nan\n1\nmap.txt\nped.txt\ndata.txt\nout.txt\n", "", "", "", 1,
       "the discretization step must be a positive finite number, not nan", kept},
      {"StepInfinite", "inf\n1\nmap.txt\nped.txt\ndata.txt\nout.txt\n", "", "", "", 1,
       "the discretization step must be a positive finite number, not inf", kept},
      {"SexesZero", "1\n0\nmap.txt\nped.txt\ndata.txt\nout.txt\n", "", "", "", 1,
       "the number of sexes in the map must be 1 or 2, not 0", kept},
      {"SexesThree", "1\n3\nmap.txt\nped.txt\ndata.txt\nout.txt\n", "", "", "", 1,
       "the number of sexes in the map must be 1 or 2, not 3", kept},

      // Malformed maps.
      {"MapNegativeChromosomeCount", "", "-1 3\n", "", "", 1,
       "map.txt, line 1: negative count in the header (-1 chromosomes, 3 markers)", kept},
      {"MapNegativeColumnCount", "", "1 -3\n", "", "", 1,
       "map.txt, line 1: negative count in the header (1 chromosomes, -3 markers)", kept},
      {"MapColumnCountTooLarge", "", "1 2000000000\n3 1 2 3\n", "", "", 1,
       "map.txt, line 1: 2000000000 marker columns are more than the 50000000 this program can hold",
       kept},
      {"MapColumnsBeyondMemory", "", "1 50000000\n3 1 2 3\n0 0 10 5\n", "", "", 1,
       "map.txt, line 1: there is not enough memory for a map of 50000000 marker columns", kept,
       150000},
      {"MapCountBeyond32Bits", "", "1 99999999999\n", "", "", 1,
       "map.txt, line 1: the number 99999999999 does not fit in a 32-bit integer", kept},
      {"MapMarkerNumberZero", "", "1 3\n3 1 0 3\n0 0 10 5\n", "", "", 1,
       "map.txt, line 2: marker number 0 on chromosome 1 lies outside 1..3", kept},
      {"MapMarkerNumberAboveColumns", "", "1 3\n3 1 2 4\n0 0 10 5\n", "", "", 1,
       "map.txt, line 2: marker number 4 on chromosome 1 lies outside 1..3", kept},
      {"MapEndsInHeader", "", "1\n", "", "", 1,
       "map.txt, line 1: the file ends where the number of marker columns was expected", kept},
      {"MapEndsInMarkerList", "", "1 3\n3 1 2\n", "", "", 1,
       "map.txt, line 2: the file ends where a marker number was expected", kept},
      {"MapEndsBeforeSecondChromosome", "", "2 3\n3 1 2 3\n", "", "", 1,
       "map.txt, line 2: the file ends where the number of markers of a chromosome was expected",
       kept},
      {"MapEndsInPositions", "", "1 3\n3 1 2 3\n0 0 10\n", "", "", 1,
       "map.txt, line 3: the file ends where a marker position or distance was expected", kept},
      {"MapNonNumericHeader", "", "one 3\n", "", "", 1,
       "map.txt, line 1: \"one\" is not a number (expected the number of chromosomes)", kept},
      {"MapNonNumericMarkerNumber", "", "1 3\n3 1 x 3\n0 0 10 5\n", "", "", 1,
       "map.txt, line 2: \"x\" is not a number (expected a marker number)", kept},
      {"MapNonNumericPosition", "", "1 3\n3 1 2 3\n0 0 ten 5\n", "", "", 1,
       "map.txt, line 3: \"ten\" is not a finite number (expected a marker position or distance)",
       kept},
      {"MapNaNPosition", "", "1 3\n3 1 2 3\n0 0 nan 5\n", "", "", 1,
       "map.txt, line 3: \"nan\" is not a finite number (expected a marker position or distance)",
       kept},
      {"MapPositionBeyondGrid", "", "1 3\n3 1 2 3\n0 0 1e300 5\n", "", "", 1,
       "map.txt, line 3: position 1e+300 of marker 2 on chromosome 1 lies beyond the range of grid "
       "positions",
       kept},

      // Pedigree lines with numbers out of range.
      {"PedigreeIndividualZero", "", "", "2\n0 0 0 1\n", "", 1,
       "ped.txt, line 2: individual number 0 lies outside 1..1999999", kept},
      {"PedigreeIndividualNegative", "", "", "2\n-4 0 0 1\n", "", 1,
       "ped.txt, line 2: individual number -4 lies outside 1..1999999", kept},
      {"PedigreeIndividualTooLarge", "", "", "2\n2000000 0 0 1\n", "", 1,
       "ped.txt, line 2: individual number 2000000 lies outside 1..1999999", kept},
      {"PedigreeParentTooLarge", "", "", "2\n1 0 0 1\n2 0 0 2\n3 2000000 1 1\n", "", 1,
       "ped.txt, line 4: parent number 2000000 lies above 1999999", kept},
      {"PedigreeNumberBeyond32Bits", "", "", "2\n1 0 0 1\n2 99999999999 0 2\n", "", 1,
       "ped.txt, line 3: the number 99999999999 does not fit in a 32-bit integer", kept},

      // Marker data with ids out of range, wrong column counts and text.
      {"MarkerDataIndividualZero", "", "", "", "0 1 1 1 1 1 1\n", 1,
       "data.txt, line 1: individual number 0 lies outside 1..1999999", kept},
      {"MarkerDataIndividualNegative", "", "", "", "1 1 1 1 1 1 1\n-2 1 1 1 1 1 1\n", 1,
       "data.txt, line 2: individual number -2 lies outside 1..1999999", kept},
      {"MarkerDataIndividualTooLarge", "", "", "", "2000000 1 1 1 1 1 1\n", 1,
       "data.txt, line 1: individual number 2000000 lies outside 1..1999999", kept},
      {"MarkerDataNumberBeyond32Bits", "", "", "", "1 1 1 1 99999999999 1 1\n", 1,
       "data.txt, line 1: the number 99999999999 does not fit in a 32-bit integer", kept},
      {"PedigreeWithoutFounderLines", "", "",
       "2\n1 0 0 1\n2 0 0 2\n3 2 1 1\n4 2 1 2\n5 2 1 1\n6 2 1 2\n7 4 3 1\n8 6 5 2\n", "", 1,
       "ped.txt, line 8: the grandparents of individual 7 do not name founder lines 1 and 2: 1 (line "
       "code -1 on line 2), 2 (line code -1 on line 3)",
       kept},
      {"MarkerDataTooFewColumns", "", "", "",
       std::string(DATA).substr(0, std::string(DATA).size() - 9) + "\n", 0,
       "Marker mismatch: 8\nMarker mismatch: 8\n"
       "Number of corrected genotypes: 0\nNumber of corrected genotypes: 4\n",
       written, 0, "2 1", 38},
      {"MarkerDataTooManyColumns", "", "", "", std::string(DATA) + "5\n", 0,
       "Marker mismatch: 5\nMarker mismatch: 5\nMarker mismatch: 5\n"
       "warning: data.txt, line 9: a second record of individual 5 (the first is at line 5); the "
       "second is used\n"
       "Number of corrected genotypes: 2\nNumber of corrected genotypes: 0\n"
       "Number of corrected genotypes: 0\n",
       written, 0, "2 1", 38},
      {"MarkerDataEndsEarlyUnderWideMap", "", widemap(), "", widedata(), 0,
       repeat("Marker mismatch: 8\n", 1000) +
           "Marker mismatch: 8, 2000 more columns without a pair\n"
           "Number of corrected genotypes: 0\nNumber of corrected genotypes: 6\n",
       written, 0, "2 1", 38},

      // Text where a number must stand, with data after it: the records after
      // it would be lost.
      {"MarkerDataNonNumeric", "", "", "",
       "1 1 1 1 1 1 1\n2 2 2 2 2 2 2\n7 1 2 x 1 2 2\n8 1 2 2 2 1 1\n", 1,
       "data.txt, line 3: \"x\" is not a number: an allele code of individual 7 (marker column 2)" +
           ALLELECOL,
       kept},
      {"MarkerDataNA", "", "", "", "1 1 1 1 1 1 1\n2 2 2 2 2 2 2\n7 1 2 NA NA 2 2\n8 1 2 2 2 1 1\n",
       1,
       "data.txt, line 3: \"NA\" is not a number: an allele code of individual 7 (marker column 2)" +
           ALLELECOL,
       kept},
      {"MarkerDataLoneSign", "", "", "", "1 1 1 1 1 1 1\n2 2 2 2 2 2 2\n7 1 2 - 1 2 2\n8 1 2 2 2 1 1\n",
       1,
       "data.txt, line 3: \"-\" is not a number: an allele code of individual 7 (marker column 2)" +
           ALLELECOL,
       kept},
      {"MarkerDataDecimal", "", "", "", "1 1 1 1 1 1 1\n2 2 2 2 2 2 2\n7 1.0 2.0 1 1 2 2\n", 1,
       "data.txt, line 3: \"1.0\" is not a number: an allele code of individual 7 (marker column "
       "1)" + ALLELECOL,
       kept},
      {"MarkerDataHeaderLine", "", "", "", "id m1 m1 m2 m2 m3 m3\n" + std::string(DATA), 1,
       "data.txt, line 1: \"id\" is not a number: the number of an individual was expected", kept},
      {"MarkerDataTextBetweenRecords", "", "", "",
       "1 1 1 1 1 1 1\n2 2 2 2 2 2 2\n7 1 2 1 1 2 2\n# family 2\n8 1 2 2 2 1 1\n", 1,
       "data.txt, line 4: \"#\" is not a number: the number of an individual was expected", kept},
      {"PedigreeTextBeforeAFamily", "", "", "# family 1\n" + std::string(PED), "", 1,
       "ped.txt, line 1: \"#\" is not a number: the number of F2 of the next family was expected",
       kept},
      {"PedigreeHeaderLine", "", "", "id sire dam sex line\n" + std::string(PED), "", 1,
       "ped.txt, line 1: \"id\" is not a number: the number of F2 of the next family was expected",
       kept},
      {"ValidFooters", "", std::string(MAP) + "# end of the map\n",
       std::string(PED) + "# end of the pedigree: 1 family\n", std::string(DATA) + "end\n", 0, SWEPT,
       plain},

      // Maps that are read wrongly.
      {"MapEmpty", "", NOTHING, "", "", 1, "map.txt: the file is empty", kept},
      {"MapNumberGluedToText", "", "1 3\n3 1 2 3\n0 0 10 5,5\n", "", "", 1,
       "map.txt, line 3: \"5,5\" is not a finite number (expected a marker position or distance)",
       kept},
      {"MapTwoSexesReadAsOne", "", "1 3\n3 1 2 3\n0 0 10 5\n0 0 12 6\n", "", "", 1,
       "map.txt, line 4: \"0\" follows the last position list; is the number of sexes (1) right, "
       "and does every count of markers match its list?",
       kept},
      {"MapMarkerCountTooSmall", "", "1 3\n2 1 2\n0 0 10 5\n", "", "", 1,
       "map.txt, line 3: \"5\" follows the last position list; is the number of sexes (1) right, "
       "and does every count of markers match its list?",
       kept},

      // A byte order mark before any file and before the answers.
      {"ValidByteOrderMarks", std::string(BOM) + ANSWERS, std::string(BOM) + MAP,
       std::string(BOM) + PED, std::string(BOM) + DATA, 0, SWEPT, plain},

      // Valid input that is very likely a mistake: a warning, and the run goes on.
      {"WarnStepWithComma", "1,5\nmap.txt\nped.txt\ndata.txt\nout.txt\n", "", "", "", 0,
       "warning: standard input, line 1: the answer \"1,5\" was not read as a whole: the "
       "discretization step 1 and the default number of sexes 1 were used, \",5\" was ignored\n" +
           SWEPT,
       plain},
      {"WarnTextAfterTheNumberOfSexes", "1\n1 sex\nmap.txt\nped.txt\ndata.txt\nout.txt\n", "", "",
       "", 0,
       "warning: standard input, line 2: the answer \"1 sex\" was not read as a whole: the number "
       "of sexes 1 was used, \"sex\" was ignored\n" +
           SWEPT,
       plain},
      {"WarnNonNumericStep", "one\nmap.txt\nped.txt\ndata.txt\nout.txt\n", "", "", "", 0,
       "warning: standard input, line 1: the answer \"one\" is not a number: the default "
       "discretization step 0.1 and the default number of sexes 1 were used, \"one\" was "
       "ignored\n" +
           SWEPT,
       written, 0, "2 1", 308},
      {"WarnLongChromosome", "", "1 3\n3 1 2 3\n0 0 600 500\n", "", "", 0,
       "warning: map.txt, line 3: chromosome 1 is 1100 cM long; are its positions in base pairs, "
       "or positions given where the distances from marker to marker belong?\n" +
           SWEPT,
       written, 0, "2 1", 2208},
      {"WarnPedigreeEmpty", "", "", NOTHING, "", 0,
       "warning: ped.txt: the file is empty, so no F2 individual will be analysed\n"
       "Number of corrected genotypes: 0\nNumber of corrected genotypes: 24\n",
       written, 0, "0 1", 2},
      {"WarnPedigreeCommaSeparated", "", "",
       "2\n1,0,0,1,1\n2,0,0,2,2\n3,2,1,1\n4,2,1,2\n5,2,1,1\n6,2,1,2\n7,4,3,1\n8,6,5,2\n", "", 0,
       "warning: ped.txt: the pedigree lists no F2 individual, so none will be analysed\n"
       "warning: ped.txt, line 2: 8 lines were skipped because they do not start with three "
       "numbers (values separated by commas? a header line?); the first: \"1,0,0,1,1\"\n"
       "Number of corrected genotypes: 0\nNumber of corrected genotypes: 24\n",
       written, 0, "0 1", 2},
      {"WarnMarkerDataEmpty", "", "", "", NOTHING, 0,
       "warning: data.txt: the file is empty, so none of the 2 F2 of ped.txt will be analysed\n" +
           SWEPT,
       written, 0, "0 1", 2},
      {"WarnNoF2Genotyped", "", "", "", "1 1 1 1 1 1 1\n2 2 2 2 2 2 2\n", 0,
       "warning: data.txt: none of the 2 F2 of ped.txt has a record in this file, so none will be "
       "analysed\n"
       "Number of corrected genotypes: 0\nNumber of corrected genotypes: 6\n",
       written, 0, "0 1", 2},
      {"WarnMostF2Ungenotyped", "", "", PED3,
       "1 1 1 1 1 1 1\n2 2 2 2 2 2 2\n3 1 2 1 2 1 2\n4 1 2 1 2 1 2\n7 1 2 1 1 2 2\n", 0,
       "warning: data.txt: 2 of the 3 F2 of ped.txt have no record in this file and will not be "
       "analysed: 8, 9\n" +
           SWEPT,
       written, 0, "1 1", 20},
      {"WarnF2WithoutParents", "", "", PEDHEAD + "7 4 3 1\n8 0 0 2\n", "", 0,
       "warning: ped.txt, line 9: the F2 individual 8 has no two known parents (0 and 0)" +
           BLOCKHINT +
           "\nNumber of corrected genotypes: 0\nNumber of corrected genotypes: 6\n",
       written, 0, "2 1", 38},
      {"WarnF2ParentsNotF1", "", "", PEDHEAD + "7 4 3 1\n8 6 1 2\n", "", 0,
       "warning: ped.txt, line 9: the parents 6 and 1 of the F2 individual 8 are not both F1 of "
       "its family (3, 4, 5, 6)" +
           BLOCKHINT +
           "\nNumber of corrected genotypes: 0\nNumber of corrected genotypes: 4\n",
       written, 0, "2 1", 38},
      {"WarnF2AlsoAFounder", "", "",
       std::string(PED) + "0\n7 0 0 1 1\n10 0 0 2 2\n11 10 7 1\n12 10 7 2\n13 10 7 1\n14 10 7 2\n",
       "", 0,
       "warning: ped.txt, line 8: the F2 individual 7 is also listed as a founder or F1 (line 11)" +
           BLOCKHINT +
           "\nNumber of corrected genotypes: 0\nNumber of corrected genotypes: 9\n",
       written, 0, "2 1", 38},
      {"WarnF2Twice", "", "", PEDHEAD + "7 4 3 1\n7 6 5 2\n", "", 0,
       "warning: ped.txt, line 9: individual 7 is listed as an F2 a second time (first at line 8) "
       "and is analysed twice\n"
       "warning: data.txt: 1 record is of an individual that ped.txt does not name, so it is not "
       "used: 8 (line 8)\n"
       "Number of corrected genotypes: 0\nNumber of corrected genotypes: 9\n",
       written, 0, "2 1", 38},
      {"WarnParentsAfterOffspring", "", "",
       "2\n3 2 1 1\n4 2 1 2\n5 2 1 1\n6 2 1 2\n1 0 0 1 1\n2 0 0 2 2\n7 4 3 1\n8 6 5 2\n", "", 0,
       "warning: ped.txt, line 2: individual 3 is listed before its parent 2 (line 7), so its sire "
       "and dam cannot be told apart by their sex codes; list parents before their offspring (and "
       "3 more like that)\n"
       "warning: ped.txt, line 8: the parents 4 and 3 of the F2 individual 7 are not both F1 of its "
       "family (5, 6, 1, 2)" +
           BLOCKHINT + "\n" + SWEPT,
       written, 0, "2 1", 38},
      {"WarnAlleleCode66", "", "", "", DATA66, 0,
       "warning: data.txt, line 8: the allele code 66 is reserved (a missing allele of a relative "
       "never matches it) and is used once in this file; recode it if it is a plain allele\n"
       "Number of corrected genotypes: 0\nNumber of corrected genotypes: 2\n",
       written, 0, "2 1", 38},

      // Odd but valid inputs whose handling the design fixes.
      {"ValidTwoNumbersOnOneLine", "1 1\nmap.txt\nped.txt\ndata.txt\nout.txt\n", "", "", "", 0,
       SWEPT, plain},
      {"ValidMarkerOnTwoChromosomes", "", "2 3\n2 1 2\n2 2 3\n0 0 10\n0 0 5\n", "", "", 0, SWEPT,
       written, 0, "2 2", 45},
      {"ValidZeroDistances", "", "1 3\n3 1 2 3\n0 0 0 0\n", "", "", 0, SWEPT, written, 0, "2 1", 8},
      // The last marker before the first: records without position lines.
      {"ValidNegativeDistances", "", "1 3\n3 1 2 3\n0 10 -4 -3\n", "", "", 0,
       "warning: map.txt, line 3: the distance -4 to marker 2 of chromosome 1 is negative, so it "
       "lies before the marker before it; is the sign wrong? (the numbers after the first "
       "position are distances from marker to marker) (and 1 more like that)\n" +
           SWEPT,
       written, 0, "2 1", 6},
      {"ValidPositionsBelowMinus1000", "", "1 3\n3 1 2 3\n0 -1005 1 1\n", "", "", 0, SWEPT, written,
       0, "2 1", 12},
      {"ValidNegativeAndHugeAlleleCodes", "", "", "",
       "1 -5 -5 2147483647 2147483647 -2147483648 -2147483648\n2 2 2 2 2 2 2\n"
       "3 -5 2 2147483647 2 -2147483648 2\n7 -5 2 2147483647 2 2 2\n8 66 2 66 66 0 0\n",
       0,
       "warning: data.txt, line 5: the allele code 66 is reserved (a missing allele of a relative "
       "never matches it) and is used 3 times in this file; recode it if it is a plain allele\n"
       "Number of corrected genotypes: 1\nNumber of corrected genotypes: 0\n"
       "Number of corrected genotypes: 0\n",
       written, 0, "2 1", 38},
      {"ValidOwnParent", "", "",
       "2\n1 0 0 1 1\n2 0 0 2 2\n3 3 1 1 1\n4 2 4 2 2\n5 2 1 1\n6 2 1 2\n7 4 3 1\n8 8 8 2 2\n", "", 0,
       "warning: ped.txt, line 9: the parents 8 and 8 of the F2 individual 8 are not both F1 of its "
       "family (3, 4, 5, 6)" +
           BLOCKHINT +
           "\nNumber of corrected genotypes: 0\nNumber of corrected genotypes: 6\n",
       written, 0, "2 1", 38},
      {"ValidOwnGrandparent", "", "",
       "2\n1 0 0 1 1\n2 0 0 2 2\n3 4 1 1 2\n4 2 3 2 1\n5 7 1 1 1\n6 2 1 2\n7 6 5 1 2\n8 6 5 2\n", "", 0,
       "warning: ped.txt, line 4: individual 3 is listed before its parent 4 (line 5), so its sire "
       "and dam cannot be told apart by their sex codes; list parents before their offspring (and "
       "1 more like that)\n"
       "Number of corrected genotypes: 1\nNumber of corrected genotypes: 0\n"
       "Number of corrected genotypes: 0\n",
       written, 0, "2 1", 38},

      // The main program's readers, second round.
      {"WarnFoundersOfOneLine", "", "", "2\n1 0 0 1 1\n2 0 0 2 1\n" + PEDHEAD.substr(22) + "7 4 3 1\n8 6 5 2\n",
       "", 0,
       "warning: ped.txt, lines 2 and 3: both founders of a family (1 and 2) are of line 1, so its "
       "F2 can only have origins from line 1; should the line code of one of them be 2?\n" +
           SWEPT,
       written, 0, "2 1", 38},
      {"WarnFoundersOfOneLineInManyFamilies", "", "", sixfamiliesofline2(), "", 0,
       foundersofline2(11, 10) + foundersofline2(19, 20) + foundersofline2(27, 30) +
           foundersofline2(35, 40) + foundersofline2(43, 50) +
           "warning: ped.txt: 1 more family has both founders of one line\n"
           "warning: data.txt: 6 of the 8 F2 of ped.txt have no record in this file and will not "
           "be analysed: 17, 27, 37, 47, 57, ...\n" +
           SWEPT,
       written, 0, "2 1", 38},
      {"MarkerDataPairTooManyOnALine", "", "", "", datawith5("5 1 2 1 2 1 2 1 2"), 1,
       "data.txt, line 5: the record of individual 5 holds more than the 3 allele pairs of the "
       "map's marker columns (\"1\" follows them on the line, where every record so far has "
       "begun on a line of its own)" + PAIRS,
       kept},
      {"MarkerDataPairTooFewOnALine", "", "", "", datawith5("5 1 2 1 2"), 1,
       "data.txt, line 5: the record of individual 5 holds fewer than the 3 allele pairs of the "
       "map's marker columns: it runs on into line 6 (where every record so far has begun on a "
       "line of its own)" + PAIRS,
       kept},
      {"WarnSecondGenotypeRecord", "", "", "", std::string(DATA) + "7 1 2 1 1 2 2\n", 0,
       "warning: data.txt, line 9: a second record of individual 7 (the first is at line 7); the "
       "second is used\n" +
           SWEPT,
       plain},
      {"WarnGenotypesOfAnIndividualThePedigreeLacks", "", "", "",
       "1 1 1 1 1 1 1\n2 2 2 2 2 2 2\n3 1 2 1 2 1 2\n4 1 2 1 2 1 2\n5 1 2 1 2 1 2\n"
       "6 1 2 1 2 1 2\n107 1 2 1 1 2 2\n8 1 2 2 2 1 1\n",
       0,
       "warning: data.txt: 1 record is of an individual that ped.txt does not name, so it is not "
       "used: 107 (line 7)\n"
       "warning: data.txt: 1 of the 2 F2 of ped.txt has no record in this file and will not be "
       "analysed: 7\n"
       "Number of corrected genotypes: 0\nNumber of corrected genotypes: 9\n",
       written, 0, "1 1", 20},
      {"WarnNegativeDistance", "", "1 3\n3 1 2 3\n0 10 -5 5\n", "", "", 0,
       "warning: map.txt, line 3: the distance -5 to marker 2 of chromosome 1 is negative, so it "
       "lies before the marker before it; is the sign wrong? (the numbers after the first "
       "position are distances from marker to marker)\n" +
           SWEPT,
       written, 0, "2 1", 8},
      {"WarnMarkerTwiceOnAChromosome", "", "1 3\n3 1 2 1\n0 0 10 5\n", "", "", 0,
       "warning: map.txt, line 2: marker number 1 is listed twice on chromosome 1 (markers 1 and 3 "
       "of its list); only the later place gets the genotypes of its column\n" +
           SWEPT,
       written, 0, "2 1", 38},
      {"PedigreeF2CountTooLarge", "", "", "3" + std::string(PED).substr(1) + FAMILY2, "", 1,
       SHIFTED + "(line 10, \"2\", was skipped: it does not start with three numbers)", kept},
      {"PedigreeF2LineWithTwoNumbers", "", "", PEDHEAD + "7 4 3 1\n8 6\n" + FAMILY2, "", 1,
       SHIFTED + "(line 9, \"8 6\", was skipped: it does not start with three numbers)", kept},
      {"PedigreeSexCodeALetter", "", "", "2\n1 0 0 M 1\n2 0 0 F 2\n" + PEDHEAD.substr(22) + "7 4 3 1\n8 6 5 2\n",
       "", 1,
       "ped.txt, line 2: column 4 holds \"M\" where a number is needed: column 4 is the sex code "
       "(1 for a male, the sire; any other number for a female, the dam) and column 5 the "
       "founder line (1 or 2, for the founders)",
       kept},
      {"WarnAnswerCut", "1\n1\n" + longmapname() + "ped.txt\ndata.txt\nout.txt\n", "", "", "", 0,
       "warning: standard input, line 3: the answer to \"Marker info file\" was cut after 254 "
       "characters, the most an answer may have; the rest of its line is read as the next "
       "answer\n" +
           SWEPT,
       plain},
  };
  // The last row joins longmapname() and "ped.txt" without a newline between them. The program
  // takes the first 254 characters as the map name and what is left of the line as the pedigree
  // name, so the later answers stay in step and the output is that of the fixture.
  return c;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of badcase.
// It makes failure messages show the name of the row in place of a dump of the bytes of the
// struct.
void PrintTo(const badcase& c, std::ostream* os) { *os << c.name; }

// Holds no state: each test makes its own folder in its body, so rows can run alone or in any
// order.
class BadInput : public testing::TestWithParam<badcase> {};

// False for a path that does not exist as well as for one that is something other than a
// directory. The nofolder check relies on the first.
bool isdir(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a directory counts as one.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names in a folder.
std::vector<std::string> filesin(const std::string& path) {
  // The list includes "." and "..", which do no harm to a search for a part of a name. A folder
  // that cannot be opened gives an empty list.
  std::vector<std::string> names;
  // Each name is copied into a string at once, because the entry readdir returns may be
  // overwritten by the next call.
  if (DIR* d = opendir(path.c_str())) {
    while (const dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// The sizes are compared first because their difference is unsigned: for a text shorter than the
// ending it would wrap round to a huge position, and compare would throw.
bool endswith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// The output file that the plain fixture gives.
std::string plainoutput() {
  // A static local, so the program runs for this once per test process, on the first row that
  // expects `plain`, and later rows reuse the text. Taking the reference from the program itself
  // means these rows check that an odd input changes nothing, not that the numbers are right.
  static const std::string out = [] {
    tempdir dir;
    dir.write("map.txt", MAP);
    dir.write("ped.txt", PED);
    dir.write("data.txt", DATA);
    runprogram(dir.path, ANSWERS);
    // Read inside the lambda, while the folder object still exists.
    return testutil::slurp(dir.file("out.txt"));
  }();
  return out;
}

// Counts newline characters, so a last line without one would not be counted.
size_t countlines(const std::string& s) { return (size_t)std::count(s.begin(), s.end(), '\n'); }

// Each row goes through the same steps: lay out a folder with the inputs, an earlier output and
// some awkward paths, run the program there, then compare its status, its standard error and the
// disk. The expectations after the run are not fatal, so one failing row shows all that differs.
TEST_P(BadInput, ProgramSaysWhatIsWrongAndLeavesTheDiskAsDocumented) {
  const badcase& c = GetParam();
  tempdir dir;
  // Turns a member of the row into the content of the file: an empty text gives the fixture,
  // NOTHING gives an empty file, and anything else is used as it is.
  auto text = [](const std::string& given, const char* fixture) {
    return given.empty() ? std::string(fixture) : given == NOTHING ? std::string() : given;
  };
  // The final contents are kept rather than only written, as the end of the test compares the
  // files with them again.
  const std::string inputs[3][2] = {
      {"map.txt", text(c.map, MAP)}, {"ped.txt", text(c.ped, PED)}, {"data.txt", text(c.data, DATA)}};
  // Must come before the links below: a hard link can only be made to a file that exists.
  for (const auto& [name, content] : inputs) dir.write(name, content);
  dir.write("out.txt", EARLIER);
  // Other names of two of the inputs.
  ASSERT_EQ(symlink("ped.txt", dir.file("pedlink.txt").c_str()), 0);
  // link() resolves its first path from the working directory of the test, so it needs the full
  // path. The symbolic link stores its target as text, which is resolved from the folder of the
  // link, so the bare name is enough there.
  ASSERT_EQ(link(dir.file("data.txt").c_str(), dir.file("datalink.txt").c_str()), 0);
  // Serves as an input that opens but cannot be read, and as a step in "adir/../ped.txt", a path
  // to the pedigree that differs from it as text.
  mkdir(dir.file("adir").c_str(), 0755);
  // Must stay empty, as the stilldir check removes it with rmdir.
  mkdir(dir.file("outdir").c_str(), 0755);
  // Holds a valid pedigree, so that the permissions are the only reason for the run to be refused.
  dir.write("secret.txt", PED);
  // Done after writing, since the mode takes away the right to write too.
  chmod(dir.file("secret.txt").c_str(), 0);
  // The superuser can read a file of mode 0, so the refusal would not come. The other rows do not
  // depend on permissions and run for any user.
  if (c.name == "UnreadableFile" && geteuid() == 0)
    GTEST_SKIP() << "file permissions do not bind the superuser";

  // Run directly unless the row sets a limit, in which case a small shell script takes its place.
  std::string program = ORIGINPROB_BIN;
  // The limit is set in a shell that then becomes the program through exec. A process keeps its
  // limits across exec, and the test process itself is not restricted.
  if (c.memorykb) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers reserve large shadow regions at the start, so the program would fail before
    // it read the map.
    GTEST_SKIP() << "the sanitizers need more address space than the limit";
#endif
    // The script lies in the folder of the run, under a name that none of the inputs uses. The
    // single quotes keep a program path with spaces in one piece.
    program = dir.write("limited.sh", "#!/bin/sh\nulimit -v " + std::to_string(c.memorykb) +
                                          "\nexec '" + ORIGINPROB_BIN + "'\n");
    // The script is started as a program in its own right, so it needs the execute permission.
    chmod(program.c_str(), 0755);
  }
  // A row sets at most one of the two limits. Both scripts have the same name, so with both set
  // this one would replace the other and the memory limit would be lost. An ignored signal stays
  // ignored across exec, so the program lives on to report the failed write instead of being ended
  // by the signal.
  if (c.fileblocks) {
    // A write beyond the limit fails with EFBIG (the signal it would raise is ignored).
    program = dir.write("limited.sh", "#!/bin/sh\nulimit -f " + std::to_string(c.fileblocks) +
                                          "\ntrap '' XFSZ\nexec '" + ORIGINPROB_BIN + "'\n");
    chmod(program.c_str(), 0755);
  }
  // The program runs in the folder of the row, so the short names in the answers are found there
  // and appear unchanged in the messages.
  const auto r = runprogram(dir.path, c.answers.empty() ? ANSWERS : c.answers, program);
  // Standard error is shown on a mismatch because it usually holds the reason for an unexpected
  // status.
  EXPECT_EQ(r.status, c.status) << r.err;
  if (c.status != 0) {
    // Only the end is compared, because warnings or correction counts may have been printed before
    // the refusal. The added newline makes sure that nothing follows it.
    EXPECT_TRUE(endswith(r.err, c.err + "\n")) << "standard error:\n" << r.err;
  } else {
    // A full comparison, so a warning too many fails the row just as a missing one does.
    EXPECT_EQ(r.err, c.err);
  }

  // Read for every row, also for those whose answers name another output.
  const std::string out = testutil::slurp(dir.file("out.txt"));
  switch (c.left) {
    case kept:
      EXPECT_EQ(out, EARLIER);
      break;
    case written: {
      // A new file: its header (individuals and chromosomes) and its length.
      EXPECT_EQ(out.substr(0, out.find('\n')), c.header);
      // The cast matches the unsigned result of countlines; the counts in the rows are not
      // negative.
      if (c.lines) {
        EXPECT_EQ(countlines(out), (size_t)c.lines);
      }
      break;
    }
    case plain:
      // Compared byte for byte: the odd form of the input must leave no trace in the result.
      EXPECT_EQ(out, plainoutput());
      break;
    case nofolder:
      // A run that made the folder and then failed in it would be caught here, even if it wrote no
      // file.
      EXPECT_FALSE(isdir(dir.file("nodir")));
      EXPECT_EQ(out, EARLIER);
      break;
    case stilldir:
      EXPECT_TRUE(isdir(dir.file("outdir")));
      // rmdir succeeds only on an empty directory, so the call itself is the check that nothing
      // was written into it. It removes the directory, so the isdir check has to come first.
      EXPECT_EQ(rmdir(dir.file("outdir").c_str()), 0) << "the directory is no longer empty";
      EXPECT_EQ(out, EARLIER);
      break;
  }
  // The inputs are never written, and no temporary file is left beside the output.
  for (const auto& [name, content] : inputs) EXPECT_EQ(testutil::slurp(dir.file(name)), content) << name;
  // Looks through the folder of the run itself, not its subfolders, for ".part-" anywhere in a
  // name. This runs for refused and successful rows alike, so a run that fails halfway through its
  // output must also clear up after itself.
  for (const std::string& name : filesin(dir.path))
    EXPECT_EQ(name.find(".part-"), std::string::npos) << "a temporary file is left: " << name;
}

// Makes one test of each row. The lambda names it after the row, as in
// Rows/BadInput.ProgramSaysWhatIsWrongAndLeavesTheDiskAsDocumented/StepZero, so a single row can
// be picked with a filter and does not change its name when others are added before it.
INSTANTIATE_TEST_SUITE_P(Rows, BadInput, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<badcase>& info) { return info.param.name; });
