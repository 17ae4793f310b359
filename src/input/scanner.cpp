#include "input/scanner.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

int scanner::get() {
  int c;
  if (!back_.empty()) {
    c = (unsigned char)back_.back();
    back_.pop_back();
  } else {
    c = fgetc(f_);
    // A failed read (a directory given as a file, an I/O error) is not the
    // end of the data: refuse it instead of taking what was read as complete.
    if (c == EOF && ferror(f_))
      throw inputerror(formatmessage("%s, line %ld: the file cannot be read: %s", name_.c_str(),
                                     line_, strerror(errno)));
  }
  if (c == '\n') line_++;
  else if (c != EOF && !isspace(c)) lastline_ = line_;
  return c;
}

void scanner::unget(int c) {
  if (c == EOF) return;
  if (c == '\n') line_--;
  back_.push_back((char)c);
}

void scanner::skipspace() {
  int c;
  do {
    c = get();
  } while (c != EOF && isspace(c));
  unget(c);
}

bool scanner::stuck() {
  skipspace();
  const int c = get();
  unget(c);
  return c == EOF || !(c == '+' || c == '-' || isdigit(c));
}

std::string scanner::peekword() {
  skipspace();
  std::string w;
  int c;
  while (w.size() < 20 && (c = get()) != EOF) {
    if (isspace(c)) {
      unget(c);
      break;
    }
    w.push_back((char)c);
  }
  for (size_t i = w.size(); i-- > 0;) unget((unsigned char)w[i]);
  std::string shown;
  for (char ch : w) shown.push_back(isprint((unsigned char)ch) ? ch : '?');
  return shown;
}

scanner::result scanner::readint(int& v) {
  skipspace();
  std::string digits;
  int c = get();
  if (c == EOF) return eof;
  std::string taken;
  if (c == '+' || c == '-') {
    taken.push_back((char)c);
    c = get();
  }
  while (c != EOF && isdigit(c)) {
    digits.push_back((char)c);
    taken.push_back((char)c);
    c = get();
  }
  unget(c);
  if (digits.empty()) {
    // Like "%d", a lone sign is consumed; the text after it stays.
    return nonumber;
  }
  errno = 0;
  long long x = strtoll(taken.c_str(), nullptr, 10);
  if (errno == ERANGE || x < INT_MIN || x > INT_MAX)
    throw inputerror(formatmessage("%s, line %ld: the number %s does not fit in a 32-bit integer",
                                   name_.c_str(), line_, taken.c_str()));
  v = (int)x;
  return ok;
}

scanner::result scanner::readdouble(double& v) {
  skipspace();
  // Take the longest run of characters that can belong to a number, then let
  // strtod decide how much of it is one; the rest goes back to the stream.
  std::string tok;
  int c;
  while (tok.size() < 512 && (c = get()) != EOF) {
    if (!(isalnum(c) || c == '+' || c == '-' || c == '.')) {
      unget(c);
      break;
    }
    tok.push_back((char)c);
  }
  if (tok.empty()) return c == EOF ? eof : nonumber;
  char* end = nullptr;
  double x = strtod(tok.c_str(), &end);
  size_t used = (size_t)(end - tok.c_str());
  for (size_t i = tok.size(); i-- > used;) unget((unsigned char)tok[i]);
  if (used == 0) return nonumber;
  v = x;
  return ok;
}

bool scanner::readline(char* buf, int size) {
  int n = 0;
  int c = EOF;
  while (n < size - 1 && (c = get()) != EOF) {
    buf[n++] = (char)c;
    if (c == '\n') break;
  }
  buf[n] = 0;
  return n > 0;
}

int parseints(const char* line, int* out, int max, bool& overflow) {
  overflow = false;
  int count = 0;
  const char* p = line;
  while (count < max) {
    while (*p && isspace((unsigned char)*p)) p++;
    const char* start = p;
    if (*p == '+' || *p == '-') p++;
    if (!isdigit((unsigned char)*p)) break;
    while (isdigit((unsigned char)*p)) p++;
    errno = 0;
    long long x = strtoll(start, nullptr, 10);
    if (errno == ERANGE || x < INT_MIN || x > INT_MAX) {
      overflow = true;
      break;
    }
    out[count++] = (int)x;
  }
  return count;
}
