#pragma once
// Formatted reading of a text stream with line counting, for the readers'
// messages. Reads integers as "%d" and reals as "%lf" do (leading white space
// skipped, a failed read leaves the offending text in the stream), but refuses
// integers that do not fit in 32 bits instead of leaving them undefined.

#include <cstdio>
#include <string>

#include "model/inputerror.h"

class scanner {
 public:
  scanner(FILE* f, const char* name) : f_(f), name_(name ? name : "input") {}

  enum result { ok, nonumber, eof };

  // Reads one int like "%d". A number outside the 32-bit range throws.
  result readint(int& v);
  // Reads one double like "%lf".
  result readdouble(double& v);
  // Reads one line piece like fgets with a buffer of `size` bytes; false at end of file.
  bool readline(char* buf, int size);

  // Line of the next character to be read (from 1).
  long line() const { return line_; }
  // Line of the last character read that was not white space (0 before any).
  long lastline() const { return lastline_; }
  const std::string& name() const { return name_; }
  // True when every further readint must fail without taking anything from
  // the stream: at the end of the file, or before text that no "%d" can
  // start (anything but a sign or a digit after the white space).
  bool stuck();
  // What stands at the read position, for messages.
  std::string peekword();

 private:
  int get();
  void unget(int c);
  void skipspace();

  FILE* f_;
  std::string name_;
  long line_ = 1;
  long lastline_ = 0;
  std::string back_;  // pushed-back characters, last one read first
};

// Parses the integers at the start of a line like sscanf "%d %d %d %d %d"
// would, up to `max` of them; returns how many were read. A number outside the
// 32-bit range sets `overflow` and ends the parse.
int parseints(const char* line, int* out, int max, bool& overflow);
