#pragma once
// The two numeric answers of the dialogue, the discretization step and the
// number of sexes, read from standard input as the dialogue always reads them.
// An answer line that holds more than the numbers taken from it (text after a
// number, "1,5", an answer that is no number and leaves the default) draws a
// warning that says what was used and what was ignored.

#include "input/scanner.h"

class numericanswers {
 public:
  explicit numericanswers(scanner& in) : in_(in) {}
  // Reads the step like "%lf"; on `nonumber` it is left as it was.
  scanner::result readstep(double& step);
  // Reads the number of sexes like "%d"; on `nonumber` it is left as it was.
  scanner::result readsexes(int& sexes);
  // Reads the rest of the line of the last answer into `buf`, like
  // scanner::readline (the dialogue drops it), and warns about what of the
  // answers was not used.
  void finish(char* buf, int size);

 private:
  scanner& in_;
  scanner::result stepresult_ = scanner::eof, sexesresult_ = scanner::eof;
  double step_ = 0;
  int sexes_ = 0;
  long stepline_ = 0, sexesline_ = 0;
  std::string steptext_, sexestext_;  // the lines of the two answers
  std::string stepfailed_, sexesfailed_;  // from a failed read to the end of its line
};
