#include "qtl/phenotypes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "model/inputerror.h"

namespace {

// The text as it stands, shortened and with control characters replaced, for messages.
std::string quote(const std::string& text) {
  std::string s;
  for (char ch : text.substr(0, 40)) s += (ch >= ' ' && ch != 127) || ch < 0 ? ch : '?';
  if (text.size() > 40) s += "...";
  return "\"" + s + "\"";
}

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) a++;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) b--;
  return s.substr(a, b - a);
}

class tablereader {
 public:
  tablereader(FILE* f, const char* name) : f_(f), name_(name ? name : "phenotype file") {}

  // The next line without its line end (and a CR before it); false at end of
  // file. A NUL byte (UTF-16 text) or a CR inside the line (a file whose lines
  // end in a CR alone) is refused.
  bool next(std::string& line) {
    line.clear();
    bool any = false;
    for (int ch; (ch = getc(f_)) != EOF;) {
      any = true;
      if (ch == '\n') break;
      line += (char)ch;
    }
    if (!any) {
      if (ferror(f_))
        throw inputerror(formatmessage("%s, line %ld: reading failed: %s", name_.c_str(), line_ + 1, strerror(errno)));
      return false;
    }
    line_++;
    if (line_ == 1 && (line.compare(0, 2, "\xFF\xFE") == 0 || line.compare(0, 2, "\xFE\xFF") == 0))
      fail("the file is in UTF-16 (it starts with a UTF-16 byte order mark); UTF-16 is not read, save it as UTF-8");
    if (line.find('\0') != std::string::npos)
      fail("the line holds a NUL byte, as text in UTF-16 does; UTF-16 is not read, save the file as UTF-8");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find('\r') != std::string::npos)
      fail("the lines end in a carriage return (CR) alone, as in old Mac text files; save the file with line ends "
           "of LF or CR LF");
    return true;
  }

  // The fields of a line: separated by `sep`, each trimmed of blanks, a field
  // in double quotes taken as written inside them ("" for a quote).
  std::vector<std::string> split(const std::string& line, char sep) const {
    std::vector<std::string> out;
    size_t i = 0;
    for (;;) {
      std::string field;
      size_t j = i;
      while (j < line.size() && line[j] != sep && (line[j] == ' ' || line[j] == '\t')) j++;
      if (j < line.size() && line[j] == '"') {
        j++;
        for (;;) {
          if (j >= line.size()) fail("a field that opens a double quote must close it on the same line");
          if (line[j] == '"') {
            if (j + 1 < line.size() && line[j + 1] == '"') {
              field += '"';
              j += 2;
              continue;
            }
            j++;
            break;
          }
          field += line[j++];
        }
        while (j < line.size() && line[j] != sep && (line[j] == ' ' || line[j] == '\t')) j++;
        if (j < line.size() && line[j] != sep)
          fail("text after the closing double quote of field " + std::to_string(out.size() + 1));
      } else {
        while (j < line.size() && line[j] != sep) j++;
        field = trim(line.substr(i, j - i));
      }
      out.push_back(field);
      if (j >= line.size()) break;
      i = j + 1;
    }
    return out;
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw inputerror(formatmessage("%s, line %ld: %s", name_.c_str(), line_, what.c_str()));
  }

  long line() const { return line_; }
  const std::string& name() const { return name_; }

 private:
  FILE* f_;
  std::string name_;
  long line_ = 0;
};

bool blank(const std::string& line) {
  for (char ch : line)
    if (ch != ' ' && ch != '\t' && ch != ',') return false;
  return true;
}

bool missing(const std::string& field) { return field.empty() || field == "NA"; }

// What tells the levels of a factor apart: the text, or, for text that reads
// whole as a finite number, the number (so that "2" and "2.0" are one level).
std::string levelkey(const std::string& text) {
  char* end = nullptr;
  const double v = strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return "t" + text;
  char buf[40];
  snprintf(buf, sizeof buf, "n%.17g", v == 0 ? 0.0 : v);
  return buf;
}

// The places in the header of the columns asked for.
struct tablecolumns {
  size_t id = 0;
  std::vector<size_t> numeric, factors;
};

// Finds the columns asked for in the header just read; refuses a name that is
// missing or named twice, an unnamed id column (R's row numbers) when none is
// named, and the id column asked for as a value.
tablecolumns findcolumns(const tablereader& in, const std::vector<std::string>& header, const std::string& idcolumn,
                         const std::vector<std::string>& numeric, const std::vector<std::string>& factors) {
  const long headerline = in.line();
  std::string names;
  for (size_t i = 0; i < header.size(); i++) names += (i ? ", " : "") + header[i];
  auto column = [&](const std::string& want, const char* role) -> size_t {
    size_t found = header.size();
    for (size_t i = 0; i < header.size(); i++) {
      if (header[i] != want) continue;
      if (found < header.size())
        throw inputerror(formatmessage("%s, line %ld: the header names column \"%s\" twice (columns %zu and %zu)",
                                       in.name().c_str(), headerline, want.c_str(), found + 1, i + 1));
      found = i;
    }
    if (found == header.size())
      throw inputerror(formatmessage("%s, line %ld: no column \"%s\" (%s); the header names: %s", in.name().c_str(),
                                     headerline, want.c_str(), role, names.c_str()));
    return found;
  };
  tablecolumns cols;
  cols.id = idcolumn.empty() ? 0 : column(idcolumn, "the individual numbers, --id");
  if (idcolumn.empty() && header[0].empty())
    in.fail("the first column, which holds the individual numbers, has no name; a file written by R's write.csv "
            "holds row numbers there: write it with row.names = FALSE, or name the column of the individual "
            "numbers with --id NAME");
  auto notid = [&](size_t col, const char* role) {
    if (col == cols.id)
      in.fail(formatmessage("column \"%s\" holds the individual numbers (%s), so it cannot be %s",
                            header[col].c_str(), idcolumn.empty() ? "the first column" : "--id", role));
    return col;
  };
  for (const std::string& c : numeric)
    cols.numeric.push_back(notid(column(c, "a trait or covariate"), "a trait or covariate"));
  for (const std::string& c : factors) cols.factors.push_back(notid(column(c, "a factor"), "a factor"));
  return cols;
}

// The program's number of a row's original id through the ids table (with the
// row's family where ids need it); refuses an id the table does not name.
int numberofname(const tablereader& in, const idtable& names, const std::string& family, const std::string& id) {
  const std::string who = names.needsfamily ? quote(id) + " of family " + quote(family) : quote(id);
  const int number = names.number(family, id);
  if (number == 0) in.fail("the individual " + who + " is not in the ids table " + names.path);
  if (number < 0) in.fail("the individual " + who + " is listed more than once in the ids table " + names.path);
  return number;
}

// The column of the families, where the ids table needs them; header.size() otherwise.
size_t familycolumn(const tablereader& in, const std::vector<std::string>& header, const idtable* names) {
  if (!names || !names->needsfamily) return header.size();
  const size_t at = (size_t)(std::find(header.begin(), header.end(), "family") - header.begin());
  if (at == header.size())
    in.fail("the ids of the ids table " + names->path +
            " repeat across families, so the header needs a column \"family\" beside the ids");
  return at;
}

}  // namespace

// The individual of a row: its number in the id column, or with a names
// table the program's number of the original id (of its family, where ids
// repeat across families).
long long rowid(tablereader& in, const std::vector<std::string>& fields, size_t idcol, const std::string& idname,
                size_t famcol, const idtable* names) {
  const std::string& idtext = fields[idcol];
  if (names) {
    if (missing(idtext)) in.fail("no individual id in " + idname);
    return numberofname(in, *names, famcol < fields.size() ? fields[famcol] : std::string(), idtext);
  }
  if (missing(idtext)) in.fail("no individual number in " + idname);
  errno = 0;
  char* end = nullptr;
  const long long id = strtoll(idtext.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || id < INT_MIN || id > INT_MAX)
    in.fail("the individual number " + quote(idtext) + " in " + idname + " is not a whole number");
  return id;
}

phenotable readphenotypes(FILE* f, const char* name, const std::string& idcolumn,
                          const std::vector<std::string>& numeric, const std::vector<std::string>& factors,
                          const idtable* names) {
  tablereader in(f, name);
  phenotable t;
  t.path = in.name();
  std::string line;
  do {
    if (!in.next(line))
      throw inputerror(formatmessage("%s: the file is empty; it should start with a header line of column names",
                                     in.name().c_str()));
  } while (blank(line));
  // Spreadsheets may start the file with a byte order mark.
  if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
  const char sep = line.find('\t') != std::string::npos ? '\t' : ',';
  t.header = in.split(line, sep);

  const tablecolumns cols = findcolumns(in, t.header, idcolumn, numeric, factors);
  const size_t idcol = cols.id;
  const std::vector<size_t>& numcols = cols.numeric;
  const std::vector<size_t>& faccols = cols.factors;
  const std::string idname =
      t.header[idcol].empty() ? "column " + std::to_string(idcol + 1) : "column \"" + t.header[idcol] + "\"";
  const size_t famcol = familycolumn(in, t.header, names);

  t.numeric.assign(numeric.size(), {});
  t.factor.assign(factors.size(), {});
  t.levels.assign(factors.size(), {});
  std::vector<std::unordered_map<std::string, int>> levelindex(factors.size());
  std::unordered_map<int, long> seen;

  while (in.next(line)) {
    if (blank(line)) continue;
    const std::vector<std::string> fields = in.split(line, sep);
    if (fields.size() != t.header.size())
      in.fail(formatmessage("%zu field%s, but the header has %zu columns", fields.size(), fields.size() == 1 ? "" : "s",
                            t.header.size()));

    const long long id = rowid(in, fields, idcol, idname, famcol, names);
    const auto [at, fresh] = seen.emplace((int)id, in.line());
    if (!fresh && names)
      in.fail(formatmessage("individual %s has a second row (the first is on line %ld)",
                            names->label((int)id).c_str(), at->second));
    if (!fresh) in.fail(formatmessage("individual %lld has a second row (the first is on line %ld)", id, at->second));
    t.ids.push_back((int)id);
    t.lines.push_back(in.line());

    for (size_t k = 0; k < numcols.size(); k++) {
      const std::string& text = fields[numcols[k]];
      double v = NAN;
      if (!missing(text)) {
        char* end = nullptr;
        v = strtod(text.c_str(), &end);
        if (*end != '\0' || !std::isfinite(v))
          in.fail("column \"" + numeric[k] + "\": " + quote(text) +
                  " is not a number (write a missing value as NA or an empty field)");
      }
      t.numeric[k].push_back(v);
    }
    for (size_t k = 0; k < faccols.size(); k++) {
      const std::string& text = fields[faccols[k]];
      int level = -1;
      if (!missing(text)) {
        const auto [it, added] = levelindex[k].emplace(levelkey(text), (int)t.levels[k].size());
        if (added) t.levels[k].push_back(text);
        level = it->second;
      }
      t.factor[k].push_back(level);
    }
  }
  return t;
}

phenotable readphenotypes(const std::string& path, const std::string& idcolumn,
                          const std::vector<std::string>& numeric, const std::vector<std::string>& factors,
                          const idtable* names) {
  FILE* f = fopen(path.c_str(), "r");
  if (!f) throw inputerror(formatmessage("cannot open phenotype file \"%s\": %s", path.c_str(), strerror(errno)));
  try {
    phenotable t = readphenotypes(f, path.c_str(), idcolumn, numeric, factors, names);
    fclose(f);
    return t;
  } catch (...) {
    fclose(f);
    throw;
  }
}
