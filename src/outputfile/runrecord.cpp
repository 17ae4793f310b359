/*
 * Finds the step and the sex chromosome settings in the JSON record beside an output file and
 * holds them against the file's chromosome lines. readrunrecord loads the whole text, and a
 * recordparser walks it once with a single cursor, checking the layout and picking out the few
 * top-level members it knows. A record that does not exist comes back with `found` false, while
 * one that cannot be read or used ends in an `inputerror`. Both forms of steporrecord build on
 * this, and the one given a file that has been read also runs checkrecordagrees before it returns
 * a step.
 */
#include "outputfile/runrecord.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/inputerror.h"
#include "outputfile/reader.h"

namespace {

// A reader of the record's top-level members: their names and the numbers
// among their values; every other value is checked and passed over.
class recordparser {
 public:
  recordparser(const std::string& text, const std::string& name) : s_(text), name_(name) {}

  recordsettings read() {
    recordsettings r;
    r.found = true;
    r.path = name_;
    space();
    expect('{');
    space();
    if (peek() == '}') return r;
    while (true) {
      space();
      const std::string key = string();
      space();
      expect(':');
      space();
      // The start of the value is kept because value() moves the cursor past it; the readers below
      // go back to this offset. Names inside nested objects are consumed by value(), so a "step"
      // in there is not taken for the record's own, and of a repeated top-level name the last one
      // counts.
      const size_t at = i_;
      value();
      if (key == "step") r.step = number(at);
      if (key == "sexes") r.sexes = (int)number(at);
      if (key == "sex_chromosome") r.sexchromosome = wholenumber(at);
      if (key == "heterogametic") r.zw = heterogametic(at);
      space();
      if (peek() == ',') {
        i_++;
        continue;
      }
      expect('}');
      break;
    }
    space();
    if (i_ != s_.size()) fail("text after the end of the record");
    return r;
  }

 private:
  [[noreturn]] void fail(const char* what) const { failat(i_, what); }
  [[noreturn]] void failat(size_t at, const char* what) const {
    long line = 1;
    for (size_t k = 0; k < at && k < s_.size(); k++) line += s_[k] == '\n';
    throw inputerror(formatmessage("%s, line %ld: not a run record: %s", name_.c_str(), line, what));
  }
  // The end of the text reads as '\0', which matches no expected character, so a truncated record
  // ends in a refusal and not in a read outside the text.
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  void space() {
    while (i_ < s_.size() && std::isspace((unsigned char)s_[i_])) i_++;
  }
  void expect(char c) {
    if (peek() != c) fail(c == '}' ? "a ',' or '}' was expected" : "the layout of a JSON object was expected");
    i_++;
  }
  // Reads from the opening quote to just past the closing one. A backslash is dropped and the
  // character after it kept as it is, so an escaped quote does not end the string.
  std::string string() {
    if (peek() != '"') fail("a quoted name was expected");
    std::string out;
    for (i_++; i_ < s_.size() && s_[i_] != '"'; i_++) {
      if (s_[i_] == '\\') i_++;
      if (i_ < s_.size()) out += s_[i_];
    }
    // A text that ends in a backslash leaves the cursor one past the size, hence >= and not ==.
    if (i_ >= s_.size()) fail("a string does not end");
    i_++;
    return out;
  }
  // Passes over one value of any kind, calling itself for nested ones, and leaves the cursor just
  // behind it. A comma must be followed by another item: in [1,] the next call stands on ']' and
  // fails.
  void value() {
    const char c = peek();
    if (c == '"') {
      string();
    } else if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      i_++;
      space();
      if (peek() == close) {
        i_++;
        return;
      }
      while (true) {
        space();
        if (close == '}') {
          string();
          space();
          expect(':');
          space();
        }
        value();
        space();
        if (peek() == ',') {
          i_++;
          continue;
        }
        if (peek() != close) fail("a ',' or the end of a list was expected");
        i_++;
        return;
      }
    } else {
      // A bare word such as 0.5, true or null is taken by its characters alone; whether it is a
      // number is tested by number(), for the members that need one.
      const size_t start = i_;
      while (i_ < s_.size() && (std::isalnum((unsigned char)s_[i_]) || std::strchr("+-.", s_[i_]))) i_++;
      if (i_ == start) fail("a value was expected");
    }
  }
  // A map number of at least 1.
  int wholenumber(size_t at) const {
    const double v = number(at);
    // The range is tested first, so that both casts are defined; a NaN fails it as well. 2.5
    // becomes 2 as a long and is refused for not being equal. As 0 is refused too, a
    // `sexchromosome` of 0 can only mean that the record names none.
    if (!(v >= 1 && v <= 1e9 && v == (double)(long)v)) failat(at, "the sex chromosome must be a map number from 1");
    return (int)v;
  }
  // Moves the cursor back to the value to reuse string(), then restores it so that read() goes on
  // behind the value. A value that is not a string gives an empty word and is refused like any
  // other wrong one.
  bool heterogametic(size_t at) {
    const size_t end = i_;
    i_ = at;
    const std::string sex = peek() == '"' ? string() : std::string();
    i_ = end;
    if (sex != "male" && sex != "female") failat(at, "the heterogametic sex must be \"male\" or \"female\"");
    return sex == "female";
  }
  double number(size_t at) const {
    char* end = nullptr;
    const double v = std::strtod(s_.c_str() + at, &end);
    if (end == s_.c_str() + at) failat(at, "a number was expected");
    return v;
  }

  // Held by reference: the text must outlive the parser.
  const std::string& s_;
  std::string name_;
  size_t i_ = 0;
};

}  // namespace

recordsettings readrunrecord(const std::string& output) {
  const std::string name = output + ".run.json";
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) {
    // A missing file or folder means that there is no record, which callers accept; any other
    // failure to open, such as a denied permission, is refused.
    if (errno == ENOENT || errno == ENOTDIR) return recordsettings{};
    throw inputerror(formatmessage("cannot open run record \"%s\": %s", name.c_str(), std::strerror(errno)));
  }
  std::string text;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, got);
  // fread gives 0 at the end of the file and on an error alike, so the error flag tells them
  // apart; it must be read before fclose ends the stream.
  const bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) throw inputerror(formatmessage("reading run record \"%s\" failed", name.c_str()));
  recordsettings r = recordparser(text, name).read();
  // Written as a negation so that a NaN is refused along with 0, the value left when the record
  // has no step. Callers can therefore rely on a positive step whenever `found` is true.
  if (!(r.step > 0)) throw inputerror(formatmessage("%s: the run record gives no positive step", name.c_str()));
  return r;
}

double steporrecord(const std::string& output, double given, const char* program) {
  if (given > 0) return given;
  const recordsettings r = readrunrecord(output);
  if (r.found) return r.step;
  std::fprintf(stderr, "%s: no --step and no run record beside \"%s\": positions are in grid steps\n", program,
               output.c_str());
  return 0;
}

void checkrecordagrees(const outputfile& file, const std::string& output, const recordsettings& record,
                       const char* why) {
  if (!record.found) return;
  const char letter = record.zw ? 'Z' : 'X';
  for (const outputchromosome& c : file.chromosomes) {
    // Tested apart from the next case, whose message would otherwise name a chromosome 0.
    if (c.sex && record.sexchromosome == 0)
      throw inputerror(formatmessage("%s, line %ld: chromosome %d is written as the sex chromosome (%c), but the run "
                                     "record %s names no sex chromosome; %s",
                                     output.c_str(), c.line, c.number, c.sex, record.path.c_str(), why));
    if (c.sex && c.number != record.sexchromosome)
      throw inputerror(formatmessage("%s, line %ld: chromosome %d is written as the sex chromosome (%c), but the run "
                                     "record %s names chromosome %d; %s",
                                     output.c_str(), c.line, c.number, c.sex, record.path.c_str(),
                                     record.sexchromosome, why));
    if (c.sex && c.sex != letter)
      throw inputerror(formatmessage("%s, line %ld: chromosome %d is written as %c, but the run record %s makes the "
                                     "%s heterogametic (%c); %s",
                                     output.c_str(), c.line, c.number, c.sex, record.path.c_str(),
                                     record.zw ? "female" : "male", letter, why));
    // Chromosome numbers start at 1, so a record that names no sex chromosome (0) never matches
    // here.
    if (!c.sex && c.number == record.sexchromosome)
      throw inputerror(formatmessage("%s, line %ld: the run record %s names chromosome %d the sex chromosome, but its "
                                     "chromosome line has no %c; %s",
                                     output.c_str(), c.line, record.path.c_str(), c.number, letter, why));
  }
}

double steporrecord(const outputfile& file, const std::string& output, double given, const char* program) {
  recordsettings record;
  try {
    record = readrunrecord(output);
  } catch (const inputerror&) {
    // When the error is swallowed, `record` keeps its defaults with `found` false, and the check
    // below passes. That check stands outside the try, so a readable record that disagrees with
    // the file is refused even when a step is given.
    if (!(given > 0)) throw;  // a record that --step makes needless is not read
  }
  checkrecordagrees(file, output, record);
  if (given > 0) return given;
  if (record.found) return record.step;
  std::fprintf(stderr, "%s: no --step and no run record beside \"%s\": positions are in grid steps\n", program,
               output.c_str());
  return 0;
}
