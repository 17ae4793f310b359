// originprob-scan's pictures and report page as a user gets them: the LOD
// picture as PNG, the effects at the significant peaks and at positions asked
// for, the refusals of the picture options; and the report page loaded in a
// real browser (headless Chromium), its peaks table read from the DOM before
// and after a sort by LOD.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "programs/runtool.h"
#include "report/report.h"
#include "testutil.h"

namespace {

bool havepython() { return system("python3 -c 'import argparse' > /dev/null 2>&1") == 0; }

// A simulated outbred cross of three chromosomes with two traits: `early`
// with a strong QTL on chromosome 3, `late` with one on chromosome 1; run
// through the dialogue into output.txt.
struct cross {
  testutil::tempdir dir;
  explicit cross(const std::string& founders = "outbred", int seed = 4) {
    const std::string sim = "cd '" + dir.path + "' && python3 '" SOURCE_DIR "/tools/simulate.py' --families 3 --f2 50 "
                            "--chromosomes 3 --markers 10 --length 80 --founders " + founders + " --seed " +
                            std::to_string(seed) +
                            " --no-rqtl --qtl early:3:40:1:0.3:0.6 --qtl late:1:20:0.8:0.2:0 --out-dir . "
                            "> sim.log 2>&1";
    EXPECT_EQ(system(sim.c_str()), 0) << testutil::slurp(dir.file("sim.log"));
    const testutil::runresult run = testutil::runprogram(dir.path, testutil::slurp(dir.file("answers.txt")));
    EXPECT_EQ(run.status, 0) << run.err;
  }
  toolresult scan(const std::string& args) const {
    return runtool(ORIGINPROB_SCAN_BIN,
                   "output.txt --phenotypes phenotypes.csv --trait early --trait late --step 1 " + args, dir);
  }
};

std::vector<std::vector<std::string>> csvrows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) rows.push_back(report::csvfields(line));
  return rows;
}

// A LOD as the picture's labels give it: two decimals.
std::string formatlod(double v) {
  char text[32];
  snprintf(text, sizeof text, "%.2f", v);
  return text;
}

size_t column(const std::vector<std::vector<std::string>>& rows, const std::string& name) {
  const auto at = std::find(rows[0].begin(), rows[0].end(), name);
  EXPECT_NE(at, rows[0].end()) << name;
  return (size_t)(at - rows[0].begin());
}

// The significant rows of a peaks table: trait, chromosome, position, lod_adi.
std::vector<std::vector<std::string>> significantpeaks(const std::string& peaks) {
  const auto rows = csvrows(peaks);
  std::vector<std::vector<std::string>> out;
  for (size_t r = 1; r < rows.size(); r++)
    if (rows[r][column(rows, "significant")] == "true")
      out.push_back({rows[r][0], rows[r][1], rows[r][column(rows, "position")], rows[r][column(rows, "lod_adi")]});
  return out;
}

TEST(ScanPictures, DrawsThePictureAsPngAndTheEffectsAtTheSignificantPeaks) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  cross x;
  const toolresult r = x.scan("--permutations 100 --peaks peaks.csv -o pos.csv --plot lod.png --effects eff.csv "
                              "--effects eff.svg --map map.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testutil::slurp(x.dir.file("lod.png")).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const auto peaks = significantpeaks(testutil::slurp(x.dir.file("peaks.csv")));
  ASSERT_GE(peaks.size(), 2u);
  EXPECT_EQ((std::vector<std::string>{peaks[0][0], peaks[0][1]}), (std::vector<std::string>{"early", "3"}));
  // Four rows per significant peak, at its position and with its LOD, the
  // classes in order.
  const auto eff = csvrows(testutil::slurp(x.dir.file("eff.csv")));
  ASSERT_EQ(eff.size(), 1 + 4 * peaks.size());
  EXPECT_EQ(eff[0], (std::vector<std::string>{"trait", "chromosome", "position", "model", "lod", "class", "mean", "se",
                                               "weight", "n"}));
  for (size_t k = 0; k < peaks.size(); k++)
    for (size_t c = 0; c < 4; c++) {
      const auto& row = eff[1 + 4 * k + c];
      EXPECT_EQ((std::vector<std::string>{row[0], row[1], row[2], row[3], row[4], row[5]}),
                (std::vector<std::string>{peaks[k][0], peaks[k][1], peaks[k][2], "adi", peaks[k][3],
                                          std::vector<std::string>{"11", "12", "21", "22"}[c]}));
    }
  // The QTL of early raises the trait with every line-1 allele: 11 above 22.
  EXPECT_GT(std::stod(eff[1][6]), std::stod(eff[4][6]) + 1);
  // The individuals counted once each: 150 F2 over the four classes.
  int n = 0;
  for (size_t c = 1; c <= 4; c++) n += std::stoi(eff[c][9]);
  EXPECT_EQ(n, 150);
  const std::string svg = testutil::slurp(x.dir.file("eff.svg"));
  EXPECT_NE(svg.find(">early: chromosome 3 at " + peaks[0][2] + " cM"), std::string::npos);
}

// In a cross of inbred lines p12 = p21: the a + d model is drawn and marked
// alone, and the two heterozygote classes have one mean.
TEST(ScanPictures, MarksTheAdditiveDominanceModelInAnInbredCross) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  cross x("inbred");
  const toolresult r = x.scan("--permutations 50 -o pos.csv --plot lod.svg --effects eff.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = testutil::slurp(x.dir.file("lod.svg"));
  EXPECT_EQ(svg.find("legendentry lod_adi"), std::string::npos);
  EXPECT_NE(svg.find("legendentry lod_ad\""), std::string::npos);
  EXPECT_NE(svg.find("class=\"support lod_ad\" data-chromosome=\"3\""), std::string::npos);
  const auto eff = csvrows(testutil::slurp(x.dir.file("eff.csv")));
  ASSERT_GE(eff.size(), 5u);
  EXPECT_EQ(eff[1][1], "3");
  for (size_t k = 1; k < eff.size(); k += 4) {
    EXPECT_EQ(eff[k][3], "ad");
    EXPECT_EQ(eff[k + 1][6], eff[k + 2][6]);  // 12 and 21
    EXPECT_EQ(eff[k + 2][9], "0");            // every heterozygote counts for 12
  }
}

TEST(ScanPictures, GivesTheEffectsAtThePositionsAskedFor) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  cross x;
  const toolresult r = x.scan("-o pos.csv --at 2:30 --at 3:40.4 --effects eff.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto eff = csvrows(testutil::slurp(x.dir.file("eff.csv")));
  ASSERT_EQ(eff.size(), 17u);
  const std::vector<std::vector<std::string>> places = {
      {"early", "2", "30"}, {"early", "3", "40"}, {"late", "2", "30"}, {"late", "3", "40"}};
  for (size_t k = 0; k < 4; k++)
    EXPECT_EQ((std::vector<std::string>{eff[1 + 4 * k][0], eff[1 + 4 * k][1], eff[1 + 4 * k][2], eff[1 + 4 * k][4]}),
              (std::vector<std::string>{places[k][0], places[k][1], places[k][2], "NA"}));
}

// Every refusal: its status, its message, and no file written.
TEST(ScanPictures, RefusesPictureOptionsItCannotUse) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  cross x;
  x.dir.write("badmap.txt", "3 30\n10 1 2 3 4 5 6 7 8 9 10\n10 11 x\n");
  x.dir.write("column.txt", "1 3\n2 1 4\n1 0 10\n");
  x.dir.write("nochromosome.txt", "0 3\n");
  x.dir.write("count.txt", "1 3\n2 1 2\n1 0 10\n1 2\n");
  x.dir.write("short.txt", "1 3\n2 1");
  struct row {
    std::string args;
    int status;
    std::string message;
  } rows[] = {
      {"--map map.txt --plot p.svg", 2,
       "--map needs --step: the map's positions are in cM, and there is no run record with a step beside "
       "\"output.txt\" (see originprob-scan --help)\n"},
      {"--step 1 --map nomap.txt --plot p.svg", 1, "cannot open the map \"nomap.txt\""},
      {"--step 1 --map badmap.txt --plot p.svg", 1, "badmap.txt, line 3: \"x\" is not a number"},
      {"--step 1 --map column.txt --plot p.svg", 1,
       "column.txt, line 2: a marker column must be a whole number from 1 to 3, not \"4\""},
      {"--step 1 --map nochromosome.txt --plot p.svg", 1,
       "nochromosome.txt, line 1: the number of chromosomes must be a whole number from 1 to 100000, not \"0\""},
      {"--step 1 --map count.txt --plot p.svg", 1,
       "count.txt, line 3: 5 numbers follow the marker columns, where the position lists of one sex (3) or of two "
       "(6) belong"},
      {"--step 1 --map short.txt --plot p.svg", 1, "short.txt: the file ends where a marker column should stand"},
      {"--step 1 --at 9:10 --effects e.csv", 1,
       "output.txt holds no grid position 9:10 (--at): chromosome 9 has no grid positions"},
      {"--step 1 --at x:1 --effects e.csv", 2, "--at needs a chromosome and a position such as 2:35.5, not \"x:1\""},
      {"--step 1 --at 2: --effects e.csv", 2, "--at needs a chromosome and a position such as 2:35.5, not \"2:\""},
      {"--step 1 --effects phenotypes.csv", 2, "--effects \"phenotypes.csv\" is the input \"phenotypes.csv\""},
      {"--step 1 --at 2:500 --effects e.csv", 1, "output.txt holds no grid position 2:500 (--at): chromosome 2 runs"},
      {"--step 1 --at 2 --effects e.csv", 2, "--at needs a chromosome and a position such as 2:35.5, not \"2\""},
      {"--step 1 --chromosomes 2-1 --plot p.svg", 2, "--chromosomes needs chromosome numbers and ranges"},
      {"--step 1 --chromosomes 1,1 --plot p.svg", 2, "--chromosomes needs chromosome numbers and ranges"},
      {"--step 1 --chromosomes 7 --plot p.svg", 1, "output.txt holds no grid positions of chromosome 7 (--chromosomes)"},
      {"--step 1 --width 10 --plot p.svg", 2, "--width needs a whole number of pixels from 300 to 20000, not \"10\""},
      {"--step 1 --height 1e3 --plot p.svg", 2, "--height needs a whole number of pixels from 200 to 20000"},
      {"--step 1 --effects e.csv --report ./e.csv", 2, "--effects and --report name the same file"},
      {"--step 1 --plot p.svg --effects p.svg", 2, "--plot and --effects name the same file"},
      {"--step 1 --report output.txt", 2, "--report \"output.txt\" is the input"},
      {"--step 1 --report nodir/r.html --effects e.csv", 1, "cannot open report page \"nodir/r.html\""},
      {"--step 1 --effects '' ", 2, "--effects needs a file name"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args);
    const toolresult t = runtool(ORIGINPROB_SCAN_BIN,
                                 "output.txt --phenotypes phenotypes.csv --trait early -o pos.csv " + r.args, x.dir);
    EXPECT_EQ(t.status, r.status);
    EXPECT_NE(t.err.find("originprob-scan: " + r.message), std::string::npos) << t.err;
    for (const char* file : {"pos.csv", "p.svg", "e.csv", "r.html"})
      EXPECT_NE(access(x.dir.file(file).c_str(), F_OK), 0) << file;
  }
}

// The peaks a picture marks: trait, chromosome, grid position, model and LOD
// of every peak circle, with the label drawn beside it.
std::vector<std::vector<std::string>> markedpeaks(const std::string& svg) {
  std::vector<std::vector<std::string>> out;
  const std::regex panel("<g class=\"panel\" data-trait=\"([^\"]*)\">");
  const std::regex peak("<circle class=\"peak (lod_adi?)\" data-chromosome=\"(\\d+)\" data-position=\"(\\d+)\" "
                        "data-lod=\"([^\"]*)\"[^>]*/>\\n<text class=\"peaklabel\"[^>]*>([^<]*)</text>");
  std::vector<std::pair<size_t, std::string>> panels;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), panel); it != std::sregex_iterator(); ++it)
    panels.push_back({(size_t)it->position(), (*it)[1]});
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), peak); it != std::sregex_iterator(); ++it) {
    std::string trait;
    for (const auto& [at, name] : panels)
      if (at < (size_t)it->position()) trait = name;
    out.push_back({trait, (*it)[2], (*it)[3], (*it)[1], (*it)[4], (*it)[5]});
  }
  return out;
}

// The rows of the peaks table of a report page as written (whether
// significant, then the cells).
std::vector<std::vector<std::string>> domrows(const std::string& dom);

// The pictures, the effects and the report page mark the peaks of the peaks
// table: at its position, with its model and its LOD, on an outbred cross
// (a + d + i), an inbred one (a + d) and an outbred one scanned under a + d.
TEST(ScanPictures, MarkTheSignificantPeaksOfThePeaksTable) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  const struct {
    std::string founders, args, model;
  } cases[] = {{"outbred", "", "adi"}, {"inbred", "", "ad"}, {"outbred", "--model ad", "ad"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.founders + " " + c.args);
    cross x(c.founders);
    const toolresult r = x.scan("--permutations 100 --peaks peaks.csv -o pos.csv --map map.txt --plot lod.svg "
                                "--effects eff.csv --report report.html " + c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto peaks = csvrows(testutil::slurp(x.dir.file("peaks.csv")));
    const size_t position = column(peaks, "position"), model = column(peaks, "model"), lod = column(peaks, "lod"),
                 sig = column(peaks, "significant");
    // Every significant row as the pictures draw it: the position in grid
    // steps (the step is 1 cM) and the label's words.
    std::vector<std::vector<std::string>> want;
    for (size_t k = 1; k < peaks.size(); k++) {
      EXPECT_EQ(peaks[k][model], c.model);
      if (peaks[k][sig] != "true") continue;
      const std::string label = peaks[k][position] + " cM, LOD " + formatlod(std::stod(peaks[k][lod]));
      want.push_back({peaks[k][0], peaks[k][1], peaks[k][position], "lod_" + c.model, peaks[k][lod], label});
    }
    ASSERT_GE(want.size(), 2u);
    EXPECT_EQ(markedpeaks(testutil::slurp(x.dir.file("lod.svg"))), want);
    // The effects: four rows per significant peak, with its position, model and LOD.
    const auto eff = csvrows(testutil::slurp(x.dir.file("eff.csv")));
    ASSERT_EQ(eff.size(), 1 + 4 * want.size());
    for (size_t k = 0; k < want.size(); k++)
      EXPECT_EQ((std::vector<std::string>{eff[1 + 4 * k][0], eff[1 + 4 * k][1], eff[1 + 4 * k][2], eff[1 + 4 * k][3],
                                          eff[1 + 4 * k][4]}),
                (std::vector<std::string>{want[k][0], want[k][1], want[k][2], c.model, want[k][4]}));
    // The report page: the peaks table's rows, the same peaks on its genome
    // picture (the first picture of the page) and one effect plot for each.
    const std::string page = testutil::slurp(x.dir.file("report.html"));
    const auto rows = domrows(page);
    ASSERT_EQ(rows.size() + 1, peaks.size());
    for (size_t k = 0; k < rows.size(); k++) {
      EXPECT_EQ(std::vector<std::string>(rows[k].begin() + 1, rows[k].end()), peaks[k + 1]);
      EXPECT_EQ(rows[k][0] == "significant", peaks[k + 1][sig] == "true");
    }
    const size_t genome = page.find("<div class=\"picture genome\">"), end = page.find("</svg>", genome);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(markedpeaks(page.substr(genome, end - genome)), want);
    const size_t effects = page.find("<h2 id=\"effects\">");
    for (const auto& w : want)
      EXPECT_NE(page.find("<h3>" + w[0] + ", chromosome " + w[1] + "</h3>", effects), std::string::npos) << w[1];
  }
}

// With --interactive the LOD picture draws lod_full and lod_int and their
// thresholds (those of the summary); without it, neither.
TEST(ScanPictures, DrawsTheInteractionCurvesWithInteractive) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  cross x;
  const struct {
    std::string args;
    bool drawn;
  } cases[] = {{"--interactive sex", true}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const toolresult r = x.scan("--factor sex --permutations 20 -o pos.csv --plot lod.svg " + c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = testutil::slurp(x.dir.file("lod.svg"));
    for (const char* test : {"lod_full", "lod_int"}) {
      EXPECT_EQ(svg.find(std::string("class=\"curve ") + test + "\" data-chromosome=\"3\"") != std::string::npos,
                c.drawn) << test;
      EXPECT_EQ(svg.find(std::string("legendentry ") + test + "\"") != std::string::npos, c.drawn) << test;
      // The 5% threshold of each trait's panel, as the summary gives it.
      std::smatch m;
      const bool summarised =
          std::regex_search(r.out, m, std::regex(std::string("\n  early +") + test + " +([0-9.]+) "));
      EXPECT_EQ(summarised, c.drawn) << r.out;
      if (summarised) {
        const double want = std::stod(m[1].str());
        std::smatch line;
        ASSERT_TRUE(std::regex_search(
            svg, line, std::regex(std::string("class=\"threshold ") + test + " p5\" data-value=\"([0-9.]+)\"")));
        EXPECT_NEAR(std::stod(line[1].str()), want, 5e-4) << test;
      }
    }
    EXPECT_EQ(svg.find("QTL \u00d7 sex</text>") != std::string::npos, c.drawn);
  }
}

// The browser: Chromium when it is installed.
std::string browser() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

// Runs headless Chromium on a page with a fresh profile; `what` is
// "--dump-dom" or "--screenshot=FILE". Its standard output.
std::string headless(const testutil::tempdir& dir, const std::string& what, const std::string& url) {
  const std::string profile = dir.file("profile-" + std::to_string(rand()));
  const std::string cmd = "timeout 120 '" + browser() + "' --headless --disable-gpu --disable-quic --no-first-run "
                          "--disable-background-networking --disable-component-update --disable-sync "
                          "--user-data-dir='" + profile + "' " + (geteuid() == 0 ? "--no-sandbox " : "") +
                          "--window-size=1300,2400 " + what + " '" + url + "' > '" + dir.file("dom.html") +
                          "' 2> '" + dir.file("browser.log") + "' < /dev/null";
  EXPECT_EQ(system(cmd.c_str()), 0) << testutil::slurp(dir.file("browser.log"));
  return testutil::slurp(dir.file("dom.html"));
}

// The rows of the peaks table in the DOM: whether significant, then the cells.
std::vector<std::vector<std::string>> domrows(const std::string& dom) {
  std::vector<std::vector<std::string>> rows;
  const size_t body = dom.find("<tbody>"), end = dom.find("</tbody>");
  if (body == std::string::npos || end == std::string::npos) return rows;
  const std::string table = dom.substr(body, end - body);
  const std::regex row("<tr( class=\"significant\")?>(.*?)</tr>"), cell("<td>(.*?)</td>");
  for (auto it = std::sregex_iterator(table.begin(), table.end(), row); it != std::sregex_iterator(); ++it) {
    std::vector<std::string> r = {(*it)[1].matched ? "significant" : ""};
    const std::string cells = (*it)[2];
    for (auto c = std::sregex_iterator(cells.begin(), cells.end(), cell); c != std::sregex_iterator(); ++c)
      r.push_back((*c)[1]);
    rows.push_back(r);
  }
  return rows;
}

TEST(ReportInBrowser, ShowsTheSignificantPeaksAndSortsThemByLod) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  if (browser().empty())
    GTEST_SKIP() << "no browser: install Debian's chromium (scripts/test.sh does) to test the report page";
  cross x;
  const toolresult r = x.scan("--permutations 100 --peaks peaks.csv -o pos.csv --map map.txt --report report.html");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string peakstext = testutil::slurp(x.dir.file("peaks.csv"));
  const auto peaks = csvrows(peakstext);
  const size_t lod = column(peaks, "lod_adi"), sig = column(peaks, "significant");
  const std::string url = "file://" + x.dir.file("report.html");

  // As written: the rows of the peaks table in order, the significant ones marked.
  const auto plain = domrows(headless(x.dir, "--dump-dom", url));
  ASSERT_EQ(plain.size() + 1, peaks.size());
  size_t significant = 0;
  for (size_t k = 0; k < plain.size(); k++) {
    EXPECT_EQ(std::vector<std::string>(plain[k].begin() + 1, plain[k].end()), peaks[k + 1]);
    EXPECT_EQ(plain[k][0] == "significant", peaks[k + 1][sig] == "true");
    significant += plain[k][0] == "significant";
  }
  EXPECT_EQ(significant, significantpeaks(peakstext).size());
  EXPECT_GE(significant, 2u);

  // Sorted by LOD (as a click on its header does): from the largest down, a new order.
  const std::string sortedtext = headless(x.dir, "--dump-dom", url + "#sort=lod_adi");
  EXPECT_NE(sortedtext.find("data-column=\"lod_adi\" title=\"sort by lod_adi\" aria-sort=\"descending\""),
            std::string::npos);
  const auto sorted = domrows(sortedtext);
  ASSERT_EQ(sorted.size(), plain.size());
  std::vector<std::vector<std::string>> want = plain;
  std::stable_sort(want.begin(), want.end(), [&](const auto& a, const auto& b) {
    return std::stod(a[lod + 1]) > std::stod(b[lod + 1]);
  });
  EXPECT_EQ(sorted, want);
  EXPECT_NE(sorted, plain);
  EXPECT_EQ(sorted[0][1] + ":" + sorted[0][2], "early:3");

  // The page as drawn: a screenshot of its size.
  headless(x.dir, "--screenshot='" + x.dir.file("page.png") + "'", url);
  const std::string png = testutil::slurp(x.dir.file("page.png"));
  ASSERT_GT(png.size(), 20000u) << "a blank page?";
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

// The simulated map (one sex): per chromosome its marker columns and their
// positions in cM.
struct simulatedmap {
  std::vector<std::vector<int>> columns;
  std::vector<std::vector<double>> cm;
};
simulatedmap readsimulatedmap(const std::string& path) {
  std::istringstream in(testutil::slurp(path));
  int chromosomes = 0, markers = 0;
  in >> chromosomes >> markers;
  simulatedmap m;
  m.columns.resize((size_t)chromosomes);
  m.cm.resize((size_t)chromosomes);
  for (auto& c : m.columns) {
    int n = 0;
    in >> n;
    c.resize((size_t)n);
    for (int& column : c) in >> column;
  }
  for (size_t c = 0; c < m.cm.size(); c++) {
    int lead = 0;
    in >> lead;
    double at = 0;
    for (size_t k = 0; k < m.columns[c].size(); k++) {
      double d = 0;
      in >> d;
      m.cm[c].push_back(at += d);
    }
  }
  EXPECT_TRUE(in) << path;
  return m;
}

// A markers table of the map's markers (every `every`-th of each
// chromosome), its chromosomes named so that their names do not give their
// numbers: map chromosome k is named "chr" 10 - k.
std::string markerstable(const simulatedmap& m, size_t every) {
  std::string t = "column\tname\tchromosome\tcm\n";
  for (size_t c = 0; c < m.cm.size(); c++)
    for (size_t k = 0; k < m.cm[c].size(); k += every) {
      char cm[64];
      snprintf(cm, sizeof cm, "%.17g", m.cm[c][k]);
      t += std::to_string(m.columns[c][k]) + "\tm" + std::to_string(m.columns[c][k]) + "\tchr" +
           std::to_string(10 - (int)c - 1) + "\t" + cm + "\n";
    }
  return t;
}

// The marker ticks of a picture, each as drawn.
std::vector<std::string> markerlines(const std::string& svg) {
  std::vector<std::string> lines;
  for (size_t at = svg.find("<line class=\"marker\""); at != std::string::npos;
       at = svg.find("<line class=\"marker\"", at + 1))
    lines.push_back(svg.substr(at, svg.find("/>", at) + 2 - at));
  return lines;
}

// A cross run from the command line, so that its output has a run record
// beside it: rec.txt and rec.txt.run.json, at a step of 1 cM.
void runwithrecord(const cross& x) {
  const std::string cmd = "cd '" + x.dir.path + "' && '" ORIGINPROB_BIN "' --map map.txt --pedigree pedigree.txt "
                          "--genotypes markerdata.txt --output rec.txt --step 1 --quiet > run.log 2>&1";
  ASSERT_EQ(system(cmd.c_str()), 0) << testutil::slurp(x.dir.file("run.log"));
  ASSERT_EQ(access(x.dir.file("rec.txt.run.json").c_str(), F_OK), 0);
}

// --map takes the step of the run record where --step is not given; a --step
// that says otherwise is refused before anything is written.
TEST(ScanPictures, TakesTheStepOfTheMapFromTheRunRecord) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  cross x;
  runwithrecord(x);
  // The same output beside a record that cannot be read.
  ASSERT_EQ(system(("cp '" + x.dir.file("rec.txt") + "' '" + x.dir.file("bad.txt") + "'").c_str()), 0);
  x.dir.write("bad.txt.run.json", "step 1\n");
  const std::string common = " --phenotypes phenotypes.csv --trait early -o pos.csv --map map.txt --plot ";
  const toolresult given = runtool(ORIGINPROB_SCAN_BIN, "rec.txt" + common + "given.svg --step 1", x.dir);
  ASSERT_EQ(given.status, 0) << given.err;
  const std::string want = testutil::slurp(x.dir.file("given.svg"));
  ASSERT_EQ(markerlines(want).size(), 30u);  // 10 markers on each of 3 chromosomes
  const struct {
    std::string output, args;
    int status;
    std::string message;  // on standard error; empty: none
  } cases[] = {
      {"rec.txt", "", 0, ""},
      {"rec.txt", "--step 1.0", 0, ""},
      {"rec.txt", "--step 2", 2,
       "originprob-scan: --step 2 contradicts the run record \"rec.txt.run.json\", whose step is 1 cM: --map places "
       "the markers by the step of the run (give --step 1 or leave it out; see originprob-scan --help)\n"},
      {"rec.txt", "--step 0.5", 2,
       "originprob-scan: --step 0.5 contradicts the run record \"rec.txt.run.json\", whose step is 1"},
      // With --step the record is not needed, and one that cannot be read is passed over as before.
      {"bad.txt", "--step 1", 0, ""},
      {"bad.txt", "", 1, "originprob-scan: bad.txt.run.json, line 1: not a run record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output + " " + c.args);
    unlink(x.dir.file("pos.csv").c_str());
    const toolresult r = runtool(ORIGINPROB_SCAN_BIN, c.output + common + "lod.svg " + c.args, x.dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
      EXPECT_EQ(testutil::slurp(x.dir.file("lod.svg")), want);
      EXPECT_EQ(r.err, "");
      std::string out = given.out;
      out.replace(out.find("rec.txt:"), 7, c.output);  // the summary names the output
      EXPECT_EQ(r.out, out);
    } else {
      EXPECT_EQ(r.err.substr(0, c.message.size()), c.message);
      EXPECT_EQ(r.out, "");
      for (const char* file : {"pos.csv", "lod.svg"}) EXPECT_NE(access(x.dir.file(file).c_str(), F_OK), 0) << file;
    }
    unlink(x.dir.file("lod.svg").c_str());
  }
}

// Without --map the markers table gives the ticks: its markers on the
// chromosomes in the map's numbering (by first appearance, whatever the
// names), at their positions in cM; with --map too, the map's markers.
TEST(ScanPictures, DrawsTheMarkersOfTheMarkersTableAsTicks) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  cross x;
  const simulatedmap map = readsimulatedmap(x.dir.file("map.txt"));
  ASSERT_EQ(map.cm.size(), 3u);
  x.dir.write("all.tsv", markerstable(map, 1));
  x.dir.write("half.tsv", markerstable(map, 2));
  ASSERT_EQ(x.scan("-o pos.csv --map map.txt --plot map.svg").status, 0);
  const std::vector<std::string> maplines = markerlines(testutil::slurp(x.dir.file("map.svg")));
  ASSERT_EQ(maplines.size(), 60u);  // two traits' panels of 3 chromosomes with 10 markers
  std::vector<std::string> everyother;  // the 1st, 3rd, ... of each chromosome's 10
  for (size_t k = 0; k < maplines.size(); k += 2) everyother.push_back(maplines[k]);
  const struct {
    std::string args;
    std::vector<std::string> ticks;
  } cases[] = {
      {"--markers all.tsv", maplines},
      {"--markers half.tsv", everyother},
      {"--markers half.tsv --map map.txt", maplines},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const toolresult r = x.scan("-o pos.csv --plot lod.svg --report report.html " + c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(markerlines(testutil::slurp(x.dir.file("lod.svg"))), c.ticks);
    // The report page: the genome picture and the zoomed pictures of the
    // three chromosomes, each with that chromosome's ticks.
    const std::string page = testutil::slurp(x.dir.file("report.html"));
    const size_t genome = page.find("<div class=\"picture genome\">"), zoomed = page.find("<h2 id=\"chromosomes\">");
    ASSERT_NE(zoomed, std::string::npos);
    EXPECT_EQ(markerlines(page.substr(genome, zoomed - genome)).size(), c.ticks.size());
    for (int chromosome = 1; chromosome <= 3; chromosome++) {
      const std::string tick = "<line class=\"marker\" data-chromosome=\"" + std::to_string(chromosome) + "\"";
      size_t want = 0, got = 0;
      for (const std::string& line : c.ticks) want += line.rfind(tick, 0) == 0;
      for (const std::string& line : markerlines(page.substr(zoomed))) got += line.rfind(tick, 0) == 0;
      EXPECT_EQ(got, want) << chromosome;
    }
  }
}

// An option whose output is not asked for changes nothing but gives one
// warning line that names it and what it needs.
TEST(ScanPictures, WarnsAboutOptionsWhoseOutputIsNotAskedFor) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  cross x;
  const toolresult plain = x.scan("-o plain.csv");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string at = "warning: --at is not used: it gives the positions of the effects, which need --effects\n",
                    chromosomes = "warning: --chromosomes is not used: it chooses the chromosomes of the LOD picture, "
                                  "which needs --plot\n",
                    width = "warning: --width is not used: it sets the size of the LOD picture, which needs --plot\n",
                    height = "warning: --height is not used: it sets the size of the LOD picture, which needs --plot\n",
                    map = "warning: --map is not used: its markers are drawn on the LOD pictures, which need --plot "
                          "or --report\n";
  const struct {
    std::string args, warnings;
  } cases[] = {
      {"--at 2:30", at},
      {"--at 2:30 --plot lod.svg --report r.html", at},
      {"--chromosomes 1", chromosomes},
      {"--chromosomes 1 --report r.html --effects e.csv", chromosomes},
      {"--width 500 --height 300", width + height},
      {"--height 300 --report r.html", height},
      {"--map map.txt", map},
      {"--map map.txt --effects e.csv", map},
      {"--at 2:30 --chromosomes 2 --width 500 --height 300 --map map.txt", at + chromosomes + width + height + map},
      {"--at 2:30 --effects e.csv --chromosomes 2 --width 500 --height 300 --map map.txt --plot lod.svg", ""},
      {"--map map.txt --report r.html", ""},
      {"--seed 5 --threads 2 --perm-strata family",
       "warning: --seed is not used: it seeds the permutations, which need --permutations N with N above 0\n"
       "warning: --threads is not used: it shares out the permutations, which need --permutations N with N above 0\n"
       "warning: --perm-strata is not used: it groups the rows of the permutations, which need --permutations N "
       "with N above 0\n"},
      {"--permutations 0 --seed 5", "warning: --seed is not used: it seeds the permutations, which need "
                                    "--permutations N with N above 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const toolresult r = x.scan("-o pos.csv " + c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.warnings);
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(testutil::slurp(x.dir.file("pos.csv")), testutil::slurp(x.dir.file("plain.csv")));
  }
}

// The thresholds of a report page's facts under --interactive: those of
// lod_full and lod_int of the summary, per trait; none without --interactive
// or without permutations.
TEST(ScanPictures, GivesTheInteractionThresholdsInTheFactsOfTheReport) {
  if (!havepython()) GTEST_SKIP() << "python3 is needed";
  cross x;
  const struct {
    std::string args;
    bool thresholds;
  } cases[] = {
      {"--interactive sex --permutations 20", true},
      {"--interactive sex", false},
      {"--permutations 20", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const toolresult r = x.scan("--factor sex -o pos.csv --report report.html " + c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = testutil::slurp(x.dir.file("report.html"));
    const std::string facts = page.substr(page.find("<dl class=\"facts\">"), page.find("</dl>") - page.find("<dl"));
    for (const std::string trait : {"early", "late"}) {
      std::string want;
      if (c.thresholds) {
        std::vector<std::string> t;
        for (const char* test : {"lod_full", "lod_int"}) {
          std::smatch m;
          ASSERT_TRUE(std::regex_search(r.out, m, std::regex("\n  " + trait + " +" + test + " +([0-9.]+) +([0-9.]+)\n")))
              << r.out;
          t.push_back(m[1]);
          t.push_back(m[2]);
        }
        want = "<dt>Trait " + trait + ", QTL \u00d7 sex</dt><dd>genome-wide thresholds of lod_full 5% " + t[0] +
               ", 1% " + t[1] + "; of lod_int 5% " + t[2] + ", 1% " + t[3] + "</dd>\n";
      }
      // The fact follows that of the trait itself.
      const size_t own = facts.find("<dt>Trait " + trait + "</dt>");
      ASSERT_NE(own, std::string::npos);
      const size_t next = facts.find('\n', own) + 1;
      const std::string after = facts.substr(next, facts.find('\n', next) + 1 - next);
      if (c.thresholds) {
        EXPECT_EQ(after, want);
      }
      EXPECT_EQ(facts.find("QTL \u00d7") != std::string::npos, c.thresholds) << facts;
    }
  }
}

}  // namespace
