// PLINK 1 binary file sets: .fam (the samples and their pedigree columns),
// .bim (the markers) and .bed (variant-major genotypes, 2 bits each).

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "import/readers.h"
#include "import/textinput.h"
#include "model/inputerror.h"

namespace importer {

namespace {

// A field other than 1 or 2, such as 0, -9 or a word, gives 0 and is not refused.
int sexcode(std::string_view s) { return s == "1" ? 1 : s == "2" ? 2 : 0; }

// A parent column: "0" is an unknown parent.
std::string parent(std::string_view s) { return s == "0" ? std::string() : std::string(s); }

}  // namespace

// The order of the result is the order of the samples in .bed: readbed takes the genotypes of
// sample s for entry s. Blank lines take up no index. Ids that occur twice are not looked for
// here.
std::vector<individual> readfam(FILE* f, const std::string& name) {
  std::vector<individual> out;
  linereader in(f, name);
  std::string line;
  std::vector<std::string_view> w;
  while (in.next(line)) {
    if (blankline(line)) continue;
    splitwhite(line, w);
    if (w.size() != 6)
      throw inputerror(
          formatmessage("%s: %zu fields, but a line of a .fam file has 6: family, id, father, mother, "
                        "sex and phenotype",
                        in.where().c_str(), w.size()));
    individual i;
    i.family = std::string(w[0]);
    i.id = std::string(w[1]);
    i.father = parent(w[2]);
    i.mother = parent(w[3]);
    i.sex = sexcode(w[4]);
    i.where = in.where();
    out.push_back(std::move(i));
  }
  return out;
}

// Entry v describes the genotype record v of .bed, so the lines must keep their order.
std::vector<marker> readbim(FILE* f, const std::string& name) {
  std::vector<marker> out;
  linereader in(f, name);
  std::string line;
  std::vector<std::string_view> w;
  while (in.next(line)) {
    if (blankline(line)) continue;
    splitwhite(line, w);
    if (w.size() != 6)
      throw inputerror(
          formatmessage("%s: %zu fields, but a line of a .bim file has 6: chromosome, name, position "
                        "(cM), base pair, allele 1 and allele 2",
                        in.where().c_str(), w.size()));
    marker m;
    m.chromosome = std::string(w[0]);
    m.name = std::string(w[1]);
    if (!parsenumber(w[2], m.cm))
      throw inputerror(formatmessage("%s: \"%s\" is not a number: the genetic position of marker %s was expected",
                                     in.where().c_str(), shown(w[2]).c_str(), shown(w[1]).c_str()));
    if (!parseinteger(w[3], m.bp))
      throw inputerror(formatmessage("%s: \"%s\" is not a whole number: the base pair of marker %s was expected",
                                     in.where().c_str(), shown(w[3]).c_str(), shown(w[1]).c_str()));
    m.excluded = m.bp < 0;  // PLINK's mark of a marker to leave out
    // Allele 1 stands at index 0 and allele 2 at index 1, so an allele code from PAIRS, less one,
    // is the index of its name. An allele given as 0 is stored as it stands and looked at again in
    // readbed.
    m.alleles = {std::string(w[4]), std::string(w[5])};
    m.where = in.where();
    // An excluded marker is kept in the list, because .bed holds a record for it too. Dropping it
    // here would shift the genotypes of the markers after it and make the expected file size
    // wrong.
    out.push_back(std::move(m));
  }
  return out;
}

namespace {

// The two allele codes of each 2-bit genotype of .bed: 00 homozygous for
// allele 1, 01 missing, 10 heterozygous, 11 homozygous for allele 2.
constexpr uint8_t PAIRS[4][2] = {{1, 1}, {0, 0}, {1, 2}, {2, 2}};

// Measures by seeking to the end, then goes back to the start so that the header can be read from
// byte 0. A failed seek or ftell gives -1.
long long filesize(FILE* f) {
  if (fseek(f, 0, SEEK_END) != 0) return -1;
  const long long size = ftell(f);
  if (fseek(f, 0, SEEK_SET) != 0) return -1;
  return size;
}

// Checks the three header bytes, then the size against the counts from .fam and .bim. When it
// returns, the file stands just after the header, where readbed goes on reading.
void checkbedheader(FILE* f, const std::string& name, size_t samples, const std::string& famname, size_t markers,
                    const std::string& bimname) {
  const long long size = filesize(f);
  unsigned char magic[3] = {0, 0, 0};
  // A file shorter than three bytes, or one whose size is unknown (-1), is not read at all; got
  // stays 0 and the next test refuses it.
  const size_t got = size >= 3 ? fread(magic, 1, 3, f) : 0;
  if (got < 2 || magic[0] != 0x6c || magic[1] != 0x1b)
    throw inputerror(formatmessage("%s: not a PLINK .bed file (it does not start with the bytes 6c 1b)", name.c_str()));
  if (got < 3 || magic[2] != 0x01)
    throw inputerror(
        formatmessage("%s: a sample-major .bed file (third byte %02x, not 01); write it anew with "
                      "plink --bfile PREFIX --make-bed",
                      name.c_str(), got < 3 ? 0u : (unsigned)magic[2]));
  // Each marker starts on a new byte and holds four samples a byte, rounded up: 5 samples take (5
  // + 3) / 4 = 2 bytes, so 10 markers need 3 + 10 x 2 = 23 bytes.
  const long long per = (long long)((samples + 3) / 4);
  const long long want = 3 + per * (long long)markers;
  // The size must match exactly, so a file that is too long is refused as well as one cut short.
  if (size != want)
    throw inputerror(
        formatmessage("%s: %lld bytes, but the %zu markers of %s and the %zu samples of %s need 3 + "
                      "%zu x %lld = %lld bytes",
                      name.c_str(), size, markers, bimname.c_str(), samples, famname.c_str(), markers, per, want));
}

// A call of an allele that .bim gives as 0 (none) is refused.
void checkabsentallele(const std::string& name, const marker& m, size_t v, const individual& s, int code) {
  // The code must be 1 or 2, since 0 would wrap round as an index; readbed keeps to this by
  // leaving out missing genotypes.
  if (m.alleles[(size_t)code - 1] != "0") return;
  const std::string sample = s.id + (s.family.empty() ? "" : " of family " + s.family) + " (" + s.where + ")";
  throw inputerror(
      formatmessage("%s: variant %zu (%s, %s), sample ", name.c_str(), v + 1, m.name.c_str(), m.where.c_str()) +
      sample + formatmessage(": a call of allele %d, which the .bim file gives as 0 (no allele)", code));
}

}  // namespace

// Needs the samples and markers in the order of their files. The header check comes first, so that
// the table is sized and filled only once the file is known to fit the counts.
void readbed(FILE* f, const std::string& name, const std::vector<individual>& samples, const std::string& famname,
             const std::vector<marker>& markers, const std::string& bimname, genotypetable& calls) {
  const size_t ns = samples.size(), nm = markers.size();
  checkbedheader(f, name, ns, famname, nm, bimname);
  calls.reset(ns, nm, true);
  const size_t per = (ns + 3) / 4;
  // Markers are read in blocks and spread over the samples' rows, so that
  // each row is written in runs rather than one pair at a time.
  const size_t BLOCK = 64;
  std::vector<unsigned char> buf(per * BLOCK);
  for (size_t v0 = 0; v0 < nm; v0 += BLOCK) {
    // The last block holds what is left: 130 markers are read as 64, 64 and 2.
    const size_t nv = std::min(BLOCK, nm - v0);
    // The size was checked before, so a short read here is a read error or a file that changed
    // meanwhile; ferror tells the two apart.
    if (fread(buf.data(), 1, per * nv, f) != per * nv)
      throw inputerror(formatmessage("%s: the file cannot be read to its end: %s", name.c_str(),
                                     ferror(f) ? strerror(errno) : "it ended early"));
    for (size_t j = 0; j < nv; j++) {
      const marker& m = markers[v0 + j];
      // Worked out once a marker, so that the string comparisons of checkabsentallele are made
      // only where .bim gives an allele as 0.
      const bool absent = m.alleles[0] == "0" || m.alleles[1] == "0";
      const unsigned char* row = buf.data() + j * per;
      for (size_t s = 0; s < ns; s++) {
        // The first sample of a byte is in its lowest two bits. Sample 5 is in byte 1, shifted by
        // 2: a byte 0x08 gives (0x08 >> 2) & 3 = 2, heterozygous.
        const int g = (row[s >> 2] >> (2 * (s & 3))) & 3;
        uint8_t* p = calls.at(s, v0 + j);
        p[0] = PAIRS[g][0];
        p[1] = PAIRS[g][1];
        // Genotype 1 is the missing one and names no allele, so it is allowed at a marker without
        // one. Both codes are checked because a heterozygote may have either allele absent.
        if (absent && g != 1) {
          checkabsentallele(name, m, v0 + j, samples[s], p[0]);
          checkabsentallele(name, m, v0 + j, samples[s], p[1]);
        }
      }
    }
  }
}

// The .fam and .bim files have to be read before .bed, which holds no counts of its own: the
// length of its records and its expected size come from them.
crossinput readbfile(const std::string& prefix) {
  crossinput cross;
  const std::string bed = prefix + ".bed", bim = prefix + ".bim", fam = prefix + ".fam";
  {
    fileguard g(openinput(fam, ".fam file"));
    cross.samples = readfam(g.f, fam);
  }
  {
    fileguard g(openinput(bim, ".bim file"));
    cross.markers = readbim(g.f, bim);
  }
  {
    fileguard g(openinput(bed, ".bed file"));
    readbed(g.f, bed, cross.samples, fam, cross.markers, bim, cross.calls);
  }
  cross.description = "PLINK binary file set " + bed + ", " + bim + ", " + fam;
  cross.samplesource = fam;
  cross.parentcolumns = true;
  cross.positioncolumn = true;
  cross.positionsource = bim;
  cross.notes.push_back(formatmessage("read %zu samples from %s and %zu markers from %s; genotypes from %s",
                                      cross.samples.size(), fam.c_str(), cross.markers.size(), bim.c_str(),
                                      bed.c_str()));
  return cross;
}

}  // namespace importer
