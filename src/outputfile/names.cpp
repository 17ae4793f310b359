/*
 * Reads two tab-separated tables with a header line, one naming individuals and one naming
 * markers, and answers lookups in them. Both readers find their columns in the header first, then
 * take the rows in turn, and throw inputerror at the first row they cannot use. The lookups rest
 * on what reading sets up: whether an id needs its family to be unique, and markers sorted by
 * position within chromosomes numbered from 1.
 */
#include "outputfile/names.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "model/inputerror.h"

namespace {

// The lines of a tab-separated table, each split at its tabs; a CR before
// the line end is dropped.
class tablereader {
 public:
  // Keeps the pointers only: the caller closes the file and keeps the name alive.
  tablereader(FILE* f, const char* name) : f_(f), name_(name) {}
  ~tablereader() { free(buf_); }
  // A copy would free the getline buffer a second time.
  tablereader(const tablereader&) = delete;
  tablereader& operator=(const tablereader&) = delete;

  // The next line that is not empty; false at the end of the file.
  bool next(std::vector<std::string>& fields) {
    for (;;) {
      errno = 0;
      const ssize_t n = getline(&buf_, &size_, f_);
      if (n < 0) {
        if (ferror(f_)) throw inputerror(formatmessage("%s: reading failed: %s", name_, strerror(errno)));
        return false;
      }
      // Empty lines count too, so that messages give the line number an editor shows.
      line_++;
      // Built from the length getline returns, so a NUL inside the line is kept for the check
      // below.
      std::string text(buf_, (size_t)n);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (!text.empty() && text.back() == '\r') text.pop_back();
      if (text.find('\0') != std::string::npos)
        throw inputerror(formatmessage("%s, line %ld: a NUL byte; the table is not text", name_, line_));
      if (text.empty()) continue;
      fields.clear();
      size_t from = 0;
      // Empty fields are kept: "a", tab, tab, "b" gives three fields, and a tab at the end adds an
      // empty last one.
      for (;;) {
        const size_t tab = text.find('\t', from);
        fields.push_back(text.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) break;
        from = tab + 1;
      }
      return true;
    }
  }

  long line() const { return line_; }
  const char* name() const { return name_; }

 private:
  FILE* f_;
  const char* name_;
  char* buf_ = nullptr;
  size_t size_ = 0;
  long line_ = 0;
};

// The places of the named columns in the header; a required one that is
// missing is refused.
std::map<std::string, int> findcolumns(const tablereader& in, const std::vector<std::string>& header,
                                       const std::vector<std::string>& required,
                                       const std::vector<std::string>& optional) {
  // Maps each known column name to its index from 0, so columns may stand in any order. Names in
  // neither list are passed over, even when repeated.
  std::map<std::string, int> at;
  for (size_t k = 0; k < header.size(); k++) {
    std::string h = header[k];
    if (k == 0 && h.compare(0, 3, "\xEF\xBB\xBF") == 0) h = h.substr(3);  // a byte order mark
    for (const auto* names : {&required, &optional})
      if (std::find(names->begin(), names->end(), h) != names->end()) {
        if (at.count(h))
          throw inputerror(formatmessage("%s, line %ld: the column \"%s\" is named twice", in.name(), in.line(),
                                         h.c_str()));
        at[h] = (int)k;
      }
  }
  for (const std::string& r : required)
    if (!at.count(r)) {
      std::string all;
      for (const std::string& n : required) all += (all.empty() ? "" : ", ") + n;
      throw inputerror(formatmessage("%s, line %ld: the header has no column \"%s\" (it needs %s, separated by tabs)",
                                     in.name(), in.line(), r.c_str(), all.c_str()));
    }
  return at;
}

// An absent optional column is passed as k = -1 and reads as empty; the static string keeps the
// returned reference valid. A short row is refused: index 3 in a row of 3 fields reports 3 where
// at least 4 are needed.
const std::string& field(const tablereader& in, const std::vector<std::string>& row, int k) {
  static const std::string none;
  if (k < 0) return none;
  if ((size_t)k >= row.size())
    throw inputerror(formatmessage("%s, line %ld: %zu fields where the header has at least %d", in.name(), in.line(),
                                   row.size(), k + 1));
  return row[(size_t)k];
}

// Accepts least to 2147483647, so callers can cast the result to int without loss. Empty text is
// tested first because end is then still null. strtoll skips leading blanks, but whatever follows
// the digits is refused, as in "7x".
long long wholenumber(const tablereader& in, const std::string& text, const char* what, long long least) {
  char* end = nullptr;
  errno = 0;
  const long long v = text.empty() ? 0 : strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || v < least || v > 2147483647LL)
    throw inputerror(formatmessage("%s, line %ld: the %s \"%s\" is not a whole number of at least %lld", in.name(),
                                   in.line(), what, text.c_str(), least));
  return v;
}

double position(const tablereader& in, const std::string& text) {
  char* end = nullptr;
  const double v = text.empty() ? NAN : strtod(text.c_str(), &end);
  // strtod also reads "inf" and "nan", and turns an overflowing number into infinity; isfinite
  // refuses them all.
  if (text.empty() || *end != '\0' || !std::isfinite(v))
    throw inputerror(formatmessage("%s, line %ld: the position \"%s\" is not a number of cM", in.name(), in.line(),
                                   text.c_str()));
  return v;
}

FILE* openforreading(const std::string& path, const char* what) {
  FILE* f = fopen(path.c_str(), "r");
  if (!f) throw inputerror(formatmessage("cannot open the %s \"%s\": %s", what, path.c_str(), strerror(errno)));
  return f;
}

// Closes the file whether the reader returns or throws, and passes the exception on unchanged.
template <class T>
T readfromfile(const std::string& path, const char* what, T (*read)(FILE*, const char*)) {
  FILE* f = openforreading(path, what);
  try {
    T t = read(f, path.c_str());
    fclose(f);
    return t;
  } catch (...) {
    fclose(f);
    throw;
  }
}

}  // namespace

const idname* idtable::find(int number) const {
  const auto it = byNumber.find(number);
  return it == byNumber.end() ? nullptr : &it->second;
}

std::string idtable::name(int number) const {
  const idname* n = find(number);
  return n ? n->id : std::to_string(number);
}

std::string idtable::label(int number) const {
  const idname* n = find(number);
  if (!n) return std::to_string(number);
  return needsfamily && !n->family.empty() ? n->family + "/" + n->id : n->id;
}

// Returns 0 for an unknown name and -1 for one that several rows share; real numbers start at 1,
// so neither can be mistaken for an individual. When ids repeat across families the family must
// match too; otherwise it is ignored.
int idtable::number(const std::string& family, const std::string& id) const {
  const auto& names = needsfamily ? byPair : byId;
  const auto it = names.find(needsfamily ? family + '\t' + id : id);
  return it == names.end() ? 0 : it->second;
}

namespace {

// Adds a name to a reverse index; a name met twice stands for no one.
void addname(std::unordered_map<std::string, int>& names, const std::string& key, int number) {
  // emplace leaves an existing entry alone, so the second and any later row with the same key set
  // it to -1.
  const auto [it, fresh] = names.emplace(key, number);
  if (!fresh) it->second = -1;
}

}  // namespace

idtable readidtable(FILE* f, const char* name) {
  tablereader in(f, name);
  std::vector<std::string> row;
  if (!in.next(row)) throw inputerror(formatmessage("%s: the ids table is empty (it needs a header line)", name));
  const auto at = findcolumns(in, row, {"number", "id"}, {"family", "sex"});
  const int family = at.count("family") ? at.at("family") : -1;
  const int sex = at.count("sex") ? at.at("sex") : -1;
  idtable t;
  t.path = name;
  t.hassex = sex >= 0;
  std::map<std::string, std::set<std::string>> families;  // id -> its families
  while (in.next(row)) {
    const int number = (int)wholenumber(in, field(in, row, at.at("number")), "number", 1);
    idname n{field(in, row, family), field(in, row, at.at("id"))};
    // A row that stops before the sex column (the column is not needed
    // everywhere) leaves the sex unknown.
    if (sex >= 0 && (size_t)sex < row.size()) n.sex = row[(size_t)sex];
    if (n.id.empty()) throw inputerror(formatmessage("%s, line %ld: the id is empty", name, in.line()));
    // A set, so an id repeated within one family counts that family once and does not make
    // families necessary.
    families[n.id].insert(n.family);
    // Both keys are copied here because n is moved into the table next. The tab cannot occur
    // inside a field, so two different pairs never give the same key.
    const std::string id = n.id, pair = n.family + '\t' + n.id;
    if (!t.byNumber.emplace(number, std::move(n)).second)
      throw inputerror(formatmessage("%s, line %ld: the number %d is listed twice", name, in.line(), number));
    addname(t.byId, id, number);
    addname(t.byPair, pair, number);
  }
  // One id found in two families switches the whole table to names with a family.
  for (const auto& [id, fams] : families)
    if (fams.size() > 1) t.needsfamily = true;
  return t;
}

// Returns 1 for male, 2 for female, 0 for unknown or blank and -1 for text it does not recognise.
// Blanks around the word and its case do not matter: " Male " becomes "male" and gives 1.
int sexcode(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
  if (first == std::string::npos) return 0;
  std::string t = text.substr(first, last - first + 1);
  for (char& ch : t) ch = (char)std::tolower((unsigned char)ch);
  if (t == "na" || t == "0") return 0;
  if (t == "1" || t == "m" || t == "male") return 1;
  if (t == "2" || t == "f" || t == "female") return 2;
  return -1;
}

// The parameter type of readfromfile selects the overload that takes a FILE*, so this does not
// call itself.
idtable readidtable(const std::string& path) { return readfromfile(path, "ids table", readidtable); }

const namedchromosome* markertable::chromosome(int number) const {
  return number >= 1 && (size_t)number <= chromosomes.size() ? &chromosomes[(size_t)number - 1] : nullptr;
}

// Positions are compared within 1e-6 cM, not for equality, so small rounding differences still
// match.
const markername* markertable::at(int number, double cm) const {
  const markername* m = nearest(number, cm);
  return m && std::fabs(m->cm - cm) <= 1e-6 ? m : nullptr;
}

std::string markertable::namesat(int number, double cm) const {
  std::string names;
  if (const namedchromosome* c = chromosome(number))
    for (const markername& m : c->markers)
      if (std::fabs(m.cm - cm) <= 1e-6) {
        if (!names.empty()) names += ';';
        names += m.name;
      }
  return names;
}

// The strict comparison keeps the first of equally near markers: with markers at 10 and 20, a
// query at 15 gives the one at 10. Null when the chromosome is unknown or has no markers.
const markername* markertable::nearest(int number, double cm) const {
  const namedchromosome* c = chromosome(number);
  if (!c || c->markers.empty()) return nullptr;
  const markername* best = nullptr;
  for (const markername& m : c->markers)
    if (!best || std::fabs(m.cm - cm) < std::fabs(best->cm - cm)) best = &m;
  return best;
}

// Keeps overwriting as it goes, so the last match wins. With markers sorted at 1, 5, 5 and 9, a
// query at 5 gives the second marker at 5, while rightof gives the first. Null when every marker
// lies further right.
const markername* markertable::leftof(int number, double cm) const {
  const namedchromosome* c = chromosome(number);
  const markername* left = nullptr;
  if (c)
    for (const markername& m : c->markers)
      if (m.cm <= cm + 1e-6) left = &m;
  return left;
}

// Relies on the ascending order of the markers: the first match is the nearest one on this side.
const markername* markertable::rightof(int number, double cm) const {
  const namedchromosome* c = chromosome(number);
  if (c)
    for (const markername& m : c->markers)
      if (m.cm >= cm - 1e-6) return &m;
  return nullptr;
}

namespace {

markername markerrow(const tablereader& in, const std::vector<std::string>& row,
                     const std::map<std::string, int>& at) {
  markername m;
  m.column = (int)wholenumber(in, field(in, row, at.at("column")), "column", 1);
  m.name = field(in, row, at.at("name"));
  m.chromosome = field(in, row, at.at("chromosome"));
  m.cm = position(in, field(in, row, at.at("cm")));
  // An absent column, an empty field or "NA" leaves the base pair unset. When the header has the
  // column, a row that ends before it is refused by field.
  const std::string& bp = field(in, row, at.count("bp") ? at.at("bp") : -1);
  if (!bp.empty() && bp != "NA") m.bp = wholenumber(in, bp, "base pair", 0);
  if (m.name.empty()) throw inputerror(formatmessage("%s, line %ld: the marker name is empty", in.name(), in.line()));
  if (m.chromosome.empty())
    throw inputerror(formatmessage("%s, line %ld: the chromosome is empty", in.name(), in.line()));
  return m;
}

}  // namespace

markertable readmarkertable(FILE* f, const char* name) {
  tablereader in(f, name);
  std::vector<std::string> row;
  if (!in.next(row)) throw inputerror(formatmessage("%s: the markers table is empty (it needs a header line)", name));
  const auto at = findcolumns(in, row, {"column", "name", "chromosome", "cm"}, {"bp"});
  // Keyed by column, so the rows may come in any order and are still taken in column order below.
  std::map<int, markername> bycolumn;
  std::map<int, long> lineof;
  while (in.next(row)) {
    markername m = markerrow(in, row, at);
    // Saved before the move, for the message and the line record.
    const int column = m.column;
    if (!bycolumn.emplace(column, std::move(m)).second)
      throw inputerror(formatmessage("%s, line %ld: the column %d is listed twice (first on line %ld)", name,
                                     in.line(), column, lineof[column]));
    lineof[column] = in.line();
  }
  markertable t;
  t.path = name;
  std::map<std::string, size_t> chromosomeof;
  // Chromosomes are numbered by first appearance in column order, not by name: if column 1 lies on
  // chromosome "7" and column 2 on "3", "7" is number 1 and "3" is number 2.
  for (auto& [column, m] : bycolumn) {
    auto it = chromosomeof.find(m.chromosome);
    if (it == chromosomeof.end()) {
      // Stores an index, not a pointer, because the vector of chromosomes may move its elements as
      // it grows.
      it = chromosomeof.emplace(m.chromosome, t.chromosomes.size()).first;
      t.chromosomes.push_back(namedchromosome{m.chromosome, {}});
    }
    if (m.bp >= 0) t.hasbp = true;
    t.chromosomes[it->second].markers.push_back(std::move(m));
  }
  // The position lookups need this order. The stable sort leaves markers at the same position in
  // column order, which is also the order in which namesat joins them.
  for (namedchromosome& c : t.chromosomes)
    std::stable_sort(c.markers.begin(), c.markers.end(),
                     [](const markername& a, const markername& b) { return a.cm < b.cm; });
  return t;
}

markertable readmarkertable(const std::string& path) { return readfromfile(path, "markers table", readmarkertable); }
