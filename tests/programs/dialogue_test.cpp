// The dialogue of the program, fed through a pipe to the built binary.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "testutil.h"

using testutil::runprogram;
using testutil::tempdir;

namespace {

// A two-sex map of one chromosome with two markers, a family and genotypes.
struct fixture {
  tempdir dir;
  // Both maps begin with the same two lines. map.txt then has one position line for each sex (a
  // second marker at 10 and at 20) and map1.txt a single one, so the map a test names goes with
  // the number of sexes it answers.
  fixture() {
    dir.write("map.txt", "1 2\n2 1 2\n0 0 10\n0 0 20\n");
    dir.write("map1.txt", "1 2\n2 1 2\n0 0 10\n");
    // The leading 1 counts the F2 individuals, here 7 alone, whose parents are 4 and 3.
    // Individuals 5 and 6 have no line in data.txt, so the tests expect marker data for five
    // individuals although the pedigree lists seven.
    dir.write("ped.txt", "1\n1 0 0 1 1\n2 0 0 2 2\n3 2 1 1\n4 2 1 2\n5 2 1 1\n6 2 1 2\n7 4 3 1\n");
    dir.write("data.txt", "1 1 1 1 1\n2 2 2 2 2\n3 1 2 1 2\n4 1 2 1 2\n7 1 1 1 2\n");
  }
};

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

}  // namespace

TEST(Dialogue, AsksSixQuestionsAndRunsTheReadersInOrder) {
  fixture fx;
  auto r = runprogram(fx.dir.path, "1\n2\nmap.txt\nped.txt\ndata.txt\nout.txt\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // The answers come through a pipe and are not echoed, so the questions follow one another on one
  // line. At step 1 the second marker stands at 15, the mean of the 10 and 20 given for the two
  // sexes.
  const std::string start =
      "Discretization step: Number of sexes in map: Marker info file: Number on ch 1: 2 \n"
      "0.000000\n15.000000\n1 chromosomes, 2 markers, really 2/1\n"
      "Pedigree file: Pedigree containing 1 F2 individuals\n"
      "Marker data file: Marker data parsed for 5 individuals\n"
      "Output file: ";
  EXPECT_EQ(r.out.substr(0, start.size()), start);
}

TEST(Dialogue, TwoNumbersOnOneLineAndCarriageReturnsInNames) {
  fixture fx;
  // The first line answers both number questions. A carriage return kept in a name would make the
  // program look for a file called map1.txt plus that character, or create the output under such a
  // name, which the check on out.txt at the end would notice.
  auto r = runprogram(fx.dir.path, "0.5 1\r\nmap1.txt\r\nped.txt\r\ndata.txt\r\nout.txt\r\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // Positions are counted in half steps.
  EXPECT_TRUE(contains(r.out, "Marker info file: Number on ch 1: 2 \n0.000000\n20.000000\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "Marker data parsed for 5 individuals"));
  EXPECT_EQ(access(fx.dir.file("out.txt").c_str(), F_OK), 0);
}

TEST(Dialogue, NonNumericAnswerKeepsBothDefaults) {
  fixture fx;
  // The step defaults to 0.1 and the number of sexes to 1; the rest of the line is dropped.
  auto r = runprogram(fx.dir.path, "one step\nmap1.txt\nped.txt\ndata.txt\nout.txt\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "Marker info file: Number on ch 1: 2 \n0.000000\n100.000000\n")) << r.out;
  // Said on standard error, before the correction loop's counts.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
            "warning: standard input, line 1: the answer \"one step\" is not a number: the "
            "default discretization step 0.1 and the default number of sexes 1 were used, \"one "
            "step\" was ignored\n");
}

TEST(Dialogue, RefusesBadSettingsBeforeReadingAnyFile) {
  // A row holds the first two answers, one bad and one good, and the one line expected on standard
  // error. The file names are added below, so a refusal cannot come from input that ran out.
  const char* cases[][2] = {
      {"0\n1\n", "the discretization step must be a positive finite number, not 0"},
      {"-1\n1\n", "the discretization step must be a positive finite number, not -1"},
      {"nan\n1\n", "the discretization step must be a positive finite number, not nan"},
      {"inf\n1\n", "the discretization step must be a positive finite number, not inf"},
      {"1\n0\n", "the number of sexes in the map must be 1 or 2, not 0"},
      {"1\n3\n", "the number of sexes in the map must be 1 or 2, not 3"},
  };
  for (auto& c : cases) {
    fixture fx;
    auto r = runprogram(fx.dir.path, std::string(c[0]) + "map.txt\nped.txt\ndata.txt\nout.txt\n");
    EXPECT_EQ(r.status, 1) << c[0];
    EXPECT_EQ(r.err, std::string(c[1]) + "\n") << c[0];
    // This text is printed while the map is read, so its absence shows that the refusal came
    // first.
    EXPECT_FALSE(contains(r.out, "Number on ch")) << c[0];
    EXPECT_NE(access(fx.dir.file("out.txt").c_str(), F_OK), 0);
  }
}

TEST(Dialogue, EndOfInputStopsTheProgram) {
  const char* cases[][2] = {
      {"", "standard input ended before the discretization step was given"},
      {"1\n", "standard input ended before the number of sexes was given"},
      {"1\n1\n", "standard input ended before the answer to \"Marker info file: \""},
      {"1\n1\nmap1.txt\nped.txt\n", "standard input ended before the answer to \"Marker data file: \""},
      {"1\n1\nmap1.txt\nped.txt\ndata.txt\n", "standard input ended before the answer to \"Output file: \""},
  };
  for (auto& c : cases) {
    fixture fx;
    auto r = runprogram(fx.dir.path, c[0]);
    EXPECT_EQ(r.status, 1) << c[0];
    EXPECT_EQ(r.err, std::string(c[1]) + "\n") << c[0];
  }
}

TEST(Dialogue, FilesThatCannotBeOpened) {
  fixture fx;
  auto r = runprogram(fx.dir.path, "1\n1\nnope.txt\nped.txt\ndata.txt\nout.txt\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cannot open marker info file \"nope.txt\": No such file or directory\n");

  // A trailing space belongs to the name.
  r = runprogram(fx.dir.path, "1\n1\nmap1.txt \nped.txt\ndata.txt\nout.txt\n");
  EXPECT_EQ(r.err, "cannot open marker info file \"map1.txt \": No such file or directory\n");

  r = runprogram(fx.dir.path, "1\n1\nmap1.txt\nped.txt\ndata.txt\nmissing/out.txt\n");
  EXPECT_EQ(r.status, 1);
  // The genotype correction has run (two sweeps, nothing to correct) before the output is opened.
  EXPECT_EQ(r.err,
            "Number of corrected genotypes: 0\nNumber of corrected genotypes: 0\n"
            "cannot open output file \"missing/out.txt\": No such file or directory\n");
}

TEST(Dialogue, ARefusedInputLeavesAnExistingOutputFileAlone) {
  fixture fx;
  // The file is there beforehand, so the comparison at the end would show an output opened for
  // writing, and thereby emptied, before the map was refused.
  fx.dir.write("out.txt", "earlier results\n");
  fx.dir.write("bad.txt", "1 2\n2 1 3\n");
  auto r = runprogram(fx.dir.path, "1\n1\nbad.txt\nped.txt\ndata.txt\nout.txt\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "bad.txt, line 2: marker number 3 on chromosome 1 lies outside 1..2\n");
  EXPECT_EQ(testutil::slurp(fx.dir.file("out.txt")), "earlier results\n");
}

TEST(Dialogue, AnswersWrittenIntoAPipeOneByOne) {
  fixture fx;
  // The redirections belong to the second command and take effect after the cd, so both files land
  // in the temporary directory. ORIGINPROB_BIN is a string literal joined to its neighbours at
  // compile time.
  const std::string cmd = "cd '" + fx.dir.path + "' && '" ORIGINPROB_BIN "' > stdout.txt 2> stderr.txt";
  FILE* p = popen(cmd.c_str(), "w");
  ASSERT_NE(p, nullptr);
  for (const char* answer : {"1 2\n", "map.txt\r\n", "ped.txt\n", "data.txt\n", "out.txt\n"}) {
    fputs(answer, p);
    // Without the flush stdio would hold the short answers back and send them together at pclose.
    fflush(p);
  }
  const int rc = pclose(p);
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << testutil::slurp(fx.dir.file("stderr.txt"));
  const std::string out = testutil::slurp(fx.dir.file("stdout.txt"));
  EXPECT_TRUE(contains(out, "Number on ch 1: 2 \n0.000000\n15.000000\n")) << out;
  EXPECT_TRUE(contains(out, "Output file: ")) << out;
  EXPECT_EQ(access(fx.dir.file("out.txt").c_str(), F_OK), 0);
}

TEST(Dialogue, EachAnswerIsTakenBeforeTheNextOneIsWritten) {
  // The next answer is written only when the program has asked for it: a
  // program that waited for more input than the answer at hand would never ask.
  fixture fx;
  const std::string cmd = "cd '" + fx.dir.path + "' && '" ORIGINPROB_BIN "' > stdout.txt 2> stderr.txt";
  FILE* p = popen(cmd.c_str(), "w");
  ASSERT_NE(p, nullptr);
  // Each pair is an answer and the question it must bring about. The first answer starts with a
  // UTF-8 byte order mark, kept in a literal of its own because the hex escape would otherwise
  // take in the digit 1 that follows.
  const std::pair<const char*, const char*> steps[] = {
      {"\xEF\xBB\xBF" "1\n", "Number of sexes in map: "},
      {"2\n", "Marker info file: "},
      {"map.txt\r\n", "Pedigree file: "},
      {"ped.txt\n", "Marker data file: "},
      {"data.txt\n", "Output file: "},
  };
  for (const auto& [answer, next] : steps) {
    fputs(answer, p);
    fflush(p);
    bool asked = false;
    // Polls for up to 400 x 50 ms = 20 s, so a slow start does not fail the test and a program
    // that does not ask cannot hang it here.
    for (int i = 0; i < 400 && !asked; i++) {
      asked = contains(testutil::slurp(fx.dir.file("stdout.txt")), next);
      if (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(asked) << "no question \"" << next << "\" after the answer " << answer;
    if (!asked) break;
  }
  // The last answer needs no flush: pclose writes out what is buffered, ends the input and waits
  // for the exit.
  fputs("out.txt\n", p);
  const int rc = pclose(p);
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << testutil::slurp(fx.dir.file("stderr.txt"));
  EXPECT_EQ(access(fx.dir.file("out.txt").c_str(), F_OK), 0);
}
