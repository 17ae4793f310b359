/*
 * Draws a one-line progress report on descriptor 2 and keeps other output from mixing with it. The
 * constructor swaps stderr, and stdout when both are terminals, for streams whose writes land in
 * passthrough(), which erases the line before passing the bytes on. The reports store their state
 * under lock_ and call draw(), which builds the line from text(). Drawing and clearing write
 * straight to the descriptor, because going through the routed stderr would take lock_ a second
 * time. finished() puts the former streams back and stops further drawing.
 */
#include "commandline/progressline.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "model/inputerror.h"

namespace {

constexpr auto REDRAW = std::chrono::milliseconds(100);

// Writes all of `size` bytes; false on an error (errno tells).
bool writeall(int fd, const char* buf, size_t size) {
  // write() may take only part of the buffer or be interrupted by a signal, so the loop goes on
  // from where it stopped.
  while (size > 0) {
    const ssize_t n = write(fd, buf, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    buf += n;
    size -= (size_t)n;
  }
  return true;
}

// Columns of UTF-8 text: every byte that does not continue a character.
size_t columns(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// `s` cut to at most `width` columns, at a character boundary.
std::string cut(const std::string& s, size_t width) {
  size_t n = 0;
  // The cut falls at the first byte of character width + 1, so the last character kept has all its
  // continuation bytes.
  for (size_t i = 0; i < s.size(); i++)
    if (((unsigned char)s[i] & 0xC0) != 0x80 && n++ == width) return s.substr(0, i);
  return s;
}

// 125 seconds give 2:05, and 3725 give 1:02:05.
std::string duration(long long seconds) {
  if (seconds >= 3600)
    return formatmessage("%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return formatmessage("%lld:%02lld", seconds / 60, seconds % 60);
}

}  // namespace

progressline::progressline() {
  terminal_ = isatty(2) != 0;
  cookie_io_functions_t io{};
  io.write = &progressline::passthrough;
  // Text buffered earlier goes out before any routed text, which keeps the order.
  fflush(stdout);
  fflush(stderr);
  stdout_ = stdout;
  stderr_ = stderr;
  // Standard error stays unbuffered; standard output, a terminal, line-buffered.
  errroute_ = fopencookie(&err_, "w", io);
  if (errroute_) {
    setvbuf(errroute_, nullptr, _IONBF, 0);
    stderr = errroute_;
  }
  if (terminal_ && isatty(1)) {
    outroute_ = fopencookie(&out_, "w", io);
    if (outroute_) {
      setvbuf(outroute_, nullptr, _IOLBF, BUFSIZ);
      stdout = outroute_;
    }
  }
}

progressline::~progressline() { finished(); }

ssize_t progressline::passthrough(void* cookie, const char* buf, size_t size) {
  route& r = *static_cast<route*>(cookie);
  std::lock_guard<std::mutex> hold(r.owner->lock_);
  r.owner->clear();
  if (!writeall(r.fd, buf, size)) return -1;
  return (ssize_t)size;
}

void progressline::reading(const char* what) {
  std::lock_guard<std::mutex> hold(lock_);
  stage_ = stage::reading;
  file_ = what;
  draw();
}

void progressline::sweep(int n) {
  std::lock_guard<std::mutex> hold(lock_);
  stage_ = stage::sweep;
  sweep_ = n;
  draw();
}

void progressline::chromosome(int c, int index, int count, long long individuals) {
  std::lock_guard<std::mutex> hold(lock_);
  const clock::time_point now = clock::now();
  if (stage_ != stage::chromosome) {
    analysisstart_ = now;
    before_ = 0;
  } else {
    // done_ still holds the count of the previous chromosome here, so it must be added before it
    // is reset below.
    before_ += done_;
  }
  const bool first = stage_ != stage::chromosome;
  stage_ = stage::chromosome;
  chromosome_ = c;
  index_ = index;
  count_ = count;
  individuals_ = individuals;
  done_ = 0;
  if (first || now - drawn_ >= REDRAW) draw();
}

void progressline::individualdone() {
  std::lock_guard<std::mutex> hold(lock_);
  done_++;
  if (clock::now() - drawn_ >= REDRAW) draw();
}

void progressline::finished() {
  {
    // The lock ends with this block: the flush and fclose below can call passthrough(), which
    // takes lock_ itself.
    std::lock_guard<std::mutex> hold(lock_);
    if (stopped_) return;
    stopped_ = true;
    clear();
  }
  // What the routed streams still hold goes out before they are given back.
  if (outroute_) {
    fflush(outroute_);
    if (stdout == outroute_) stdout = stdout_;
    fclose(outroute_);
    outroute_ = nullptr;
  }
  if (errroute_) {
    if (stderr == errroute_) stderr = stderr_;
    fclose(errroute_);
    errroute_ = nullptr;
  }
}

std::string progressline::text() const {
  switch (stage_) {
    case stage::none:
      return "";
    case stage::reading:
      return "reading " + file_;
    case stage::sweep:
      return formatmessage("correcting the genotypes: sweep %d", sweep_);
    case stage::chromosome: {
      std::string t = formatmessage("chromosome %d (%d of %d): %lld of %lld individuals", chromosome_, index_,
                                    count_, done_, individuals_);
      // The time left at the pace so far, once there is a pace to go by.
      const long long done = before_ + done_;
      // With 30 of 100 individuals done on chromosome 2 of 5, 70 + 3 * 100 = 370 are left; if 130
      // were done in 26 seconds, that makes 74 seconds, shown as 1:14.
      const long long left = individuals_ - done_ + (long long)(count_ - index_) * individuals_;
      const double elapsed = std::chrono::duration<double>(clock::now() - analysisstart_).count();
      if (done > 0 && elapsed >= 1 && left >= 0)
        t += ", about " + duration((long long)(elapsed / (double)done * (double)left + 0.5)) + " left";
      return t;
    }
  }
  return "";
}

void progressline::draw() {
  if (stopped_) return;
  std::string t = text();
  if (terminal_) {
    struct winsize ws;
    // One column stays free so that the text does not reach the right edge and wrap.
    if (ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1) t = cut(t, (size_t)ws.ws_col - 1);
  }
  const size_t n = columns(t);
  std::string s = "\r";
  s += t;
  if (shown_ > n) s.append(shown_ - n, ' ');
  // shown_ keeps the widest text since the last clear(), so clear() blanks enough columns even
  // after a shorter text.
  if (n > shown_) shown_ = n;
  if (shown_ > 0) writeall(2, s.data(), s.size());
  drawn_ = clock::now();
}

void progressline::clear() {
  if (shown_ == 0) return;
  std::string s(shown_ + 2, ' ');
  s.front() = s.back() = '\r';
  writeall(2, s.data(), s.size());
  shown_ = 0;
}
