// The two numeric answers of the dialogue: read as the dialogue always read
// them, with a warning when an answer line holds more than the numbers taken
// from it.

#include <gtest/gtest.h>

#include <string>

#include "input/answers.h"
#include "testutil.h"

TEST(NumericAnswers, WarnAboutWhatWasUsedAndWhatWasIgnored) {
  const std::string used = "warning: standard input, line ";
  struct {
    std::string input;
    double step;
    int sexes;
    std::string rest;  // what the dialogue drops after the answers
    std::string next;  // the next line: the answer to the next question
    std::string err;
  } cases[] = {
      {"1\n2\nmap\n", 1, 2, "\n", "map\n", ""},
      // Both numbers on one line, also with a Windows line end.
      {"1 1\nmap\n", 1, 1, "\n", "map\n", ""},
      {"0.5 2\r\nmap\r\n", 0.5, 2, "\r\n", "map\r\n", ""},
      {"\n\n  1\n\n 2  \nmap\n", 1, 2, "  \n", "map\n", ""},
      // The step with a decimal comma: the number of sexes meets ",5" and
      // keeps its default.
      {"1,5\nmap\n", 1, 1, ",5\n", "map\n",
       used + "1: the answer \"1,5\" was not read as a whole: the discretization step 1 and the "
              "default number of sexes 1 were used, \",5\" was ignored\n"},
      // Text after a number.
      {"1 cM\nmap\n", 1, 1, "cM\n", "map\n",
       used + "1: the answer \"1 cM\" was not read as a whole: the discretization step 1 and the "
              "default number of sexes 1 were used, \"cM\" was ignored\n"},
      {"1\n2 sexes\nmap\n", 1, 2, " sexes\n", "map\n",
       used + "2: the answer \"2 sexes\" was not read as a whole: the number of sexes 2 was "
              "used, \"sexes\" was ignored\n"},
      {"1\n2x\nmap\n", 1, 2, "x\n", "map\n",
       used + "2: the answer \"2x\" was not read as a whole: the number of sexes 2 was used, "
              "\"x\" was ignored\n"},
      {"1 1 1\nmap\n", 1, 1, " 1\n", "map\n",
       used + "1: the answer \"1 1 1\" was not read as a whole: the discretization step 1 and "
              "the number of sexes 1 were used, \"1\" was ignored\n"},
      // Answers that are no number: the defaults stand.
      {"one step\nmap\n", 0.1, 1, "one step\n", "map\n",
       used + "1: the answer \"one step\" is not a number: the default discretization step 0.1 "
              "and the default number of sexes 1 were used, \"one step\" was ignored\n"},
      {"-x\nmap\n", 0.1, 1, "x\n", "map\n",
       used + "1: the answer \"-x\" is not a number: the default discretization step 0.1 and the "
              "default number of sexes 1 were used, \"-x\" was ignored\n"},
      {"2\ntwo\nmap\n", 2, 1, "two\n", "map\n",
       used + "2: the answer \"two\" is not a number: the default number of sexes 1 was used, "
              "\"two\" was ignored\n"},
      {"2\n- 1\nmap\n", 2, 1, " 1\n", "map\n",
       used + "2: the answer \"- 1\" is not a number: the default number of sexes 1 was used, "
              "\"- 1\" was ignored\n"},
  };
  for (auto& c : cases) {
    FILE* f = testutil::stream(c.input);
    scanner in(f, "standard input");
    numericanswers numbers(in);
    double step = 0.1;
    int sexes = 1;
    char rest[255], next[255];
    std::string err = testutil::capture(
        [&] {
          EXPECT_NE(numbers.readstep(step), scanner::eof);
          EXPECT_NE(numbers.readsexes(sexes), scanner::eof);
          numbers.finish(rest, sizeof rest, runoptions{});
        },
        true);
    EXPECT_TRUE(in.readline(next, sizeof next));
    fclose(f);
    EXPECT_EQ(step, c.step) << c.input;
    EXPECT_EQ(sexes, c.sexes) << c.input;
    EXPECT_EQ(std::string(rest), c.rest) << c.input;
    EXPECT_EQ(std::string(next), c.next) << c.input;
    EXPECT_EQ(err, c.err) << c.input;
  }
}
