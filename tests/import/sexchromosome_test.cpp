// The sex chromosome of a conversion: the sexes it needs and the calls of
// the sex with one copy.

#include "import/sexchromosome.h"

#include <gtest/gtest.h>

#include <string>

#include "importtest.h"

using importtest::pair;
using importtest::refusal;

namespace {

importer::individual ind(const std::string& id, const std::string& father, const std::string& mother, int sex,
                         const std::string& line = "") {
  importer::individual i;
  i.id = id;
  i.father = father;
  i.mother = mother;
  i.sex = sex;
  i.line = line;
  i.where = "x.fam, " + id;
  return i;
}

// Founders A (line 1) and B (line 2), F1 C and D, F2 E and G, with the sexes
// given (A to G).
std::vector<importer::individual> family(const int (&sexes)[6]) {
  return {ind("A", "", "", sexes[0], "1"), ind("B", "", "", sexes[1], "2"), ind("C", "A", "B", sexes[2]),
          ind("D", "A", "B", sexes[3]),    ind("E", "C", "D", sexes[4]),    ind("G", "C", "D", sexes[5])};
}

importer::pedigreeplan plan(const std::vector<importer::individual>& pedigree,
                            const std::vector<importer::individual>& samples, bool bysample) {
  importer::notices out;
  out.quiet = true;
  importer::pedigreesources src;
  src.pedigree = bysample ? "x.fam" : "ped.csv";
  src.samples = "x.fam";
  src.bysampleorder = bysample;
  return importer::planpedigree(pedigree, samples, src, {}, out);
}

}  // namespace

// Every F1 and F2 and every founder with genotypes needs a sex: those
// without one are refused together, each with its place.
TEST(SexChromosome, UnknownSexesRefused) {
  struct row {
    const char* name;
    int sexes[6];
    std::string message;
  };
  const row rows[] = {
      {"AllKnown", {1, 2, 1, 2, 1, 2}, ""},
      {"F2WithoutSex",
       {1, 2, 1, 2, 0, 2},
       "1 individual without a sex (1 male, 2 female): E (x.fam, E); the sex chromosome needs the sex of every F1 and "
       "F2 and of every founder with genotypes: give it in the sex column of the pedigree (or of a --pedigree table)"},
      {"FounderAndF1",
       {0, 2, 1, 0, 1, 2},
       "2 individuals without a sex (1 male, 2 female): A (x.fam, A), D (x.fam, D); the sex chromosome needs the sex "
       "of every F1 and F2 and of every founder with genotypes: give it in the sex column of the pedigree (or of a "
       "--pedigree table)"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::vector<importer::individual> f = family(r.sexes);
    const importer::pedigreeplan p = plan(f, f, true);
    EXPECT_EQ(refusal([&] { importer::refuseunknownsexes(p); }), r.message);
  }
  // A founder without genotypes needs none.
  const int founder[6] = {0, 2, 1, 2, 1, 2};
  const std::vector<importer::individual> f = family(founder);
  const importer::pedigreeplan p = plan(f, std::vector<importer::individual>(f.begin() + 1, f.end()), false);
  EXPECT_EQ(refusal([&] { importer::refuseunknownsexes(p); }), "");
}

// A pedigree table without sexes takes those of the sample file; a table
// and a sample file that differ are refused.
TEST(SexChromosome, SexesOfTheSampleFile) {
  const int none[6] = {0, 0, 0, 0, 0, 0}, fam[6] = {1, 2, 1, 2, 2, 1}, other[6] = {1, 2, 1, 2, 1, 1};
  importer::crossinput cross;
  cross.samples = family(fam);
  cross.samplesource = "x.fam";
  importer::pedigreeplan p = plan(family(none), cross.samples, false);
  importer::takesexes(p, cross, "ped.csv");
  for (const importer::person& q : p.people) EXPECT_EQ(q.sex, fam[q.sample]) << q.id;
  p = plan(family(other), cross.samples, false);
  EXPECT_EQ(refusal([&] { importer::takesexes(p, cross, "ped.csv"); }),
            "x.fam, E: the individual E is recorded as male, but as female in x.fam (x.fam, E); the sex chromosome "
            "needs the sex of every individual");
}

namespace {

// The family's calls at a marker of chromosome 1 and two of the X, sample
// by sample: "1/2" texts, "1" for a haploid call (allele then missing).
struct calls {
  importer::crossinput cross;
  importer::placement map;
};

calls withcalls(const int (&sexes)[6], const std::vector<std::vector<std::string>>& rows) {
  calls c;
  c.cross.samples = family(sexes);
  c.cross.samplesource = "x.vcf";
  for (const char* name : {"m1", "x1", "x2"}) {
    importer::marker m;
    m.name = name;
    c.cross.markers.push_back(m);
  }
  c.cross.calls.reset(6, 3, false);
  for (size_t s = 0; s < 6; s++)
    for (size_t m = 0; m < 3; m++) {
      const std::string& t = rows[s][m];
      uint8_t* p = c.cross.calls.at(s, m);
      p[0] = (uint8_t)(t[0] - '0');
      p[1] = t.size() == 3 ? (uint8_t)(t[2] - '0') : 0;
      if (t.size() == 1) c.cross.haploid.push_back({s, m});
    }
  importer::placedchromosome one, x;
  one.key = "1";
  one.markers = {0};
  x.key = "X";
  x.markers = {1, 2};
  c.map.chromosomes = {one, x};
  c.map.sexchromosome = 1;
  return c;
}

}  // namespace

// Haploid calls of the sex with one copy become homozygous on the sex
// chromosome (elsewhere, and for the other sex, they stay one allele and a
// missing one); its heterozygous calls are kept and counted. Under ZW the
// roles of the sexes are exchanged.
TEST(SexChromosome, CallsOfTheSexWithOneCopy) {
  const int sexes[6] = {1, 2, 1, 2, 1, 2};
  const std::vector<std::vector<std::string>> rows = {{"1/1", "1", "1"},   {"2/2", "2/2", "2/2"}, {"1/2", "2", "1/2"},
                                                      {"1/2", "1/2", "2"}, {"1", "1/2", "2/1"},   {"1/2", "1", "1/2"}};
  struct row {
    const char* name;
    bool zw;
    std::vector<std::string> x1, x2;  // of the six samples after the conversion
    size_t homozygous, heterozygous, otherhaploid;
    std::vector<std::string> warnings;
  };
  const row cases[] = {
      {"XY",
       false,
       {"1/1", "2/2", "2/2", "1/2", "1/2", "1/0"},
       {"1/1", "2/2", "1/2", "2/0", "2/1", "1/2"},
       3,
       3,
       2,
       {"3 heterozygous calls of males on the sex chromosome X (X in the input), of which a male has one copy: kept "
        "as they are, originprob clears them as genotyping errors; the first: C at x2, E at x1, E at x2",
        "2 haploid calls of females or individuals without a sex on the sex chromosome X (X in the input): kept as "
        "one allele and a missing one; the first: D at x2, G at x1"}},
      {"ZW",
       true,
       {"1/0", "2/2", "2/0", "1/2", "1/2", "1/1"},
       {"1/0", "2/2", "1/2", "2/2", "2/1", "1/2"},
       2,
       2,
       3,
       {"2 heterozygous calls of females on the sex chromosome Z (X in the input), of which a female has one copy: "
        "kept as they are, originprob clears them as genotyping errors; the first: D at x1, G at x2",
        "3 haploid calls of males or individuals without a sex on the sex chromosome Z (X in the input): kept as one "
        "allele and a missing one; the first: A at x1, A at x2, C at x1"}},
  };
  for (const row& r : cases) {
    SCOPED_TRACE(r.name);
    calls c = withcalls(sexes, rows);
    const importer::pedigreeplan p = plan(c.cross.samples, c.cross.samples, true);
    importer::sexchromosomeoptions o;
    o.option = o.name = "X";
    o.zw = r.zw;
    importer::notices out;
    out.quiet = true;
    const importer::hemizygouscount n = importer::hemizygouscalls(c.cross, c.map, p, o, out);
    for (size_t s = 0; s < 6; s++) {
      EXPECT_EQ(pair(c.cross.calls, s, 1), r.x1[s]) << s;
      EXPECT_EQ(pair(c.cross.calls, s, 2), r.x2[s]) << s;
    }
    EXPECT_EQ(pair(c.cross.calls, 4, 0), "1/0");  // a haploid call off the sex chromosome
    EXPECT_EQ(n.homozygous, r.homozygous);
    EXPECT_EQ(n.heterozygous, r.heterozygous);
    EXPECT_EQ(n.otherhaploid, r.otherhaploid);
    EXPECT_EQ(out.warnings, r.warnings);
  }
}
