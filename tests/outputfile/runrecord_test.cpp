// The reading of the run record beside an output file: the step, the sexes and
// the sex chromosome among the other members, and the refusal of a damaged record.

#include <gtest/gtest.h>

#include <string>

#include "model/inputerror.h"
#include "outputfile/runrecord.h"
#include "testutil.h"

namespace {

TEST(RunRecordReader, TakesTheStepAndTheSexChromosomeAmongTheOtherMembers) {
  testutil::tempdir dir;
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
    const recordsettings r = readrunrecord(dir.file("out.txt"));
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.path, dir.file("out.txt.run.json"));
    EXPECT_DOUBLE_EQ(r.step, c.step);
    EXPECT_EQ(r.sexes, c.sexes);
    EXPECT_EQ(r.sexchromosome, c.sexchromosome);
  }
  EXPECT_FALSE(readrunrecord(dir.file("other.txt")).found);
  EXPECT_DOUBLE_EQ(steporrecord(dir.file("out.txt"), 4, "tool"), 4);  // --step given comes first
  EXPECT_DOUBLE_EQ(steporrecord(dir.file("out.txt"), 0, "tool"), 2.5);
}

TEST(RunRecordReader, RefusesADamagedRecordNamingItsLine) {
  testutil::tempdir dir;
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    dir.write("out.txt.run.json", c.text);
    try {
      readrunrecord(dir.file("out.txt"));
      ADD_FAILURE() << "no refusal";
    } catch (const inputerror& e) {
      EXPECT_EQ(std::string(e.what()), dir.file("out.txt.run.json") + c.message);
    }
  }
}

}  // namespace
