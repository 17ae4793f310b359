// Replays the seed corpora of the fuzz targets of the companion programs'
// files (the output-file reader, the merge, the phenotype reader, the scan's
// pipeline) and every input that once found a fault there, through the work
// of the fuzz targets: no input may let anything but a refusal escape, or
// break a promise that the targets check.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../fuzz/tooltargets.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs(const std::string& target) {
  std::vector<fs::path> files;
  for (const char* dir : {"fuzz/corpus/", "fuzz/regressions/"}) {
    const fs::path d = fs::path(SOURCE_DIR) / (dir + target);
    if (!fs::is_directory(d)) continue;
    for (const auto& e : fs::directory_iterator(d))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Replays every input of `target`; returns how many of them were passed over.
size_t replay(const std::string& target, int (*work)(const uint8_t*, size_t)) {
  const auto files = inputs(target);
  EXPECT_GE(files.size(), 5u) << "seed inputs of " << target;
  size_t passed = 0;
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(path.string());
    int result = 0;
    EXPECT_NO_THROW(testutil::capture([&] { result = work(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }, true));
    if (result < 0) passed++;
  }
  return passed;
}

TEST(ToolFuzzReplay, OutputReader) { EXPECT_EQ(replay("outputreader", fuzzing::outputreader), 0u); }
TEST(ToolFuzzReplay, Merge) { EXPECT_EQ(replay("merge", fuzzing::merge), 0u); }
TEST(ToolFuzzReplay, PhenotypeReader) { EXPECT_EQ(replay("phenotypes", fuzzing::phenotypes), 0u); }
// The seeds without enough usable individuals (all-na, no-match, sample) are
// passed over; the others are scanned.
TEST(ToolFuzzReplay, WholeScan) { EXPECT_EQ(replay("scan", fuzzing::wholescan), 3u); }

// The merge target's promises hold on the pieces of a real run, in either
// order, and a refusal of the pieces is no fault.
TEST(ToolFuzzReplay, MergeTargetChecksWhatItPromises) {
  const std::string a = "2 1\n1 0\n7\n0.5\t0.5\t0\t0\n\n8\n1\t0\t0\t0\n  ";
  const std::string b = "2 1\n2 0\n7\n0\t0\t0\t1\n\n8\n0\t0\t1\t0\n\r";
  for (const std::string& input : {a + "%%" + b, b + "%%" + a, a + "%%" + a}) {
    SCOPED_TRACE(input);
    EXPECT_EQ(fuzzing::merge(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
  }
  std::vector<mergepiece> pieces(2);
  pieces[0].name = "a";
  pieces[0].bytes = a;
  pieces[1].name = "b";
  pieces[1].bytes = b;
  std::string text;
  ASSERT_TRUE(fuzzing::mergedtext(pieces, text));
  EXPECT_EQ(text, "2 2\n1 0\n7\n0.5\t0.5\t0\t0\n\n8\n1\t0\t0\t0\n\n2 0\n7\n0\t0\t0\t1\n\n8\n0\t0\t1\t0\n\n");
}

}  // namespace
