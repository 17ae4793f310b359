// The pedigree table, the table of founder lines and the genetic map.

#include "import/tables.h"

#include <algorithm>

#include "import/markers.h"
#include "import/textinput.h"
#include "model/inputerror.h"

namespace importer {

namespace {

// For columns the table cannot do without. The names are aliases, and the error cites the first of
// them, so the preferred name belongs at the front.
int requiredcolumn(const texttable& t, std::initializer_list<const char*> names, const char* what) {
  const int c = t.column(names);
  if (c < 0)
    throw inputerror(
        formatmessage("%s, line 1: the header names no column %s (it needs %s)", t.name.c_str(), *names.begin(), what));
  return c;
}

// A column of -1, which texttable::column returns for an absent one, reads as an empty field, so
// optional columns need no test at the call. Other indexes are in range because readtable gives
// every row the header's width.
std::string field(const texttable& t, size_t row, int column) {
  return column < 0 ? std::string() : t.rows[row][(size_t)column];
}

// Folds the spellings of an unknown parent into the empty string, so later code has one case to
// test.
std::string parentfield(const std::string& s) { return s == "0" || s == "NA" ? std::string() : s; }

// Compares in lower case, so "M", "Male" and "NA" all match. A table without a sex column yields 0
// for everyone through field(), whereas an unlisted spelling is refused and not taken as unknown.
int sexfield(const texttable& t, size_t row, int column) {
  const std::string v = lower(field(t, row, column));
  if (v == "1" || v == "m" || v == "male") return 1;
  if (v == "2" || v == "f" || v == "female") return 2;
  if (v.empty() || v == "0" || v == "na") return 0;
  throw inputerror(formatmessage("%s: the sex \"%s\" is none of 1, 2, 0, M, F, male, female, NA", t.where(row).c_str(),
                                 shown(field(t, row, column)).c_str()));
}

}  // namespace

// Rows keep the table's order, and nothing here checks that ids are unique or that parents have
// rows of their own.
std::vector<individual> readpedigreetable(FILE* f, const std::string& name) {
  const texttable t = readtable(f, name, "pedigree table");
  const char* need = "id, sire and dam";
  const int id = requiredcolumn(t, {"id"}, need), sire = requiredcolumn(t, {"sire", "father"}, need),
            dam = requiredcolumn(t, {"dam", "mother"}, need);
  const int sex = t.column({"sex"}), line = t.column({"line"}), family = t.column({"family"});
  std::vector<individual> out;
  for (size_t r = 0; r < t.rows.size(); r++) {
    individual i;
    i.id = field(t, r, id);
    // parentfield turns these same spellings into "no parent", so an individual with such an id
    // could never be named as a sire or dam.
    if (i.id.empty() || i.id == "0" || i.id == "NA")
      throw inputerror(formatmessage("%s: the id \"%s\" is empty or stands for an unknown parent", t.where(r).c_str(),
                                     i.id.c_str()));
    i.family = field(t, r, family);
    i.father = parentfield(field(t, r, sire));
    i.mother = parentfield(field(t, r, dam));
    i.sex = sexfield(t, r, sex);
    i.line = field(t, r, line);
    if (i.line == "NA") i.line.clear();
    // Kept with each individual so that later errors can point to its line, as takesexes does.
    i.where = t.where(r);
    out.push_back(std::move(i));
  }
  return out;
}

std::vector<lineentry> readlinestable(FILE* f, const std::string& name) {
  const texttable t = readtable(f, name, "table of founder lines");
  const char* need = "id and line";
  const int id = requiredcolumn(t, {"id"}, need), line = requiredcolumn(t, {"line"}, need);
  const int family = t.column({"family"});
  std::vector<lineentry> out;
  for (size_t r = 0; r < t.rows.size(); r++) {
    // Aggregate initialisation: the values must follow the order of lineentry's members, and as
    // all four are strings the compiler would not notice a swap.
    lineentry e{field(t, r, family), field(t, r, id), field(t, r, line), t.where(r)};
    // A row without a line assigns nothing and is passed over, so the result may be shorter than
    // the table or even empty.
    if (e.line.empty() || e.line == "NA") continue;
    out.push_back(std::move(e));
  }
  return out;
}

namespace {

// The defaults serve a map without a header, whose columns must then be chromosome, bp and cM in
// this order.
struct mapcolumns {
  int chromosome = 0, bp = 1, cm = 2;
};

// The columns of a header line, or false when the line is a point itself.
bool mapheader(const std::vector<std::string>& f, mapcolumns& c, const std::string& where) {
  long long bp;
  if (f.size() >= 3 && parseinteger(f[1], bp)) return false;
  // The file's text is lowered but the names are not, so every alias has to be written in lower
  // case. The leftmost matching column wins.
  auto find = [&](std::initializer_list<const char*> names) {
    for (size_t i = 0; i < f.size(); i++)
      for (const char* n : names)
        if (lower(f[i]) == n) return (int)i;
    throw inputerror(
        formatmessage("%s: a header that names no column %s; the genetic map needs chromosome, bp and "
                      "cM",
                      where.c_str(), *names.begin()));
  };
  c.chromosome = find({"chromosome", "chr", "chrom"});
  c.bp = find({"bp", "pos", "position", "base pair"});
  c.cm = find({"cm", "genetic_map(cm)", "centimorgan"});
  return true;
}

// The views from splitwhite point into the line, so they are copied into strings that stay valid
// when the reader moves on.
std::vector<std::string> mapfields(const std::string& line, char sep) {
  if (sep != ' ') return splitdelimited(line, sep);
  std::vector<std::string_view> w;
  splitwhite(line, w);
  return std::vector<std::string>(w.begin(), w.end());
}

}  // namespace

// The first line that is not blank fixes the separator, the width and, if it is a header, the
// columns for the whole file. The FILE is read but not closed here.
geneticmap readgeneticmap(FILE* f, const std::string& name) {
  geneticmap g;
  g.name = name;
  linereader in(f, name);
  std::string line;
  char sep = 0;
  mapcolumns c;
  size_t width = 0;
  while (in.next(line)) {
    if (blankline(line)) continue;
    // A tab outranks a comma, and blanks separate only when neither occurs.
    if (!sep) sep = line.find('\t') != std::string::npos ? '\t' : line.find(',') != std::string::npos ? ',' : ' ';
    const std::vector<std::string> fl = mapfields(line, sep);
    if (width == 0) {
      width = fl.size();
      // A header is consumed here. A point falls through and is parsed like the lines after it, so
      // the first line of a map without a header is not lost.
      if (mapheader(fl, c, in.where())) continue;
    }
    // The rightmost column in use sets the fewest fields a line may have: the default columns 0, 1
    // and 2 need 3.
    const size_t need = (size_t)std::max({c.chromosome, c.bp, c.cm}) + 1;
    if (fl.size() != width || fl.size() < need)
      throw inputerror(formatmessage("%s: %zu fields, but the genetic map's lines have %zu (chromosome, bp, cM)",
                                     in.where().c_str(), fl.size(), std::max(width, need)));
    long long bp;
    double cm;
    if (!parseinteger(fl[(size_t)c.bp], bp))
      throw inputerror(formatmessage("%s: \"%s\" is not a whole number: a base pair was expected", in.where().c_str(),
                                     shown(fl[(size_t)c.bp]).c_str()));
    if (!parsenumber(fl[(size_t)c.cm], cm))
      throw inputerror(formatmessage("%s: \"%s\" is not a number: a position in cM was expected", in.where().c_str(),
                                     shown(fl[(size_t)c.cm]).c_str()));
    g.points[chromosomekey(fl[(size_t)c.chromosome])].push_back({bp, cm});
    g.count++;
  }
  if (g.count == 0) throw inputerror(formatmessage("%s: the genetic map holds no points", name.c_str()));
  // The sort is what interpolate's binary search relies on. Being stable, it leaves points at the
  // same base pair in file order, and interpolate then takes the last of them at that very
  // position.
  for (auto& [key, points] : g.points)
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return g;
}

// Needs at least one point and an ascending order by base pair; an empty vector would make front()
// undefined.
double interpolate(const std::vector<std::pair<long long, double>>& points, long long bp, bool& outside) {
  // Finds the first point strictly beyond bp, so a bp equal to a point has that point just before
  // it. At the last point after is end(), yet this is not outside, hence the second comparison
  // below.
  const auto after = std::upper_bound(points.begin(), points.end(), bp,
                                      [](long long x, const std::pair<long long, double>& p) { return x < p.first; });
  outside = after == points.begin() || (after == points.end() && bp > points.back().first);
  if (after == points.begin()) return points.front().second;
  const auto before = after - 1;
  if (after == points.end() || before->first == bp) return before->second;
  // Here before->first < bp < after->first, so the divisor is positive. Between (1000, 1.0) and
  // (3000, 2.0), bp 1500 gives t = 500 / 2000 = 0.25 and thus 1.25 cM.
  const double t = (double)(bp - before->first) / (double)(after->first - before->first);
  return before->second + (after->second - before->second) * t;
}

}  // namespace importer
