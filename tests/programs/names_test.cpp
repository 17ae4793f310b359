// The names tables of a converted cross in the companion tools: a simulated
// cross run through the program, then originprob-csv, originprob-plot and
// originprob-scan with and without --ids and --markers. With them, the tables
// carry the original ids, their families and the marker names; without them,
// every byte is as before.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "programs/runtool.h"
#include "testutil.h"

namespace {

bool havepython() { return system("python3 -c 'import argparse' > /dev/null 2>&1") == 0; }

toolresult run(const std::string& command, const testutil::tempdir& dir) {
  const std::string out = dir.file(".out"), err = dir.file(".err");
  const std::string cmd = "cd '" + dir.path + "' && " + command + " > '" + out + "' 2> '" + err + "'";
  const int rc = system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, testutil::slurp(out), testutil::slurp(err)};
}

// A CSV table as rows of fields; fields in double quotes may hold commas and
// doubled quotes.
using table = std::vector<std::vector<std::string>>;
table parsecsv(const std::string& text) {
  table rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t k = 0; k < line.size(); k++) {
      const char ch = line[k];
      if (quoted && ch == '"' && k + 1 < line.size() && line[k + 1] == '"') {
        fields.back() += '"';
        k++;
      } else if (ch == '"') {
        quoted = !quoted;
      } else if (ch == ',' && !quoted) {
        fields.emplace_back();
      } else {
        fields.back() += ch;
      }
    }
    rows.push_back(fields);
  }
  return rows;
}

// The column `name` of a table's header.
size_t columnof(const table& t, const std::string& name) {
  for (size_t k = 0; k < t[0].size(); k++)
    if (t[0][k] == name) return k;
  ADD_FAILURE() << "no column " << name;
  return 0;
}

// The simulated cross: 2 families of 4 F2 (numbers 7-10 and 17-20), two
// chromosomes of 4 markers over 30 cM, run at a step of 1 cM.
struct cross {
  testutil::tempdir dir;
  bool ok = false;
  // Marker positions in cM per map chromosome, from the simulated map.
  std::map<int, std::vector<double>> cm;
};

// The markers table written by hand: the map's chromosomes 1 and 2 are named
// chr5 and chr7 (met in that order), rows not in map order; base pairs for
// some markers only.
const char* const MARKERS =
    "column\tname\tchromosome\tcm\tbp\talleles\n"
    "2\trs2\tchr5\t7.615234375\t\t1,2\n"
    "1\trs1\tchr5\t0\t1000\t1,2\n"
    "3\trs3\tchr5\t18.96484375\t3000\t1,2\n"
    "4\trs4\tchr5\t30\t4000\t1,2\n"
    "5\trs5\tchr7\t0\t500\t1,2\n"
    "6\trs6\tchr7\t4.173828125\t600\t1,2\n"
    "7\trs7\tchr7\t17.416015625\t\t1,2\n"
    "8\trs8\tchr7\t30\t800\t1,2\n";

// An ids table whose ids repeat across the two families.
const char* const FAMILYIDS =
    "number\tfamily\tid\tgeneration\tsex\tline\n"
    "7\tfamA\tpig1\t2\t1\t\n"
    "8\tfamA\tpig2\t2\t2\t\n"
    "9\tfamA\tpig3\t2\t2\t\n"
    "10\tfamA\tpig4\t2\t1\t\n"
    "17\tfamB\tpig1\t2\t1\t\n"
    "18\tfamB\tpig2\t2\t1\t\n"
    "19\tfamB\tpig3\t2\t1\t\n"
    "20\tfamB\tpig4\t2\t1\t\n";

// An ids table of unique text ids, one with a comma and a quote; 20 is not listed.
const char* const UNIQUEIDS =
    "number\tid\n"
    "7\tLW_F2_7\n8\tLW_F2_8\n9\tLW_F2_9\n10\tLW \"ten\", F2\n"
    "17\tMS_F2_17\n18\tMS_F2_18\n19\tMS_F2_19\n";

std::string familyof(int number) { return number <= 10 ? "famA" : "famB"; }
std::string pigof(int number) { return "pig" + std::to_string(number <= 10 ? number - 6 : number - 16); }

void simulate(cross& c) {
  if (!havepython()) return;
  const std::string simulate = std::string("python3 '") + SOURCE_DIR + "/tools/simulate.py'";
  const toolresult sim = run(simulate + " --families 2 --f2 4 --chromosomes 2 --markers 4 --length 30 --seed 3 "
                                        "--qtl t:1:10:1:0.5:0 --qtl big:1:0:30:0:0 --out-dir .",
                             c.dir);
  ASSERT_EQ(sim.status, 0) << sim.err;
  const testutil::runresult prog = testutil::runprogram(c.dir.path, testutil::slurp(c.dir.file("answers.txt")));
  ASSERT_EQ(prog.status, 0) << prog.err;
  c.dir.write("markers.tsv", MARKERS);
  c.dir.write("familyids.tsv", FAMILYIDS);
  c.dir.write("uniqueids.tsv", UNIQUEIDS);
  // The map as simulated: the hand-written table must agree with it.
  std::istringstream map(testutil::slurp(c.dir.file("map.txt")));
  int chromosomes, sexes;
  map >> chromosomes >> sexes;
  std::vector<int> counts(2);
  for (int k = 0; k < 2; k++) {
    map >> counts[(size_t)k];
    for (int m = 0; m < counts[(size_t)k]; m++) {
      int column;
      map >> column;
    }
  }
  for (int k = 1; k <= 2; k++) {
    int one;
    map >> one;
    double at = 0;
    for (int m = 0; m < counts[(size_t)k - 1]; m++) {
      double d;
      map >> d;
      at += d;
      c.cm[k].push_back(at);
    }
  }
  ASSERT_EQ(c.cm[1], (std::vector<double>{0, 7.615234375, 18.96484375, 30}));
  ASSERT_EQ(c.cm[2], (std::vector<double>{0, 4.173828125, 17.416015625, 30}));
  c.ok = true;
}

const char* const NAMES[3][4] = {{}, {"rs1", "rs2", "rs3", "rs4"}, {"rs5", "rs6", "rs7", "rs8"}};
const char* const BP[3][4] = {{}, {"1000", "NA", "3000", "4000"}, {"500", "600", "NA", "800"}};

// The index of the marker nearest to `at` (the first of equally near ones).
size_t nearestmarker(const std::vector<double>& cm, double at) {
  size_t best = 0;
  for (size_t k = 1; k < cm.size(); k++)
    if (std::fabs(cm[k] - at) < std::fabs(cm[best] - at)) best = k;
  return best;
}

// The CSV table with the ids table (ids repeated across families) and the
// markers table: the same rows as without them, the individual given by its
// id and family, and a marker column naming the markers on the grid.
TEST(NamesCsv, GivesIdsFamiliesAndMarkersOfAConvertedCross) {
  cross c;
  simulate(c);
  if (!c.ok) GTEST_SKIP() << "python3 is needed";
  const toolresult plain = runtool(ORIGINPROB_CSV_BIN, "output.txt --step 1", c.dir);
  const toolresult named =
      runtool(ORIGINPROB_CSV_BIN, "output.txt --step 1 --ids familyids.tsv --markers markers.tsv", c.dir);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.err, "");
  const table p = parsecsv(plain.out), n = parsecsv(named.out);
  ASSERT_EQ(p.size(), 1 + 2 * 8 * 31u);
  ASSERT_EQ(n.size(), p.size());
  EXPECT_EQ(n[0], (std::vector<std::string>{"chromosome", "individual", "family", "position", "p11", "p12", "p21",
                                            "p22", "marker"}));
  int markers = 0;
  for (size_t k = 1; k < p.size(); k++) {
    SCOPED_TRACE(k);
    const int number = std::stoi(p[k][1]), chromosome = std::stoi(p[k][0]);
    const std::string position = p[k][2];
    std::string marker;
    for (size_t m = 0; m < 4; m++)
      if (std::fabs(c.cm[chromosome][m] - std::stod(position)) < 1e-9) marker = NAMES[chromosome][m];
    markers += !marker.empty();
    EXPECT_EQ(n[k], (std::vector<std::string>{p[k][0], pigof(number), familyof(number), position, p[k][3], p[k][4],
                                              p[k][5], p[k][6], marker}));
  }
  EXPECT_EQ(markers, 2 * 8 * 2);  // the first and the last marker of each chromosome lie on the grid
}

// Unique ids need no family column; an id with a comma or a quote is quoted,
// and an individual the table does not list keeps its number. Without the
// tables the table is as before.
TEST(NamesCsv, GivesUniqueIdsWithoutAFamilyColumn) {
  cross c;
  simulate(c);
  if (!c.ok) GTEST_SKIP() << "python3 is needed";
  const toolresult plain = runtool(ORIGINPROB_CSV_BIN, "output.txt --step 1", c.dir);
  const toolresult named = runtool(ORIGINPROB_CSV_BIN, "output.txt --step 1 --ids uniqueids.tsv", c.dir);
  ASSERT_EQ(named.status, 0) << named.err;
  std::istringstream pl(plain.out), nl(named.out);
  std::string a, b;
  std::getline(pl, a);
  std::getline(nl, b);
  EXPECT_EQ(a, "chromosome,individual,position,p11,p12,p21,p22");
  EXPECT_EQ(b, a);
  const std::map<std::string, std::string> ids = {{"7", "LW_F2_7"},   {"8", "LW_F2_8"},   {"9", "LW_F2_9"},
                                                  {"10", "\"LW \"\"ten\"\", F2\""},   {"17", "MS_F2_17"},
                                                  {"18", "MS_F2_18"}, {"19", "MS_F2_19"}, {"20", "20"}};
  while (std::getline(pl, a) && std::getline(nl, b)) {
    const size_t c1 = a.find(','), c2 = a.find(',', c1 + 1);
    const std::string number = a.substr(c1 + 1, c2 - c1 - 1);
    ASSERT_TRUE(ids.count(number)) << a;
    EXPECT_EQ(b, a.substr(0, c1 + 1) + ids.at(number) + a.substr(c2));
  }
  EXPECT_FALSE(std::getline(nl, b));
}

// The labels of the heat map's rows, in order.
std::vector<std::string> rowlabels(const std::string& svg) {
  std::vector<std::string> labels;
  const size_t from = svg.find("<g class=\"yaxis\""), to = svg.find("</g>", from);
  if (from == std::string::npos) return labels;
  for (size_t at = svg.find("class=\"ytick\"", from); at < to; at = svg.find("class=\"ytick\"", at + 1)) {
    const size_t open = svg.find('>', at) + 1;
    labels.push_back(svg.substr(open, svg.find("</text>", open) - open));
  }
  return labels;
}

// The pictures label panels and heat-map rows by the ids ("family/id" where
// ids repeat, the number where the table does not list one); without --ids by
// the numbers.
TEST(NamesPlot, LabelsIndividualsByTheirIds) {
  cross c;
  simulate(c);
  if (!c.ok) GTEST_SKIP() << "python3 is needed";
  struct panelcase {
    std::string args, title;
  } panels[] = {
      {"--individual 17 --ids familyids.tsv", "Individual famB/pig1"},
      {"--individual 8 --ids familyids.tsv", "Individual famA/pig2"},
      {"--individual 10 --ids uniqueids.tsv", "Individual LW &quot;ten&quot;, F2"},
      {"--individual 20 --ids uniqueids.tsv", "Individual 20"},
      {"--individual 17", "Individual 17"},
  };
  for (const panelcase& pc : panels) {
    SCOPED_TRACE(pc.args);
    const toolresult r = runtool(ORIGINPROB_PLOT_BIN, "output.txt --chromosome 2 --step 1 " + pc.args, c.dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t at = r.out.find("class=\"paneltitle\"");
    ASSERT_NE(at, std::string::npos);
    const size_t open = r.out.find('>', at) + 1;
    EXPECT_EQ(r.out.substr(open, r.out.find("</text>", open) - open), pc.title);
  }
  struct heatcase {
    std::string args;
    std::vector<std::string> rows;
  } heats[] = {
      {"--ids familyids.tsv",
       {"famA/pig1", "famA/pig2", "famA/pig3", "famA/pig4", "famB/pig1", "famB/pig2", "famB/pig3", "famB/pig4"}},
      {"--ids uniqueids.tsv",
       {"LW_F2_7", "LW_F2_8", "LW_F2_9", "LW &quot;ten&quot;, F2", "MS_F2_17", "MS_F2_18", "MS_F2_19", "20"}},
      {"", {"7", "8", "9", "10", "17", "18", "19", "20"}},
  };
  for (const heatcase& hc : heats) {
    SCOPED_TRACE(hc.args);
    const toolresult r = runtool(ORIGINPROB_PLOT_BIN, "output.txt --chromosome 2 --step 1 " + hc.args, c.dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(rowlabels(r.out), hc.rows);
  }
}

// With --markers, the plot draws the chromosome's markers as named ticks
// along the top of each plot area, at their map positions; without it, none.
TEST(NamesPlot, DrawsTheMarkersOfTheChromosomeAsNamedTicks) {
  cross c;
  simulate(c);
  if (!c.ok) GTEST_SKIP() << "python3 is needed";
  struct tickcase {
    std::string args;
    std::vector<std::string> ticks;  // data-marker of every tick, in order
  } cases[] = {
      {"--chromosome 2 --markers markers.tsv", {"rs5", "rs6", "rs7", "rs8"}},
      {"--chromosome 1 --markers markers.tsv", {"rs1", "rs2", "rs3", "rs4"}},
      {"--chromosome 1 --individual 7 9 --markers markers.tsv",
       {"rs1", "rs2", "rs3", "rs4", "rs1", "rs2", "rs3", "rs4"}},
      {"--chromosome 1", {}},
  };
  for (const tickcase& tc : cases) {
    SCOPED_TRACE(tc.args);
    const toolresult r = runtool(ORIGINPROB_PLOT_BIN, "output.txt --step 1 " + tc.args, c.dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> ticks;
    for (size_t at = r.out.find("data-marker=\""); at != std::string::npos; at = r.out.find("data-marker=\"", at + 1)) {
      const size_t open = at + 13;
      ticks.push_back(r.out.substr(open, r.out.find('"', open) - open));
    }
    EXPECT_EQ(ticks, tc.ticks);
  }
  // Each tick is named by its marker and position.
  const toolresult heat =
      runtool(ORIGINPROB_PLOT_BIN, "output.txt --step 1 --chromosome 1 --markers markers.tsv", c.dir);
  EXPECT_NE(heat.out.find("<title>rs3 (18.96484375 cM)</title>"), std::string::npos);
}

// The phenotype file of the scan keyed by the original ids (with their
// families) gives the same scan as keyed by the numbers; the markers table
// adds the nearest marker (and its base pair) to every position and the
// nearest and flanking markers to every peak.
TEST(NamesScan, MatchesPhenotypesByIdAndNamesTheMarkers) {
  cross c;
  simulate(c);
  if (!c.ok) GTEST_SKIP() << "python3 is needed";
  // The simulated phenotypes (id,family,sex,t,big) rewritten with the original ids.
  const table pheno = parsecsv(testutil::slurp(c.dir.file("phenotypes.csv")));
  ASSERT_EQ(pheno[0], (std::vector<std::string>{"id", "family", "sex", "t", "big"}));
  std::string named = "id,family,sex,t,big\n";
  for (size_t k = 1; k < pheno.size(); k++) {
    const int number = std::stoi(pheno[k][0]);
    named += pigof(number) + "," + familyof(number) + "," + pheno[k][2] + "," + pheno[k][3] + "," + pheno[k][4] + "\n";
  }
  c.dir.write("named.csv", named);
  const std::string common = " --trait t --model ad --step 1";
  const toolresult plain =
      runtool(ORIGINPROB_SCAN_BIN, "output.txt --phenotypes phenotypes.csv" + common + " -o p.csv --peaks k.csv",
              c.dir);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const toolresult byid = runtool(
      ORIGINPROB_SCAN_BIN, "output.txt --phenotypes named.csv --ids familyids.tsv" + common + " -o q.csv --peaks l.csv",
      c.dir);
  ASSERT_EQ(byid.status, 0) << byid.err;
  EXPECT_EQ(testutil::slurp(c.dir.file("q.csv")), testutil::slurp(c.dir.file("p.csv")));
  EXPECT_EQ(testutil::slurp(c.dir.file("l.csv")), testutil::slurp(c.dir.file("k.csv")));
  EXPECT_EQ(byid.out, plain.out);

  const toolresult withmarkers =
      runtool(ORIGINPROB_SCAN_BIN,
              "output.txt --phenotypes named.csv --ids familyids.tsv --markers markers.tsv" + common +
                  " -o m.csv --peaks n.csv",
              c.dir);
  ASSERT_EQ(withmarkers.status, 0) << withmarkers.err;
  const table pos = parsecsv(testutil::slurp(c.dir.file("p.csv"))),
              mpos = parsecsv(testutil::slurp(c.dir.file("m.csv")));
  ASSERT_EQ(mpos.size(), pos.size());
  for (size_t k = 0; k < pos.size(); k++) {
    SCOPED_TRACE(k);
    std::vector<std::string> want = pos[k];
    if (k == 0) {
      want.insert(want.end(), {"nearest_marker", "bp"});
    } else {
      const int chromosome = std::stoi(pos[k][1]);
      const size_t m = nearestmarker(c.cm[chromosome], std::stod(pos[k][2]));
      want.insert(want.end(), {NAMES[chromosome][m], BP[chromosome][m]});
    }
    EXPECT_EQ(mpos[k], want);
  }
  const table peaks = parsecsv(testutil::slurp(c.dir.file("k.csv"))),
              mpeaks = parsecsv(testutil::slurp(c.dir.file("n.csv")));
  ASSERT_EQ(peaks.size(), 3u);
  ASSERT_EQ(mpeaks.size(), 3u);
  EXPECT_EQ(mpeaks[0].size(), peaks[0].size() + 4);
  for (size_t k = 1; k < peaks.size(); k++) {
    SCOPED_TRACE(k);
    const int chromosome = std::stoi(peaks[k][1]);
    const std::vector<double>& cm = c.cm[chromosome];
    const double at = std::stod(peaks[k][columnof(peaks, "position")]);
    const double lower = std::stod(peaks[k][columnof(peaks, "lower")]);
    const double upper = std::stod(peaks[k][columnof(peaks, "upper")]);
    size_t left = 0, right = 3;
    for (size_t m = 0; m < 4; m++)
      if (cm[m] <= lower) left = m;
    for (size_t m = 4; m-- > 0;)
      if (cm[m] >= upper) right = m;
    const size_t near = nearestmarker(cm, at);
    std::vector<std::string> want = peaks[k];
    want.insert(want.end(), {NAMES[chromosome][near], NAMES[chromosome][left], NAMES[chromosome][right],
                             BP[chromosome][near]});
    EXPECT_EQ(mpeaks[k], want);
  }
  EXPECT_EQ(std::vector<std::string>(mpeaks[0].end() - 4, mpeaks[0].end()),
            (std::vector<std::string>{"nearest_marker", "left_marker", "right_marker", "bp"}));
}

// The LOD picture names the marker nearest to each significant peak in its
// label; without --markers the label is as before.
TEST(NamesScan, LabelsPeaksOfThePictureByTheirMarkers) {
  cross c;
  simulate(c);
  if (!c.ok) GTEST_SKIP() << "python3 is needed";
  struct labelcase {
    std::string args, label;
  } cases[] = {
      {" --markers markers.tsv", "rs1, 0 cM, LOD 9.99"},
      {"", "0 cM, LOD 9.99"},
  };
  for (const labelcase& lc : cases) {
    SCOPED_TRACE(lc.args);
    const toolresult r = runtool(ORIGINPROB_SCAN_BIN,
                                 "output.txt --phenotypes phenotypes.csv --trait big --step 1 --permutations 100 "
                                 "--plot lod.svg -o p.csv" + lc.args,
                                 c.dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = testutil::slurp(c.dir.file("lod.svg"));
    std::vector<std::string> labels;
    for (size_t at = svg.find("class=\"peaklabel\""); at != std::string::npos;
         at = svg.find("class=\"peaklabel\"", at + 1)) {
      const size_t open = svg.find('>', at) + 1;
      labels.push_back(svg.substr(open, svg.find("</text>", open) - open));
    }
    EXPECT_EQ(labels, std::vector<std::string>{lc.label});
  }
}

// Rows of individuals without a record are named by their ids.
TEST(NamesScan, NamesRowsWithoutARecordByTheirIds) {
  cross c;
  simulate(c);
  if (!c.ok) GTEST_SKIP() << "python3 is needed";
  c.dir.write("ids.tsv", std::string(FAMILYIDS) + "3\tfamA\tgrandsire\n");
  c.dir.write("pheno.csv", "id,family,t\npig1,famA,1\npig2,famA,2\ngrandsire,famA,3\npig4,famA,4\npig1,famB,5\n"
                           "pig2,famB,3\n");
  const toolresult r = runtool(ORIGINPROB_SCAN_BIN, "output.txt --phenotypes pheno.csv --ids ids.tsv --trait t "
                                                    "--model ad --step 1 -o p.csv",
                               c.dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "warning: 1 row of pheno.csv is of an individual without a record in output.txt, left out: "
                   "famA/grandsire (line 4)\n");
  EXPECT_NE(r.out.find("trait t: 5 individuals"), std::string::npos) << r.out;
}

// Refusals of the names: a phenotype row whose id the ids table does not
// list, a missing family column where ids repeat, and --markers without a step.
TEST(NamesRefusals, NameTheFileTheLineAndWhatIsMissing) {
  cross c;
  simulate(c);
  if (!c.ok) GTEST_SKIP() << "python3 is needed";
  c.dir.write("stranger.csv", "id,family,t\npig1,famA,1.5\npig9,famB,2\n");
  c.dir.write("nofamily.csv", "id,t\npig1,1.5\n");
  c.dir.write("unique.csv", "id,t\nLW_F2_7,1.5\nLW_F2_8,2\n9,3\n");
  struct refusal {
    const char* bin;
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {ORIGINPROB_SCAN_BIN, "output.txt --phenotypes stranger.csv --ids familyids.tsv --trait t --step 1 -o x.csv", 1,
       "stranger.csv, line 3: the individual \"pig9\" of family \"famB\" is not in the ids table familyids.tsv"},
      {ORIGINPROB_SCAN_BIN, "output.txt --phenotypes nofamily.csv --ids familyids.tsv --trait t --step 1 -o x.csv", 1,
       "nofamily.csv, line 1: the ids of the ids table familyids.tsv repeat across families, so the header needs a "
       "column \"family\" beside the ids"},
      {ORIGINPROB_SCAN_BIN, "output.txt --phenotypes unique.csv --ids uniqueids.tsv --trait t --step 1 -o x.csv", 1,
       "unique.csv, line 4: the individual \"9\" is not in the ids table uniqueids.tsv"},
      {ORIGINPROB_SCAN_BIN, "output.txt --phenotypes phenotypes.csv --trait t --markers markers.tsv -o x.csv", 2,
       "--markers needs the step of the run: give --step (there is no run record with a step beside \"output.txt\"; "
       "see originprob-scan --help)"},
      {ORIGINPROB_CSV_BIN, "output.txt --markers markers.tsv", 2,
       "originprob-csv: --markers needs the step of the run: give --step (there is no run record with a step beside "
       "\"output.txt\")"},
      {ORIGINPROB_CSV_BIN, "output.txt --step 1 --ids", 2, "originprob-csv: --ids needs a file name"},
      {ORIGINPROB_PLOT_BIN, "output.txt --chromosome 1 --markers markers.tsv -o x.svg", 2,
       "originprob-plot: --markers needs the step of the run: give --step (there is no run record with a step beside "
       "\"output.txt\")"},
      {ORIGINPROB_CSV_BIN, "output.txt --step 1 --ids a --ids b", 2, "originprob-csv: --ids is given twice"},
      {ORIGINPROB_CSV_BIN, "output.txt --step 1 --ids missing.tsv", 1, "cannot open the ids table \"missing.tsv\""},
      {ORIGINPROB_PLOT_BIN, "output.txt --chromosome 1 --step 1 --ids missing.tsv -o x.svg", 1,
       "cannot open the ids table \"missing.tsv\""},
  };
  for (const refusal& rc : cases) {
    SCOPED_TRACE(rc.args);
    const toolresult r = runtool(rc.bin, rc.args, c.dir);
    EXPECT_EQ(r.status, rc.status);
    EXPECT_NE(r.err.find(rc.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(c.dir.file("x.csv")));
    EXPECT_FALSE(std::filesystem::exists(c.dir.file("x.svg")));
  }
}

}  // namespace

namespace {

// The table of genotype changes of the bundled example with the names of its
// individuals (a family column where ids repeat) and of its markers; refusals
// of what is not such a table, and of --corrections beside an output file.
TEST(NamesTables, NameTheIndividualsAndMarkersOfTheCorrectionsTable) {
  testutil::tempdir dir;
  const std::string cp = "cp '" SOURCE_DIR "'/examples/*.txt '" + dir.path + "'";
  ASSERT_EQ(system(cp.c_str()), 0);
  const std::string prog = std::string("'") + ORIGINPROB_BIN + "'";
  const std::string csv = std::string("'") + ORIGINPROB_CSV_BIN + "'";
  ASSERT_EQ(run(prog + " --map map.txt --pedigree pedigree.txt --genotypes markerdata.txt --output out.txt "
                       "--step 1 --quiet --corrections corr.csv",
                dir).status,
            0);
  ASSERT_EQ(testutil::slurp(dir.file("corr.csv")),
            "sweep,individual,column,chromosome,position_cm,action,alleles_before,alleles_after,reason\n"
            "1,3,2,1,12,filled,0/0,1/0,code_from_offspring\n"
            "1,3,12,2,42,filled,0/0,1/4,fixed_by_offspring\n"
            "1,5,4,1,36,filled,0/0,1/0,code_from_offspring\n"
            "1,22,2,1,12,filled,0/0,2/4,fixed_by_offspring\n");
  dir.write("ids.tsv", "number\tfamily\tid\n3\tA\tF1_a\n5\tB\tF1_a\n22\tA\tpig,22\n");
  dir.write("markers.tsv", "column\tname\tchromosome\tcm\n2\trs2\t1\t10\n4\trs4\t1\t20\n");
  const toolresult named = run(csv + " --corrections corr.csv --ids ids.tsv --markers markers.tsv", dir);
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.err, "");
  EXPECT_EQ(named.out,
            "sweep,individual,id,family,column,marker,chromosome,position_cm,action,alleles_before,alleles_after,"
            "reason\n"
            "1,3,F1_a,A,2,rs2,1,12,filled,0/0,1/0,code_from_offspring\n"
            "1,3,F1_a,A,12,,2,42,filled,0/0,1/4,fixed_by_offspring\n"
            "1,5,F1_a,B,4,rs4,1,36,filled,0/0,1/0,code_from_offspring\n"
            "1,22,\"pig,22\",A,2,rs2,1,12,filled,0/0,2/4,fixed_by_offspring\n");
  // Without the tables the table comes out as it is.
  EXPECT_EQ(run(csv + " --corrections corr.csv", dir).out, testutil::slurp(dir.file("corr.csv")));

  dir.write("bad.csv", "sweep,individual,column,chromosome,position_cm,action,alleles_before,alleles_after,reason\n"
                       "1,x,2,1,12,filled,0/0,1/0,code_from_offspring\n");
  struct refusal {
    std::string args;
    int status;
    std::string first;  // the first line of standard error
  } refusals[] = {
      {"--corrections bad.csv", 1,
       "originprob-csv: bad.csv, line 2: not a row of a corrections table (9 fields, the individual and the column "
       "whole numbers)"},
      {"--corrections out.txt", 1,
       "originprob-csv: out.txt, line 1: not a corrections table of originprob (its header is \"sweep,individual,"
       "column,chromosome,position_cm,action,alleles_before,alleles_after,reason\")"},
      {"--corrections corr.csv out.txt", 2,
       "originprob-csv: --corrections takes the place of the output file: give one of them"},
      {"--corrections corr.csv --corrections corr.csv", 2, "originprob-csv: --corrections is given twice"},
  };
  for (const refusal& r : refusals) {
    SCOPED_TRACE(r.args);
    const toolresult t = run(csv + " " + r.args, dir);
    EXPECT_EQ(t.status, r.status);
    EXPECT_EQ(t.err.substr(0, t.err.find('\n')), r.first);
    EXPECT_EQ(t.out, "");
  }
}

}  // namespace
