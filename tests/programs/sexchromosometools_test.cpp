// The companion programs on output files that hold a sex chromosome (its
// chromosome line ends in X or Z): the tables say which chromosome it is, the
// QC counts the two origins possible there, the pictures name it and read right
// for a hemizygous F2, the merge keeps it, and files whose run records or
// pieces disagree on it are refused.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>

#include "programs/runtool.h"
#include "testutil.h"

namespace {

// Three F2 on an autosome (chromosome 1, grid positions 0 and 1) and the sex
// chromosome (chromosome 2, positions 0 to 3). Under XY, on the X: 11 is a
// male (one X, on the diagonal), 12 a female whose X from the sire is of line
// 1 (p11 and p12), 13 a female whose X from the sire is of line 2 (p21, p22).
const char* const AUTOSOME =
    "1 1\n"
    "11\n0.250000\t0.250000\t0.250000\t0.250000\n0.250000\t0.250000\t0.250000\t0.250000\n\n"
    "12\n1.000000\t0.000000\t0.000000\t0.000000\n1.000000\t0.000000\t0.000000\t0.000000\n\n"
    "13\n0.000000\t0.000000\t0.000000\t1.000000\n0.000000\t0.000000\t0.000000\t1.000000\n\n";
const char* const XRECORDS =
    "11\n"
    "0.900000\t0.000000\t0.000000\t0.100000\n0.500000\t0.000000\t0.000000\t0.500000\n"
    "0.100000\t0.000000\t0.000000\t0.900000\n0.000000\t0.000000\t0.000000\t1.000000\n\n"
    "12\n"
    "0.800000\t0.200000\t0.000000\t0.000000\n0.500000\t0.500000\t0.000000\t0.000000\n"
    "0.500000\t0.500000\t0.000000\t0.000000\n1.000000\t0.000000\t0.000000\t0.000000\n\n"
    "13\n"
    "0.000000\t0.000000\t1.000000\t0.000000\n0.000000\t0.000000\t0.700000\t0.300000\n"
    "0.000000\t0.000000\t0.000000\t1.000000\n0.000000\t0.000000\t0.000000\t1.000000\n\n";
// The same cross under ZW, the roles exchanged: 11 a female (one Z, on the
// diagonal), 12 and 13 males whose Z from the dam is of line 1 (p11, p21) and
// of line 2 (p12, p22); the copy from the sire is the recombined one.
const char* const ZRECORDS =
    "11\n"
    "0.900000\t0.000000\t0.000000\t0.100000\n0.500000\t0.000000\t0.000000\t0.500000\n"
    "0.100000\t0.000000\t0.000000\t0.900000\n0.000000\t0.000000\t0.000000\t1.000000\n\n"
    "12\n"
    "0.800000\t0.000000\t0.200000\t0.000000\n0.500000\t0.000000\t0.500000\t0.000000\n"
    "0.500000\t0.000000\t0.500000\t0.000000\n1.000000\t0.000000\t0.000000\t0.000000\n\n"
    "13\n"
    "0.000000\t1.000000\t0.000000\t0.000000\n0.000000\t0.700000\t0.000000\t0.300000\n"
    "0.000000\t0.000000\t0.000000\t1.000000\n0.000000\t0.000000\t0.000000\t1.000000\n\n";

std::string xfile() { return std::string("3 2\n") + AUTOSOME + "2 3 X\n" + XRECORDS; }
std::string zfile() { return std::string("3 2\n") + AUTOSOME + "2 3 Z\n" + ZRECORDS; }

// A run record with step 1 and, where `sex` is given, the sex chromosome 2.
std::string record(const char* sex) {
  std::string r = "{\n  \"program\": \"originprob\",\n  \"step\": 1,\n  \"sexes\": 2,\n";
  if (sex) r += std::string("  \"sex_chromosome\": 2,\n  \"heterogametic\": \"") + sex + "\",\n";
  return r + "  \"chromosomes\": [1, 2]\n}\n";
}

TEST(SexChromosomeTools, CsvAddsTheChromosomeTypeAfterTheChromosome) {
  testutil::tempdir dir;
  dir.write("x.out", xfile());
  dir.write("z.out", zfile());
  const struct {
    const char* file;
    char letter;
  } cases[] = {{"x.out", 'X'}, {"z.out", 'Z'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const toolresult r = runtool(ORIGINPROB_CSV_BIN, std::string(c.file) + " --step 2", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string l(1, c.letter);
    const std::string want =
        "chromosome,chromosome_type,individual,position,p11,p12,p21,p22\n"
        "1,A,11,0,0.250000,0.250000,0.250000,0.250000\n"
        "1,A,11,2,0.250000,0.250000,0.250000,0.250000\n"
        "1,A,12,0,1.000000,0.000000,0.000000,0.000000\n"
        "1,A,12,2,1.000000,0.000000,0.000000,0.000000\n"
        "1,A,13,0,0.000000,0.000000,0.000000,1.000000\n"
        "1,A,13,2,0.000000,0.000000,0.000000,1.000000\n"
        "2," + l + ",11,0,0.900000,0.000000,0.000000,0.100000\n"
        "2," + l + ",11,2,0.500000,0.000000,0.000000,0.500000\n"
        "2," + l + ",11,4,0.100000,0.000000,0.000000,0.900000\n"
        "2," + l + ",11,6,0.000000,0.000000,0.000000,1.000000\n";
    EXPECT_EQ(r.out.substr(0, want.size()), want);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1 + 6 + 12);
    // A file of the autosome alone keeps the columns of every file before.
    dir.write("a.out", std::string("3 1\n") + AUTOSOME);
    const toolresult a = runtool(ORIGINPROB_CSV_BIN, "a.out --step 2", dir);
    EXPECT_EQ(a.out.substr(0, a.out.find('\n', a.out.find('\n') + 1) + 1),
              "chromosome,individual,position,p11,p12,p21,p22\n1,11,0,0.250000,0.250000,0.250000,0.250000\n");
  }
}

TEST(SexChromosomeTools, QcCountsTheTwoOriginsOfTheSexChromosome) {
  testutil::tempdir dir;
  dir.write("x.out", xfile());
  dir.write("z.out", zfile());
  // Information on the sex chromosome: 1 - entropy / log 2 (at position 0:
  // 11 at 0.9/0.1, 12 at 0.8/0.2, 13 certain); on the autosome over log 4.
  const std::string info =
      "chromosome,chromosome_type,position,information,share_certain\n"
      "1,A,0,0.666667,0.666667\n"
      "1,A,1,0.666667,0.666667\n"
      "2,L,0,0.603025,0.333333\n"
      "2,L,1,0.039570,0.000000\n"
      "2,L,2,0.510335,0.333333\n"
      "2,L,3,1.000000,1.000000\n";
  // Origin changes on the sex chromosome: of the recombined copy only (11:
  // 0.9 -> 0.5 -> 0.1 -> 0, once, though written on the diagonal).
  const std::string crossovers =
      "individual,chr_1,chr_2_L,total,flagged\n"
      "11,0.0000,0.9000,0.9000,no\n"
      "12,0.0000,0.8000,0.8000,no\n"
      "13,0.0000,1.0000,1.0000,no\n";
  const struct {
    const char* file;
    char letter;
  } cases[] = {{"x.out", 'X'}, {"z.out", 'Z'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const toolresult r = runtool(ORIGINPROB_QC_BIN, std::string(c.file) + " --step 1 --crossovers co.csv", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string want = info, wantco = crossovers;
    std::replace(want.begin(), want.end(), 'L', c.letter);
    std::replace(wantco.begin(), wantco.end(), 'L', c.letter);
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(testutil::slurp(dir.file("co.csv")), wantco);
  }
}

TEST(SexChromosomeTools, QcPictureLabelsTheSexChromosome) {
  testutil::tempdir dir;
  dir.write("x.out", xfile());
  const toolresult r = runtool(ORIGINPROB_QC_BIN, "x.out --step 1 -o t.csv --plot info.svg", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = testutil::slurp(dir.file("info.svg"));
  EXPECT_NE(svg.find(">1</text>"), std::string::npos);
  EXPECT_NE(svg.find("class=\"chromlabel\""), std::string::npos);
  EXPECT_NE(svg.find(">2 (X)</text>"), std::string::npos);
}

// The text of the first element of class `cls` in `svg` (with its markup).
std::string elementtext(const std::string& svg, const std::string& cls) {
  const size_t at = svg.find("class=\"" + cls + "\"");
  if (at == std::string::npos) return "";
  const size_t from = svg.find('>', at) + 1;
  return svg.substr(from, svg.find("</text>", from) - from);
}

TEST(SexChromosomeTools, PlotNamesTheSexChromosomeAndWhatEachPanelShows) {
  testutil::tempdir dir;
  dir.write("x.out", xfile());
  dir.write("z.out", zfile());
  const struct {
    const char* file;
    const char* title;
    const char* legend;
    const char* panels[3];  // the titles of the panels of 11, 12 and 13
  } cases[] = {
      {"x.out", "Origin probabilities along chromosome 2 (X)",
       "Sex chromosome X: a male has one X, from the dam, drawn as p11 (line 1) or p22 (line 2)",
       {"Individual 11<tspan class=\"sexnote\" font-weight=\"normal\" fill=\"#333333\">: one X (hemizygous), from "
        "the dam: p11 = line 1, p22 = line 2</tspan>",
        "Individual 12<tspan class=\"sexnote\" font-weight=\"normal\" fill=\"#333333\">: X from the sire: line 1; "
        "from the dam: line 1 or 2</tspan>",
        "Individual 13<tspan class=\"sexnote\" font-weight=\"normal\" fill=\"#333333\">: X from the sire: line 2; "
        "from the dam: line 1 or 2</tspan>"}},
      {"z.out", "Origin probabilities along chromosome 2 (Z)",
       "Sex chromosome Z: a female has one Z, from the sire, drawn as p11 (line 1) or p22 (line 2)",
       {"Individual 11<tspan class=\"sexnote\" font-weight=\"normal\" fill=\"#333333\">: one Z (hemizygous), from "
        "the sire: p11 = line 1, p22 = line 2</tspan>",
        "Individual 12<tspan class=\"sexnote\" font-weight=\"normal\" fill=\"#333333\">: Z from the dam: line 1; "
        "from the sire: line 1 or 2</tspan>",
        "Individual 13<tspan class=\"sexnote\" font-weight=\"normal\" fill=\"#333333\">: Z from the dam: line 2; "
        "from the sire: line 1 or 2</tspan>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    for (int k = 0; k < 3; k++) {
      const toolresult r = runtool(ORIGINPROB_PLOT_BIN,
                                   std::string(c.file) + " --step 1 --chromosome 2 --individual " +
                                       std::to_string(11 + k),
                                   dir);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(elementtext(r.out, "title"), c.title);
      EXPECT_EQ(elementtext(r.out, "sexchromosome"), c.legend);
      EXPECT_EQ(elementtext(r.out, "paneltitle"), c.panels[k]);
    }
    // The heat map: its title names the chromosome, white stands at an even chance of two origins.
    const toolresult heat = runtool(ORIGINPROB_PLOT_BIN, std::string(c.file) + " --step 1 --chromosome 2", dir);
    ASSERT_EQ(heat.status, 0) << heat.err;
    const std::string letter = std::string(c.title).substr(std::string(c.title).size() - 3);  // "(X)"
    EXPECT_EQ(elementtext(heat.out, "title"), "Most probable origin along chromosome 2 " + letter + ", 3 individuals");
    EXPECT_NE(heat.out.find(">0.5</text><text"), std::string::npos);
    EXPECT_EQ(heat.out.find(">0.25</text>"), std::string::npos);
    // Position 1 of 11 and 12 is an even chance of the two origins: white.
    EXPECT_NE(heat.out.find("fill=\"#ffffff\""), std::string::npos);
  }
  // The autosome of the same file is drawn as on a file without a sex chromosome.
  const toolresult a = runtool(ORIGINPROB_PLOT_BIN, "x.out --step 1 --chromosome 1 --individual 12", dir);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(elementtext(a.out, "title"), "Origin probabilities along chromosome 1");
  EXPECT_EQ(elementtext(a.out, "paneltitle"), "Individual 12");
  EXPECT_EQ(a.out.find("sexchromosome"), std::string::npos);
}

TEST(SexChromosomeTools, MergeKeepsTheSexChromosomeAndItsRecord) {
  testutil::tempdir dir;
  const std::string whole = xfile();
  dir.write("whole", whole);
  dir.write("a", std::string("3 1\n") + AUTOSOME);
  dir.write("x", std::string("3 1\n2 3 X\n") + XRECORDS);
  dir.write("a.run.json", record(nullptr));  // a run on chromosome 1 without the sex chromosome
  dir.write("x.run.json", record("male"));
  const toolresult r = runtool(ORIGINPROB_MERGE_BIN, "x a -o m", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(testutil::slurp(dir.file("m")), whole);
  const std::string rec = testutil::slurp(dir.file("m.run.json"));
  EXPECT_NE(rec.find("\n  \"sexes\": 2,\n  \"sex_chromosome\": 2,\n  \"heterogametic\": \"male\",\n"),
            std::string::npos)
      << rec;
  // The merged file and its record go together: the tools read them.
  const toolresult csv = runtool(ORIGINPROB_CSV_BIN, "m", dir);
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.err, "");
  // The last line of a piece without its line end keeps its third word: a Z
  // chromosome line of a run on no F2, and a record's position line.
  const struct {
    const char* first;
    const char* second;
    const char* merged;
  } ends[] = {
      {"0 1\n2 4 Z", "0 1\n1 0", "0 2\n1 0\n2 4 Z\n"},
      {"1 1\n2 0 Z\n5\n1 0 0 0\n\r", "1 1\n1 0\n5\n\n", "1 2\n1 0\n5\n\n2 0 Z\n5\n1 0 0 0\n\n"},
  };
  for (const auto& e : ends) {
    SCOPED_TRACE(e.first);
    dir.write("e1", e.first);
    dir.write("e2", e.second);
    const toolresult m = runtool(ORIGINPROB_MERGE_BIN, "e1 e2 -o em", dir);
    ASSERT_EQ(m.status, 0) << m.err;
    EXPECT_EQ(testutil::slurp(dir.file("em")), e.merged);
  }
  // A merge of autosomes alone writes no sex chromosome in its record.
  dir.write("b", "3 1\n3 0\n11\n\n12\n\n13\n\n");
  dir.write("b.run.json", record(nullptr));
  const toolresult ab = runtool(ORIGINPROB_MERGE_BIN, "a b -o ab", dir);
  ASSERT_EQ(ab.status, 0) << ab.err;
  EXPECT_EQ(testutil::slurp(dir.file("ab.run.json")).find("sex_chromosome"), std::string::npos);
}

TEST(SexChromosomeTools, MergeRefusesPiecesThatDisagreeOnTheSexChromosome) {
  testutil::tempdir dir;
  const std::string ids = "11\n\n12\n\n13\n\n";
  dir.write("x", std::string("3 1\n2 3 X\n") + XRECORDS);
  dir.write("x3", "3 1\n3 0 X\n" + ids);  // another chromosome as the X
  dir.write("z3", "3 1\n3 0 Z\n" + ids);
  dir.write("plain3", "3 1\n3 0\n" + ids);
  dir.write("recx", std::string("3 1\n2 3 X\n") + XRECORDS);
  dir.write("recx.run.json", record("male"));
  dir.write("recz3", "3 1\n3 0 Z\n" + ids);
  dir.write("recz3.run.json", "{\"step\": 1, \"sex_chromosome\": 3, \"heterogametic\": \"female\"}\n");
  dir.write("bare", std::string("3 1\n2 3 X\n") + XRECORDS);
  dir.write("bare.run.json", record(nullptr));
  dir.write("away", "3 1\n4 0\n" + ids);  // a run whose sex chromosome 3 is not in its file
  dir.write("away.run.json", "{\"step\": 1, \"sex_chromosome\": 3}\n");
  const std::string same = "the files to merge must come from runs with the same sex chromosome\n";
  const struct {
    const char* args;
    std::string message;
  } cases[] = {
      {"x x3 -o m",
       "originprob-merge: x3, line 2: chromosome 3 is written as the sex chromosome (X), but x (line 2) writes "
       "chromosome 2 as the sex chromosome; " + same},
      {"x z3 -o m",
       "originprob-merge: z3, line 2: chromosome 3 is written as the sex chromosome Z, but x (line 2) writes "
       "chromosome 2 as X; the files to merge must come from runs with the same heterogametic sex\n"},
      {"recx recz3 -o m",
       "originprob-merge: recz3.run.json: the run's sex chromosome is 3 (Z), but recx.run.json gives 2 (X); only "
       "files of runs with the same sex chromosome can be merged\n"},
      {"bare plain3 -o m",
       "originprob-merge: bare, line 2: chromosome 2 is written as the sex chromosome (X), but the run record "
       "bare.run.json names no sex chromosome; the record belongs to another run\n"},
      {"plain3 away -o m",
       "originprob-merge: plain3, line 2: the run record away.run.json names chromosome 3 the sex chromosome, but "
       "its chromosome line has no X; " + same},
      {"away x -o m",
       "originprob-merge: x, line 2: chromosome 2 is written as the sex chromosome (X), but the run record "
       "away.run.json names chromosome 3; " + same},
      {"z3 away -o m",
       "originprob-merge: z3, line 2: chromosome 3 is written as Z, but the run record away.run.json makes the "
       "male heterogametic (X); " + same},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const toolresult r = runtool(ORIGINPROB_MERGE_BIN, c.args, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE((access(dir.file("m").c_str(), F_OK) == 0)) << "a merged file was written";
    EXPECT_FALSE((access(dir.file("m.run.json").c_str(), F_OK) == 0));
  }
  // A run of the X beside one whose record names it without holding it agrees.
  const toolresult ok = runtool(ORIGINPROB_MERGE_BIN, "x3 away -o m", dir);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(testutil::slurp(dir.file("m")), "3 2\n3 0 X\n" + ids + "4 0\n" + ids);
}

TEST(SexChromosomeTools, ToolsRefuseARunRecordThatDisagreesWithTheFile) {
  testutil::tempdir dir;
  const std::string ids = "11\n\n12\n\n13\n\n";
  dir.write("bare", std::string("3 1\n2 3 X\n") + XRECORDS);  // its record names no sex chromosome
  dir.write("bare.run.json", record(nullptr));
  dir.write("plain", std::string("3 1\n2 3\n") + XRECORDS);  // its record makes chromosome 2 the X
  dir.write("plain.run.json", record("male"));
  dir.write("z", std::string("3 1\n2 3 Z\n") + ZRECORDS);  // its record says XY
  dir.write("z.run.json", record("male"));
  const struct {
    const char* file;
    std::string message;  // after "PROGRAM: "
  } cases[] = {
      {"bare", "bare, line 2: chromosome 2 is written as the sex chromosome (X), but the run record bare.run.json "
               "names no sex chromosome; the record belongs to another run\n"},
      {"plain", "plain, line 2: the run record plain.run.json names chromosome 2 the sex chromosome, but its "
                "chromosome line has no X; the record belongs to another run\n"},
      {"z", "z, line 2: chromosome 2 is written as Z, but the run record z.run.json makes the male heterogametic "
            "(X); the record belongs to another run\n"},
  };
  const struct {
    const char* program;
    const char* bin;
    const char* args;  // after the file
  } tools[] = {{"originprob-csv", ORIGINPROB_CSV_BIN, ""},
               {"originprob-csv", ORIGINPROB_CSV_BIN, " --step 2"},
               {"originprob-plot", ORIGINPROB_PLOT_BIN, " --chromosome 2 -o p.svg"},
               {"originprob-qc", ORIGINPROB_QC_BIN, " -o q.csv"}};
  for (const auto& t : tools)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(t.program) + " " + c.file + t.args);
      const toolresult r = runtool(t.bin, std::string(c.file) + t.args, dir);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string(t.program) + ": " + c.message);
      EXPECT_EQ(r.out, "");
      EXPECT_FALSE((access(dir.file("p.svg").c_str(), F_OK) == 0));
      EXPECT_FALSE((access(dir.file("q.csv").c_str(), F_OK) == 0));
    }
  // A record whose members of the sex chromosome are damaged is refused as a damaged record.
  const struct {
    const char* members;
    const char* what;
  } damaged[] = {{"\"heterogametic\": \"both\"", "the heterogametic sex must be \"male\" or \"female\""},
                 {"\"sex_chromosome\": 0", "the sex chromosome must be a map number from 1"}};
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.members);
    dir.write("bad", std::string("3 1\n2 3 X\n") + XRECORDS);
    dir.write("bad.run.json", std::string("{\"step\": 1,\n  ") + d.members + "}\n");
    for (const auto& t : tools) {
      if (std::string(t.args).find("--step") != std::string::npos) continue;
      const toolresult r = runtool(t.bin, std::string("bad") + t.args, dir);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string(t.program) + ": bad.run.json, line 2: not a run record: " + d.what + "\n");
      EXPECT_FALSE((access(dir.file("p.svg").c_str(), F_OK) == 0));
      EXPECT_FALSE((access(dir.file("q.csv").c_str(), F_OK) == 0));
    }
  }
  // With --step, a damaged record is passed over as before; a sound one that agrees is taken.
  dir.write("x", std::string("3 1\n2 3 X\n") + XRECORDS);
  dir.write("x.run.json", "{\"step\": ");
  EXPECT_EQ(runtool(ORIGINPROB_CSV_BIN, "x --step 2", dir).status, 0);
  EXPECT_EQ(runtool(ORIGINPROB_CSV_BIN, "x", dir).status, 1);
  dir.write("x.run.json", record("male"));
  const toolresult agreed = runtool(ORIGINPROB_CSV_BIN, "x", dir);
  EXPECT_EQ(agreed.status, 0) << agreed.err;
  EXPECT_EQ(agreed.err, "");
}

}  // namespace
