/*
 * Reads text input line by line and turns it into fields, tables and numbers. Lines come from
 * linereader, which strips their endings and counts them; readtable takes the first line that is
 * not blank as the header, picks the separator from it and splits each later line the same way.
 * The number parsers report failure through their result, while unreadable files and malformed
 * tables throw inputerror with the place. File handles are opened here but not closed by these
 * functions, so closing them is left to the caller.
 */
#include "import/textinput.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "model/inputerror.h"

namespace importer {

// Never returns null: a failure throws with the system's reason.
FILE* openinput(const std::string& path, const char* what) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) throw inputerror(formatmessage("cannot open %s \"%s\": %s", what, path.c_str(), strerror(errno)));
  return f;
}

bool linereader::next(std::string& line) {
  // Cleared so that an error left from an earlier call cannot be given as the reason; if the read
  // sets none, EIO stands in.
  errno = 0;
  const ssize_t n = getline(&buf_, &cap_, f_);
  // A negative result means either the end of the file or a failure, and only ferror tells them
  // apart. At the end the line is emptied, which readtable's test for an empty table depends on.
  if (n < 0) {
    if (ferror(f_))
      throw inputerror(formatmessage("%s, line %ld: the file cannot be read: %s", name_.c_str(), number_ + 1,
                                     strerror(errno ? errno : EIO)));
    line.clear();
    return false;
  }
  size_t len = (size_t)n;
  if (len > 0 && buf_[len - 1] == '\n') len--;
  // Looked at after the newline is gone, so "id\r\n" and "id\n" both give "id".
  if (len > 0 && buf_[len - 1] == '\r') len--;
  size_t from = 0;
  // Counts the line and, on the first one only, skips a UTF-8 byte order mark, which would
  // otherwise stick to the first column name and keep it from matching.
  if (number_++ == 0 && len >= 3 && memcmp(buf_, "\xEF\xBB\xBF", 3) == 0) from = 3;
  line.assign(buf_ + from, len - from);
  return true;
}

std::string linereader::where() const { return formatmessage("%s, line %ld", name_.c_str(), number_); }

// A run of blanks is one separator and blanks at the ends give no empty fields. The views point
// into the caller's text and are valid only as long as it is.
void splitwhite(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  size_t i = 0, n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) i++;
    if (i == n) break;
    size_t j = i;
    while (j < n && line[j] != ' ' && line[j] != '\t') j++;
    fields.push_back(line.substr(i, j - i));
    i = j;
  }
}

namespace {

std::string trimmed(std::string s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) a++;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) b--;
  return s.substr(a, b - a);
}

}  // namespace

// Walks the line once in two states, inside quotes or outside. Text in quotes keeps its blanks and
// separators, and a doubled quote in it stands for one; other fields are trimmed. So a, "x, y" ,b
// gives three fields: a, then x, y, then b. An empty line gives one empty field, and a trailing
// separator adds one.
std::vector<std::string> splitdelimited(std::string_view line, char sep) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false, wasquoted = false;
  for (size_t i = 0; i < line.size(); i++) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field.push_back('"');
        i++;
      } else if (c == '"') {
        quoted = false;
      } else {
        field.push_back(c);
      }
    } else if (c == '"' && trimmed(field).empty()) {
      quoted = wasquoted = true;
      field.clear();
    } else if (c == sep) {
      fields.push_back(wasquoted ? field : trimmed(field));
      field.clear();
      wasquoted = false;
    } else if (!(wasquoted && (c == ' ' || c == '\t'))) {
      field.push_back(c);
    }
  }
  fields.push_back(wasquoted ? field : trimmed(field));
  return fields;
}

bool blankline(std::string_view line) {
  // An empty line counts as blank. The cast matters because isspace is undefined for negative char
  // values.
  for (char c : line)
    if (!isspace((unsigned char)c)) return false;
  return true;
}

int texttable::column(std::initializer_list<const char*> names) const {
  for (size_t i = 0; i < header.size(); i++)
    for (const char* n : names)
      if (lower(header[i]) == lower(n)) return (int)i;
  return -1;
}

std::string texttable::where(size_t row) const { return formatmessage("%s, line %ld", name.c_str(), lines[row]); }

namespace {

std::vector<std::string> tablefields(const std::string& line, char sep) {
  if (sep != ' ') return splitdelimited(line, sep);
  std::vector<std::string_view> views;
  splitwhite(line, views);
  return std::vector<std::string>(views.begin(), views.end());
}

}  // namespace

texttable readtable(FILE* f, const std::string& name, const char* what) {
  texttable t;
  t.name = name;
  linereader in(f, name);
  std::string line;
  // Stops with the header in line, or at the end of the file with line emptied, so the one test
  // below covers both an empty file and one of blank lines.
  while (in.next(line) && blankline(line)) {
  }
  if (blankline(line))
    throw inputerror(
        formatmessage("%s: the %s is empty: a header line of column names was expected", name.c_str(), what));
  const char sep = line.find('\t') != std::string::npos ? '\t' : line.find(',') != std::string::npos ? ',' : ' ';
  t.header = tablefields(line, sep);
  while (in.next(line)) {
    if (blankline(line)) continue;
    std::vector<std::string> fields = tablefields(line, sep);
    // Equal widths are what allow a column index from the header to be used on any row without a
    // check.
    if (fields.size() != t.header.size())
      throw inputerror(formatmessage("%s: %zu fields, but the header (line 1) names %zu columns", in.where().c_str(),
                                     fields.size(), t.header.size()));
    t.rows.push_back(std::move(fields));
    // lines runs parallel to rows. Skipped blank lines make row index and line number drift apart,
    // so where() needs the stored number.
    t.lines.push_back(in.number());
  }
  return t;
}

// The whole text must be the number: "12x" and a value too large for long long both give false. A
// leading plus is skipped by hand as from_chars does not take one. After false, value must not be
// used.
bool parseinteger(std::string_view text, long long& value) {
  if (text.empty()) return false;
  const char* b = text.data();
  const char* e = b + text.size();
  if (*b == '+') b++;
  const auto r = std::from_chars(b, e, value);
  return r.ec == std::errc() && r.ptr == e && b != e;
}

bool parsenumber(std::string_view text, double& value) {
  if (text.empty()) return false;
  const char* b = text.data();
  const char* e = b + text.size();
  if (*b == '+') b++;
  const auto r = std::from_chars(b, e, value);
  // from_chars also accepts "inf" and "nan", which the last test turns away.
  return r.ec == std::errc() && r.ptr == e && b != e && std::isfinite(value);
}

std::string shown(std::string_view text) {
  std::string s;
  for (char c : text) {
    // Cuts after 60 characters, so a message stays short whatever the input holds, and unprintable
    // bytes become question marks.
    if (s.size() >= 60) {
      s += "...";
      break;
    }
    s.push_back(isprint((unsigned char)c) ? c : '?');
  }
  return s;
}

std::string lower(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

}  // namespace importer
