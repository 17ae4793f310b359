// Installing: `cmake --install` into a folder of its own puts every program
// and its manual page there and nothing else, and the installed program runs.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

std::vector<std::string> programs() {
  std::istringstream in(ORIGINPROB_PROGRAMS);
  std::vector<std::string> out;
  for (std::string p; in >> p;) out.push_back(p);
  return out;
}

struct shellresult {
  int status;
  std::string out;
};

shellresult shell(const testutil::tempdir& dir, const std::string& cmd) {
  const std::string out = dir.file(".shell");
  const int rc = system((cmd + " > '" + out + "' 2>&1").c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, testutil::slurp(out)};
}

// Every file under `root`, as paths relative to it.
std::set<std::string> files(const testutil::tempdir& dir, const std::string& root) {
  std::istringstream in(shell(dir, "cd '" + root + "' && find . -type f | sed 's|^\\./||'").out);
  std::set<std::string> out;
  for (std::string line; std::getline(in, line);) out.insert(line);
  return out;
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix = dir.file("prefix");
    const shellresult r = shell(dir, "env -u DESTDIR cmake --install '" ORIGINPROB_BUILD_DIR "' --prefix '" + prefix + "'");
    ASSERT_EQ(r.status, 0) << r.out;
  }
  testutil::tempdir dir;
  std::string prefix;
};

TEST_F(Install, PutsEveryProgramAndItsManualPageUnderThePrefix) {
  const std::vector<std::string> names = programs();
  for (const char* must : {"originprob", "originprob-csv", "originprob-plot", "originprob-merge"})
    EXPECT_NE(std::find(names.begin(), names.end(), must), names.end()) << must;
  std::set<std::string> want;
  for (const std::string& p : names) {
    want.insert(ORIGINPROB_BINDIR "/" + p);
    want.insert(ORIGINPROB_MANDIR "/man1/" + p + ".1");
  }
  EXPECT_EQ(files(dir, prefix), want);
  for (const std::string& p : names) {
    SCOPED_TRACE(p);
    const std::string bin = prefix + "/" ORIGINPROB_BINDIR "/" + p;
    EXPECT_EQ(access(bin.c_str(), X_OK), 0);
    // The page is a manual page of section 1 of this program.
    const std::string page = testutil::slurp(prefix + "/" ORIGINPROB_MANDIR "/man1/" + p + ".1");
    std::string title = p;
    std::transform(title.begin(), title.end(), title.begin(), ::toupper);
    EXPECT_NE(page.find(".TH " + title + " 1"), std::string::npos) << page.substr(0, 200);
    EXPECT_NE(page.find(".SH NAME\n" + p + " \\- "), std::string::npos);
    if (system("command -v groff > /dev/null 2>&1") == 0) {
      // Formatted without a warning.
      const shellresult g = shell(dir, "LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z '" + prefix + "/" ORIGINPROB_MANDIR "/man1/" + p + ".1'");
      EXPECT_EQ(g.status, 0);
      EXPECT_EQ(g.out, "");
    }
  }
}

// The installed programs work where they are: the program on the bundled
// example gives the output of a run in the build tree, and the tools read it.
TEST_F(Install, InstalledProgramsRun) {
  const std::string bin = prefix + "/" ORIGINPROB_BINDIR "/";
  const std::string golden = TESTDATA_DIR "/golden/example/";
  ASSERT_EQ(system(("cp '" + golden + "'*.txt '" + dir.path + "'").c_str()), 0);
  const testutil::runresult run =
      testutil::runprogram(dir.path, testutil::slurp(golden + "answers.txt"), bin + "originprob");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, testutil::slurp(golden + "expected.stdout"));
  // The file that answers.txt names.
  const std::string output = testutil::slurp(golden + "expected.output");
  ASSERT_EQ(testutil::slurp(dir.file("example-output.txt")), output);

  const shellresult merged = shell(dir, "cd '" + dir.path + "' && '" + bin + "originprob-merge' example-output.txt -o merged.txt");
  EXPECT_EQ(merged.status, 0) << merged.out;
  EXPECT_EQ(testutil::slurp(dir.file("merged.txt")), output);
  const shellresult csv = shell(dir, "'" + bin + "originprob-csv' '" + dir.file("example-output.txt") + "' | head -2");
  EXPECT_EQ(csv.out, "chromosome,individual,position,p11,p12,p21,p22\n1,7,0,0.000000,0.893517,0.106483,0.000000\n");
  const shellresult plot = shell(dir, "'" + bin + "originprob-plot' '" + dir.file("example-output.txt") +
                                          "' --chromosome 2 -o '" + dir.file("p.svg") + "'");
  EXPECT_EQ(plot.status, 0) << plot.out;
  const std::string svg = testutil::slurp(dir.file("p.svg"));
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("along chromosome 2, 20 individuals"), std::string::npos);
}

}  // namespace
