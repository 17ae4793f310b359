/*
 * Reads the dialogue's answers from a scanner and warns about input that was cut or left unused.
 * Text answers are complete after one call of readanswer, whereas the two numbers are judged
 * together: readstep and readsexes store their outcome through took, and finish turns both into at
 * most one warning. finish therefore has to come after both reads, and it also consumes what is
 * left of the last answer's line.
 */
#include "input/answers.h"

#include <cstring>
#include <string>

#include "input/readers.h"

bool readanswer(scanner& in, char* buf, int size, const char* question) {
  const long line = in.line();
  if (!in.readline(buf, size)) return false;
  const size_t n = std::strlen(buf);
  // A full buffer that does not end in a line end means a cut: with size 10, nine characters and
  // no newline among them at the end.
  if ((int)n == size - 1 && buf[n - 1] != '\n') {
    std::string q = question;
    while (!q.empty() && (q.back() == ' ' || q.back() == ':')) q.pop_back();
    warning(formatmessage("standard input, line %ld: the answer to \"%s\" was cut after %d "
                          "characters, the most an answer may have; the rest of its line is "
                          "read as the next answer",
                          line, q.c_str(), size - 1));
  }
  return true;
}

scanner::result numericanswers::took(answer& a, scanner::result r) {
  a.result = r;
  a.line = in_.line();
  if (r != scanner::eof) {
    a.text = in_.linetext();
    // The unread text is kept now for finish, which quotes it as the ignored part.
    if (r == scanner::nonumber) a.failed = in_.restofline();
  }
  return r;
}

scanner::result numericanswers::readstep(double& step) {
  const scanner::result r = in_.readdouble(step);
  // Stored whatever the result: after a failed read it is the caller's default, which finish then
  // reports as used.
  stepvalue_ = step;
  return took(step_, r);
}

scanner::result numericanswers::readsexes(int& sexes) {
  const scanner::result r = in_.readint(sexes);
  sexesvalue_ = sexes;
  return took(sexes_, r);
}

void numericanswers::finish(char* buf, int size, const runoptions& options) {
  in_.readline(buf, size);
  // The loop below drops the line end along with other control characters; the cast keeps bytes
  // above 127 from counting as negative and being dropped too.
  std::string rest = buf;
  while (!rest.empty() && (unsigned char)rest.back() <= ' ') rest.pop_back();
  size_t lead = 0;
  while (lead < rest.size() && (rest[lead] == ' ' || rest[lead] == '\t')) lead++;
  rest = rest.substr(lead);

  long line = sexes_.line;
  std::string text = sexes_.text, ignored, used;
  bool number = true;  // a number was taken from the answer's line
  const std::string step = formatmessage("%g", stepvalue_);
  const std::string sexes = std::to_string(sexesvalue_);
  const bool oneline = step_.line == sexes_.line;
  if (step_.result == scanner::nonumber) {
    // The number of sexes met the same text.
    line = step_.line;
    text = step_.text;
    ignored = step_.failed;
    number = false;
    used = "the default discretization step " + step + " and the default number of sexes " +
           sexes + " were";
  } else if (sexes_.result == scanner::nonumber) {
    ignored = sexes_.failed;
    // For "0.5 abc" the step was taken from the line, so it "was not read as a whole"; "abc" on a
    // line of its own "is not a number".
    number = oneline;
    used = oneline ? "the discretization step " + step + " and the default number of sexes " +
                         sexes + " were"
                   : "the default number of sexes " + sexes + " was";
  } else if (step_.result == scanner::ok && sexes_.result == scanner::ok) {
    ignored = rest;
    used = oneline ? "the discretization step " + step + " and the number of sexes " + sexes +
                         " were"
                   : "the number of sexes " + sexes + " was";
  }
  // Also reached when the input ended before a number, since no branch above then sets the ignored
  // text.
  if (ignored.empty()) return;
  warning(options, formatmessage("standard input, line %ld: the answer \"%s\" %s: %s used, \"%s\" was "
                        "ignored",
                        line, text.c_str(), number ? "was not read as a whole" : "is not a number",
                        used.c_str(), ignored.c_str()));
}
