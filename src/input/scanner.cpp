#include "input/scanner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes read at a time: at most BLOCK; a stream of unknown size starts with
// SMALLBLOCK and doubles the block while the reads fill it.
constexpr size_t BLOCK = 1 << 20;
constexpr size_t SMALLBLOCK = 1 << 14;
// Bytes kept before the read position when the buffer is refilled: what a
// read may give back (a real number takes at most 512 characters) and what
// the messages look back at.
constexpr size_t KEEP = 4096;

// What a message may show of a word: printable characters.
std::string printable(const std::string& w) {
  std::string shown;
  for (char ch : w) shown.push_back(isprint((unsigned char)ch) ? ch : '?');
  return shown;
}

}  // namespace

scanner::scanner(FILE* f, const char* name) : f_(f), name_(name ? name : "input") {
  // A pipe, a terminal or a socket delivers what has arrived; fread would
  // wait for a whole block. Files on disk (and streams without a descriptor)
  // are read a block at a time.
  struct stat st;
  const int fd = f ? fileno(f) : -1;
  const bool known = fd >= 0 && fstat(fd, &st) == 0;
  if (known && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode))) fd_ = fd;
  // A small file needs no large buffer.
  block_ = SMALLBLOCK;
  if (known && S_ISREG(st.st_mode) && st.st_size >= (off_t)SMALLBLOCK)
    block_ = st.st_size >= (off_t)BLOCK ? BLOCK : (size_t)st.st_size + 1;
  cap_ = KEEP + block_;
  buf_.reset(new char[cap_]);
}

void scanner::readerror(int err) {
  // A failed read (a directory given as a file, an I/O error) is not the end
  // of the data: refuse it instead of taking what was read as complete.
  failed_ = true;
  throw inputerror(formatmessage("%s, line %ld: the file cannot be read: %s", name_.c_str(), line_,
                                 strerror(err)));
}

size_t scanner::rawread(char* to, size_t n) {
  if (pending_) readerror(pending_);
  if (fd_ >= 0) {
    for (;;) {
      const ssize_t got = read(fd_, to, n);
      if (got >= 0) return (size_t)got;
      if (errno != EINTR) readerror(errno);
    }
  }
  errno = 0;
  const size_t got = fread(to, 1, n, f_);
  if (got < n && ferror(f_)) {
    const int err = errno ? errno : EIO;
    if (got == 0) readerror(err);
    pending_ = err;  // what was read before the failure is used first
  }
  return got;
}

bool scanner::refill() {
  if (ateof_) return false;
  if (end_ > KEEP) {
    // Keep the tail before the read position (which is at the end).
    const size_t shift = end_ - KEEP;
    memmove(buf_.get(), buf_.get() + shift, KEEP);
    pos_ -= shift;
    tokstart_ = tokstart_ > shift ? tokstart_ - shift : 0;
    end_ = KEEP;
  }
  if (grow_ && block_ < BLOCK) {
    // The last read filled its block: there is more to come.
    block_ = std::min(2 * block_, BLOCK);
    cap_ = KEEP + block_;
    std::unique_ptr<char[]> bigger(new char[cap_]);
    memcpy(bigger.get(), buf_.get(), end_);
    buf_ = std::move(bigger);
  }
  size_t got = rawread(buf_.get() + end_, block_);
  grow_ = got == block_;
  if (!started_) {
    started_ = true;
    // A byte order mark: wait for its three bytes (a pipe may deliver fewer)
    // and drop it.
    static const char BOM[] = "\xEF\xBB\xBF";
    while (got > 0 && got < 3 && memcmp(buf_.get() + end_, BOM, got) == 0) {
      const size_t more = rawread(buf_.get() + end_ + got, cap_ - end_ - got);
      if (more == 0) break;
      got += more;
    }
    if (got >= 3 && memcmp(buf_.get() + end_, BOM, 3) == 0) {
      memmove(buf_.get() + end_, buf_.get() + end_ + 3, got - 3);
      got -= 3;
      if (got == 0) return refill();
    }
  }
  if (got == 0) {
    ateof_ = true;
    return false;
  }
  end_ += got;
  return true;
}

void scanner::skipspace() {
  for (;;) {
    while (pos_ < end_) {
      const char c = buf_[pos_];
      if (c == '\n') line_++;
      else if (!space((unsigned char)c)) return;
      pos_++;
    }
    if (!refill()) return;
  }
}

bool scanner::stuck() {
  skipspace();
  const int c = get();
  unget(c);
  return c == EOF || !(c == '+' || c == '-' || digit(c));
}

std::string scanner::word() {
  // The part read already: back over what is not white space.
  size_t b = pos_;
  while (b > 0 && pos_ - b < 20 && !space((unsigned char)buf_[b - 1])) b--;
  std::string w(buf_.get() + b, buf_.get() + pos_);
  // The rest, read ahead and given back.
  std::string ahead;
  int c;
  while (ahead.size() < 20 && (c = get()) != EOF) {
    if (space(c)) {
      unget(c);
      break;
    }
    ahead.push_back((char)c);
  }
  for (size_t i = ahead.size(); i-- > 0;) unget((unsigned char)ahead[i]);
  return printable(w + ahead);
}

// The text from buf_[from] (before the read position) to the end of its line,
// read ahead and given back; white space around it removed.
std::string scanner::peekrest(size_t from) {
  constexpr size_t MAXSHOWN = 254;
  if (pos_ - from > MAXSHOWN) from = pos_ - MAXSHOWN;
  std::string text(buf_.get() + from, buf_.get() + pos_);
  std::string ahead;
  int c;
  while (ahead.size() < MAXSHOWN && (c = get()) != EOF) {
    ahead.push_back((char)c);
    if (c == '\n') break;
  }
  for (size_t i = ahead.size(); i-- > 0;) unget((unsigned char)ahead[i]);
  text += ahead;
  while (!text.empty() && space((unsigned char)text.back())) text.pop_back();
  size_t lead = 0;
  while (lead < text.size() && space((unsigned char)text[lead])) lead++;
  return printable(text.substr(lead));
}

std::string scanner::linetext() {
  size_t b = pos_;
  while (b > 0 && buf_[b - 1] != '\n') b--;
  return peekrest(b);
}

std::string scanner::restofline() { return peekrest(std::min(tokstart_, pos_)); }

bool scanner::atend() {
  skipspace();
  return pos_ == end_;
}

bool scanner::numberahead() {
  skipspace();
  int c = get();
  if (c == '+' || c == '-') {
    const int d = get();
    unget(d);
    unget(c);
    return digit(d);
  }
  unget(c);
  return digit(c);
}

bool scanner::datafollows() {
  // Does the word start its line? Look back over it and the white space before it.
  size_t b = pos_;
  while (b > 0 && !space((unsigned char)buf_[b - 1])) b--;
  bool linestart = true;
  for (size_t k = b; k > 0; k--) {
    const char c = buf_[k - 1];
    if (c == '\n') break;
    if (!space((unsigned char)c)) {
      linestart = false;
      break;
    }
  }
  int c;
  while ((c = get()) != EOF && !space(c)) {
  }
  bool sameline = !linestart;  // the words on the rest of the word's line count
  bool first = false;          // the next word is the first of a later line
  for (;;) {
    if (c == EOF) return false;
    if (c == '\n') {
      sameline = false;
      first = true;
      c = get();
      continue;
    }
    if (space(c)) {
      c = get();
      continue;
    }
    if (sameline || first) {
      if (digit(c)) return true;
      if (c == '+' || c == '-') {
        const int d = get();
        if (digit(d)) return true;
        unget(d);
      }
    }
    first = false;
    while ((c = get()) != EOF && !space(c)) {
    }
  }
}

void scanner::overflow(const std::string& taken) {
  throw inputerror(formatmessage("%s, line %ld: the number %s does not fit in a 32-bit integer",
                                 name_.c_str(), line_, taken.c_str()));
}

scanner::result scanner::readintgeneral(int& v) {
  glued_ = false;
  // The white space, the whole number and the character after it are parsed
  // in the buffer, in local variables; a number that reaches the end of the
  // buffer is read character by character instead.
  const char* s = buf_.get();
  size_t p = pos_;
  for (;;) {
    size_t e = end_;
    long ln = line_;
    while (p < e && space((unsigned char)s[p])) {
      if (s[p] == '\n') ln++;
      p++;
    }
    line_ = ln;
    pos_ = p;
    if (p < e) break;
    if (!refill()) return eof;
    s = buf_.get();
    p = pos_;
  }
  tokstart_ = p;
  const size_t e = end_;
  const bool neg = s[p] == '-';
  if (s[p] == '+' || s[p] == '-') p++;
  const size_t digits = p;
  unsigned long long x = 0;
  bool big = false;
  while (p < e && digit(s[p])) {
    if (!big) {
      x = x * 10 + (unsigned)(s[p] - '0');
      if (x > 2147483648ULL) big = true;
    }
    p++;
  }
  if (p == e) return readintslow(v);
  lastline_ = line_;
  if (p == digits) {
    // Like "%d", a lone sign is consumed; the text after it stays.
    pos_ = p;
    return nonumber;
  }
  if (big || x > (neg ? 2147483648ULL : 2147483647ULL)) {
    const size_t start = pos_;
    pos_ = p;
    overflow(std::string(s + start, s + p));
  }
  const unsigned char after = (unsigned char)s[p];
  glued_ = !space(after) && after > ' ' && after != 0x7f;
  pos_ = p;
  v = neg ? (int)(-(long long)x) : (int)x;
  return ok;
}

scanner::result scanner::readintslow(int& v) {
  std::string taken;
  int c = get();
  if (c == EOF) return eof;
  bool any = false;
  if (c == '+' || c == '-') {
    taken.push_back((char)c);
    c = get();
  }
  while (c != EOF && digit(c)) {
    any = true;
    taken.push_back((char)c);
    c = get();
  }
  unget(c);
  if (!any) return nonumber;
  errno = 0;
  long long x = strtoll(taken.c_str(), nullptr, 10);
  if (errno == ERANGE || x < INT_MIN || x > INT_MAX) overflow(taken);
  glued_ = c != EOF && !space(c) && c > ' ' && c != 0x7f;
  v = (int)x;
  return ok;
}

scanner::result scanner::readdouble(double& v) {
  glued_ = false;
  skipspace();
  tokstart_ = pos_;
  // Take the longest run of characters that can belong to a number, then let
  // strtod decide how much of it is one; the rest goes back to the stream.
  std::string tok;
  int c = EOF;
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
  const int after = get();
  unget(after);
  glued_ = after != EOF && !space(after) && after > ' ' && after != 0x7f;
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

int parseints(const char* line, int* out, int max, bool& overflow, std::string* overflowtext) {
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
      if (overflowtext) *overflowtext = std::string(start, p);
      break;
    }
    out[count++] = (int)x;
  }
  return count;
}
