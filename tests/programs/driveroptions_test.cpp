// The options that the analysis carries out: --chromosomes (the chromosomes
// a run analyses), --quiet (no log-likelihood lines) and the stages of the
// progress line (the sweeps of the genotype correction, the chromosomes).

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "programs/runargs.h"
#include "testutil.h"

using mainutil::goldenrun;
using mainutil::lines;
using mainutil::runargs;

namespace {

// An output file cut into its header line and its chromosome sections.
struct sections {
  int individuals = 0;
  std::vector<std::pair<int, std::string>> chromosomes;  // map number, section text

  explicit sections(const std::string& text) {
    const std::vector<std::string> l = lines(text);
    int k = 0;
    if (l.empty() || sscanf(l[0].c_str(), "%d %d", &individuals, &k) != 2) return;
    size_t at = 1;
    for (int c = 0; c < k && at < l.size(); c++) {
      std::string s = l[at] + "\n";
      const int number = std::stoi(l[at]);
      at++;
      for (int i = 0; i < individuals && at < l.size(); i++) {
        while (at < l.size() && !l[at].empty()) s += l[at++] + "\n";
        s += "\n";
        at++;
      }
      chromosomes.push_back({number, s});
    }
  }
  // The file of the chromosomes `keep` (map numbers).
  std::string only(const std::vector<int>& keep) const {
    std::string body;
    int k = 0;
    for (const auto& [number, s] : chromosomes)
      for (int c : keep)
        if (c == number) {
          body += s;
          k++;
        }
    return std::to_string(individuals) + " " + std::to_string(k) + "\n" + body;
  }
};

TEST(DriverOptions, ChromosomesAreThoseOfTheWholeRun) {
  goldenrun g("outbred2s");
  const sections whole(g.output);
  ASSERT_EQ(whole.chromosomes.size(), 3u);
  ASSERT_EQ(whole.only({1, 2, 3}), g.output);
  const std::pair<const char*, std::vector<int>> cases[] = {
      {"2", {2}}, {"1,3", {1, 3}}, {"3,1", {1, 3}}, {"2-3", {2, 3}}, {"1-3", {1, 2, 3}}, {"1,2-3", {1, 2, 3}}};
  for (const auto& [list, keep] : cases) {
    SCOPED_TRACE(list);
    const auto r = runargs(g.dir.path, g.options(true, {"--chromosomes", list}));
    EXPECT_EQ(r.status, 0) << r.err;
    // The correction is that of the whole data.
    EXPECT_EQ(r.err, g.err);
    EXPECT_TRUE(g.written() == whole.only(keep)) << g.written().substr(0, 200);
  }
  // With the dialogue.
  const auto r = runargs(g.dir.path, {"--chromosomes", "3"}, g.answertext());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(g.written() == whole.only({3}));
}

// --quiet: standard output without the map's position lines and without the
// log-likelihood line of every individual and chromosome; nothing else changes.
TEST(DriverOptions, QuietLeavesOutTheLogLikelihoodLines) {
  for (const char* name : {"example", "outbred2s", "inbred66"}) {
    SCOPED_TRACE(name);
    goldenrun g(name);
    const auto r = runargs(g.dir.path, g.options(true, {"--quiet"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(g.written() == g.output);
    EXPECT_EQ(r.err, g.err);
    std::string want;
    bool inmap = false;
    for (const std::string& l : lines(mainutil::withoutprompts(g.out))) {
      if (l.compare(0, 13, "Number on ch ") == 0) inmap = true;
      else if (inmap && l.find(" chromosomes, ") != std::string::npos) inmap = false;
      else if (inmap) continue;  // a marker's position
      if (mainutil::loglikelihoodline(l)) continue;
      want += l + "\n";
    }
    EXPECT_EQ(r.out, want);
  }
}

// The stages of the run after the readers show on the progress line.
TEST(DriverOptions, ProgressShowsTheSweepsAndTheChromosomes) {
  goldenrun g("outbred2s");
  const auto r = runargs(g.dir.path, g.options(true, {"--progress"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(g.written() == g.output);
  EXPECT_EQ(r.out, mainutil::withoutprompts(g.out));
  EXPECT_NE(r.err.find("\rcorrecting the genotypes: sweep 1"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\rchromosome 1 (1 of 3): 0 of 24 individuals"), std::string::npos) << r.err;
  const auto some = runargs(g.dir.path, g.options(true, {"--progress", "--chromosomes", "2"}));
  EXPECT_EQ(some.status, 0) << some.err;
  EXPECT_NE(some.err.find("\rchromosome 2 (1 of 1): 0 of 24 individuals"), std::string::npos) << some.err;
}

}  // namespace
