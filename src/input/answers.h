#pragma once
// The two numeric answers of the dialogue, the discretization step and the
// number of sexes, read from standard input as the dialogue always reads them.
// An answer line that holds more than the numbers taken from it (text after a
// number, "1,5", an answer that is no number and leaves the default) draws a
// warning that says what was used and what was ignored.

#include <string>

#include "input/scanner.h"
#include "model/runoptions.h"

// Reads one answer line of the dialogue into `buf` like scanner::readline
// (false at the end of the input). An answer that fills the buffer is cut
// there, and the rest of its line is read as the next answer, as the dialogue
// always did; a warning says so. `question` names the answer in it.
bool readanswer(scanner& in, char* buf, int size, const char* question);

class numericanswers {
 public:
  explicit numericanswers(scanner& in) : in_(in) {}
  // Reads the step like "%lf"; on `nonumber` it is left as it was.
  scanner::result readstep(double& step);
  // Reads the number of sexes like "%d"; on `nonumber` it is left as it was.
  scanner::result readsexes(int& sexes);
  // Reads the rest of the line of the last answer into `buf`, like
  // scanner::readline (the dialogue drops it), and warns about what of the
  // answers was not used (counted in options.warnings).
  void finish(char* buf, int size, const runoptions& options);

 private:
  // What the reading of one answer left: its result, its line and the line's
  // text, and on a failed read the text from there to the end of the line.
  struct answer {
    scanner::result result = scanner::eof;
    long line = 0;
    std::string text, failed;
  };
  scanner::result took(answer& a, scanner::result r);

  scanner& in_;
  answer step_, sexes_;
  double stepvalue_ = 0;
  int sexesvalue_ = 0;
};
