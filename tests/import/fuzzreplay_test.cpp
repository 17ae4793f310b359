// Replays the seed corpora of the converter's fuzz targets and every input
// that once found a fault in them (fuzz/regressions/import_<reader>/) through
// the work of the fuzz targets, in the normal and the sanitizer build: no
// input may let anything but a refusal escape.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../fuzz/importtargets.h"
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

// Every input of the target, with the number that were refused.
void replay(const std::string& target, int (*work)(const uint8_t*, size_t), size_t seeds) {
  const auto files = inputs(target);
  ASSERT_GE(files.size(), seeds) << "seed inputs of " << target;
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(path.string());
    int result = 1;
    EXPECT_NO_THROW(testutil::capture([&] {
      testutil::capture([&] { result = work(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }, true);
    }));
    EXPECT_TRUE(result == 0 || result == -1);
  }
}

}  // namespace

TEST(ImportFuzzReplay, PlinkBinary) { replay("import_bed", fuzzing::importbed, 3); }
TEST(ImportFuzzReplay, PlinkText) { replay("import_ped", fuzzing::importped, 3); }
TEST(ImportFuzzReplay, Vcf) { replay("import_vcf", fuzzing::importvcf, 4); }
TEST(ImportFuzzReplay, RqtlCsv) { replay("import_rqtl", fuzzing::importrqtl, 2); }
TEST(ImportFuzzReplay, Tables) { replay("import_tables", fuzzing::importtables, 4); }
