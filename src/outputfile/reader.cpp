#include "outputfile/reader.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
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
  linereader(const std::string& text, const char* name) : text_(&text), name_(name ? name : "output file") {}
  ~linereader() { free(buf_); }
  linereader(const linereader&) = delete;
  linereader& operator=(const linereader&) = delete;

  // Reads the next line without its line end (a CR before the LF is dropped
  // too); false at end of file. Every byte of the line is kept, a zero byte
  // too, so that such a line is refused rather than cut short.
  bool next(std::string& line) {
    line.clear();
    size_t len = 0;
    if (text_) {
      if (offset_ >= text_->size()) return false;
      const size_t nl = text_->find('\n', offset_);
      len = (nl == std::string::npos ? text_->size() : nl + 1) - offset_;
      line.assign(*text_, offset_, len);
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

  long line() const { return lineno_; }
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
  const std::string* text_ = nullptr;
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

// The line as it stands, shortened and with control characters replaced, for
// messages.
std::string quote(const std::string& line) {
  std::string s;
  for (char ch : line.substr(0, 40)) s += (ch >= ' ' && ch != 127) || ch < 0 ? ch : '?';
  if (line.size() > 40) s += "...";
  return "\"" + s + "\"";
}

}  // namespace

namespace {

// Reads the file line by line into an outputfile, checking the layout on the
// way: the header, then per chromosome its chromosome line and its records,
// then nothing but blank lines.
class outputparser {
 public:
  outputparser(linereader& in, bool keepprobs) : in_(in), keepprobs_(keepprobs) {}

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

  // The chromosome line "c P1" of the chromosome at index `i` of the file:
  // the chromosome without its records.
  outputchromosome readchromosomeline(int i) {
    // The number of the chromosome before this one (0 before the first).
    const int previous = i > 0 ? out_.chromosomes.back().number : 0;
    if (!in_.next(line_))
      in_.failend(formatmessage("the file holds %d of the %d chromosomes that the header announces", i, k_));
    const std::vector<std::string> fl = fields(line_);
    int chromline[2];
    int single;
    if (i > 0 && intline(fl, 1, &single))
      in_.fail(formatmessage("chromosome %d has more than the %d records per chromosome that the header announces",
                             previous, n_));
    if (!intline(fl, 2, chromline))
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
    const std::vector<std::string> fi = fields(line_);
    int two[2];
    if (intline(fi, 2, two))
      in_.fail(formatmessage("chromosome %d has %d of the %d records that the header announces (this looks like a chromosome line)",
                             c, r, n_));
    outputrecord rec;
    if (!intline(fi, 1, &rec.id))
      in_.fail(formatmessage("expected the identity line (one individual number) of record %d of chromosome %d, found %s",
                             r + 1, c, quote(line_).c_str()));
    rec.line = in_.line();
    if (!out_.chromosomes.empty() && out_.chromosomes[0].records[(size_t)r].id != rec.id)
      in_.fail(formatmessage("record %d of chromosome %d is individual %d, but record %d of chromosome %d is individual %d; every chromosome lists the same individuals in the same order",
                             r + 1, c, rec.id, r + 1, out_.chromosomes[0].number,
                             out_.chromosomes[0].records[(size_t)r].id));

    const long have = readpositions(rec, c);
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
      const std::vector<std::string> fp = fields(line_);
      if (fp.empty()) break;
      std::array<double, 4> p{};
      bool ok = fp.size() == 4;
      for (size_t j = 0; ok && j < 4; j++)
        ok = parsedouble(fp[j], p[j]) && std::isfinite(p[j]) && p[j] >= 0 && p[j] <= 1;
      if (!ok)
        in_.fail(formatmessage("a position line must hold four probabilities between 0 and 1 separated by tabs, found %s",
                               quote(line_).c_str()));
      // Four probabilities of one position: 1 in sum (up to the rounding of
      // the written digits), or all 0 where the individual has none.
      const double sum = p[0] + p[1] + p[2] + p[3];
      if (sum != 0 && std::fabs(sum - 1) > SUMTOLERANCE)
        in_.fail(formatmessage("the four probabilities of a position line sum to %.6g, not 1, found %s", sum,
                               quote(line_).c_str()));
      if (keepprobs_) rec.probs.push_back(p);
      have++;
    }
    return have;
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
  std::string line_;  // the line last read
  int n_ = 0, k_ = 0;  // the counts of the header
  outputfile out_;
};

outputfile readfrom(linereader& in, bool keepprobs) { return outputparser(in, keepprobs).read(); }

}  // namespace

outputfile readoutput(FILE* f, const char* name) {
  linereader in(f, name);
  return readfrom(in, true);
}

outputfile readoutputtext(const std::string& text, const char* name, bool keepprobs) {
  linereader in(text, name);
  return readfrom(in, keepprobs);
}

outputfile readoutput(const std::string& path) {
  FILE* f = fopen(path.c_str(), "r");
  if (!f) throw inputerror(formatmessage("cannot open output file \"%s\": %s", path.c_str(), strerror(errno)));
  try {
    outputfile out = readoutput(f, path.c_str());
    fclose(f);
    return out;
  } catch (...) {
    fclose(f);
    throw;
  }
}

void readoutputbytes(const std::string& path, std::string& text) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) throw inputerror(formatmessage("cannot open output file \"%s\": %s", path.c_str(), strerror(errno)));
  text.clear();
  char buf[65536];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
  const bool failed = ferror(f) != 0;
  const int err = errno;
  fclose(f);
  if (failed)
    throw inputerror(formatmessage("%s: reading failed: %s", path.c_str(), strerror(err ? err : EIO)));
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
