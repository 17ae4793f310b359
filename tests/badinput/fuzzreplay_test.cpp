// Replays the fuzz targets' seed corpora and every input that once found a
// fault (fuzz/regressions/<target>/) through the work of the fuzz targets, in
// the normal and the sanitizer build: no input may let anything but a refusal
// escape, and the sanitizer build checks every memory access on the way. The
// inputs of one target run one after the other in one process, as under the
// fuzzer, so each must start from a fresh run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../fuzz/targets.h"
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

void replay(const std::string& target, int (*work)(const uint8_t*, size_t)) {
  const auto files = inputs(target);
  ASSERT_FALSE(files.empty()) << "no seed inputs for " << target;
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(path.string());
    EXPECT_NO_THROW(testutil::capture([&] {
      testutil::capture([&] { work(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); },
                        true);
    }));
  }
}

}  // namespace

TEST(FuzzReplay, MapReader) { replay("mapreader", fuzzing::mapreader); }
TEST(FuzzReplay, PedigreeReader) { replay("pedreader", fuzzing::pedreader); }
TEST(FuzzReplay, MarkerDataReader) { replay("markerdata", fuzzing::markerdata); }
TEST(FuzzReplay, WholeRun) { replay("wholerun", fuzzing::wholerun); }

namespace {

// The output file of the whole-run target on the input `name` of
// tests/data/fuzzreplay/.
std::string wholerunoutput(const std::string& name) {
  const std::string bytes = testutil::slurp(std::string(TESTDATA_DIR) + "/fuzzreplay/" + name);
  EXPECT_FALSE(bytes.empty()) << name;
  FILE* out = tmpfile();
  testutil::capture([&] {
    testutil::capture(
        [&] {
          fuzzing::wholerunto(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
        },
        true);
  });
  rewind(out);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
  fclose(out);
  return text;
}

}  // namespace

TEST(FuzzReplay, EachWholeRunStartsFromAFreshRun) {
  // Two inputs with the same records and the same course of the generation
  // counter whose F2 descends from opposite founder lines: nothing that the
  // first leaves behind (records, caches) may be taken for the second's.
  const std::string dir = std::string(TESTDATA_DIR) + "/fuzzreplay/";
  const std::string line1 = testutil::slurp(dir + "founders-line1.expected");
  const std::string line2 = testutil::slurp(dir + "founders-line2.expected");
  ASSERT_NE(line1, line2);
  ASSERT_NE(line1.find("\n7\n1.000000\t0.000000\t0.000000\t0.000000\n"), std::string::npos);
  ASSERT_NE(line2.find("\n7\n0.000000\t0.000000\t0.000000\t1.000000\n"), std::string::npos);
  for (int round = 0; round < 2; round++) {
    EXPECT_EQ(wholerunoutput("founders-line1.txt"), line1) << "round " << round;
    EXPECT_EQ(wholerunoutput("founders-line2.txt"), line2) << "round " << round;
  }
}
