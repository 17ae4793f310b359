// The reading of the run record beside an output file: the step, the sexes and
// the sex chromosome among the other members, and the refusal of a damaged record.

#include <gtest/gtest.h>

#include <string>

#include "model/inputerror.h"
#include "outputfile/reader.h"
#include "outputfile/runrecord.h"
#include "testutil.h"

namespace {

// Writes small run records and output texts, passes them to the record functions and compares the
// settings or the exact error text that comes back. Parsing is tested first, through readrunrecord
// on files in a temporary folder; the agreement check then gets a parsed output text and a
// recordsettings filled in by hand, so it runs without files. The last test joins both, since the
// steporrecord overload that takes an outputfile checks agreement as well as choosing the step.
// Most tests loop over a table of cases, with SCOPED_TRACE telling which row failed.
TEST(RunRecordReader, TakesTheStepAndTheSexChromosomeAmongTheOtherMembers) {
  testutil::tempdir dir;
  // Only members of the outermost object count: in the second record the step stays 0.5 although
  // an input's nested record says 9. The third has escaped quotes and a closing brace inside a
  // string, which must not end the string or the object early. A sexes or sex_chromosome member
  // that is absent reads as 0.
  const struct {
    const char* text;
    double step;
    int sexes, sexchromosome;
  } cases[] = {
      {"{\"step\": 1}\n", 1, 0, 0},
      {"{\n  \"program\": \"originprob\",\n  \"command_line\": [\"originprob\", \"--step\", \"0.5\"],\n"
       "  \"step\": 0.5,\n  \"sexes\": 2,\n  \"inputs\": [{\"role\": \"map\", \"bytes\": 83, \"record\": {\"step\": 9}}],\n"
       "  \"sex_chromosome\": 3\n}\n",
       0.5, 2, 3},
      {"{\"name\": \"a \\\"quoted\\\" } text\", \"step\": 2.5e0, \"empty\": [], \"none\": {}}", 2.5, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    dir.write("out.txt.run.json", c.text);
    // The reader is given the output file's name and adds ".run.json" itself.
    const recordsettings r = readrunrecord(dir.file("out.txt"));
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.path, dir.file("out.txt.run.json"));
    EXPECT_DOUBLE_EQ(r.step, c.step);
    EXPECT_EQ(r.sexes, c.sexes);
    EXPECT_EQ(r.sexchromosome, c.sexchromosome);
  }
  // A missing record is no error; it only leaves found false.
  EXPECT_FALSE(readrunrecord(dir.file("other.txt")).found);
  // Both calls use the record left by the last case of the loop, whose step is 2.5. A step of 0
  // means none was given, so only the second call takes the record's.
  EXPECT_DOUBLE_EQ(steporrecord(dir.file("out.txt"), 4, "tool"), 4);  // --step given comes first
  EXPECT_DOUBLE_EQ(steporrecord(dir.file("out.txt"), 0, "tool"), 2.5);
}

TEST(RunRecordReader, RefusesADamagedRecordNamingItsLine) {
  testutil::tempdir dir;
  // Syntax errors and bad member values name the line where reading stopped, while a step that is
  // absent or not positive is reported for the record as a whole, without a line.
  const struct {
    const char* text;
    const char* message;  // after the record's name
  } cases[] = {
      {"", ", line 1: not a run record: the layout of a JSON object was expected"},
      {"{\"step\": 1", ", line 1: not a run record: a ',' or '}' was expected"},
      {"{\"step\": 1}\n{}", ", line 2: not a run record: text after the end of the record"},
      {"{\n\"step\": \"one\"}", ", line 2: not a run record: a number was expected"},
      {"{\"program\": \"originprob\"}", ": the run record gives no positive step"},
      {"{\"step\": -1}", ": the run record gives no positive step"},
      {"{\"inputs\": [1, 2\n}", ", line 2: not a run record: a ',' or the end of a list was expected"},
      {"{\"step\": 1,\n\"heterogametic\": \"both\"}",
       ", line 2: not a run record: the heterogametic sex must be \"male\" or \"female\""},
      {"{\"step\": 1, \"heterogametic\": 1}",
       ", line 1: not a run record: the heterogametic sex must be \"male\" or \"female\""},
      {"{\"step\": 1, \"sex_chromosome\": 0}",
       ", line 1: not a run record: the sex chromosome must be a map number from 1"},
      {"{\"step\": 1, \"sex_chromosome\": 2.5}",
       ", line 1: not a run record: the sex chromosome must be a map number from 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    dir.write("out.txt.run.json", c.text);
    try {
      readrunrecord(dir.file("out.txt"));
      // ADD_FAILURE does not throw, so the remaining cases still run.
      ADD_FAILURE() << "no refusal";
    } catch (const inputerror& e) {
      EXPECT_EQ(std::string(e.what()), dir.file("out.txt.run.json") + c.message);
    }
  }
}

TEST(RunRecordReader, TakesTheHeterogameticSex) {
  testutil::tempdir dir;
  // The members follow the step directly, so a text that is not empty must begin with a comma. The
  // last case puts heterogametic before sex_chromosome to show that their order does not matter.
  const struct {
    const char* members;
    int sexchromosome;
    bool zw;
  } cases[] = {
      {"", 0, false},
      {", \"sex_chromosome\": 4", 4, false},
      {", \"sex_chromosome\": 4, \"heterogametic\": \"male\"", 4, false},
      {", \"heterogametic\": \"female\", \"sex_chromosome\": 1", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    dir.write("out.txt.run.json", std::string("{\"step\": 1") + c.members + "}\n");
    const recordsettings r = readrunrecord(dir.file("out.txt"));
    EXPECT_EQ(r.sexchromosome, c.sexchromosome);
    EXPECT_EQ(r.zw, c.zw);
  }
}

// A file of chromosomes 1 (an autosome) and 2, written with the third word
// `sex` (none, "X" or "Z").
outputfile twochromosomes(const char* sex) {
  const std::string text = std::string("1 2\n1 0\n5\n0.25 0.25 0.25 0.25\n\n2 0") + (sex ? " " : "") +
                           (sex ? sex : "") + "\n5\n1 0 0 0\n\n";
  return readoutputtext(text, "out.txt");
}

TEST(RunRecordReader, ChecksThatTheRecordAgreesWithTheFileOnTheSexChromosome) {
  const std::string other = "; the record belongs to another run";
  // Without a record nothing is compared, so a file with an X passes. With one, the chromosome
  // marked in the file and the one named in the record must match in number and in letter, zw
  // standing for Z.
  const struct {
    const char* sex;      // the chromosome line of chromosome 2
    bool found;           // the record exists
    int sexchromosome;    // the record's
    bool zw;
    std::string message;  // empty: the record agrees
  } cases[] = {
      {nullptr, false, 0, false, ""},
      {"X", false, 0, false, ""},
      {nullptr, true, 0, false, ""},
      {"X", true, 2, false, ""},
      {"Z", true, 2, true, ""},
      {nullptr, true, 3, false, ""},  // a run that named a sex chromosome the file does not hold
      {"X", true, 0, false,
       "out.txt, line 6: chromosome 2 is written as the sex chromosome (X), but the run record out.txt.run.json "
       "names no sex chromosome" + other},
      {"X", true, 3, false,
       "out.txt, line 6: chromosome 2 is written as the sex chromosome (X), but the run record out.txt.run.json "
       "names chromosome 3" + other},
      {"X", true, 2, true,
       "out.txt, line 6: chromosome 2 is written as X, but the run record out.txt.run.json makes the female "
       "heterogametic (Z)" + other},
      {"Z", true, 2, false,
       "out.txt, line 6: chromosome 2 is written as Z, but the run record out.txt.run.json makes the male "
       "heterogametic (X)" + other},
      {nullptr, true, 2, true,
       "out.txt, line 6: the run record out.txt.run.json names chromosome 2 the sex chromosome, but its chromosome "
       "line has no Z" + other},
      {nullptr, true, 1, false,
       "out.txt, line 2: the run record out.txt.run.json names chromosome 1 the sex chromosome, but its chromosome "
       "line has no X" + other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const outputfile file = twochromosomes(c.sex);
    recordsettings record;
    record.found = c.found;
    record.path = "out.txt.run.json";
    record.step = 1;
    record.sexchromosome = c.sexchromosome;
    record.zw = c.zw;
    try {
      // One table serves both outcomes: a case that should be refused fails on the next line if
      // nothing is thrown, and a case that should agree fails in the handler, where its empty
      // message differs from the error text.
      checkrecordagrees(file, "out.txt", record);
      EXPECT_EQ(c.message, "") << "no refusal";
    } catch (const inputerror& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(RunRecordReader, StepOfARecordThatAgreesWithTheFile) {
  testutil::tempdir dir;
  const outputfile x = twochromosomes("X");
  const std::string out = dir.file("out.txt");
  dir.write("out.txt.run.json", "{\"step\": 2, \"sex_chromosome\": 2}\n");
  EXPECT_DOUBLE_EQ(steporrecord(x, out, 0, "tool"), 2);
  EXPECT_DOUBLE_EQ(steporrecord(x, out, 0.5, "tool"), 0.5);
  // The file has no X while the record names chromosome 2, so the two disagree; a given step does
  // not skip that check.
  EXPECT_THROW(steporrecord(twochromosomes(nullptr), out, 0.5, "tool"), inputerror);  // even with --step
  // A damaged record is read only without --step, as before.
  dir.write("out.txt.run.json", "{\"step\": ");
  EXPECT_DOUBLE_EQ(steporrecord(x, out, 3, "tool"), 3);
  EXPECT_THROW(steporrecord(x, out, 0, "tool"), inputerror);
}

}  // namespace
