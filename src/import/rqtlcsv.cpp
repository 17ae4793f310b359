// R/qtl's csv format of an F2 intercross: a header of column names, a row of
// chromosomes (empty above the phenotype columns), a row of positions in cM,
// then one row per individual. The founders and F1 that the format leaves
// implicit become individuals of their own: two inbred founders of lines 1
// and 2 and two F1, heterozygous at every marker, the parents of every F2.

#include <algorithm>
#include <array>
#include <set>

#include "import/markers.h"
#include "import/readers.h"
#include "import/textinput.h"
#include "model/inputerror.h"

namespace importer {

namespace {

// The five genotype codes (AA, AB, BB, not BB, not AA) and what each stands for.
struct genotypecodes {
  std::array<std::string, 5> codes;
  std::string alleles[2] = {"A", "B"};
  std::string origin;  // for the report
};

const uint8_t PAIRS[5][2] = {{1, 1}, {1, 2}, {2, 2}, {1, 0}, {2, 0}};

bool missingcode(const std::string& s) { return s.empty() || s == "-" || s == "NA"; }

genotypecodes givencodes(const std::string& text) {
  genotypecodes g;
  const std::vector<std::string> f = splitdelimited(text, ',');
  if (f.size() != 3 && f.size() != 5)
    throw inputerror("--rqtl-genotypes needs three or five codes (AA,AB,BB or AA,AB,BB,notBB,notAA), not \"" + text +
                     "\"");
  for (size_t k = 0; k < f.size(); k++) g.codes[k] = f[k];
  g.origin = "given by --rqtl-genotypes: " + text;
  return g;
}

// The codes the file uses: R/qtl's defaults A, H, B, D, C, or those that
// write.cross makes of the allele letters X and Y (XX, XY, YY, not YY, not XX),
// with X, the first letter of the heterozygote, as line 1's allele.
genotypecodes filecodes(const std::set<std::string>& seen, const std::string& name) {
  genotypecodes g;
  g.codes = {"A", "H", "B", "D", "C"};
  g.origin = "R/qtl's defaults A, H, B, D (not BB), C (not AA)";
  bool defaults = true;
  for (const std::string& s : seen)
    if (s != "A" && s != "H" && s != "B" && s != "D" && s != "C") defaults = false;
  if (defaults) return g;
  for (const std::string& s : seen) {
    if (s.size() != 2 || s[0] == s[1]) continue;
    const std::string x(1, s[0]), y(1, s[1]);
    g.codes = {x + x, x + y, y + y, "not " + y + y, "not " + x + x};
    g.alleles[0] = x;
    g.alleles[1] = y;
    g.origin = "from the file: " + x + x + ", " + x + y + ", " + y + y + ", not " + y + y + ", not " + x + x +
               " (line 1's allele " + x + ", line 2's " + y + ")";
    bool fits = true;
    for (const std::string& t : seen)
      if (std::find(g.codes.begin(), g.codes.end(), t) == g.codes.end()) fits = false;
    if (fits) return g;
  }
  std::string list;
  for (const std::string& s : seen) list += (list.empty() ? "" : ", ") + s;
  throw inputerror(
      formatmessage("%s: the genotype codes %s are neither R/qtl's A, H, B, D, C nor those that "
                    "write.cross makes of two allele letters; name them with --rqtl-genotypes "
                    "AA,AB,BB,notBB,notAA",
                    name.c_str(), shown(list).c_str()));
}

struct rqtlrows {
  texttable t;
  size_t phenotypes = 0;  // columns before the first marker
  bool maprow = false;
};

// Splits the file into header, chromosome row, map row and the individuals.
rqtlrows readlayout(FILE* f, const std::string& name) {
  rqtlrows r;
  r.t = readtable(f, name, "R/qtl csv file");
  const texttable& t = r.t;
  if (t.rows.empty())
    throw inputerror(formatmessage("%s: no row of chromosomes after the header: not an R/qtl csv file", name.c_str()));
  const std::vector<std::string>& chrom = t.rows[0];
  while (r.phenotypes < chrom.size() && chrom[r.phenotypes].empty()) r.phenotypes++;
  if (r.phenotypes == chrom.size())
    throw inputerror(
        formatmessage("%s: no marker column: every field of the chromosome row is empty", t.where(0).c_str()));
  for (size_t c = r.phenotypes; c < chrom.size(); c++)
    if (chrom[c].empty())
      throw inputerror(formatmessage("%s: column %zu (%s) has no chromosome, but marker columns stand before it",
                                     t.where(0).c_str(), c + 1, shown(t.header[c]).c_str()));
  if (t.rows.size() > 1) {
    r.maprow = true;
    for (size_t c = 0; c < r.phenotypes; c++)
      if (!t.rows[1][c].empty()) r.maprow = false;
    if (r.phenotypes == 0) {
      double x;
      for (size_t c = 0; c < chrom.size(); c++)
        if (!parsenumber(t.rows[1][c], x)) r.maprow = false;
    }
  }
  if (!r.maprow)
    throw inputerror(
        formatmessage("%s: no row of marker positions after the chromosomes: the converter needs the "
                      "map in cM (the third line, empty above the phenotype columns)",
                      name.c_str()));
  return r;
}

std::vector<marker> rqtlmarkers(const rqtlrows& r, const genotypecodes& g) {
  std::vector<marker> out;
  for (size_t c = r.phenotypes; c < r.t.header.size(); c++) {
    marker m;
    m.name = r.t.header[c];
    m.chromosome = r.t.rows[0][c];
    m.where = formatmessage("%s, column %zu", r.t.name.c_str(), c + 1);
    if (!parsenumber(r.t.rows[1][c], m.cm))
      throw inputerror(formatmessage("%s: \"%s\" is not a number: the position of marker %s in cM was expected",
                                     r.t.where(1).c_str(), shown(r.t.rows[1][c]).c_str(), shown(m.name).c_str()));
    m.alleles = {g.alleles[0], g.alleles[1]};
    out.push_back(std::move(m));
  }
  return out;
}

// R/qtl's sex column: female/male (or f/m), or 0 for female and 1 for male.
int rqtlsex(const std::string& s) {
  const std::string v = lower(s);
  if (v == "male" || v == "m" || v == "1") return 1;
  if (v == "female" || v == "f" || v == "0") return 2;
  return 0;
}

}  // namespace

namespace {

const char* const FOUNDER1 = "implicit_founder_line1";
const char* const FOUNDER2 = "implicit_founder_line2";
const char* const F1SIRE = "implicit_F1_sire";
const char* const F1DAM = "implicit_F1_dam";
// The family of the other cross direction, made only for F2 of pgm 0 when the
// sex chromosome is kept: a sire of line 2 and a dam of line 1.
const char* const FOUNDER2SIRE = "implicit_founder_line2_sire";
const char* const FOUNDER1DAM = "implicit_founder_line1_dam";
const char* const F1SIRE0 = "implicit_F1_sire_pgm0";
const char* const F1DAM0 = "implicit_F1_dam_pgm0";

// An implicit founder or F1 and its genotype: a founder homozygous for its
// line's allele; an F1 heterozygous, but on the sex chromosome an F1 sire
// carries his mother's one X, written as homozygous.
struct implicitone {
  const char *id, *father, *mother;
  int sex;
  const char* line;
  uint8_t autosome[2], x[2];
};

const implicitone PGM1[4] = {{FOUNDER1, "", "", 1, "1", {1, 1}, {1, 1}},
                             {FOUNDER2, "", "", 2, "2", {2, 2}, {2, 2}},
                             {F1SIRE, FOUNDER1, FOUNDER2, 1, "", {1, 2}, {2, 2}},
                             {F1DAM, FOUNDER1, FOUNDER2, 2, "", {1, 2}, {1, 2}}};
const implicitone PGM0[4] = {{FOUNDER2SIRE, "", "", 1, "2", {2, 2}, {2, 2}},
                             {FOUNDER1DAM, "", "", 2, "1", {1, 1}, {1, 1}},
                             {F1SIRE0, FOUNDER2SIRE, FOUNDER1DAM, 1, "", {1, 2}, {1, 1}},
                             {F1DAM0, FOUNDER2SIRE, FOUNDER1DAM, 2, "", {1, 2}, {1, 2}}};

// The sex chromosome of the file, when --x-chromosome names one it holds:
// its markers, and the cross direction of every F2 (R/qtl's pgm column, the
// line of the F1 sire's mother: 0 line 1, 1 line 2; 0 for all without it).
struct rqtlsexchromosome {
  bool on = false;
  std::vector<bool> marker;  // by marker of the file
  std::string pgmname;       // the header of the pgm column, or empty
  std::vector<int> pgm;      // by F2
  size_t count[2] = {0, 0};
};

rqtlsexchromosome findsexchromosome(const rqtlrows& r, const std::vector<marker>& markers, const std::string& xkey) {
  rqtlsexchromosome x;
  for (const marker& m : markers) {
    x.marker.push_back(!xkey.empty() && chromosomekey(m.chromosome) == xkey);
    x.on = x.on || x.marker.back();
  }
  if (!x.on) return x;
  const int col = r.t.column({"pgm"});
  const bool has = col >= 0 && (size_t)col < r.phenotypes;
  if (has) x.pgmname = r.t.header[(size_t)col];
  for (size_t row = 2; row < r.t.rows.size(); row++) {
    const std::string v = has ? r.t.rows[row][(size_t)col] : "0";
    if (v != "0" && v != "1")
      throw inputerror(
          formatmessage("%s: the %s column holds \"%s\"; it gives the line of the F1 sire's mother, 0 "
                        "(A) or 1 (B)",
                        r.t.where(row).c_str(), x.pgmname.c_str(), shown(v).c_str()));
    x.pgm.push_back(v[0] - '0');
    x.count[v[0] - '0']++;
  }
  return x;
}

// The F2 of the data rows, in file order, then the implicit founders and F1.
void rqtlindividuals(const rqtlrows& r, const rqtlsexchromosome& x, crossinput& cross) {
  const int idcol = r.t.column({"id"}), sexcol = r.t.column({"sex"});
  const bool ids = idcol >= 0 && (size_t)idcol < r.phenotypes;
  std::set<std::string> seen;
  for (size_t row = 2; row < r.t.rows.size(); row++) {
    individual i;
    i.id = ids ? r.t.rows[row][(size_t)idcol] : std::to_string(row - 1);
    if (i.id.empty())
      throw inputerror(
          formatmessage("%s: the id column (%s) is empty", r.t.where(row).c_str(), r.t.header[(size_t)idcol].c_str()));
    if (!seen.insert(i.id).second)
      throw inputerror(formatmessage("%s: the id %s is given twice", r.t.where(row).c_str(), shown(i.id).c_str()));
    const bool pgm0 = x.on && x.pgm[row - 2] == 0;
    i.father = pgm0 ? F1SIRE0 : F1SIRE;
    i.mother = pgm0 ? F1DAM0 : F1DAM;
    if (sexcol >= 0 && (size_t)sexcol < r.phenotypes) i.sex = rqtlsex(r.t.rows[row][(size_t)sexcol]);
    i.where = r.t.where(row);
    cross.samples.push_back(std::move(i));
  }
  for (const implicitone* family : {PGM1, PGM0}) {
    if (x.on && x.count[family == PGM1 ? 1 : 0] == 0) continue;
    if (!x.on && family == PGM0) continue;
    for (size_t k = 0; k < 4; k++) {
      const implicitone& one = family[k];
      if (seen.count(one.id))
        throw inputerror(formatmessage("%s: the id %s is the converter's name of an implicit founder or F1",
                                       r.t.name.c_str(), one.id));
      individual i;
      i.id = one.id;
      i.father = one.father;
      i.mother = one.mother;
      i.sex = one.sex;
      i.line = one.line;
      i.implicit = true;
      i.where = r.t.name + " (implicit)";
      cross.samples.push_back(std::move(i));
    }
  }
}

// The implicit founders and F1 as rqtlindividuals lists them.
std::vector<const implicitone*> implicitlist(const rqtlsexchromosome& x) {
  std::vector<const implicitone*> list;
  for (const implicitone* family : {PGM1, PGM0})
    if (x.on ? x.count[family == PGM1 ? 1 : 0] > 0 : family == PGM1)
      for (size_t k = 0; k < 4; k++) list.push_back(family + k);
  return list;
}

std::set<std::string> seencodes(const rqtlrows& r) {
  std::set<std::string> seen;
  for (size_t row = 2; row < r.t.rows.size(); row++)
    for (size_t c = r.phenotypes; c < r.t.header.size(); c++)
      if (!missingcode(r.t.rows[row][c])) seen.insert(r.t.rows[row][c]);
  return seen;
}

void rqtlcalls(const rqtlrows& r, const genotypecodes& g, const rqtlsexchromosome& x, crossinput& cross) {
  const size_t nm = cross.markers.size(), nf2 = r.t.rows.size() - 2;
  const std::vector<const implicitone*> implicit = implicitlist(x);
  cross.calls.reset(nf2 + implicit.size(), nm, true);
  for (size_t row = 2; row < r.t.rows.size(); row++)
    for (size_t m = 0; m < nm; m++) {
      const std::string& code = r.t.rows[row][r.phenotypes + m];
      if (missingcode(code)) continue;
      size_t k = 0;
      while (k < 5 && g.codes[k] != code) k++;
      if (k == 5)
        throw inputerror(formatmessage("%s: \"%s\" is not one of the genotype codes (%s) at marker %s",
                                       r.t.where(row).c_str(), shown(code).c_str(), g.origin.c_str(),
                                       cross.markers[m].name.c_str()));
      uint8_t* p = cross.calls.at(row - 2, m);
      p[0] = PAIRS[k][0];
      p[1] = PAIRS[k][1];
      if (k >= 3) cross.halfcalls++;
    }
  for (size_t k = 0; k < implicit.size(); k++)
    for (size_t m = 0; m < nm; m++) {
      const uint8_t* pair = x.on && x.marker[m] ? implicit[k]->x : implicit[k]->autosome;
      uint8_t* p = cross.calls.at(nf2 + k, m);
      p[0] = pair[0];
      p[1] = pair[1];
    }
}

// The report's lines on the implicit families and the cross direction.
void implicitnotes(const genotypecodes& g, const rqtlsexchromosome& x, crossinput& cross) {
  if (!x.on) {
    cross.notes.push_back(std::string("made explicit: the founders ") + FOUNDER1 + " (line 1, homozygous for allele " +
                          g.alleles[0] + ") and " + FOUNDER2 + " (line 2, homozygous for " + g.alleles[1] +
                          ") and their F1 " + F1SIRE + " and " + F1DAM +
                          " (heterozygous at every marker), the parents of every F2");
    return;
  }
  cross.notes.push_back(
      (x.pgmname.empty() ? std::string("no pgm column: every F2 taken as of pgm 0 (its F1 sire's mother of line 1), as "
                                       "R/qtl does")
                         : "the cross direction from the column " + x.pgmname) +
      formatmessage(": %zu F2 of pgm 0, %zu of pgm 1 (the F1 sire's mother of line 2)", x.count[0], x.count[1]));
  const std::string alleles = " (the founders homozygous for " + g.alleles[0] + " in line 1 and " + g.alleles[1] +
                              " in line 2; the F1 heterozygous, but on the sex chromosome an F1 sire carries his "
                              "mother's one X, written as homozygous)";
  if (x.count[0] > 0)
    cross.notes.push_back(std::string("made explicit for the F2 of pgm 0: the founders ") + FOUNDER2SIRE +
                          " (line 2, the sire) and " + FOUNDER1DAM + " (line 1, the dam) and their F1 " + F1SIRE0 +
                          " and " + F1DAM0 + alleles);
  if (x.count[1] > 0)
    cross.notes.push_back(std::string("made explicit for the F2 of pgm 1: the founders ") + FOUNDER1 +
                          " (line 1, the sire) and " + FOUNDER2 + " (line 2, the dam) and their F1 " + F1SIRE +
                          " and " + F1DAM + alleles);
}

}  // namespace

crossinput readrqtlcsv(FILE* f, const std::string& name, const std::string& codes, const std::string& xkey) {
  crossinput cross;
  const rqtlrows r = readlayout(f, name);
  const genotypecodes g = codes.empty() ? filecodes(seencodes(r), name) : givencodes(codes);
  cross.markers = rqtlmarkers(r, g);
  const rqtlsexchromosome x = findsexchromosome(r, cross.markers, xkey);
  rqtlindividuals(r, x, cross);
  rqtlcalls(r, g, x, cross);
  cross.description = "R/qtl csv file " + name + " (an F2 intercross)";
  cross.samplesource = name;
  cross.parentcolumns = true;
  cross.complete = true;
  cross.positioncolumn = true;
  cross.positionsource = name;
  std::string phenotypes;
  for (size_t c = 0; c < r.phenotypes; c++) phenotypes += (c ? ", " : "") + r.t.header[c];
  cross.notes.push_back(formatmessage("read %zu F2 and %zu markers from ", r.t.rows.size() - 2, cross.markers.size()) +
                        name + formatmessage("; %zu phenotype columns (", r.phenotypes) + phenotypes +
                        ") are not converted");
  cross.notes.push_back("genotype codes " + g.origin + "; not BB and not AA are kept as one allele and a missing one");
  implicitnotes(g, x, cross);
  return cross;
}

}  // namespace importer
