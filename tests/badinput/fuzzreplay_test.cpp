// Replays the fuzz targets' seed corpora and every input that once found a
// fault (fuzz/regressions/<target>/) through the work of the fuzz targets, in
// the normal and the sanitizer build: no input may let anything but a refusal
// escape, and the sanitizer build checks every memory access on the way.

#include <gtest/gtest.h>

#include <algorithm>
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
