#pragma once
// Formatted reading of a text stream with line counting, for the readers'
// messages. Reads integers as "%d" and reals as "%lf" do (leading white space
// skipped, a failed read leaves the offending text in the stream), but refuses
// integers that do not fit in 32 bits instead of leaving them undefined.
//
// The stream is read in large blocks. A stream that is not a file on disk (a
// pipe, a terminal) is read with read(), which returns what has arrived: the
// scanner then never waits for more input than the read at hand needs, so the
// dialogue works with answers that come one at a time. The scanner must be the
// only reader of its stream; what it has read ahead is not given back.
// A UTF-8 byte order mark at the start of the stream is skipped.

#include <cstdio>
#include <memory>
#include <string>

#include "model/inputerror.h"

class scanner {
 public:
  scanner(FILE* f, const char* name);
  scanner(const scanner&) = delete;
  scanner& operator=(const scanner&) = delete;

  enum result { ok, nonumber, eof };

  // Reads one int like "%d". A number outside the 32-bit range throws.
  result readint(int& v) {
    // The common case inline: white space and an unsigned number of at most
    // nine digits, with the character after it, in the buffer.
    const char* s = buf_.get();
    size_t p = pos_;
    long ln = line_;
    while (p < end_ && space((unsigned char)s[p])) {
      if (s[p] == '\n') ln++;
      p++;
    }
    line_ = ln;
    pos_ = p;
    if (p + 10 < end_ && digit(s[p])) {
      unsigned x = (unsigned)(s[p] - '0');
      size_t q = p + 1;
      while (q - p < 9 && digit(s[q])) x = x * 10 + (unsigned)(s[q++] - '0');
      if (!digit(s[q])) {
        tokstart_ = p;
        pos_ = q;
        lastline_ = ln;
        const unsigned char after = (unsigned char)s[q];
        glued_ = !space(after) && after > ' ' && after != 0x7f;
        v = (int)x;
        return ok;
      }
    }
    return readintgeneral(v);
  }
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
  // True when the number just read stands directly before more text, as in
  // "1.0", "1,5" or "7:": the text is not white space and not a control
  // character, and the number is then only the start of a word.
  bool glued() const { return glued_; }
  // The word at the read position, for messages: the part of it that has
  // been read already (a sign, or a number glued to text) and what follows up
  // to the next white space, without taking anything from the stream.
  std::string word();
  // The text of the line that holds the read position, without its line end
  // and the white space around it, for messages; nothing is taken from the
  // stream.
  std::string linetext();
  // The same from where the last readint or readdouble started (after the
  // white space it skipped) to the end of that line: the number and what
  // follows it, or the text that was no number.
  std::string restofline();
  // True when nothing but white space is left (skips it).
  bool atend();
  // True when a number starts after the white space (skips it): a digit, or
  // a sign and a digit.
  bool numberahead();
  // Whether data follows the word at the read position, which stands where a
  // number was expected: a number later on its line (unless the word starts
  // its line), or a later line that starts with a number. Reads the stream to
  // that point, or to its end; for a reader that stops here either way.
  bool datafollows();
  // True when reading the stream failed (the refusal has been thrown).
  bool readfailed() const { return failed_; }

 private:
  bool refill();
  size_t rawread(char* to, size_t n);
  [[noreturn]] void readerror(int err);
  int get() {
    if (pos_ == end_ && !refill()) return EOF;
    const int c = (unsigned char)buf_[pos_++];
    if (c == '\n') line_++;
    else if (!space(c)) lastline_ = line_;
    return c;
  }
  // Gives back the character that get() returned last; the buffer still holds it.
  void unget(int c) {
    if (c == EOF) return;
    pos_--;
    if (c == '\n') line_--;
  }
  void skipspace();
  result readintslow(int& v);
  std::string peekrest(size_t from);
  [[noreturn]] void overflow(const std::string& taken);
  result readintgeneral(int& v);
  static bool space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  static bool digit(int c) { return c >= '0' && c <= '9'; }

  FILE* f_;
  std::string name_;
  int fd_ = -1;  // read() on this descriptor; -1: fread on f_
  std::unique_ptr<char[]> buf_;
  size_t cap_ = 0, block_ = 0, pos_ = 0, end_ = 0;
  bool grow_ = false;  // the last read filled its block
  size_t tokstart_ = 0;  // where the last number read started
  bool started_ = false, ateof_ = false, failed_ = false;
  int pending_ = 0;  // an error of the last block read, reported at the next one
  long line_ = 1;
  long lastline_ = 0;
  bool glued_ = false;
};

// Parses the integers at the start of a line like sscanf "%d %d %d %d %d"
// would, up to `max` of them; returns how many were read. A number outside the
// 32-bit range sets `overflow` and ends the parse; `overflowtext`, when given,
// then holds the number as written.
int parseints(const char* line, int* out, int max, bool& overflow,
              std::string* overflowtext = nullptr);
