// The companion programs: the CSV table exactly, the SVG pictures by their
// structure (parsed as XML by python3), and their refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

#include "programs/runtool.h"
#include "testutil.h"

namespace {

// Two individuals on three chromosomes: chromosome 1 with positions 2..4 and
// individual 9 not analysed, chromosome 2 without markers, chromosome 3 with
// one position, chromosome 4 with markers but nobody analysed.
const char* const SAMPLE =
    "2 4\n"
    "1 4\n"
    "5\n"
    "1.000000\t0.000000\t0.000000\t0.000000\n"
    "0.250000\t0.250000\t0.250000\t0.250000\n"
    "0.000000\t0.000000\t0.000000\t0.000000\n"
    "\n"
    "9\n"
    "\n"
    "2 0\n"
    "5\n"
    "\n"
    "9\n"
    "\n"
    "3 0\n"
    "5\n"
    "0.100000\t0.200000\t0.300000\t0.400000\n"
    "\n"
    "9\n"
    "0.000000\t0.000000\t0.000000\t1.000000\n"
    "\n"
    "4 6\n"
    "5\n"
    "\n"
    "9\n"
    "\n";

// The file gives just the last position of each chromosome, so the first follows from the number
// of position lines: chromosome 1 ends at 4 and individual 5 has three lines, so they stand for 4
// - 3 + 1 = 2 up to 4. Individual 9 has no lines there and gets its NA rows at the positions known
// from individual 5. Chromosomes 2 and 4, where neither individual has a line, give no rows.
TEST(CsvTool, WritesTheWholeFileAsOneTable) {
  testutil::tempdir dir;
  dir.write("out.txt", SAMPLE);
  const toolresult r = runtool(ORIGINPROB_CSV_BIN, "out.txt", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  // Without --step and without a run record beside the file.
  EXPECT_EQ(r.err, "originprob-csv: no --step and no run record beside \"out.txt\": positions are in grid steps\n");
  // A position whose four values are all zero stays a row of zeros, as at position 4 of individual
  // 5; NA is kept for an individual without position lines on a chromosome that has positions.
  EXPECT_EQ(r.out,
            "chromosome,individual,position,p11,p12,p21,p22\n"
            "1,5,2,1.000000,0.000000,0.000000,0.000000\n"
            "1,5,3,0.250000,0.250000,0.250000,0.250000\n"
            "1,5,4,0.000000,0.000000,0.000000,0.000000\n"
            "1,9,2,NA,NA,NA,NA\n"
            "1,9,3,NA,NA,NA,NA\n"
            "1,9,4,NA,NA,NA,NA\n"
            "3,5,0,0.100000,0.200000,0.300000,0.400000\n"
            "3,9,0,0.000000,0.000000,0.000000,1.000000\n");
}

// A position is the grid number times the step, printed with as many decimals as the step needs: 2
// * 2.5 gives 5.0 and 4 * 0.25 gives 1.00. The step 1e-1 must print like 0.1, so the decimals
// can't be counted from the text of the argument.
TEST(CsvTool, GivesPositionsInCentimorgansWithTheDecimalsOfTheStep) {
  struct stepcase {
    const char* step;
    const char* positions;  // of chromosome 1's three grid positions 2, 3, 4
  } cases[] = {{"1", "2 3 4"}, {"2", "4 6 8"}, {"0.5", "1.0 1.5 2.0"}, {"0.1", "0.2 0.3 0.4"},
               {"2.5", "5.0 7.5 10.0"}, {"0.25", "0.50 0.75 1.00"}, {"1e-1", "0.2 0.3 0.4"}};
  testutil::tempdir dir;
  dir.write("out.txt", SAMPLE);
  for (const stepcase& c : cases) {
    SCOPED_TRACE(c.step);
    const toolresult r = runtool(ORIGINPROB_CSV_BIN, std::string("out.txt --step ") + c.step, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line, got;
    // The header row is read and dropped, so that the loop starts at the first data row.
    std::getline(lines, line);
    // The first three data rows are those of individual 5 on chromosome 1. If the table is
    // shorter, the loop ends early and the comparison with the expected positions fails.
    for (int i = 0; i < 3 && std::getline(lines, line); i++) {
      // The position is the third field, between the second comma (a) and the third (b). In
      // "1,5,5.0,..." a is 3 and b is 7, so the three characters from index 4 on are taken: "5.0".
      const size_t a = line.find(',', line.find(',') + 1), b = line.find(',', a + 1);
      if (i) got += ' ';
      got += line.substr(a + 1, b - a - 1);
    }
    EXPECT_EQ(got, c.positions);
  }
}

// The probabilities of the example run come out digit for digit as the program wrote them.
TEST(CsvTool, KeepsEveryDigitOfTheFile) {
  testutil::tempdir dir;
  // The last position is 2 and three lines follow, so the positions are 0, 1 and 2. The loop below
  // relies on this when it uses its index as the position.
  std::string text = "1 1\n1 2\n3\n";
  const char* const lines[] = {"0.000000\t0.893517\t0.106483\t0.000000\n", "0.005971\t0.887625\t0.100433\t0.005971\n",
                               "0.333333\t0.333333\t0.000001\t0.333333\n"};
  for (const char* l : lines) text += l;
  // The added newline makes the empty line that ends the individual's record.
  dir.write("out.txt", text + "\n");
  const toolresult r = runtool(ORIGINPROB_CSV_BIN, "out.txt", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string expect = "chromosome,individual,position,p11,p12,p21,p22\n";
  // The expected rows are made from the very text that went into the file, with only the tabs
  // changed to commas. The first becomes "1,3,0,0.000000,0.893517,0.106483,0.000000", and a digit
  // changed by reading and printing the numbers again would show. Each line brings its own newline
  // along.
  for (int i = 0; i < 3; i++) {
    std::string l = lines[i];
    for (char& ch : l)
      if (ch == '\t') ch = ',';
    expect += "1,3," + std::to_string(i) + "," + l;
  }
  EXPECT_EQ(r.out, expect);
}

// Chromosomes 3 and 7 of a larger map, as a run restricted to them writes them.
const char* const SOME =
    "1 2\n"
    "3 1\n"
    "5\n"
    "0.100000\t0.200000\t0.300000\t0.400000\n"
    "0.000000\t1.000000\t0.000000\t0.000000\n"
    "\n"
    "7 0\n"
    "5\n"
    "0.000000\t0.000000\t0.000000\t1.000000\n"
    "\n";

// The tools read a file of some chromosomes and give them their numbers in the map.
TEST(Tools, ReadFilesOfSomeChromosomes) {
  testutil::tempdir dir;
  dir.write("some.txt", SOME);
  const toolresult csv = runtool(ORIGINPROB_CSV_BIN, "some.txt", dir);
  EXPECT_EQ(csv.status, 0) << csv.err;
  // Positions are counted back from the last one on each chromosome separately: chromosome 3 ends
  // at 1 and has two lines, hence 0 and 1, while chromosome 7 ends at 0 and has one.
  EXPECT_EQ(csv.out,
            "chromosome,individual,position,p11,p12,p21,p22\n"
            "3,5,0,0.100000,0.200000,0.300000,0.400000\n"
            "3,5,1,0.000000,1.000000,0.000000,0.000000\n"
            "7,5,0,0.000000,0.000000,0.000000,1.000000\n");

  const toolresult seven = runtool(ORIGINPROB_PLOT_BIN, "some.txt --chromosome 7 --individual 5 -o seven.svg", dir);
  ASSERT_EQ(seven.status, 0) << seven.err;
  const toolresult three = runtool(ORIGINPROB_PLOT_BIN, "some.txt --chromosome 3 -o three.svg", dir);
  ASSERT_EQ(three.status, 0) << three.err;
  // The chromosome's number is looked for in the plain text of the pictures, so this check also
  // runs where python3 is missing.
  EXPECT_NE(testutil::slurp(dir.file("seven.svg")).find("along chromosome 7"), std::string::npos);
  EXPECT_NE(testutil::slurp(dir.file("three.svg")).find("along chromosome 3"), std::string::npos);

  // The numbers of the file are the map's: there is no chromosome 1 or 2 in it.
  for (const char* c : {"1", "2", "4"}) {
    // The file holds two chromosomes, so 1 and 2 would be accepted if the argument were taken as a
    // place in the file. 4 lies between the numbers 3 and 7 and would be accepted if only the
    // range were checked.
    SCOPED_TRACE(c);
    const toolresult r = runtool(ORIGINPROB_PLOT_BIN, std::string("some.txt --chromosome ") + c, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("originprob-plot: some.txt: there is no chromosome ") + c +
                         " (the file holds chromosomes 3, 7)\n");
    EXPECT_EQ(r.out, "");
  }
}

// Bad files end with status 1 and a message naming the file and the line;
// mistakes on the command line with status 2 and the usage.
TEST(Tools, RefuseBadFilesAndBadArguments) {
  testutil::tempdir dir;
  dir.write("out.txt", SAMPLE);
  dir.write("bad.txt", "1 1\n1 0\n5\n0.5\t0.5\t0.0\n\n");
  // Four well-formed values of 0.9 add up to 3.6, so this file is refused for its sum and not for
  // its form.
  dir.write("sum.txt", "1 1\n1 0\n5\n0.9\t0.9\t0.9\t0.9\n\n");
  // Behind the three bytes stands the sample that other cases read without complaint, so the byte
  // order mark alone must cause the refusal.
  dir.write("bom.txt", std::string("\xEF\xBB\xBF") + SAMPLE);
  // One call that must fail. The message is only a part of what is expected on standard error, so
  // a case can leave out the program's name and the rest of the line.
  struct failure {
    const char* bin;
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {ORIGINPROB_CSV_BIN, "bad.txt", 1, "bad.txt, line 4: a position line must hold four probabilities"},
      {ORIGINPROB_PLOT_BIN, "bad.txt --chromosome 1", 1, "bad.txt, line 4: a position line"},
      {ORIGINPROB_CSV_BIN, "missing.txt", 1, "cannot open output file \"missing.txt\""},
      {ORIGINPROB_PLOT_BIN, "out.txt --chromosome 5", 1, "out.txt: there is no chromosome 5"},
      {ORIGINPROB_PLOT_BIN, "out.txt --chromosome 2", 1, "chromosome 2 has no grid positions"},
      {ORIGINPROB_PLOT_BIN, "out.txt --chromosome 4", 1, "chromosome 4 has no grid positions"},
      {ORIGINPROB_CSV_BIN, ".", 1, "., line 1: reading failed"},
      {ORIGINPROB_PLOT_BIN, "out.txt --chromosome 1 --individual 6", 1, "individual 6 has no record on chromosome 1"},
      {ORIGINPROB_PLOT_BIN, "out.txt --chromosome 1 -o nodir/x.svg", 1, "cannot open picture \"nodir/x.svg\": No such file or directory"},
      {ORIGINPROB_CSV_BIN, "sum.txt", 1, "sum.txt, line 4: the four probabilities of a position line sum to 3.6, not 1"},
      {ORIGINPROB_PLOT_BIN, "sum.txt --chromosome 1", 1, "sum.txt, line 4: the four probabilities"},
      {ORIGINPROB_CSV_BIN, "bom.txt", 1, "bom.txt, line 1: a byte order mark (the bytes EF BB BF)"},
      {ORIGINPROB_PLOT_BIN, "out.txt --chromosome 1 -o /dev/full", 1,
       "writing picture \"/dev/full\" failed: No space left on device"},
      {ORIGINPROB_CSV_BIN, "", 2, "no output file given"},
      {ORIGINPROB_CSV_BIN, "out.txt --step", 2, "--step needs a value"},
      {ORIGINPROB_CSV_BIN, "out.txt --step 0", 2, "--step needs a positive number"},
      {ORIGINPROB_CSV_BIN, "out.txt --step -1", 2, "--step needs a positive number"},
      {ORIGINPROB_CSV_BIN, "out.txt --step 1cM", 2, "--step needs a positive number"},
      {ORIGINPROB_CSV_BIN, "out.txt --step 1e300", 2, "--step needs a positive number"},
      {ORIGINPROB_PLOT_BIN, "out.txt --chromosome 1 --step nan", 2, "--step needs a positive number"},
      {ORIGINPROB_CSV_BIN, "out.txt out.txt", 2, "only one output file"},
      {ORIGINPROB_CSV_BIN, "out.txt --bogus", 2, "unknown option \"--bogus\""},
      {ORIGINPROB_PLOT_BIN, "out.txt", 2, "--chromosome is required"},
      {ORIGINPROB_PLOT_BIN, "out.txt --chromosome one", 2, "--chromosome needs a chromosome number"},
      {ORIGINPROB_PLOT_BIN, "out.txt --chromosome 1 --individual", 2, "--individual needs one or more"},
      {ORIGINPROB_PLOT_BIN, "out.txt --chromosome 1 -o", 2, "-o needs a file name"},
      {ORIGINPROB_CSV_BIN, "out.txt --step 1 --step 2", 2, "--step is given twice"},
      {ORIGINPROB_PLOT_BIN, "out.txt --step 1 --chromosome 1 --step 1", 2, "--step is given twice"},
      {ORIGINPROB_PLOT_BIN, "out.txt --chromosome 1 --chromosome 3", 2, "--chromosome is given twice"},
  };
  // All cases share one directory, so none of them may leave a file behind or change one that a
  // later case reads.
  for (const failure& c : cases) {
    SCOPED_TRACE(c.args);
    const toolresult r = runtool(c.bin, c.args, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.status == 2) {
      EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.out, "");
  }
}

// The picture never replaces the file it is drawn from (by its name, another
// name or a link to it); it is written whole or not at all.
TEST(PlotTool, NeverWritesOverTheFileItDraws) {
  testutil::tempdir dir;
  dir.write("out.txt", SAMPLE);
  // The link's target is a relative name, which is resolved from the directory that holds the
  // link, so it leads to the out.txt beside it.
  ASSERT_EQ(symlink("out.txt", dir.file("link.txt").c_str()), 0);
  for (const char* target : {"out.txt", "./out.txt", "link.txt"}) {
    SCOPED_TRACE(target);
    const toolresult r = runtool(ORIGINPROB_PLOT_BIN, std::string("out.txt --chromosome 1 -o ") + target, dir);
    EXPECT_EQ(r.status, 2);
    // Only the first line is compared, since more text such as the usage may follow it. Without a
    // newline, find returns npos and substr gives the whole text.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              std::string("originprob-plot: -o \"") + target +
                  "\" is the output file \"out.txt\" that is drawn; the picture needs a name of its own");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(testutil::slurp(dir.file("out.txt")), SAMPLE);
  }
  // An existing file that is not the input may be replaced. Its old content must be gone
  // completely, which the comparison with the picture from standard output shows.
  dir.write("old.svg", "old\n");
  const toolresult r = runtool(ORIGINPROB_PLOT_BIN, "out.txt --chromosome 1 -o old.svg", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const toolresult direct = runtool(ORIGINPROB_PLOT_BIN, "out.txt --chromosome 1", dir);
  EXPECT_EQ(testutil::slurp(dir.file("old.svg")), direct.out);
  // The listing includes hidden files, so a temporary file left behind by the writing would
  // appear. The names .out and .err are taken out; grep's -x matches whole lines, so out.txt stays
  // in the list.
  const toolresult ls = runtool("/bin/sh", "-c 'ls -A | grep -vx -e .out -e .err'", dir);
  EXPECT_EQ(ls.out, "link.txt\nold.svg\nout.txt\n");
}

// Summary of an SVG file from python3's XML parser: well-formedness and the
// elements the pictures are built of. Empty when python3 is missing.
const char* const SUMMARY_SCRIPT = R"(import re, sys, xml.etree.ElementTree as ET
ns = '{http://www.w3.org/2000/svg}'
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == ns + 'svg', root.tag
def cls(e): return e.get('class', '').split()
def group(name): return [e for e in root.iter(ns + 'g') if name in cls(e)]
print('width', root.get('width'))
print('panels', ' '.join(e.get('data-individual') for e in group('panel')))
print('rows', ' '.join(e.get('data-individual') for e in group('row')))
print('plots', ' '.join(e.get('data-xmin') + ':' + e.get('data-xmax') for e in group('plot')))
print('xticks', ' '.join(e.text for e in root.iter(ns + 'text') if 'xtick' in cls(e)))
print('xlabel', '|'.join(e.text for e in root.iter(ns + 'text') if 'xlabel' in cls(e)))
print('legend', ' '.join(c for e in group('legendentry') for c in cls(e) if c != 'legendentry'))
series = [e for e in root.iter(ns + 'path') if 'series' in cls(e)]
print('series', ' '.join(c for e in series for c in cls(e) if c != 'series'))
for e in series:
    ys = [float(v) for v in re.findall(r'[\d.]+,([\d.]+)', e.get('d'))]
    print('height', [c for c in cls(e) if c != 'series'][0], round(max(ys) - min(ys), 2))
    print('fill', [c for c in cls(e) if c != 'series'][0], e.get('fill'))
for e in group('row'):
    rects = list(e.iter(ns + 'rect'))
    print('cells', e.get('data-individual'),
          ' '.join([r.get('fill') for r in rects] + [r.get('class') for r in rects if r.get('class')]))
)";

// Runs the script on a picture in `dir` and splits each line it prints at the first space into key
// and value. For height, fill and cells the second word joins the key, so "height p11 140.0"
// becomes "height p11" with the value "140.0". A repeated key keeps its last value: with several
// panels that have series, only the heights and fills of the last one remain.
std::map<std::string, std::string> svgsummary(const testutil::tempdir& dir, const std::string& svg) {
  std::map<std::string, std::string> out;
  if (system("python3 -c 'import xml.etree.ElementTree' > /dev/null 2>&1") != 0) return out;
  dir.write("summary.py", SUMMARY_SCRIPT);
  const std::string cmd = "python3 '" + dir.file("summary.py") + "' '" + dir.file(svg) + "' > '" +
                          dir.file("summary.txt") + "' 2>&1";
  // Python's error output goes into the same file as the summary, so that a parse error or a
  // failed assertion in the script is shown with the failed expectation.
  const int rc = system(cmd.c_str());
  std::istringstream lines(testutil::slurp(dir.file("summary.txt")));
  // An EXPECT is needed here, because googletest's fatal ASSERT macros return without a value and
  // can't stand in a function that returns a map.
  EXPECT_EQ(rc, 0) << lines.str();
  std::string line;
  while (std::getline(lines, line)) {
    const size_t sp = line.find(' ');
    std::string key = line.substr(0, sp), value = sp == std::string::npos ? "" : line.substr(sp + 1);
    if (key == "height" || key == "fill" || key == "cells") {
      const size_t sp2 = value.find(' ');
      key += " " + value.substr(0, sp2);
      value = value.substr(sp2 + 1);
    }
    out[key] = value;
  }
  return out;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and from a helper
// function it would not end the test. It must come before the first at() on the summary, which
// throws on an empty map.
#define NEED_PYTHON(summary) \
  if ((summary).empty()) GTEST_SKIP() << "python3 with xml.etree is needed to parse the SVG"

TEST(PlotTool, DrawsOnePanelOfFourStackedAreasPerIndividual) {
  testutil::tempdir dir;
  dir.write("out.txt", SAMPLE);
  const toolresult r = runtool(ORIGINPROB_PLOT_BIN, "out.txt --chromosome 1 --individual 5 9 -o ind.svg", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const auto s = svgsummary(dir, "ind.svg");
  NEED_PYTHON(s);
  EXPECT_EQ(s.at("panels"), "5 9");
  // Individual 9 has no probabilities: a panel without series.
  EXPECT_EQ(s.at("series"), "p22 p21 p12 p11");
  // Both panels span the same positions, although individual 9 has no position lines from which a
  // range could be taken.
  EXPECT_EQ(s.at("plots"), "2:4 2:4");
  EXPECT_EQ(s.at("xlabel"), "Position (grid steps)");
  // Whole grid steps on both panels, from the first position to the last.
  EXPECT_EQ(s.at("xticks"), "2 3 4 2 3 4");
  // The legend has the entry noweight because the four values of individual 5 at position 4 are
  // all zero.
  EXPECT_EQ(s.at("legend"), "p11 p12 p21 p22 noweight");
  // Each series is drawn from 0 up to its cumulative sum: p11 reaches from 0
  // to 1 (at position 2), p22 to 1 where there is weight and to 0 where there is none.
  EXPECT_EQ(s.at("height p11"), "140.0");
  // A height is the distance between the smallest and the largest y of a path, so it doesn't
  // depend on where the panel stands. 140 is the full height for a sum of 1; the sums under p22
  // are 1, 1 and 0 at the positions 2, 3 and 4.
  EXPECT_EQ(s.at("height p22"), "140.0");
}

TEST(PlotTool, GivesTheAxisInCentimorgans) {
  testutil::tempdir dir;
  dir.write("out.txt", SAMPLE);
  const toolresult r = runtool(ORIGINPROB_PLOT_BIN, "out.txt --chromosome 1 --individual 5 --step 2.5", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // Without -o the picture comes on standard output; it is saved because the summary script reads
  // a file.
  dir.write("ind.svg", r.out);
  const auto s = svgsummary(dir, "ind.svg");
  NEED_PYTHON(s);
  // The axis ends are the grid positions 2 and 4 times 2.5. The ticks are placed by the scaled
  // axis and not by the grid: 7.5 is a grid position without a tick, and 6 has a tick without
  // being one.
  EXPECT_EQ(s.at("plots"), "5:10");
  EXPECT_EQ(s.at("xlabel"), "Position (cM)");
  EXPECT_EQ(s.at("xticks"), "5 6 7 8 9 10");
}

TEST(PlotTool, WidensASinglePositionToOneStep) {
  testutil::tempdir dir;
  dir.write("out.txt", SAMPLE);
  const toolresult r = runtool(ORIGINPROB_PLOT_BIN, "out.txt --chromosome 3 --individual 9 -o one.svg", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto s = svgsummary(dir, "one.svg");
  NEED_PYTHON(s);
  // The only position is 0, which would give an axis of no width; half a step is added on either
  // side.
  EXPECT_EQ(s.at("plots"), "-0.5:0.5");
  EXPECT_EQ(s.at("xticks"), "0");
  // Individual 9 is certain of p22: the lower series are flat, p22 fills the panel.
  EXPECT_EQ(s.at("height p11"), "0.0");
  EXPECT_EQ(s.at("height p21"), "0.0");
  EXPECT_EQ(s.at("height p22"), "140.0");
  // Here noweight is absent, since the single position drawn has weight.
  EXPECT_EQ(s.at("legend"), "p11 p12 p21 p22");
}

TEST(PlotTool, DrawsTheWholePopulationAsAHeatMap) {
  testutil::tempdir dir;
  dir.write("out.txt", SAMPLE);
  ASSERT_EQ(runtool(ORIGINPROB_PLOT_BIN, "out.txt --chromosome 3 -o pop.svg", dir).status, 0);
  ASSERT_EQ(runtool(ORIGINPROB_PLOT_BIN, "out.txt --chromosome 3 --individual 9 -o ind.svg", dir).status, 0);
  const auto pop = svgsummary(dir, "pop.svg");
  // One check is enough for the three summaries of this test, as they all depend on the same
  // python3.
  NEED_PYTHON(pop);
  const auto ind = svgsummary(dir, "ind.svg");
  EXPECT_EQ(pop.at("rows"), "5 9");
  EXPECT_EQ(pop.at("series"), "");
  EXPECT_EQ(pop.at("plots"), "-0.5:0.5");
  EXPECT_EQ(pop.at("legend"), "p11 p12 p21 p22");
  // Certain of p22: the full colour of p22, the same as in the stacked areas.
  EXPECT_EQ(pop.at("cells 9"), ind.at("fill p22"));

  const toolresult r = runtool(ORIGINPROB_PLOT_BIN, "out.txt --chromosome 1", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  dir.write("pop1.svg", r.out);
  const auto pop1 = svgsummary(dir, "pop1.svg");
  EXPECT_EQ(pop1.at("rows"), "5 9");
  // A cell is one step wide and centred on its position, so the three cells of 2 to 4 reach from
  // 1.5 to 4.5, whereas the stacked areas of the same chromosome end at 2 and 4.
  EXPECT_EQ(pop1.at("plots"), "1.5:4.5");
  EXPECT_EQ(pop1.at("xticks"), "2 3 4");
  // Three cells: certain p11, an even chance (white), no weight; the
  // individual without probabilities is one row marked as not analysed.
  EXPECT_EQ(pop1.at("cells 5").substr(0, 16), "#0072b2 #ffffff ");
  // The script prints the fills of a row first and the classes of its rectangles after them, so
  // the mark for an individual that was not analysed stands at the end of the value.
  EXPECT_EQ(pop1.at("cells 9").substr(pop1.at("cells 9").size() - 2), "na");
  // Two entries join the four probabilities here: noweight for position 4 of individual 5 and
  // notanalysed for individual 9.
  EXPECT_EQ(pop1.at("legend"), "p11 p12 p21 p22 noweight notanalysed");
}

TEST(PlotTool, ThinsOutTheLabelsOfALargePopulation) {
  // 300 individuals on 50 positions.
  std::string text = "300 1\n1 49\n";
  for (int i = 0; i < 300; i++) {
    text += std::to_string(1000 + i) + "\n";
    // The positions 0 to 24 are certain of p11, and 25 to 49 are split evenly between p12 and p21.
    for (int p = 0; p < 50; p++) text += p < 25 ? "1\t0\t0\t0\n" : "0\t0.5\t0.5\t0\n";
    text += "\n";
  }
  testutil::tempdir dir;
  dir.write("out.txt", text);
  ASSERT_EQ(runtool(ORIGINPROB_PLOT_BIN, "out.txt --chromosome 1 -o pop.svg", dir).status, 0);
  const std::string svg = testutil::slurp(dir.file("pop.svg"));
  const auto s = svgsummary(dir, "pop.svg");
  NEED_PYTHON(s);
  std::istringstream rows(s.at("rows"));
  int count = 0;
  // Thinning may only drop labels: each of the 300 individuals still needs its row.
  for (std::string id; rows >> id;) count++;
  EXPECT_EQ(count, 300);
  // Rows are 560 / 300 pixels high; labels stand at least 13 pixels apart.
  size_t labels = 0;
  for (size_t at = svg.find("class=\"ytick\""); at != std::string::npos; at = svg.find("class=\"ytick\"", at + 1))
    labels++;
  // The lower bound keeps the labels from being thinned too far. The upper one is 560 / 13 + 1 =
  // 44 in whole numbers; a label on every seventh row, for example, would stand about 13.07 pixels
  // from the next and give 43.
  EXPECT_GT(labels, 20u);
  EXPECT_LE(labels, 560u / 13 + 1);
}

}  // namespace

namespace {

// Ticks at round numbers inside the range, few enough for their labels.
TEST(PlotTool, PutsTicksAtRoundNumbersInsideTheRange) {
  struct tickcase {
    // The last position and the number of position lines; the first position is p1 - count + 1.
    // With 9 and 20 that is -10, so the axis begins below zero.
    int p1, count;
    // Empty when the tool is to be run without --step.
    const char* step;
    const char* range;
    const char* ticks;
  } cases[] = {
      {4165, 4166, "", "0:4165", "0 1000 2000 3000 4000"},
      {4165, 4166, "0.1", "0:416.5", "0 100 200 300 400"},
      {9, 20, "", "-10:9", "-10 -5 0 5"},
      {3, 3, "0.05", "0.05:0.15", "0.06 0.08 0.10 0.12 0.14"},
  };
  for (const tickcase& c : cases) {
    SCOPED_TRACE(std::string(c.range) + " " + c.step);
    std::string text = "1 1\n1 " + std::to_string(c.p1) + "\n5\n";
    for (int i = 0; i < c.count; i++) text += "1\t0\t0\t0\n";
    testutil::tempdir dir;
    dir.write("out.txt", text + "\n");
    const std::string step = *c.step ? std::string(" --step ") + c.step : "";
    ASSERT_EQ(runtool(ORIGINPROB_PLOT_BIN, "out.txt --chromosome 1 --individual 5 -o ind.svg" + step, dir).status, 0);
    const auto s = svgsummary(dir, "ind.svg");
    NEED_PYTHON(s);
    EXPECT_EQ(s.at("plots"), c.range);
    // Ticks need not fall on the ends of the range: from 0.05 to 0.15 they are the multiples of
    // 0.02 inside it, starting at 0.06.
    EXPECT_EQ(s.at("xticks"), c.ticks);
  }
}

// The tools read what the program writes: the bundled example, run afresh.
TEST(Tools, ReadTheOutputOfTheBundledExample) {
  testutil::tempdir dir;
  // The example is copied so that the run works in the temporary directory and not in the source
  // tree.
  const std::string cp = "cp '" SOURCE_DIR "'/examples/*.txt '" + dir.path + "'";
  ASSERT_EQ(system(cp.c_str()), 0);
  const testutil::runresult run = testutil::runprogram(dir.path, testutil::slurp(dir.file("answers.txt")));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string output = "example-output.txt";  // the file that answers.txt names

  // Rows: every record times the position lines it has, plus the header line.
  std::istringstream file(testutil::slurp(dir.file(output)));
  std::string line;
  // expectrows starts at 1 for the header row of the table.
  size_t lines = 0, expectrows = 1;
  int chromosomes = 0;
  while (std::getline(file, line)) {
    lines++;
    // A tab marks a position line. Individuals without position lines are not counted, although
    // they get NA rows where their chromosome has positions, so the totals agree only if the
    // example has no such individual. In the sample above, 5 position lines give 8 data rows.
    if (line.find('\t') != std::string::npos) expectrows++;
    // The second number of the first line is the number of chromosomes, for example 4 in "2 4".
    if (lines == 1) chromosomes = std::stoi(line.substr(line.find(' ') + 1));
  }
  const toolresult csv = runtool(ORIGINPROB_CSV_BIN, output + " --step 1", dir);
  ASSERT_EQ(csv.status, 0) << csv.err;
  std::istringstream rows(csv.out);
  size_t count = 0;
  while (std::getline(rows, line)) {
    count++;
    if (count == 1) {
      EXPECT_EQ(line, "chromosome,individual,position,p11,p12,p21,p22");
    } else {
      // Six commas make the seven columns that the header names.
      EXPECT_EQ(std::count(line.begin(), line.end(), ','), 6) << line;
    }
  }
  EXPECT_EQ(count, expectrows);

  // This relies on the example numbering its chromosomes from 1 without gaps, on each having grid
  // positions, and on individual 7 having a record on each; otherwise the plot tool ends with
  // status 1.
  for (int c = 1; c <= chromosomes; c++) {
    SCOPED_TRACE(c);
    const std::string args = output + " --chromosome " + std::to_string(c);
    EXPECT_EQ(runtool(ORIGINPROB_PLOT_BIN, args + " -o pop.svg", dir).status, 0);
    EXPECT_EQ(runtool(ORIGINPROB_PLOT_BIN, args + " --individual 7 -o ind.svg", dir).status, 0);
  }
}

}  // namespace
