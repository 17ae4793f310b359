#include "input/answers.h"

#include <string>

#include "input/readers.h"

scanner::result numericanswers::readstep(double& step) {
  stepresult_ = in_.readdouble(step);
  step_ = step;
  stepline_ = in_.line();
  if (stepresult_ != scanner::eof) {
    steptext_ = in_.linetext();
    if (stepresult_ == scanner::nonumber) stepfailed_ = in_.restofline();
  }
  return stepresult_;
}

scanner::result numericanswers::readsexes(int& sexes) {
  sexesresult_ = in_.readint(sexes);
  sexes_ = sexes;
  sexesline_ = in_.line();
  if (sexesresult_ != scanner::eof) {
    sexestext_ = in_.linetext();
    if (sexesresult_ == scanner::nonumber) sexesfailed_ = in_.restofline();
  }
  return sexesresult_;
}

void numericanswers::finish(char* buf, int size) {
  in_.readline(buf, size);
  std::string rest = buf;
  while (!rest.empty() && (unsigned char)rest.back() <= ' ') rest.pop_back();
  size_t lead = 0;
  while (lead < rest.size() && (rest[lead] == ' ' || rest[lead] == '\t')) lead++;
  rest = rest.substr(lead);

  long line = sexesline_;
  std::string text = sexestext_, ignored, used;
  bool number = true;  // a number was taken from the answer's line
  const std::string step = formatmessage("%g", step_);
  const std::string sexes = std::to_string(sexes_);
  const bool oneline = stepline_ == sexesline_;
  if (stepresult_ == scanner::nonumber) {
    // The number of sexes met the same text.
    line = stepline_;
    text = steptext_;
    ignored = stepfailed_;
    number = false;
    used = "the default discretization step " + step + " and the default number of sexes " +
           sexes + " were";
  } else if (sexesresult_ == scanner::nonumber) {
    ignored = sexesfailed_;
    number = oneline;
    used = oneline ? "the discretization step " + step + " and the default number of sexes " +
                         sexes + " were"
                   : "the default number of sexes " + sexes + " was";
  } else if (stepresult_ == scanner::ok && sexesresult_ == scanner::ok) {
    ignored = rest;
    used = oneline ? "the discretization step " + step + " and the number of sexes " + sexes +
                         " were"
                   : "the number of sexes " + sexes + " was";
  }
  if (ignored.empty()) return;
  warning(formatmessage("standard input, line %ld: the answer \"%s\" %s: %s used, \"%s\" was "
                        "ignored",
                        line, text.c_str(), number ? "was not read as a whole" : "is not a number",
                        used.c_str(), ignored.c_str()));
}
