// PLINK text file sets: .map (chromosome, name, cM, bp; or chromosome, name,
// bp) and .ped (family, id, father, mother, sex, phenotype, then two alleles
// per marker, 0 for a missing allele).

#include <cerrno>
#include <cstring>

#include "import/readers.h"
#include "import/textinput.h"
#include "model/inputerror.h"

namespace importer {

// The first line that is not blank decides between three and four fields, and the later lines must
// have the same number.
std::vector<marker> readplinkmap(FILE* f, const std::string& name, bool& hascm) {
  std::vector<marker> out;
  linereader in(f, name);
  std::string line;
  std::vector<std::string_view> w;
  size_t width = 0;
  while (in.next(line)) {
    if (blankline(line)) continue;
    splitwhite(line, w);
    // A first line of any other length leaves width at 0, which the next test refuses; its message
    // then names the form with 4 fields.
    if (width == 0 && (w.size() == 3 || w.size() == 4)) width = w.size();
    if (w.size() != width || width == 0)
      throw inputerror(
          formatmessage("%s: %zu fields, but a line of this .map file has %s: chromosome, name, %sbase "
                        "pair",
                        in.where().c_str(), w.size(), width == 3 ? "3" : "4", width == 3 ? "" : "position (cM), "));
    marker m;
    m.chromosome = std::string(w[0]);
    m.name = std::string(w[1]);
    // Without a cM column m.cm is left as the marker was made, and hascm tells the caller not to
    // count on it.
    if (width == 4 && !parsenumber(w[2], m.cm))
      throw inputerror(formatmessage("%s: \"%s\" is not a number: the genetic position of marker %s was expected",
                                     in.where().c_str(), shown(w[2]).c_str(), shown(w[1]).c_str()));
    // The base pair is the last field in both forms: index 2 of three, index 3 of four.
    if (!parseinteger(w[width - 1], m.bp))
      throw inputerror(formatmessage("%s: \"%s\" is not a whole number: the base pair of marker %s was expected",
                                     in.where().c_str(), shown(w[width - 1]).c_str(), shown(w[1]).c_str()));
    m.excluded = m.bp < 0;  // PLINK's mark of a marker to leave out
    m.where = in.where();
    out.push_back(std::move(m));
  }
  // A file with no lines leaves width at 0 and so reports a cM column.
  hascm = width != 3;
  return out;
}

namespace {

// The code of `allele` at marker `m`: its place among the marker's alleles,
// a new one when it is new. 0 for "0", the missing allele.
uint8_t allelecode(marker& m, std::string_view allele, const std::string& where, size_t column) {
  if (allele == "0") return 0;
  // Codes start at 1 because 0 is the missing allele, so the allele at index k has the code k + 1.
  for (size_t k = 0; k < m.alleles.size(); k++)
    if (m.alleles[k] == allele) return (uint8_t)(k + 1);
  if (m.alleles.size() >= (size_t)MAXALLELES)
    throw inputerror(
        formatmessage("%s: marker %s (column %zu) has more than %d alleles, more than the allele codes "
                      "can hold",
                      where.c_str(), m.name.c_str(), column, MAXALLELES));
  // This changes the marker, so the codes depend on the order of the rows: if G A comes first, G
  // is 1 and A is 2, and a later A A is stored as 2 2.
  m.alleles.emplace_back(allele);
  return (uint8_t)m.alleles.size();
}

}  // namespace

// The markers must be loaded already, as their number sets the width of a row; their allele lists
// are filled here, while the rows are read.
void readpedrows(FILE* f, const std::string& name, crossinput& cross) {
  const size_t nm = cross.markers.size();
  cross.calls.reset(0, nm, true);
  linereader in(f, name);
  std::string line;
  std::vector<std::string_view> w;
  while (in.next(line)) {
    if (blankline(line)) continue;
    splitwhite(line, w);
    // The count must be exact, since alleles are found by position alone: 3 markers need 6 + 2 x 3
    // = 12 fields.
    if (w.size() != 6 + 2 * nm)
      throw inputerror(
          formatmessage("%s: %zu fields, but the %zu markers of the .map file need 6 + 2 x %zu = %zu "
                        "(family, id, father, mother, sex, phenotype, then two alleles a marker)",
                        in.where().c_str(), w.size(), nm, nm, 6 + 2 * nm));
    individual i;
    i.family = std::string(w[0]);
    i.id = std::string(w[1]);
    i.father = w[2] == "0" ? std::string() : std::string(w[2]);
    i.mother = w[3] == "0" ? std::string() : std::string(w[3]);
    i.sex = w[4] == "1" ? 1 : w[4] == "2" ? 2 : 0;
    i.where = in.where();
    cross.samples.push_back(std::move(i));
    genotypetable& g = cross.calls;
    // The number of samples is not known beforehand, so the table grows by one row of 2 x nm codes
    // a line, in step with cross.samples.
    g.samples++;
    g.codes.resize(g.samples * nm * 2);
    // Taken after the resize, which may move the codes; the pointer holds for this row only.
    uint8_t* row = g.codes.data() + (g.samples - 1) * nm * 2;
    const std::string where = in.where();
    for (size_t m = 0; m < nm; m++) {
      // The column passed on counts from 1 for the message: the first marker's alleles are w[6]
      // and w[7], columns 7 and 8.
      row[2 * m] = allelecode(cross.markers[m], w[6 + 2 * m], where, 7 + 2 * m);
      row[2 * m + 1] = allelecode(cross.markers[m], w[7 + 2 * m], where, 8 + 2 * m);
      // One allele known and the other missing: the pair is kept as it is and only counted.
      if ((row[2 * m] == 0) != (row[2 * m + 1] == 0)) cross.halfcalls++;
    }
  }
}

// The .map file comes first because readpedrows needs its markers to check and split each row.
crossinput readpedfiles(const std::string& prefix) {
  crossinput cross;
  const std::string ped = prefix + ".ped", map = prefix + ".map";
  bool hascm = true;
  {
    fileguard g(openinput(map, ".map file"));
    cross.markers = readplinkmap(g.f, map, hascm);
  }
  {
    fileguard g(openinput(ped, ".ped file"));
    readpedrows(g.f, ped, cross);
  }
  cross.description = "PLINK text file set " + ped + ", " + map;
  cross.samplesource = ped;
  cross.parentcolumns = true;
  cross.positioncolumn = hascm;
  cross.positionsource = map;
  cross.notes.push_back(formatmessage("read %zu markers from %s and %zu samples from %s", cross.markers.size(),
                                      map.c_str(), cross.samples.size(), ped.c_str()));
  return cross;
}

}  // namespace importer
