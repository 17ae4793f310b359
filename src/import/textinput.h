#pragma once
// Text input of the converter: files read line by line with their line
// numbers, fields split at white space or at a delimiter (with double
// quotes), tables with a header line, and numbers read whole.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace importer {

// Opens `path` for reading; throws inputerror ("cannot open WHAT "PATH":
// REASON") when it cannot be opened.
FILE* openinput(const std::string& path, const char* what);

// Closes the stream when it goes.
struct fileguard {
  FILE* f;
  explicit fileguard(FILE* file) : f(file) {}
  ~fileguard() {
    if (f) fclose(f);
  }
  fileguard(const fileguard&) = delete;
  fileguard& operator=(const fileguard&) = delete;
};

// Reads a text file line by line: the line end (LF or CR LF) is removed and a
// UTF-8 byte order mark at the start of the file is skipped.
class linereader {
 public:
  linereader(FILE* f, std::string name) : f_(f), name_(std::move(name)) {}
  ~linereader() { free(buf_); }
  linereader(const linereader&) = delete;
  linereader& operator=(const linereader&) = delete;
  // The next line; false at the end of the file. A read error is refused.
  bool next(std::string& line);
  long number() const { return number_; }
  const std::string& name() const { return name_; }
  // "NAME, line N" of the line last read.
  std::string where() const;

 private:
  FILE* f_;
  std::string name_;
  long number_ = 0;
  char* buf_ = nullptr;
  size_t cap_ = 0;
};

// The fields of `line` between runs of spaces and tabs.
void splitwhite(std::string_view line, std::vector<std::string_view>& fields);
// The fields of a line separated by `sep`, each optionally in double quotes
// ("" for a quote inside); leading and trailing spaces of a field removed.
std::vector<std::string> splitdelimited(std::string_view line, char sep);
// Whether a line holds nothing but white space.
bool blankline(std::string_view line);

// A table with a header line: comma-separated, or tab-separated when the
// header holds a tab, or separated by white space when it holds neither.
struct texttable {
  std::string name;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;  // as many fields as the header
  std::vector<long> lines;                     // the line of each row
  // The index of the first header field equal to one of `names` (case
  // ignored), or -1.
  int column(std::initializer_list<const char*> names) const;
  std::string where(size_t row) const;
};
// Reads a whole table; blank lines are passed over, a row with another
// number of fields than the header is refused.
texttable readtable(FILE* f, const std::string& name, const char* what);

// Numbers read whole: no sign or text around them.
bool parseinteger(std::string_view text, long long& value);
bool parsenumber(std::string_view text, double& value);
// `text` with characters that are not printable shown as '?', at most 60 of them.
std::string shown(std::string_view text);
// The lower-case copy of `text`.
std::string lower(std::string_view text);

}  // namespace importer
