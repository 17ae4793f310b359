// Whole runs of the built program on fixed inputs: the output file, standard
// output, standard error and the exit status must stay byte for byte as
// recorded in tests/data/golden.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "testutil.h"

namespace {

const std::string GOLDEN = std::string(TESTDATA_DIR) + "/golden/";

std::string nthline(const std::string& text, int n) {
  std::istringstream in(text);
  std::string l;
  for (int i = 0; i < n && std::getline(in, l); i++) {
  }
  return l;
}

// Where two texts first differ, for the failure message.
std::string firstdifference(const std::string& got, const std::string& want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) i++;
  size_t line = 1;
  for (size_t j = 0; j < i; j++) line += want[j] == '\n';
  std::ostringstream s;
  s << "first difference at byte " << i << " (line " << line << ") of " << want.size()
    << " expected and " << got.size() << " written bytes";
  return s.str();
}

class Golden : public testing::TestWithParam<const char*> {};

TEST_P(Golden, OutputAndConsoleByteForByte) {
  const std::string dir = GOLDEN + GetParam() + "/";
  testutil::tempdir work;
  const std::string answers = testutil::slurp(dir + "answers.txt");
  for (int i = 3; i <= 5; i++) {
    const std::string name = nthline(answers, i);
    work.write(name, testutil::slurp(dir + name));
  }
  const testutil::runresult r = testutil::runprogram(work.path, answers);
  EXPECT_EQ(r.status, 0);
  const std::string out = testutil::slurp(work.file(nthline(answers, 6)));
  const std::string want = testutil::slurp(dir + "expected.output");
  const std::string wantout = testutil::slurp(dir + "expected.stdout");
  const std::string wanterr = testutil::slurp(dir + "expected.stderr");
  ASSERT_FALSE(want.empty());
  EXPECT_TRUE(out == want) << "output file: " << firstdifference(out, want);
  EXPECT_TRUE(r.out == wantout) << "standard output: " << firstdifference(r.out, wantout);
  EXPECT_EQ(r.err, wanterr);
}

INSTANTIATE_TEST_SUITE_P(Runs, Golden, testing::Values("example", "outbred2s", "inbred66"));

}  // namespace
