// The tables of a run (--corrections, --qc) on crosses with planted
// genotyping errors, against the console lines of the same run and a direct
// count of the files; originprob-qc on hand-made probability files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runargs.h"
#include "runtool.h"
#include "testutil.h"

namespace {

using mainutil::lines;
using mainutil::runargs;

// A trailing separator stands for an empty last field, which getline alone would drop.
// "1,0,24,0,0,0.000000," therefore gives seven fields, the last one "", and the tests that expect
// an empty loglik rely on that. An empty line gives no fields at all.
std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> v;
  std::string item;
  std::istringstream in(line);
  while (std::getline(in, item, sep)) v.push_back(item);
  if (!line.empty() && line.back() == sep) v.push_back("");
  return v;
}

// Every line gets a row, even one without words, so callers that index into a row need lines that
// are known to hold enough of them.
std::vector<std::vector<std::string>> words(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& l : lines(text)) {
    std::istringstream in(l);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    rows.push_back(w);
  }
  return rows;
}

// A simulated cross with planted errors: every third F2 from 7 on carries an
// allele no founder has at the genotype column `badcolumn`, and individual
// `badsample` one at eight columns.
struct plantedcross {
  testutil::tempdir dir;
  // The two plantings stay apart: 20 is not a multiple of 3, and column 7 is not in the list of
  // eight columns. Change either number only with that in mind, since the expected share of
  // changes in column 7 counts the every-third F2 alone.
  int badcolumn = 7, badsample = 20;
  explicit plantedcross(const std::string& founders, bool shuffled) {
    const std::string cmd = "python3 '" SOURCE_DIR "/tools/simulate.py' --out-dir '" + dir.path +
                            "' --seed 5 --families 3 --f2 15 --markers 12 --founders " + founders +
                            (shuffled ? " --shuffle-columns" : "") + " > /dev/null 2>&1";
    // The ASSERT macros return from the function they stand in, which a constructor does not
    // allow, so a failed simulation is recorded here and the constructor carries on.
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    std::vector<std::vector<std::string>> rows = words(testutil::slurp(dir.file("markerdata.txt")));
    std::string text;
    for (std::vector<std::string>& r : rows) {
      const int id = std::stoi(r[0]);
      // A row is the individual followed by two alleles a column, so column c sits at words 2c-1
      // and 2c: column 7 is words 13 and 14. Both alleles are overwritten whatever was there, a
      // missing genotype included. The individuals hit are 9, 12, 15 and so on.
      if (id >= 7 && id % 3 == 0) r[2 * badcolumn - 1] = r[2 * badcolumn] = "9";
      if (id == badsample)
        for (int c : {2, 4, 6, 10, 12, 16, 18, 22}) r[2 * c - 1] = r[2 * c] = "8";
      for (size_t i = 0; i < r.size(); i++) text += (i ? " " : "") + r[i];
      text += "\n";
    }
    dir.write("markerdata.txt", text);
  }
  std::vector<std::string> options(const std::string& output, const std::vector<std::string>& more) const {
    std::vector<std::string> a = {"--map", "map.txt", "--pedigree", "pedigree.txt", "--genotypes", "markerdata.txt",
                                  "--output", output, "--step", "1"};
    // The extra options go last, after the fixed ones. The file names are relative, and the tests
    // look for the results in the cross's own folder.
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
  // The genotype file's column (from 1) of every map marker (from 0): the
  // marker numbers of the map's second line on, chromosome after chromosome.
  // The generation of every individual of the pedigree: 0 for founders, one
  // more than its parents' otherwise.
  std::map<int, int> generations() const {
    // Works in one pass because parents are listed before their children: a parent not yet seen
    // would be created by gen[] with generation 0. Founders get 0, their children 1 + max(0, 0) =
    // 1, and the F2 1 + max(1, 1) = 2.
    std::map<int, int> gen;
    for (const auto& w : words(testutil::slurp(dir.file("pedigree.txt")))) {
      // Only lines of five words describe an individual; the others, such as the counts at the
      // head of the file, are passed over.
      if (w.size() != 5) continue;
      const int p1 = std::stoi(w[1]), p2 = std::stoi(w[2]);
      gen[std::stoi(w[0])] = p1 == 0 && p2 == 0 ? 0 : 1 + std::max(gen[p1], gen[p2]);
    }
    return gen;
  }
  std::vector<int> columns() const {
    std::istringstream in(testutil::slurp(dir.file("map.txt")));
    // The file starts with the number of chromosomes and a second number that is read only to step
    // over it. Each chromosome then gives its marker count and that many column numbers.
    int k = 0, m = 0;
    in >> k >> m;
    std::vector<int> col;
    for (int c = 0; c < k; c++) {
      int n = 0;
      in >> n;
      for (int j = 0; j < n; j++) {
        int num = 0;
        in >> num;
        // The chromosomes are strung together, so the index runs on across them: if the first has
        // 12 markers, index 12 is the first marker of the second. This is the numbering the
        // console uses for its markers.
        col.push_back(num);
      }
    }
    return col;
  }
};

// A change as the console reports it: individual, map marker, and the
// genotype written ("" for a clearing).
struct consolechange {
  int id;
  int marker;
  std::string after;
};

// Keeps the order of the console lines, which the table is compared with row by row. A line counts
// only if sscanf fills every number of its pattern, so other console lines add nothing.
std::vector<consolechange> consolechanges(const std::string& out) {
  std::vector<consolechange> v;
  for (const std::string& l : lines(out)) {
    int id = 0, m = 0, a = 0, b = 0;
    // A clearing is stored as "0/0", the way the table writes its alleles_after, so both kinds of
    // change compare as plain text and "0/0" later tells a cleared genotype from a filled one.
    if (sscanf(l.c_str(), "Clearing %d:%d", &id, &m) == 2) v.push_back({id, m, "0/0"});
    if (sscanf(l.c_str(), "Correction at %d, marker %d (%d;%d)", &id, &m, &a, &b) == 4)
      v.push_back({id, m, std::to_string(a) + "/" + std::to_string(b)});
  }
  return v;
}

TEST(CorrectionsTable, HoldsTheChangesOfTheConsoleLinesOneToOne) {
  const struct {
    const char* founders;
    bool shuffled;
    const char* threads;
  } cases[] = {{"inbred", false, "1"}, {"outbred", true, "1"}, {"outbred", true, "3"}, {"inbred", true, "2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.founders) + (c.shuffled ? " shuffled, threads " : ", threads ") + c.threads);
    plantedcross cross(c.founders, c.shuffled);
    // The same cross is run first without the tables, as the baseline for the console, the output
    // file and the start of the error output.
    const auto plain = runargs(cross.dir.path, cross.options("plain.txt", {"--threads", c.threads}));
    const auto r = runargs(cross.dir.path,
                           cross.options("out.txt", {"--threads", c.threads, "--corrections", "corr.csv", "--qc", "qc"}));
    ASSERT_EQ(r.status, 0) << r.err;
    // The run itself is the run without the tables.
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(testutil::slurp(cross.dir.file("out.txt")), testutil::slurp(cross.dir.file("plain.txt")));
    // Only the beginning is compared, because the run with --qc adds its warnings after what the
    // plain run prints.
    EXPECT_EQ(r.err.substr(0, plain.err.size()), plain.err);

    const std::vector<consolechange> said = consolechanges(r.out);
    const std::vector<std::string> table = lines(testutil::slurp(cross.dir.file("corr.csv")));
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table[0], "sweep,individual,column,chromosome,position_cm,action,alleles_before,alleles_after,reason");
    ASSERT_EQ(table.size(), said.size() + 1);
    ASSERT_GE(said.size(), 20u);
    // Turns the console's map markers into the file columns of the table. With shuffled columns
    // the two numberings differ, so those cases would fail if the table gave map positions as
    // columns.
    const std::vector<int> columns = cross.columns();
    std::set<int> planted;
    for (size_t i = 0; i < said.size(); i++) {
      SCOPED_TRACE(table[i + 1]);
      const std::vector<std::string> f = split(table[i + 1], ',');
      ASSERT_EQ(f.size(), 9u);
      EXPECT_EQ(std::stoi(f[1]), said[i].id);
      EXPECT_EQ(std::stoi(f[2]), columns.at((size_t)said[i].marker));
      EXPECT_EQ(f[7], said[i].after);
      EXPECT_EQ(f[5], said[i].after == "0/0" ? "cleared" : "filled");
      // The codes 9 and 8 are the planted ones, so the alleles before the change tell a planted
      // error from one the program found by itself. Being a set, it counts an individual once
      // however many of its genotypes were cleared.
      if (f[8] == "inconsistent_with_parents" && (f[6] == "9/9" || f[6] == "8/8")) planted.insert(std::stoi(f[1]));
    }
    // The planted errors were cleared as inconsistent: the bad sample's and
    // those of the F2 in the bad column (a third of the 45).
    EXPECT_TRUE(planted.count(cross.badsample));
    EXPECT_GE(planted.size(), 15u);
    // The QC warnings name the bad column and the bad sample.
    EXPECT_NE(r.err.find("warning: likely bad markers"), std::string::npos) << r.err;
    // The text runs from ": columns " straight to the number and its bracket, so the planted
    // column has to come first in the warning's list. The same holds for the individual below.
    EXPECT_NE(r.err.find(": columns " + std::to_string(cross.badcolumn) + " ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": individuals " + std::to_string(cross.badsample) + " ("), std::string::npos) << r.err;
  }
}

TEST(QcTables, CountsAgreeWithADirectCountOfTheFiles) {
  plantedcross cross("outbred", true);
  const auto r = runargs(cross.dir.path, cross.options("out.txt", {"--corrections", "corr.csv", "--qc", "qc"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::vector<std::string>> data = words(testutil::slurp(cross.dir.file("markerdata.txt")));
  // One word is the individual and each column takes two, so 49 words make 24 columns. The counts
  // are kept from 1, like the table's column numbers, and slot 0 stays unused.
  const size_t columns = (data[0].size() - 1) / 2;
  std::vector<int> typed(columns + 1, 0), cleared(columns + 1, 0), filled(columns + 1, 0);
  std::vector<std::set<int>> alleles(columns + 1);
  std::map<int, int> typedof, clearedof, filledof;
  for (const auto& row : data)
    for (size_t c = 1; c <= columns; c++) {
      const int a = std::stoi(row[2 * c - 1]), b = std::stoi(row[2 * c]);
      // Only 0 0 is untyped. A genotype with one allele missing counts as typed and adds just its
      // known allele to the codes of the column.
      if (a == 0 && b == 0) continue;
      typed[c]++;
      typedof[std::stoi(row[0])]++;
      if (a) alleles[c].insert(a);
      if (b) alleles[c].insert(b);
    }
  // The changes are counted from the corrections table of the same run, so this test checks that
  // the two tables agree. That the corrections match the console is tested above.
  const std::vector<std::string> corr = lines(testutil::slurp(cross.dir.file("corr.csv")));
  for (size_t i = 1; i < corr.size(); i++) {
    const std::vector<std::string> f = split(corr[i], ',');
    const bool clear = f[5] == "cleared";
    (clear ? cleared : filled)[(size_t)std::stoi(f[2])]++;
    (clear ? clearedof : filledof)[std::stoi(f[1])]++;
  }

  const std::vector<std::string> markers = lines(testutil::slurp(cross.dir.file("qc.markers.csv")));
  EXPECT_EQ(markers[0], "column,chromosome,position_cm,typed,alleles,cleared,filled,share_changed");
  ASSERT_EQ(markers.size(), columns + 1);
  for (size_t c = 1; c <= columns; c++) {
    SCOPED_TRACE(markers[c]);
    const std::vector<std::string> f = split(markers[c], ',');
    ASSERT_EQ(f.size(), 8u);
    // The rows follow the columns of the genotype file, not the map, even though this cross has
    // its columns shuffled.
    EXPECT_EQ(std::stoul(f[0]), c);
    EXPECT_EQ(std::stoi(f[3]), typed[c]);
    // The set is sorted, so the codes are expected in ascending order, joined by semicolons and
    // without one at the end.
    std::string codes;
    for (int a : alleles[c]) codes += (codes.empty() ? "" : ";") + std::to_string(a);
    EXPECT_EQ(f[4], codes);
    EXPECT_EQ(std::stoi(f[5]), cleared[c]);
    EXPECT_EQ(std::stoi(f[6]), filled[c]);
  }
  // The planted column: 15 of the 45 typed F2 cleared.
  EXPECT_EQ(split(markers[(size_t)cross.badcolumn], ',')[7], "0.333333");

  std::map<int, int> generation = cross.generations();
  const std::vector<std::string> people = lines(testutil::slurp(cross.dir.file("qc.individuals.csv")));
  EXPECT_EQ(people[0], "individual,generation,typed,cleared,filled,share_changed,loglik");
  ASSERT_EQ(people.size(), data.size() + 1);
  for (size_t i = 1; i < people.size(); i++) {
    SCOPED_TRACE(people[i]);
    const std::vector<std::string> f = split(people[i], ',');
    ASSERT_EQ(f.size(), 7u);
    const int id = std::stoi(f[0]);
    // Individuals without a genotype or a change have no entry in these maps; looking them up
    // gives 0, which is what the table has to say.
    EXPECT_EQ(std::stoi(f[2]), typedof[id]);
    EXPECT_EQ(std::stoi(f[3]), clearedof[id]);
    EXPECT_EQ(std::stoi(f[4]), filledof[id]);
    EXPECT_EQ(std::stoi(f[1]), generation[id]);
  }
}

// The log-likelihood of every individual summed over the chromosomes, from
// the console's "N,000: best\tcombined" lines (the combined value).
std::map<int, double> consolelogliks(const std::string& out, std::map<int, int>& lines_of) {
  std::map<int, double> sum;
  for (const std::string& l : lines(out)) {
    if (!mainutil::loglikelihoodline(l)) continue;
    // The number is read up to the comma of "N,000", so "12,000: ..." gives individual 12. The
    // value summed is the one behind the tab.
    const int id = std::stoi(l);
    sum[id] += std::stod(l.substr(l.find('\t') + 1));
    lines_of[id]++;
  }
  return sum;
}

TEST(QcTables, TheLogLikelihoodOfEveryF2IsTheSumOfItsConsoleLines) {
  plantedcross cross("inbred", false);
  const auto one = runargs(cross.dir.path, cross.options("out.txt", {"--qc", "qc", "--threads", "1"}));
  ASSERT_EQ(one.status, 0) << one.err;
  std::map<int, int> perid;
  const std::map<int, double> console = consolelogliks(one.out, perid);
  // Three families of 15 F2 make 45; no founder or parent has a log-likelihood line.
  ASSERT_EQ(console.size(), 45u);
  const std::map<int, int> generation = cross.generations();
  const std::string table = testutil::slurp(cross.dir.file("qc.individuals.csv"));
  size_t f2 = 0;
  for (const std::string& row : lines(table)) {
    if (row.rfind("individual,", 0) == 0) continue;
    SCOPED_TRACE(row);
    const std::vector<std::string> f = split(row, ',');
    ASSERT_EQ(f.size(), 7u);
    const int id = std::stoi(f[0]);
    // Founders and their children have no log-likelihood, and the table leaves the field empty
    // rather than writing 0.
    if (generation.at(id) < 2) {
      EXPECT_EQ(f[6], "");
      continue;
    }
    f2++;
    ASSERT_TRUE(console.count(id));
    // Two console values are summed, each off by at most 0.0000005 from rounding, and the table's
    // own value adds as much again: 0.0000015 in all, within the tolerance of 0.000002 used below.
    EXPECT_EQ(perid[id], 2);  // both chromosomes
    // Both the console and the table round to 6 decimals.
    EXPECT_NEAR(std::stod(f[6]), console.at(id), 2e-6);
    EXPECT_LT(std::stod(f[6]), 0);
  }
  // Each F2 row was found on the console, so equal counts mean that no individual of the console
  // is absent from the table.
  EXPECT_EQ(f2, console.size());

  // The same bytes at every thread count, and without the console lines; the
  // output and the console stay as they are without the table.
  const auto plain = runargs(cross.dir.path, cross.options("plain.txt", {"--threads", "1"}));
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, one.out);
  EXPECT_EQ(testutil::slurp(cross.dir.file("plain.txt")), testutil::slurp(cross.dir.file("out.txt")));
  const struct {
    std::vector<std::string> more;
  } runs[] = {{{"--threads", "3"}}, {{"--threads", "8"}}, {{"--threads", "2", "--quiet"}}};
  for (const auto& r : runs) {
    std::vector<std::string> more = {"--qc", "again"};
    more.insert(more.end(), r.more.begin(), r.more.end());
    SCOPED_TRACE(more.back());
    const auto again = runargs(cross.dir.path, cross.options("again.txt", more));
    ASSERT_EQ(again.status, 0) << again.err;
    // Every pass overwrites the same files, and each is held against the table of the
    // single-threaded run, byte for byte.
    EXPECT_EQ(testutil::slurp(cross.dir.file("again.individuals.csv")), table);
  }
}

TEST(QcTables, NotWrittenWhenTheRunIsRefused) {
  plantedcross cross("inbred", false);
  // A founder of no line of the cross: refused after the correction, when
  // the analysis is prepared.
  std::string pedigree = testutil::slurp(cross.dir.file("pedigree.txt"));
  pedigree.replace(pedigree.find("1 0 0 1 1"), 9, "1 0 0 1 3");
  cross.dir.write("pedigree.txt", pedigree);
  const auto r = runargs(cross.dir.path, cross.options("out.txt", {"--corrections", "corr.csv", "--qc", "qc"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("pedigree.txt, line 8: the grandparents of individual 7 do not name founder lines 1 and 2"),
            std::string::npos)
      << r.err;
  // Neither the output and its run record nor a table may be left behind, although the corrections
  // were already made when the run stopped.
  for (const char* f : {"out.txt", "out.txt.run.json", "corr.csv", "qc.markers.csv", "qc.individuals.csv"})
    EXPECT_NE(access(cross.dir.file(f).c_str(), F_OK), 0) << f;
}

TEST(QcTables, ATableThatCannotBeWrittenStopsTheRunBeforeTheOutput) {
  plantedcross cross("inbred", false);
  const struct {
    std::vector<std::string> more;
    const char* message;
  } cases[] = {
      {{"--corrections", "nodir/corr.csv"}, "cannot open corrections table \"nodir/corr.csv\": No such file or directory\n"},
      {{"--qc", "nodir/qc"}, "cannot open QC table \"nodir/qc.markers.csv\": No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = runargs(cross.dir.path, cross.options("out.txt", c.more));
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> err = lines(r.err);
    ASSERT_FALSE(err.empty());
    // Only the last line is compared, since the run may have printed warnings before it came to
    // write the table. For --qc the name given is a prefix, and the markers table is the first one
    // opened.
    EXPECT_EQ(err.back() + "\n", c.message);
    EXPECT_NE(access(cross.dir.file("out.txt").c_str(), F_OK), 0);
    EXPECT_NE(access(cross.dir.file("out.txt.run.json").c_str(), F_OK), 0);
  }
}

TEST(QcTables, ATableOverAnInputIsAMistakeOfTheCommandLine) {
  plantedcross cross("inbred", false);
  const std::string before = testutil::slurp(cross.dir.file("pedigree.txt"));
  const struct {
    std::vector<std::string> more;
    const char* message;
  } cases[] = {
      {{"--corrections", "pedigree.txt"},
       "originprob: --corrections would write \"pedigree.txt\", which is an input or the output of the run; the table "
       "needs a name of its own (see originprob --help)\n"},
      {{"--corrections", "out.txt"},
       "originprob: --corrections would write \"out.txt\", which is an input or the output of the run; the table needs "
       "a name of its own (see originprob --help)\n"},
      {{"--qc", ""}, "originprob: --qc needs a file name, not \"\" (see originprob --help)\n"},
  };
  // An output from before must survive the refusal. Mistakes of the command line end with status 2
  // and nothing but the message, while a run refused later ends with status 1.
  cross.dir.write("out.txt", "old");
  for (const auto& c : cases) {
    const auto r = runargs(cross.dir.path, cross.options("out.txt", c.more));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(testutil::slurp(cross.dir.file("pedigree.txt")), before);
    EXPECT_EQ(testutil::slurp(cross.dir.file("out.txt")), "old");
  }
}

// An output file of one chromosome (positions 0 .. 2) from the records'
// probability lines.
std::string outputof(const std::vector<std::vector<std::string>>& records) {
  // The second header line gives chromosome 1 and its last position, 2, so every record must hold
  // exactly three lines. A file of another length needs a header of its own, as in the crossover
  // test, where "1 4" goes with five lines.
  std::string s = std::to_string(records.size()) + " 1\n1 2\n";
  int id = 7;
  for (const auto& r : records) {
    s += std::to_string(id++) + "\n";
    for (const std::string& l : r) s += l + "\n";
    s += "\n";
  }
  return s;
}

// The four columns are the origins 11, 12, 21 and 22 in this order.
const std::string CERTAIN11 = "1.000000\t0.000000\t0.000000\t0.000000";
const std::string CERTAIN22 = "0.000000\t0.000000\t0.000000\t1.000000";
const std::string UNIFORM = "0.250000\t0.250000\t0.250000\t0.250000";
const std::string HALF = "0.500000\t0.500000\t0.000000\t0.000000";

TEST(QcTool, InformationIsOneWhereCertainAndZeroWhereUniform) {
  testutil::tempdir dir;
  dir.write("certain.txt", outputof({{CERTAIN11, CERTAIN11, CERTAIN22}, {CERTAIN22, CERTAIN22, CERTAIN22}}));
  dir.write("uniform.txt", outputof({{UNIFORM, UNIFORM, UNIFORM}}));
  dir.write("mixed.txt", outputof({{CERTAIN11, UNIFORM, HALF}, {UNIFORM, CERTAIN22, HALF}}));
  // The expected values are means over the individuals. In the mixed file position 0 has one
  // certain and one uniform individual, (1 + 0) / 2 = 0.5, and half of them are certain. At
  // position 2 both carry 0.5 and neither is certain, hence 0.500000 with a share of 0.
  const struct {
    const char* file;
    const char* table;
  } cases[] = {
      {"certain.txt",
       "chromosome,position,information,share_certain\n1,0,1.000000,1.000000\n1,1,1.000000,1.000000\n"
       "1,2,1.000000,1.000000\n"},
      {"uniform.txt",
       "chromosome,position,information,share_certain\n1,0,0.000000,0.000000\n1,1,0.000000,0.000000\n"
       "1,2,0.000000,0.000000\n"},
      // Two equal probabilities carry half the information of a certain one.
      {"mixed.txt",
       "chromosome,position,information,share_certain\n1,0,0.500000,0.500000\n1,1,0.500000,0.500000\n"
       "1,2,0.500000,0.000000\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const toolresult r = runtool(ORIGINPROB_QC_BIN, std::string(c.file) + " --step 1", dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.table);
  }
}

TEST(QcTool, CountsOriginChangesAndNamesTheIndividualFarAboveTheRest) {
  testutil::tempdir dir;
  // Five positions: individuals 7 to 10 change origin once (11 to 12: one
  // gamete), individual 11 switches between 11 and 22 at every position.
  const std::string A = CERTAIN11, B = "0.000000\t1.000000\t0.000000\t0.000000", D = CERTAIN22;
  std::string s = "5 1\n1 4\n";
  // Going from 11 to 22 changes both gametes, so the last individual has 4 steps of 2 changes, 8
  // in all. The totals 1, 1, 1, 1 and 8 have the median 1, and only the 8 is flagged.
  const std::vector<std::vector<std::string>> recs = {
      {A, A, B, B, B}, {A, B, B, B, B}, {A, A, A, A, B}, {B, B, A, A, A}, {A, D, A, D, A}};
  for (size_t i = 0; i < recs.size(); i++) {
    s += std::to_string(7 + i) + "\n";
    for (const std::string& l : recs[i]) s += l + "\n";
    s += "\n";
  }
  dir.write("out.txt", s);
  const toolresult r = runtool(ORIGINPROB_QC_BIN, "out.txt --step 2 -o info.csv --crossovers xo.csv", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "warning: individual 11 has 8.0 expected origin changes, far above the median of 1.0\n");
  EXPECT_EQ(testutil::slurp(dir.file("xo.csv")),
            "individual,chr_1,total,flagged\n"
            "7,1.0000,1.0000,no\n8,1.0000,1.0000,no\n9,1.0000,1.0000,no\n10,1.0000,1.0000,no\n"
            "11,8.0000,8.0000,yes\n");
  EXPECT_EQ(lines(testutil::slurp(dir.file("info.csv")))[2], "1,2,1.000000,1.000000");
}

TEST(QcTool, DrawsTheInformationAlongTheGenome) {
  testutil::tempdir dir;
  dir.write("out.txt", outputof({{CERTAIN11, UNIFORM, HALF}, {UNIFORM, CERTAIN22, HALF}}));
  const toolresult r = runtool(ORIGINPROB_QC_BIN, "out.txt --step 1 -o info.csv --plot info.svg", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string svg = testutil::slurp(dir.file("info.svg"));
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("class=\"curve information\" data-chromosome=\"1\""), std::string::npos);
  EXPECT_NE(svg.find("class=\"curve certain\" data-chromosome=\"1\""), std::string::npos);
  EXPECT_NE(svg.find("positions in cM"), std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  // The picture is parsed as XML only where python3 and its parser are at hand; elsewhere this
  // check is left out without failing the test.
  if (system("python3 -c 'import xml.etree.ElementTree' > /dev/null 2>&1") == 0) {
    EXPECT_EQ(system(("python3 -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])' '" +
                      dir.file("info.svg") + "'")
                         .c_str()),
              0);
  }
}

TEST(QcTool, DrawsTheInformationAsAPngImageWhenTheNameEndsInPng) {
  testutil::tempdir dir;
  dir.write("out.txt", outputof({{CERTAIN11, UNIFORM, HALF}, {UNIFORM, CERTAIN22, HALF}}));
  // The image has the size of the SVG picture of the same run.
  ASSERT_EQ(runtool(ORIGINPROB_QC_BIN, "out.txt --step 1 -o info.csv --plot info.svg", dir).status, 0);
  const std::string svg = testutil::slurp(dir.file("info.svg"));
  unsigned width = 0, height = 0;
  ASSERT_EQ(sscanf(svg.c_str() + svg.find("<svg "), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%u\" height=\"%u\"",
                   &width, &height),
            2);
  // The ending is recognised in capitals too.
  for (const char* name : {"info.png", "INFO.PNG"}) {
    SCOPED_TRACE(name);
    const toolresult r = runtool(ORIGINPROB_QC_BIN, std::string("out.txt --step 1 -o info.csv --plot ") + name, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    const std::string png = testutil::slurp(dir.file(name));
    ASSERT_GT(png.size(), 1000u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // A PNG file has 8 bytes of signature, then the first chunk with 4 bytes of length and 4 of
    // type. That puts IHDR at 12, the width at 16 and the height at 20. The last chunk ends in its
    // type and a 4-byte checksum, so IEND starts 8 bytes before the end.
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // Width and height of the header, big-endian.
    auto number = [&](size_t at) {
      // Each byte goes through unsigned char first: where char is signed, a byte of 128 or more
      // would otherwise fill the higher bits with ones. The bytes 0, 0, 3, 32 give 3 * 256 + 32 =
      // 800.
      return ((unsigned)(unsigned char)png[at] << 24) | ((unsigned)(unsigned char)png[at + 1] << 16) |
             ((unsigned)(unsigned char)png[at + 2] << 8) | (unsigned)(unsigned char)png[at + 3];
    };
    EXPECT_EQ(number(16), width);
    EXPECT_EQ(number(20), height);
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
  }
}

TEST(QcTool, RefusesMistakesAndDamagedFilesWritingNothing) {
  testutil::tempdir dir;
  dir.write("out.txt", outputof({{CERTAIN11, UNIFORM, HALF}}));
  // The record's only probability line, the fourth of the file, has three values instead of four,
  // and the message has to name that line.
  dir.write("bad.txt", "1 1\n1 2\n7\n1.0\t0\t0\n");
  const struct {
    const char* args;
    int status;
    const char* firstline;
  } cases[] = {
      {"out.txt --plot info.pdf -o info.csv", 2,
       "originprob-qc: --plot draws SVG pictures or PNG images: give a name ending in .svg or .png, not "
       "\"info.pdf\""},
      {"out.txt --step -1 -o info.csv", 2, "originprob-qc: --step needs a positive number of cM (1e-6 to 1e6), not \"-1\""},
      {"out.txt -o out.txt", 2, "originprob-qc: \"out.txt\" is the output file read; the tables need names of their own"},
      {"-o info.csv", 2, "originprob-qc: no output file given"},
      {"bad.txt --step 1 -o info.csv --plot info.svg", 1, "originprob-qc: bad.txt, line 4: "},
      {"missing.txt -o info.csv", 1, "originprob-qc: cannot open "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const toolresult r = runtool(ORIGINPROB_QC_BIN, c.args, dir);
    EXPECT_EQ(r.status, c.status);
    // Only the start of the message is compared, which leaves the rest of its wording free.
    EXPECT_EQ(r.err.rfind(c.firstline, 0), 0u) << r.err;
    // All cases share one folder, so a table or picture left by one of them would also fail those
    // after it.
    EXPECT_NE(access(dir.file("info.csv").c_str(), F_OK), 0);
    EXPECT_NE(access(dir.file("info.svg").c_str(), F_OK), 0);
  }
}

}  // namespace
