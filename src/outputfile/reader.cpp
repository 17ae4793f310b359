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

outputfile readfrom(linereader& in, bool keepprobs) {
  std::string line;
  outputfile out;

  if (!in.next(line)) in.failend("the file is empty; it should start with the header line \"n k\"");
  int header[2];
  if (!intline(fields(line), 2, header) || header[0] < 0 || header[1] < 0)
    in.fail("the header line must hold two counts \"n k\" (records per chromosome, chromosomes), found " +
            quote(line));
  const int n = header[0], k = header[1];
  out.individuals = n;
  out.chromosomes.reserve((size_t)std::min(k, 10000));

  for (int i = 0; i < k; i++) {
    // The number of the chromosome before this one (0 before the first).
    const int previous = i > 0 ? out.chromosomes.back().number : 0;
    if (!in.next(line))
      in.failend(formatmessage("the file holds %d of the %d chromosomes that the header announces", i, k));
    const std::vector<std::string> fl = fields(line);
    int chromline[2];
    int single;
    if (i > 0 && intline(fl, 1, &single))
      in.fail(formatmessage("chromosome %d has more than the %d records per chromosome that the header announces",
                            previous, n));
    if (!intline(fl, 2, chromline))
      in.fail(formatmessage("expected the chromosome line \"C P1\" of chromosome %d of the %d that the header "
                            "announces, found %s",
                            i + 1, k, quote(line).c_str()));
    const int c = chromline[0];
    if (c < 1) in.fail(formatmessage("chromosome number %d: chromosomes are numbered from 1", c));
    if (c == previous) in.fail(formatmessage("chromosome %d stands twice in the file", c));
    if (c < previous)
      in.fail(formatmessage("chromosome %d follows chromosome %d; the chromosomes of a file stand in ascending "
                            "order of their numbers",
                            c, previous));

    outputchromosome chrom;
    chrom.number = c;
    chrom.p1 = chromline[1];
    chrom.line = in.line();
    chrom.begin = in.start();
    chrom.records.reserve((size_t)std::min(n, 100000));

    for (int r = 0; r < n; r++) {
      if (!in.next(line))
        in.failend(formatmessage("chromosome %d has %d of the %d records that the header announces", c, r, n));
      const std::vector<std::string> fi = fields(line);
      int two[2];
      if (intline(fi, 2, two))
        in.fail(formatmessage("chromosome %d has %d of the %d records that the header announces (this looks like a chromosome line)",
                              c, r, n));
      outputrecord rec;
      if (!intline(fi, 1, &rec.id))
        in.fail(formatmessage("expected the identity line (one individual number) of record %d of chromosome %d, found %s",
                              r + 1, c, quote(line).c_str()));
      const long idline = in.line();
      rec.line = idline;
      if (i > 0 && out.chromosomes[0].records[(size_t)r].id != rec.id)
        in.fail(formatmessage("record %d of chromosome %d is individual %d, but record %d of chromosome %d is individual %d; every chromosome lists the same individuals in the same order",
                              r + 1, c, rec.id, r + 1, out.chromosomes[0].number,
                              out.chromosomes[0].records[(size_t)r].id));

      long have = 0;
      for (;;) {
        if (!in.next(line))
          in.failend(formatmessage("the record of individual %d on chromosome %d does not end with an empty line",
                                   rec.id, c));
        const std::vector<std::string> fp = fields(line);
        if (fp.empty()) break;
        std::array<double, 4> p{};
        bool ok = fp.size() == 4;
        for (size_t j = 0; ok && j < 4; j++)
          ok = parsedouble(fp[j], p[j]) && std::isfinite(p[j]) && p[j] >= 0 && p[j] <= 1;
        if (!ok)
          in.fail(formatmessage("a position line must hold four probabilities between 0 and 1 separated by tabs, found %s",
                                quote(line).c_str()));
        if (keepprobs) rec.probs.push_back(p);
        have++;
      }

      if (have > 0) {
        if (chrom.count == 0) {
          // The first grid position follows from the count; it must be an int.
          const long long p0 = (long long)chrom.p1 - have + 1;
          if (p0 < INT_MIN || have > INT_MAX)
            throw inputerror(formatmessage("%s, line %ld: %ld position lines do not fit before the last position %d of chromosome %d",
                                           in.name().c_str(), idline, have, chrom.p1, c));
          chrom.count = (int)have;
          chrom.p0 = (int)p0;
        } else if (have != chrom.count) {
          throw inputerror(formatmessage("%s, line %ld: the record of individual %d on chromosome %d has %ld position lines, but the records before it have %d",
                                         in.name().c_str(), idline, rec.id, c, have, chrom.count));
        }
      }
      rec.lines = (int)have;
      chrom.records.push_back(std::move(rec));
    }
    chrom.end = in.offset();
    out.chromosomes.push_back(std::move(chrom));
  }

  while (in.next(line)) {
    if (blank(line)) continue;
    int single;
    if (k > 0 && intline(fields(line), 1, &single))
      in.fail(formatmessage("chromosome %d has more than the %d records per chromosome that the header announces",
                            out.chromosomes.back().number, n));
    in.fail(formatmessage("text after the last of the %d chromosomes that the header announces: %s", k,
                          quote(line).c_str()));
  }
  return out;
}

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
