#include "outputfile/reader.h"

#include <sys/mman.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <exception>
#include <string_view>
#include <system_error>
#include <thread>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "model/inputerror.h"

const char* const ORIGINCOLUMNS[4] = {"p11", "p12", "p21", "p22"};

namespace {

// How far the sum of the four probabilities of a position line may be off 1.
constexpr double SUMTOLERANCE = 1e-4;

}  // namespace

namespace {

// Line-wise access to the file (an open stream or text in memory) with the
// number of the line last read and the byte offsets of the lines.
class linereader {
 public:
  linereader(FILE* f, const char* name) : f_(f), name_(name ? name : "output file") {}
  linereader(std::string_view text, const char* name) : text_(text), inmemory_(true), name_(name ? name : "output file") {}
  ~linereader() { free(buf_); }
  linereader(const linereader&) = delete;
  linereader& operator=(const linereader&) = delete;

  // Reads the next line without its line end (a CR before the LF is dropped
  // too); false at end of file. Every byte of the line is kept, a zero byte
  // too, so that such a line is refused rather than cut short.
  bool next(std::string& line) {
    line.clear();
    size_t len = 0;
    if (inmemory_) {
      if (offset_ >= text_.size()) return false;
      const size_t nl = text_.find('\n', offset_);
      len = (nl == std::string_view::npos ? text_.size() : nl + 1) - offset_;
      line.assign(text_.data() + offset_, len);
    } else {
      errno = 0;
      const ssize_t got = getline(&buf_, &cap_, f_);
      if (got < 0) {
        if (ferror(f_))
          throw inputerror(formatmessage("%s, line %ld: reading failed: %s", name_.c_str(), lineno_ + 1,
                                         strerror(errno ? errno : EIO)));
        return false;
      }
      len = (size_t)got;
      line.assign(buf_, len);
    }
    start_ = offset_;
    offset_ += len;
    lineno_++;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }

  // Reads the next line of a text in memory without copying it: `p` and
  // `len` are its bytes without the line end; false at end of the text.
  bool nextraw(const char*& p, size_t& len) {
    if (offset_ >= text_.size()) return false;
    const char* begin = text_.data() + offset_;
    const size_t left = text_.size() - offset_;
    const char* nl = static_cast<const char*>(memchr(begin, '\n', left));
    const size_t whole = nl ? (size_t)(nl - begin) + 1 : left;
    len = nl ? whole - 1 : whole;
    if (len > 0 && begin[len - 1] == '\r') len--;
    p = begin;
    start_ = offset_;
    offset_ += whole;
    lineno_++;
    return true;
  }

  // Goes on at `offset`, the start of the line after line `line` (at the
  // end of the text after its last line), without reading the lines between.
  void skipto(size_t offset, long line) {
    offset_ = offset;
    lineno_ = line;
  }

  long line() const { return lineno_; }
  // The bytes of a text in memory.
  size_t size() const { return text_.size(); }
  // Offset of the first byte of the line last read, and of the byte after it.
  size_t start() const { return start_; }
  size_t offset() const { return offset_; }
  const std::string& name() const { return name_; }

  // A refusal at the line last read.
  [[noreturn]] void fail(const std::string& what) const {
    throw inputerror(formatmessage("%s, line %ld: %s", name_.c_str(), lineno_, what.c_str()));
  }
  // A refusal at the end of the file.
  [[noreturn]] void failend(const std::string& what) const {
    throw inputerror(formatmessage("%s, end of file after line %ld: %s", name_.c_str(), lineno_,
                                   what.c_str()));
  }

 private:
  FILE* f_ = nullptr;
  std::string_view text_;
  bool inmemory_ = false;
  std::string name_;
  char* buf_ = nullptr;
  size_t cap_ = 0;
  long lineno_ = 0;
  size_t start_ = 0, offset_ = 0;
};

// The fields of a line, split at blanks (the writer separates them by one space
// or one tab).
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') j++;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

bool blank(const std::string& line) { return fields(line).empty(); }

bool parseint(const std::string& s, int& v) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long x = strtoll(s.c_str(), &end, 10);
  if (end != s.c_str() + s.size() || errno == ERANGE || x < INT_MIN || x > INT_MAX) return false;
  v = (int)x;
  return true;
}

bool parsedouble(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

// Whether the line is made of exactly `count` integers.
bool intline(const std::vector<std::string>& f, size_t count, int* out) {
  if (f.size() != count) return false;
  for (size_t i = 0; i < count; i++)
    if (!parseint(f[i], out[i])) return false;
  return true;
}

// Whether the line is a chromosome line "c P1", or "c P1 X" / "c P1 Z" for
// the sex chromosome: its two integers, and in `sex` the third word's letter
// (0 on an autosome).
bool chromosomeline(const std::vector<std::string>& f, int* out, char* sex) {
  *sex = 0;
  if (f.size() == 3 && (f[2] == "X" || f[2] == "Z")) {
    if (!intline({f[0], f[1]}, 2, out)) return false;
    *sex = f[2][0];
    return true;
  }
  return intline(f, 2, out);
}

// An identity line as the program writes it, the digits of the individual's
// number (at most nine of them: no overflow), read into `id`; false for
// anything else (left to fields() and intline()).
bool plainid(const std::string& line, int& id) {
  if (line.empty() || line.size() > 9) return false;
  int v = 0;
  for (char ch : line) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + (ch - '0');
  }
  id = v;
  return true;
}

// The line as it stands, shortened and with control characters replaced, for
// messages.
std::string quote(const std::string& line) {
  std::string s;
  for (char ch : line.substr(0, 40)) s += (ch >= ' ' && ch != 127) || ch < 0 ? ch : '?';
  if (line.size() > 40) s += "...";
  return "\"" + s + "\"";
}

// How far the sum of the four probabilities of a position line may be off 1
// is SUMTOLERANCE. Checks a position line; returns an empty string when it
// holds four probabilities, else what is wrong with it.
std::string positionerror(const std::string& line, std::array<double, 4>& p) {
  const std::vector<std::string> fp = fields(line);
  bool ok = fp.size() == 4;
  for (size_t j = 0; ok && j < 4; j++)
    ok = parsedouble(fp[j], p[j]) && std::isfinite(p[j]) && p[j] >= 0 && p[j] <= 1;
  if (!ok)
    return formatmessage("a position line must hold four probabilities between 0 and 1 separated by tabs, found %s",
                         quote(line).c_str());
  // Four probabilities of one position: 1 in sum (up to the rounding of
  // the written digits), or all 0 where the individual has none.
  const double sum = p[0] + p[1] + p[2] + p[3];
  if (sum != 0 && std::fabs(sum - 1) > SUMTOLERANCE)
    return formatmessage("the four probabilities of a position line sum to %.6g, not 1, found %s", sum,
                         quote(line).c_str());
  return "";
}

// A number written as the program writes it, digits with a decimal point
// ("0.250000", "1"), of at most 15 digits: read as the integer of its digits
// divided by the power of ten of its decimals. Both are exact in a double, so
// the quotient is the correctly rounded value of the number, which strtod
// gives too. False for anything else (left to strtod).
bool plaindecimal(const char* f, const char* end, double& v) {
  static const double TEN[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  uint64_t digits = 0;
  int count = 0, decimals = -1;
  for (const char* c = f; c < end; c++) {
    if (*c >= '0' && *c <= '9') {
      digits = digits * 10 + (uint64_t)(*c - '0');
      if (++count > 15) return false;
      if (decimals >= 0) decimals++;
    } else if (*c == '.' && decimals < 0) {
      decimals = 0;
    } else {
      return false;
    }
  }
  if (count == 0 || (decimals >= 0 && (decimals == 0 || f[0] == '.'))) return false;
  v = (double)digits / TEN[decimals < 0 ? 0 : decimals];
  return true;
}

// The same check on the bytes [p, p + len) of a line (without its line end)
// in a text that has its line end after it: true
// when they hold four probabilities. The numbers are read where they stand,
// with the same strtod as above; anything else is left to positionerror().
bool quickposition(const char* p, size_t len, std::array<double, 4>& out) {
  const char* const end = p + len;
  size_t n = 0;
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    if (p == end) break;
    const char* f = p;
    while (p < end && *p != ' ' && *p != '\t') p++;
    if (n == 4) return false;
    double v;
    if (!plaindecimal(f, p, v)) {
      char* stop = nullptr;
      v = strtod(f, &stop);
      if (stop != p) return false;
    }
    if (!std::isfinite(v) || v < 0 || v > 1) return false;
    out[n++] = v;
  }
  if (n != 4) return false;
  const double sum = out[0] + out[1] + out[2] + out[3];
  return sum == 0 || std::fabs(sum - 1) <= SUMTOLERANCE;
}

// The eight bytes "d.dddddd" of a probability as the program writes it
// (formatposition), read as an integer of millionths; false for anything else
// and for more than one million.
inline bool millionths(const char* p, uint32_t& out) {
  uint64_t x;
  memcpy(&x, p, 8);
  if (((x >> 8) & 0xFF) != '.') return false;
  x ^= (uint64_t)('.' ^ '0') << 8;  // the point read as a digit 0
  // Eight digits: every byte has 3 in its high half, also after adding 6.
  if (((x & 0xF0F0F0F0F0F0F0F0ULL) | (((x + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) >> 4)) !=
      0x3333333333333333ULL)
    return false;
  uint64_t v = x - 0x3030303030303030ULL;
  const uint64_t first = v & 0xFF;
  // The eight digits into one number, the first byte the highest digit: pairs,
  // then quadruples, then the whole.
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
       (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
      32;
  // The digits stand for first * 1e7 + 0 * 1e6 + the six decimals.
  const uint64_t m = v - first * 9000000;
  if (m > 1000000) return false;
  out = (uint32_t)m;
  return true;
}

// A position line as the program writes it: exactly the 35 bytes
// "d.dddddd\td.dddddd\td.dddddd\td.dddddd" (before its line end) of four
// probabilities. Each is its millionths divided by 1e6: both are exact in a
// double, so the quotient is the correctly rounded value of the number, which
// strtod gives too. False for anything else (left to quickposition).
bool plainposition(const char* p, std::array<double, 4>& out) {
  if (p[8] != '\t' || p[17] != '\t' || p[26] != '\t') return false;
  uint32_t m[4];
  for (int i = 0; i < 4; i++)
    if (!millionths(p + 9 * i, m[i])) return false;
  // Two quotients at a time, each rounded as on its own.
  typedef double pair __attribute__((vector_size(16)));
  const pair million = {1e6, 1e6};
  const pair lo = pair{(double)m[0], (double)m[1]} / million, hi = pair{(double)m[2], (double)m[3]} / million;
  out = {lo[0], lo[1], hi[0], hi[1]};
  const double sum = out[0] + out[1] + out[2] + out[3];
  return sum == 0 || std::fabs(sum - 1) <= SUMTOLERANCE;
}

// The position lines of one record whose reading is left for later: where
// they begin in the text, the number of the first, and how many there are.
struct pendingrecord {
  size_t chromosome, record;  // indices into the file
  size_t offset;
  long line;
  long count;
};

// The bytes of a position line as the program writes it, with its line end.
constexpr size_t PLAINLINE = 36;

// Runs work(0) .. work(parts - 1), each on a thread of its own, work(0) on
// the calling thread; a thread that cannot be started leaves its part to the
// calling thread too. Returns when every part is done; rethrows the first
// exception (out of memory) that a part threw.
template <class work>
void onthreads(size_t parts, const work& w) {
  std::vector<std::exception_ptr> errors(parts);
  auto run = [&](size_t h) {
    try {
      w(h);
    } catch (...) {
      errors[h] = std::current_exception();
    }
  };
  // Every worker is joined, however the calling thread leaves.
  struct joiner {
    std::vector<std::thread> threads;
    ~joiner() {
      for (std::thread& t : threads) t.join();
    }
  } workers;
  size_t g = 1;
  try {
    for (; g < parts; g++) workers.threads.emplace_back(run, g);
  } catch (const std::system_error&) {
  }
  if (parts > 0) run(0);
  for (size_t h = g; h < parts; h++) run(h);
  for (std::thread& t : workers.threads) t.join();
  workers.threads.clear();
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}

// The lines of a text in memory, counted on several threads: how many there
// are, and where the blank ones stand (nothing but blanks before the line
// end, a CR dropped), which end the records.
struct lineindex {
  struct blankline {
    size_t offset;  // of its first byte
    long line;      // its number in the text
  };
  long lines = 0;
  std::vector<blankline> blanks;  // in text order
};

// Whether the bytes [p, p + len) of a line without its LF are blank: as
// blank() decides on the line that linereader gives.
bool blankbytes(const char* p, size_t len) {
  if (len > 0 && p[len - 1] == '\r') len--;
  for (size_t i = 0; i < len; i++)
    if (p[i] != ' ' && p[i] != '\t') return false;
  return true;
}

// The lines of text[begin, end), which starts at a line start and ends at a
// line end or at the end of the text: into `part`, lines numbered from 0.
void indexpart(std::string_view text, size_t begin, size_t end, lineindex& part) {
  const char* const base = text.data();
  long n = 0;
  for (size_t at = begin; at < end; n++) {
    const char* p = base + at;
    const char* nl = static_cast<const char*>(memchr(p, '\n', end - at));
    const size_t len = nl ? (size_t)(nl - p) : end - at;
    if (blankbytes(p, len)) part.blanks.push_back({at, n});
    at += nl ? len + 1 : len;
  }
  part.lines = n;
}

// The index of `text`, counted in up to `threads` parts cut at line starts
// (a part of at least 64 bytes, a few lines).
lineindex indexlines(std::string_view text, unsigned threads) {
  const size_t parts = std::max<size_t>(1, std::min<size_t>(threads, text.size() / 64 + 1));
  std::vector<size_t> bounds{0};
  for (size_t h = 1; h < parts; h++) {
    size_t at = std::max(bounds.back(), text.size() / parts * h);
    if (at > 0 && at < text.size()) {
      const void* nl = memchr(text.data() + at - 1, '\n', text.size() - at + 1);
      at = nl ? (size_t)(static_cast<const char*>(nl) - text.data()) + 1 : text.size();
    }
    bounds.push_back(std::min(at, text.size()));
  }
  bounds.push_back(text.size());
  std::vector<lineindex> found(parts);
  // The parts of a short text are counted one after the other, on the
  // calling thread.
  if (text.size() < ((size_t)1 << 16)) {
    for (size_t h = 0; h < parts; h++) indexpart(text, bounds[h], bounds[h + 1], found[h]);
  } else {
    onthreads(parts, [&](size_t h) { indexpart(text, bounds[h], bounds[h + 1], found[h]); });
  }
  lineindex index;
  size_t blanks = 0;
  for (const lineindex& f : found) blanks += f.blanks.size();
  index.blanks.reserve(blanks);
  for (const lineindex& f : found) {
    for (const lineindex::blankline& b : f.blanks) index.blanks.push_back({b.offset, index.lines + b.line + 1});
    index.lines += f.lines;
  }
  return index;
}

}  // namespace

namespace {

// Reads the file line by line into an outputfile, checking the layout on the
// way: the header, then per chromosome its chromosome line and its records,
// then nothing but blank lines.
class outputparser {
 public:
  outputparser(linereader& in, bool keepprobs) : in_(in), keepprobs_(keepprobs) {}
  // Reads a text in memory, leaving the position lines to the caller: they
  // are only counted, from `index` (of the text), and every record that has
  // any goes to `pending`.
  outputparser(linereader& in, bool keepprobs, std::vector<pendingrecord>& pending, const lineindex& index)
      : in_(in), keepprobs_(keepprobs), pending_(&pending), index_(&index) {}

  outputfile read() {
    readheader();
    for (int i = 0; i < k_; i++) {
      outputchromosome chrom = readchromosomeline(i);
      for (int r = 0; r < n_; r++) chrom.records.push_back(readrecord(chrom, r));
      chrom.end = in_.offset();
      out_.chromosomes.push_back(std::move(chrom));
    }
    refusetrailingtext();
    return std::move(out_);
  }

 private:
  // The header "n k": records per chromosome, chromosomes.
  void readheader() {
    if (!in_.next(line_)) in_.failend("the file is empty; it should start with the header line \"n k\"");
    refuseencoding(line_);
    int header[2];
    if (!intline(fields(line_), 2, header) || header[0] < 0 || header[1] < 0)
      in_.fail("the header line must hold two counts \"n k\" (records per chromosome, chromosomes), found " +
               quote(line_));
    n_ = header[0];
    k_ = header[1];
    out_.individuals = n_;
    out_.chromosomes.reserve((size_t)std::min(k_, 10000));
  }

  // A first line that shows another encoding than the one written (plain
  // ASCII): UTF-16, or UTF-8 with a byte order mark before the header.
  void refuseencoding(const std::string& line) const {
    if (line.compare(0, 2, "\xFF\xFE") == 0 || line.compare(0, 2, "\xFE\xFF") == 0 || utf16(line))
      in_.fail("the file is UTF-16 (two bytes per character); UTF-16 is not read, save it as UTF-8");
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0)
      in_.fail("a byte order mark (the bytes EF BB BF) stands before the header line \"n k\"; save the file "
               "without it");
  }

  // Whether the line holds a zero byte in every other place (ASCII text as UTF-16).
  static bool utf16(const std::string& line) {
    if (line.size() < 2) return false;
    for (size_t parity = 0; parity < 2; parity++) {
      bool all = true;
      for (size_t i = parity; all && i < line.size(); i += 2) all = line[i] == '\0';
      if (all) return true;
    }
    return false;
  }

  // The chromosome line "c P1" (the sex chromosome: "c P1 X" or "c P1 Z") of
  // the chromosome at index `i` of the file:
  // the chromosome without its records.
  outputchromosome readchromosomeline(int i) {
    // The number of the chromosome before this one (0 before the first).
    const int previous = i > 0 ? out_.chromosomes.back().number : 0;
    if (!in_.next(line_))
      in_.failend(formatmessage("the file holds %d of the %d chromosomes that the header announces", i, k_));
    const std::vector<std::string> fl = fields(line_);
    int chromline[2];
    char sex = 0;
    int single;
    if (i > 0 && intline(fl, 1, &single))
      in_.fail(formatmessage("chromosome %d has more than the %d records per chromosome that the header announces",
                             previous, n_));
    if (!chromosomeline(fl, chromline, &sex))
      in_.fail(formatmessage("expected the chromosome line \"C P1\" of chromosome %d of the %d that the header "
                             "announces, found %s",
                             i + 1, k_, quote(line_).c_str()));
    const int c = chromline[0];
    if (c < 1) in_.fail(formatmessage("chromosome number %d: chromosomes are numbered from 1", c));
    if (c == previous) in_.fail(formatmessage("chromosome %d stands twice in the file", c));
    if (c < previous)
      in_.fail(formatmessage("chromosome %d follows chromosome %d; the chromosomes of a file stand in ascending "
                             "order of their numbers",
                             c, previous));

    outputchromosome chrom;
    chrom.number = c;
    chrom.p1 = chromline[1];
    chrom.sex = sex;
    chrom.line = in_.line();
    chrom.begin = in_.start();
    chrom.records.reserve((size_t)std::min(n_, 100000));
    return chrom;
  }

  // Record `r` of `chrom`: its identity line, its position lines and the
  // empty line after them. Settles the chromosome's number of positions with
  // the first record that has any.
  outputrecord readrecord(outputchromosome& chrom, int r) {
    const int c = chrom.number;
    if (!in_.next(line_))
      in_.failend(formatmessage("chromosome %d has %d of the %d records that the header announces", c, r, n_));
    outputrecord rec;
    if (!plainid(line_, rec.id)) {
      const std::vector<std::string> fi = fields(line_);
      int two[2];
      char sex = 0;
      if (chromosomeline(fi, two, &sex))
        in_.fail(formatmessage("chromosome %d has %d of the %d records that the header announces (this looks like a chromosome line)",
                               c, r, n_));
      if (!intline(fi, 1, &rec.id))
        in_.fail(formatmessage("expected the identity line (one individual number) of record %d of chromosome %d, found %s",
                               r + 1, c, quote(line_).c_str()));
    }
    rec.line = in_.line();
    if (!out_.chromosomes.empty() && out_.chromosomes[0].records[(size_t)r].id != rec.id)
      in_.fail(formatmessage("record %d of chromosome %d is individual %d, but record %d of chromosome %d is individual %d; every chromosome lists the same individuals in the same order",
                             r + 1, c, rec.id, r + 1, out_.chromosomes[0].number,
                             out_.chromosomes[0].records[(size_t)r].id));

    records_ = (size_t)r;
    recid_ = rec.id;
    number_ = c;
    const long have = pending_ ? countpositions() : readpositions(rec, c);
    if (have > 0) settlepositions(chrom, rec, have);
    rec.lines = (int)have;
    return rec;
  }

  // The position lines of `rec` on chromosome `c` up to the empty line that
  // ends the record; returns their number.
  long readpositions(outputrecord& rec, int c) {
    long have = 0;
    for (;;) {
      if (!in_.next(line_))
        in_.failend(formatmessage("the record of individual %d on chromosome %d does not end with an empty line",
                                  rec.id, c));
      if (blank(line_)) break;
      std::array<double, 4> p{};
      // The line's bytes end in the string's zero byte, where strtod stops.
      if (!(line_.size() == PLAINLINE - 1 && plainposition(line_.data(), p)) &&
          !quickposition(line_.data(), line_.size(), p)) {
        const std::string error = positionerror(line_, p);
        if (!error.empty()) in_.fail(error);
      }
      if (keepprobs_) rec.probs.push_back(p);
      have++;
    }
    return have;
  }

  // The position lines of the record being read, up to its empty line,
  // counted and left for later (in `pending_`, also when the file ends in
  // them); returns their number. They are the lines before the next blank
  // line of the index, stepped over as a whole.
  long countpositions() {
    pendingrecord p{out_.chromosomes.size(), records_, in_.offset(), in_.line() + 1, 0};
    const std::vector<lineindex::blankline>& blanks = index_->blanks;
    while (blank_ < blanks.size() && blanks[blank_].offset < in_.offset()) blank_++;
    if (blank_ == blanks.size()) {
      p.count = index_->lines - in_.line();
      in_.skipto(in_.size(), index_->lines);
      if (p.count > 0) pending_->push_back(p);
      in_.failend(formatmessage("the record of individual %d on chromosome %d does not end with an empty line",
                                recid_, number_));
    }
    const lineindex::blankline& b = blanks[blank_];
    p.count = b.line - in_.line() - 1;
    in_.skipto(b.offset, b.line - 1);
    const char* line;
    size_t len;
    in_.nextraw(line, len);  // the blank line
    if (p.count > 0) pending_->push_back(p);
    return p.count;
  }

  // The `have` position lines of `rec` (more than none) against those of the
  // records before it on `chrom`; the first such record sets the count. A
  // refusal names the record's identity line.
  void settlepositions(outputchromosome& chrom, const outputrecord& rec, long have) const {
    if (chrom.count == 0) {
      // The first grid position follows from the count; it must be an int.
      const long long p0 = (long long)chrom.p1 - have + 1;
      if (p0 < INT_MIN || have > INT_MAX)
        throw inputerror(formatmessage("%s, line %ld: %ld position lines do not fit before the last position %d of chromosome %d",
                                       in_.name().c_str(), rec.line, have, chrom.p1, chrom.number));
      chrom.count = (int)have;
      chrom.p0 = (int)p0;
    } else if (have != chrom.count) {
      throw inputerror(formatmessage("%s, line %ld: the record of individual %d on chromosome %d has %ld position lines, but the records before it have %d",
                                     in_.name().c_str(), rec.line, rec.id, chrom.number, have, chrom.count));
    }
  }

  // After the last chromosome only blank lines may follow.
  void refusetrailingtext() {
    while (in_.next(line_)) {
      if (blank(line_)) continue;
      int single;
      if (k_ > 0 && intline(fields(line_), 1, &single))
        in_.fail(formatmessage("chromosome %d has more than the %d records per chromosome that the header announces",
                               out_.chromosomes.back().number, n_));
      in_.fail(formatmessage("text after the last of the %d chromosomes that the header announces: %s", k_,
                             quote(line_).c_str()));
    }
  }

  linereader& in_;
  const bool keepprobs_;
  std::vector<pendingrecord>* pending_ = nullptr;
  // With `pending_`: the lines of the text, and the first of its blank lines
  // that the reading has not passed.
  const lineindex* index_ = nullptr;
  size_t blank_ = 0;
  // The record being read: its index on its chromosome, its individual and the
  // chromosome's number (for the messages of countpositions()).
  size_t records_ = 0;
  int recid_ = 0, number_ = 0;
  std::string line_;  // the line last read
  int n_ = 0, k_ = 0;  // the counts of the header
  outputfile out_;
};

outputfile readfrom(linereader& in, bool keepprobs) { return outputparser(in, keepprobs).read(); }

// ---- Reading the position lines on several threads ----

// The first position line refused, in file order.
struct positionfailure {
  long line = LONG_MAX;
  std::string message;
};

// Reads the position lines of the records pending[from, to), into the
// records of `file` when `store`; stops at the first bad line.
void readgroup(outputfile& file, std::string_view text, const std::vector<pendingrecord>& pending, size_t from,
               size_t to, bool store, positionfailure& failure) {
  std::string line;
  std::array<double, 4> scratch;
  for (size_t k = from; k < to; k++) {
    const pendingrecord& r = pending[k];
    std::vector<std::array<double, 4>>* probs = nullptr;
    if (store) {
      probs = &file.chromosomes[r.chromosome].records[r.record].probs;
      probs->resize((size_t)r.count);
    }
    size_t at = r.offset;
    for (long i = 0; i < r.count; i++) {
      const char* begin = text.data() + at;
      // The line as the program writes it, read without looking for its end.
      if (text.size() - at >= PLAINLINE && begin[PLAINLINE - 1] == '\n' &&
          plainposition(begin, probs ? (*probs)[(size_t)i] : scratch)) {
        at += PLAINLINE;
        continue;
      }
      const char* nl = static_cast<const char*>(memchr(begin, '\n', text.size() - at));
      size_t len = nl ? (size_t)(nl - begin) : text.size() - at;
      at += nl ? len + 1 : len;
      if (len > 0 && begin[len - 1] == '\r') len--;
      std::array<double, 4> p{};
      // A line without a line end may end the mapping of a file: it is read
      // from a copy, so that no read goes past its end.
      if (!nl || !quickposition(begin, len, p)) {
        line.assign(begin, len);
        const std::string error = positionerror(line, p);
        if (!error.empty()) {
          failure.line = r.line + i;
          failure.message = error;
          return;
        }
      }
      if (probs) (*probs)[(size_t)i] = p;
    }
  }
}

// Reads every pending record's position lines on up to `threads` threads,
// each a run of records with about as many lines as the others. Returns the
// first refusal in file order (line LONG_MAX when there is none).
positionfailure readpending(outputfile& file, std::string_view text, const std::vector<pendingrecord>& pending,
                            bool store, unsigned threads) {
  if (pending.empty()) return positionfailure();
  long total = 0;
  for (const pendingrecord& r : pending) total += r.count;
  const size_t groups = std::max<size_t>(1, std::min<size_t>(threads, pending.size()));
  std::vector<size_t> bounds{0};
  long sofar = 0;
  for (size_t k = 0; k < pending.size(); k++) {
    sofar += pending[k].count;
    if (bounds.size() < groups && (double)sofar >= (double)total * (double)bounds.size() / (double)groups)
      bounds.push_back(k + 1);
  }
  if (bounds.back() != pending.size()) bounds.push_back(pending.size());
  std::vector<positionfailure> failures(bounds.size() - 1);
  onthreads(failures.size(), [&](size_t h) {
    readgroup(file, text, pending, bounds[h], bounds[h + 1], store, failures[h]);
  });
  positionfailure first;
  for (positionfailure& f : failures)
    if (f.line < first.line) first = std::move(f);
  return first;
}

// A text below this size is read on one thread.
constexpr size_t PARALLELBYTES = (size_t)1 << 22;

// The number of threads for a text of `size` bytes.
unsigned threadsfor(size_t size) {
  if (size < PARALLELBYTES) return 1;
  return std::max(1u, std::min(64u, std::thread::hardware_concurrency()));
}

// While it lives, a thread's heap, made by the first memory that the thread
// takes, starts with at least `bytes` (up to glibc's largest heap of 64 MiB)
// rather than growing a page at a time: threads that store many records in
// fresh memory then wait less on each other. The default again afterwards.
class heapsteps {
 public:
  explicit heapsteps(size_t bytes) : on_(bytes > DEFAULTPAD) {
#ifdef __GLIBC__
    if (on_) mallopt(M_TOP_PAD, (int)std::min<size_t>(bytes, (size_t)64 << 20));
#endif
  }
  ~heapsteps() {
#ifdef __GLIBC__
    if (on_) mallopt(M_TOP_PAD, (int)DEFAULTPAD);
#endif
  }
  heapsteps(const heapsteps&) = delete;
  heapsteps& operator=(const heapsteps&) = delete;

 private:
  static constexpr size_t DEFAULTPAD = (size_t)128 << 10;  // glibc's
  bool on_;
};

// Reads an output file from a text in memory with its position lines read
// on `threads` threads: the layout first, then the position lines. Gives the
// result and the refusal that the reading line by line gives: a bad position
// line before the place where the layout was refused is the refusal.
outputfile readparallel(std::string_view text, const char* name, bool keepprobs, unsigned threads) {
  linereader in(text, name);
  std::vector<pendingrecord> pending;
  outputfile file;
  // The probabilities take about as many bytes as their lines (32 for 36),
  // shared among the threads (twice a thread's share: room to spare).
  const heapsteps steps(keepprobs && threads > 1 ? text.size() / threads * 2 : 0);
  const lineindex index = indexlines(text, threads);
  try {
    file = outputparser(in, keepprobs, pending, index).read();
  } catch (const inputerror&) {
    const positionfailure bad = readpending(file, text, pending, false, threads);
    if (bad.line != LONG_MAX)
      throw inputerror(formatmessage("%s, line %ld: %s", in.name().c_str(), bad.line, bad.message.c_str()));
    throw;
  }
  const positionfailure bad = readpending(file, text, pending, keepprobs, threads);
  if (bad.line != LONG_MAX)
    throw inputerror(formatmessage("%s, line %ld: %s", in.name().c_str(), bad.line, bad.message.c_str()));
  return file;
}

}  // namespace

namespace {

// Reads the rest of `f` into `text`, in one piece where the file tells its
// size; returns 0, or the reason why the reading failed.
int readall(FILE* f, std::string& text) {
  text.clear();
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    text.resize((size_t)st.st_size);
    const size_t got = fread(text.data(), 1, text.size(), f);
    text.resize(got);
    if (ferror(f)) return errno ? errno : EIO;
  }
  char buf[1 << 16];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
  if (ferror(f)) return errno ? errno : EIO;
  return 0;
}

}  // namespace

outputfile readoutput(FILE* f, const char* name) {
  linereader in(f, name);
  return readfrom(in, true);
}

namespace {

// Reads a text in memory: its position lines on all cores when it is large.
outputfile readview(std::string_view text, const char* name, bool keepprobs) {
  const unsigned threads = threadsfor(text.size());
  if (threads > 1) return readparallel(text, name, keepprobs, threads);
  linereader in(text, name);
  return readfrom(in, keepprobs);
}

// A regular file mapped into memory for reading; empty when it cannot be.
class mappedfile {
 public:
  explicit mappedfile(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
    void* p = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return;
    data_ = static_cast<const char*>(p);
    size_ = (size_t)st.st_size;
    madvise(p, size_, MADV_WILLNEED);
  }
  ~mappedfile() {
    if (data_) munmap(const_cast<char*>(data_), size_);
  }
  mappedfile(const mappedfile&) = delete;
  mappedfile& operator=(const mappedfile&) = delete;
  bool mapped() const { return data_ != nullptr; }
  std::string_view text() const { return {data_, size_}; }

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace

outputfile readoutputtext(const std::string& text, const char* name, bool keepprobs) {
  return readview(text, name, keepprobs);
}

outputfile readoutputtext(const std::string& text, const char* name, bool keepprobs, unsigned threads) {
  if (threads == 0) return readoutputtext(text, name, keepprobs);
  return readparallel(text, name, keepprobs, threads);
}

outputfile readoutput(const std::string& path) {
  FILE* f = fopen(path.c_str(), "r");
  if (!f) throw inputerror(formatmessage("cannot open output file \"%s\": %s", path.c_str(), strerror(errno)));
  // The whole file in memory (mapped, or read where it cannot be mapped),
  // read on all cores; a file that cannot be read so is read line by line,
  // which names the line where the reading failed.
  try {
    {
      const mappedfile map(fileno(f));
      if (map.mapped()) {
        outputfile out = readview(map.text(), path.c_str(), true);
        fclose(f);
        return out;
      }
    }
    std::string text;
    if (readall(f, text) == 0) {
      fclose(f);
      f = nullptr;
      return readview(text, path.c_str(), true);
    }
    text = std::string();
    rewind(f);
    outputfile out = readoutput(f, path.c_str());
    fclose(f);
    return out;
  } catch (...) {
    if (f) fclose(f);
    throw;
  }
}

void readoutputbytes(const std::string& path, std::string& text) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) throw inputerror(formatmessage("cannot open output file \"%s\": %s", path.c_str(), strerror(errno)));
  const int err = readall(f, text);
  fclose(f);
  if (err) throw inputerror(formatmessage("%s: reading failed: %s", path.c_str(), strerror(err)));
}

bool readpositionline(const char* p, size_t len, std::array<double, 4>& out) {
  const std::string line(p, len);
  if (len == PLAINLINE - 1 && plainposition(line.data(), out)) return true;
  return positionerror(line, out).empty();
}

std::string chromosomelist(const outputfile& file) {
  const auto& cs = file.chromosomes;
  if (cs.empty()) return "no chromosome";
  std::string out = cs.size() == 1 ? "chromosome " : "chromosomes ";
  for (size_t i = 0; i < cs.size();) {
    size_t j = i;
    while (j + 1 < cs.size() && cs[j + 1].number == cs[j].number + 1) j++;
    if (i > 0) out += ", ";
    out += std::to_string(cs[i].number);
    if (j > i) out += (j == i + 1 ? ", " : "-") + std::to_string(cs[j].number);
    i = j + 1;
  }
  return out;
}
