// The PLINK readers: .fam, .bim and .bed of a binary file set; .map and .ped
// of a text file set.

#include <gtest/gtest.h>

#include <string>

#include "import/readers.h"
#include "importtest.h"

using importtest::onstream;
using importtest::pair;
using importtest::refusal;

namespace {

const char* const FAM =
    "f A 0 0 1 -9\n"
    "f B 0 0 2 -9\n"
    "\n"
    "f C A B 0 1\n"
    "g D 0 0 x 2\n"
    "g E 0 0 2 -9\n";

// The second marker has 0 as its allele 2, meaning that no such allele was seen; a .bed call that
// uses it must be refused.
const char* const BIM =
    "1\trs1\t0\t1000\tA\tG\n"
    "chr2\trs2\t12.5\t2000\tC\t0\n";

// .bed of the five samples of FAM (two bytes a variant) and the two markers of BIM.
std::string bed(unsigned char v1a, unsigned char v1b, unsigned char v2a, unsigned char v2b) {
  // Five samples at two bits each take 10 bits, hence two bytes a variant and 3 + 2 x 2 = 7 bytes
  // in all. The bytes are added as strings of length one, since a zero byte would end a C string.
  return std::string("\x6c\x1b\x01", 3) + std::string(1, (char)v1a) + std::string(1, (char)v1b) +
         std::string(1, (char)v2a) + std::string(1, (char)v2b);
}

struct bedset {
  std::vector<importer::individual> samples;
  std::vector<importer::marker> markers;
  importer::genotypetable calls;
};

// The samples and markers must be read before the calls: a .bed file carries neither names nor
// counts, so its expected size and the places named in its refusals come from the other two files.
bedset readset(const std::string& bedbytes) {
  bedset s;
  s.samples = onstream(FAM, [](FILE* f) { return importer::readfam(f, "x.fam"); });
  s.markers = onstream(BIM, [](FILE* f) { return importer::readbim(f, "x.bim"); });
  onstream(bedbytes, [&](FILE* f) {
    importer::readbed(f, "x.bed", s.samples, "x.fam", s.markers, "x.bim", s.calls);
    return 0;
  });
  return s;
}

}  // namespace

// A parent of 0 becomes an empty string, so later code need not know PLINK's mark for a founder. A
// sex of 0 and the unknown code x both end as 0.
TEST(PlinkBinary, FamColumnsAndSexCodes) {
  const auto s = onstream(FAM, [](FILE* f) { return importer::readfam(f, "x.fam"); });
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[2].family, "f");
  EXPECT_EQ(s[2].id, "C");
  EXPECT_EQ(s[2].father, "A");
  EXPECT_EQ(s[2].mother, "B");
  EXPECT_EQ(s[0].father, "");
  const int sexes[] = {1, 2, 0, 0, 2};
  for (size_t i = 0; i < 5; i++) EXPECT_EQ(s[i].sex, sexes[i]) << i;
  EXPECT_EQ(s[2].where, "x.fam, line 4");
}

TEST(PlinkBinary, BimColumns) {
  const auto m = onstream(BIM, [](FILE* f) { return importer::readbim(f, "x.bim"); });
  ASSERT_EQ(m.size(), 2u);
  // The chromosome is kept as the file writes it; chr2 is not yet turned into the key 2.
  EXPECT_EQ(m[1].chromosome, "chr2");
  EXPECT_EQ(m[1].name, "rs2");
  EXPECT_EQ(m[1].cm, 12.5);
  EXPECT_EQ(m[1].bp, 2000);
  // The 0 keeps its place in the list, so allele code 2 still refers to the second allele column.
  EXPECT_EQ(m[1].alleles, (std::vector<std::string>{"C", "0"}));
}

// Two bits a sample, the first sample in the lowest bits: 00 homozygous for
// allele 1, 01 missing, 10 heterozygous, 11 homozygous for allele 2; the
// bits past the last sample are padding.
TEST(PlinkBinary, BedGenotypeCodes) {
  // Marker 1: samples 1..4 = 00 01 10 11 -> 0b11100100; sample 5 = 10, padding 11.
  // Marker 2 (allele 2 is 0): homozygous for C or missing only.
  const bedset s = readset(bed(0xE4, 0xFE, 0x44, 0xFC));
  const char* want1[] = {"1/1", "0/0", "1/2", "2/2", "1/2"};
  // 0x44 is 01 00 01 00 from the high bits down, so A to D read 1/1, 0/0, 1/1, 0/0, and the low
  // bits 00 of 0xFC give E 1/1. The padding bits of 0xFC are all 11, a call of the absent allele
  // 2, and must not be taken for one.
  const char* want2[] = {"1/1", "0/0", "1/1", "0/0", "1/1"};
  for (size_t i = 0; i < 5; i++) {
    EXPECT_EQ(pair(s.calls, i, 0), want1[i]) << i;
    EXPECT_EQ(pair(s.calls, i, 1), want2[i]) << i;
  }
}

TEST(PlinkBinary, Refusals) {
  struct row {
    const char* name;
    std::string fam, bim, bed;
    const char* message;
  };
  // Each row has one fault, and what is read before it is valid. BedMagic and BedSampleMajor have
  // the right length of 7 bytes, so only their first bytes can be refused. In
  // BedCallOfAbsentAllele, 0x08 is 00 00 10 00: the second pair makes sample B heterozygous, which
  // needs the allele that the .bim file gives as 0.
  const row rows[] = {
      {"FamFiveFields", "f A 0 0 1\n", BIM, bed(0, 0, 0, 0),
       "x.fam, line 1: 5 fields, but a line of a .fam file has 6: family, id, father, mother, sex and phenotype"},
      {"BimPositionText", FAM, "1 rs1 x 1000 A G\n", bed(0, 0, 0, 0),
       "x.bim, line 1: \"x\" is not a number: the genetic position of marker rs1 was expected"},
      {"BimBasePairDecimal", FAM, "1 rs1 0 10.5 A G\n", bed(0, 0, 0, 0),
       "x.bim, line 1: \"10.5\" is not a whole number: the base pair of marker rs1 was expected"},
      {"BedTooLong", FAM, BIM, bed(0, 0, 0, 0) + "x",
       "x.bed: 8 bytes, but the 2 markers of x.bim and the 5 samples of x.fam need 3 + 2 x 2 = 7 bytes"},
      {"BedTooShort", FAM, BIM, bed(0, 0, 0, 0).substr(0, 5),
       "x.bed: 5 bytes, but the 2 markers of x.bim and the 5 samples of x.fam need 3 + 2 x 2 = 7 bytes"},
      {"BedMagic", FAM, BIM, "PK\x03\x04xyz", "x.bed: not a PLINK .bed file (it does not start with the bytes 6c 1b)"},
      {"BedSampleMajor", FAM, BIM, std::string("\x6c\x1b\x00", 3) + "abcd",
       "x.bed: a sample-major .bed file (third byte 00, not 01); write it anew with plink --bfile PREFIX --make-bed"},
      {"BedCallOfAbsentAllele", FAM, BIM, bed(0, 0, 0x08, 0),
       "x.bed: variant 2 (rs2, x.bim, line 2), sample B of family f (x.fam, line 2): a call of allele 2, which the "
       ".bim file gives as 0 (no allele)"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The first refusal ends the run, so the message tells which reader stopped. A row that is not
    // refused gives an empty string and fails the comparison.
    const std::string got = refusal([&] {
      bedset s;
      s.samples = onstream(r.fam, [](FILE* f) { return importer::readfam(f, "x.fam"); });
      s.markers = onstream(r.bim, [](FILE* f) { return importer::readbim(f, "x.bim"); });
      onstream(r.bed, [&](FILE* f) {
        importer::readbed(f, "x.bed", s.samples, "x.fam", s.markers, "x.bim", s.calls);
        return 0;
      });
    });
    EXPECT_EQ(got, r.message);
  }
}

namespace {

const char* const MAP4 =
    "1 rs1 0 1000\n"
    "1 rs2 5.5 2000\n";

}  // namespace

// The number of columns decides what the third one is: a position in cM out of four, the base pair
// out of three. The same hascm serves both reads, so the second also shows that the reader sets it
// back to false.
TEST(PlinkText, MapWithAndWithoutPositions) {
  bool hascm = false;
  const auto four = onstream(MAP4, [&](FILE* f) { return importer::readplinkmap(f, "x.map", hascm); });
  EXPECT_TRUE(hascm);
  ASSERT_EQ(four.size(), 2u);
  EXPECT_EQ(four[1].cm, 5.5);
  EXPECT_EQ(four[1].bp, 2000);
  const auto three =
      onstream("1 rs1 1000\n2 rs2 2000\n", [&](FILE* f) { return importer::readplinkmap(f, "x.map", hascm); });
  EXPECT_FALSE(hascm);
  ASSERT_EQ(three.size(), 2u);
  // A position that the file does not give is NaN, not 0, which would be a real place on the map.
  // NaN is unequal even to itself, hence isnan.
  EXPECT_TRUE(std::isnan(three[0].cm));
  EXPECT_EQ(three[1].bp, 2000);
}

// Alleles are numbered per marker in the order in which they first occur;
// 0 is a missing allele, kept beside a present one as a half-call.
TEST(PlinkText, PedAllelesInOrderOfOccurrence) {
  importer::crossinput cross;
  bool hascm;
  // The markers must be in place first: the .ped reader needs their number to check the width of a
  // line, and adds the alleles it meets to them.
  cross.markers = onstream(MAP4, [&](FILE* f) { return importer::readplinkmap(f, "x.map", hascm); });
  onstream(
      "f A 0 0 1 -9 G G T T\n"
      "f B 0 0 2 -9 A G 0 0\n"
      "f C A B 1 -9 A 0 C T\n",
      [&](FILE* f) {
        importer::readpedrows(f, "x.ped", cross);
        return 0;
      });
  ASSERT_EQ(cross.samples.size(), 3u);
  EXPECT_EQ(cross.samples[2].father, "A");
  // At rs1 the first row brings G, which becomes 1, and the second row A, which becomes 2. At rs2
  // T is 1, the 0 0 of B adds nothing, and C is 2.
  EXPECT_EQ(cross.markers[0].alleles, (std::vector<std::string>{"G", "A"}));
  EXPECT_EQ(cross.markers[1].alleles, (std::vector<std::string>{"T", "C"}));
  // The codes keep the order of the two columns and are not sorted: A G reads 2/1.
  EXPECT_EQ(pair(cross.calls, 1, 0), "2/1");
  EXPECT_EQ(pair(cross.calls, 1, 1), "0/0");
  EXPECT_EQ(pair(cross.calls, 2, 0), "2/0");
  EXPECT_EQ(pair(cross.calls, 2, 1), "2/1");
  // Only C's "A 0" at rs1 counts; B's "0 0" at rs2 is missing as a whole.
  EXPECT_EQ(cross.halfcalls, 1);
}

TEST(PlinkText, Refusals) {
  // 33 samples with two new alleles each: the 66th allele is one too many.
  std::string manyalleles;
  for (int k = 0; k < 33; k++)
    manyalleles +=
        "f I" + std::to_string(k) + " 0 0 1 -9 a" + std::to_string(2 * k) + " a" + std::to_string(2 * k + 1) + "\n";
  struct row {
    const char* name;
    std::string map, ped;
    const char* message;
  };
  // The first line of a .map file sets the width for the rest, so a line of three fields after one
  // of four is refused. The two Map rows leave the .ped text empty because they fail before it is
  // read.
  const row rows[] = {
      {"MapMixedWidths", "1 rs1 0 1000\n1 rs2 2000\n", "",
       "x.map, line 2: 3 fields, but a line of this .map file has 4: chromosome, name, position (cM), base pair"},
      {"MapFiveFields", "1 rs1 0 1000 A\n", "",
       "x.map, line 1: 5 fields, but a line of this .map file has 4: chromosome, name, position (cM), base pair"},
      {"PedTooFewAlleles", MAP4, "f A 0 0 1 -9 A A C\n",
       "x.ped, line 1: 9 fields, but the 2 markers of the .map file need 6 + 2 x 2 = 10 (family, id, father, mother, "
       "sex, phenotype, then two alleles a marker)"},
      {"PedTooManyAlleles", "1 rs1 0 1000\n", manyalleles,
       "x.ped, line 33: marker rs1 (column 8) has more than 65 alleles, more than the allele codes can hold"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string got = refusal([&] {
      // A new cross for every row, since readpedrows adds to the alleles and samples it is given
      // and one row's would otherwise reach the next.
      importer::crossinput cross;
      bool hascm;
      cross.markers = onstream(r.map, [&](FILE* f) { return importer::readplinkmap(f, "x.map", hascm); });
      onstream(r.ped, [&](FILE* f) {
        importer::readpedrows(f, "x.ped", cross);
        return 0;
      });
    });
    EXPECT_EQ(got, r.message);
  }
}
