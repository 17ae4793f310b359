// The readers of R/qtl's csv files and of VCF files.

#include <gtest/gtest.h>

#include <string>

#include "import/readers.h"
#include "importtest.h"

using importtest::onstream;
using importtest::pair;
using importtest::refusal;

namespace {

importer::crossinput rqtl(const std::string& text, const std::string& codes = "") {
  return onstream(text, [&](FILE* f) { return importer::readrqtlcsv(f, "cross.csv", codes); });
}

const char* const DEFAULTS =
    "id,pheno,m1,m2,m3\n"
    ",,1,1,2\n"
    ",,0,10.5,3\n"
    "i1,0.5,A,H,B\n"
    "i2,1.2,D,C,-\n"
    "i3,NA,NA,B,H\n";

}  // namespace

// R/qtl's default codes: A and B the homozygotes of lines 1 and 2, H the
// heterozygote, D (not BB) and C (not AA) one known allele and a missing one.
TEST(RqtlCsv, DefaultCodesAndTheImplicitFamily) {
  const importer::crossinput c = rqtl(DEFAULTS);
  ASSERT_EQ(c.markers.size(), 3u);
  EXPECT_EQ(c.markers[1].name, "m2");
  EXPECT_EQ(c.markers[1].chromosome, "1");
  EXPECT_EQ(c.markers[1].cm, 10.5);
  EXPECT_EQ(c.markers[1].bp, -1);
  EXPECT_EQ(c.markers[0].alleles, (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(c.samples.size(), 7u);
  EXPECT_EQ(c.samples[0].id, "i1");
  EXPECT_EQ(c.samples[0].father, "implicit_F1_sire");
  EXPECT_EQ(c.samples[0].mother, "implicit_F1_dam");
  EXPECT_EQ(c.samples[3].id, "implicit_founder_line1");
  EXPECT_EQ(c.samples[3].line, "1");
  EXPECT_EQ(c.samples[4].line, "2");
  EXPECT_EQ(c.samples[5].father, "implicit_founder_line1");
  EXPECT_EQ(c.samples[6].mother, "implicit_founder_line2");
  EXPECT_TRUE(c.complete);
  const char* want[3][3] = {{"1/1", "1/2", "2/2"}, {"1/0", "2/0", "0/0"}, {"0/0", "2/2", "1/2"}};
  for (size_t i = 0; i < 3; i++)
    for (size_t m = 0; m < 3; m++) EXPECT_EQ(pair(c.calls, i, m), want[i][m]) << i << " " << m;
  for (size_t m = 0; m < 3; m++) {
    EXPECT_EQ(pair(c.calls, 3, m), "1/1");
    EXPECT_EQ(pair(c.calls, 4, m), "2/2");
    EXPECT_EQ(pair(c.calls, 5, m), "1/2");
    EXPECT_EQ(pair(c.calls, 6, m), "1/2");
  }
  EXPECT_EQ(c.halfcalls, 2);
}

// write.cross makes the codes of the cross's allele letters: CC, CB, BB,
// "not BB", "not CC" for alleles C (line 1) and B; without an id column the
// F2 are numbered by their rows; the sex column gives their sexes.
TEST(RqtlCsv, CodesOfWriteCross) {
  const importer::crossinput c = rqtl(
      "T264,sex,D1M1,D1M2\n"
      ",,1,1\n"
      ",,0,5.5\n"
      "118,female,CC,not BB\n"
      "264,male,CB,not CC\n"
      "1,female,BB,-\n");
  EXPECT_EQ(c.markers[0].alleles, (std::vector<std::string>{"C", "B"}));
  EXPECT_EQ(c.samples[0].id, "1");
  EXPECT_EQ(c.samples[2].id, "3");
  EXPECT_EQ(c.samples[0].sex, 2);
  EXPECT_EQ(c.samples[1].sex, 1);
  EXPECT_EQ(pair(c.calls, 0, 0), "1/1");
  EXPECT_EQ(pair(c.calls, 1, 0), "1/2");
  EXPECT_EQ(pair(c.calls, 2, 0), "2/2");
  EXPECT_EQ(pair(c.calls, 0, 1), "1/0");
  EXPECT_EQ(pair(c.calls, 1, 1), "2/0");
}

namespace {

// Two F2 of each direction (pgm 0 and 1), a male and a female each, with a
// marker on chromosome 1 and two on the X.
const char* const WITHX =
    "id,sex,pgm,m1,x1,x2\n"
    ",,,1,X,X\n"
    ",,,0,0,10\n"
    "a,female,0,H,A,H\n"
    "b,male,0,A,B,A\n"
    "c,female,1,B,B,H\n"
    "d,1,1,H,A,-\n";

}  // namespace

// With the X kept, the F2 of pgm 0 (the F1 sire's mother of line 1) and of
// pgm 1 each get implicit founders and F1 of their own; an F1 sire carries
// his mother's X, written as homozygous, an F1 dam both lines' X.
TEST(RqtlCsv, SexChromosomeFamiliesByPgm) {
  const importer::crossinput c =
      onstream(WITHX, [&](FILE* f) { return importer::readrqtlcsv(f, "cross.csv", "", "X"); });
  ASSERT_EQ(c.samples.size(), 12u);
  struct row {
    const char *id, *father, *mother, *line;
    int sex;
    const char *autosome, *x;
  };
  const row rows[] = {
      {"a", "implicit_F1_sire_pgm0", "implicit_F1_dam_pgm0", "", 2, "1/2", "1/1"},
      {"b", "implicit_F1_sire_pgm0", "implicit_F1_dam_pgm0", "", 1, "1/1", "2/2"},
      {"c", "implicit_F1_sire", "implicit_F1_dam", "", 2, "2/2", "2/2"},
      {"d", "implicit_F1_sire", "implicit_F1_dam", "", 1, "1/2", "1/1"},
      {"implicit_founder_line1", "", "", "1", 1, "1/1", "1/1"},
      {"implicit_founder_line2", "", "", "2", 2, "2/2", "2/2"},
      {"implicit_F1_sire", "implicit_founder_line1", "implicit_founder_line2", "", 1, "1/2", "2/2"},
      {"implicit_F1_dam", "implicit_founder_line1", "implicit_founder_line2", "", 2, "1/2", "1/2"},
      {"implicit_founder_line2_sire", "", "", "2", 1, "2/2", "2/2"},
      {"implicit_founder_line1_dam", "", "", "1", 2, "1/1", "1/1"},
      {"implicit_F1_sire_pgm0", "implicit_founder_line2_sire", "implicit_founder_line1_dam", "", 1, "1/2", "1/1"},
      {"implicit_F1_dam_pgm0", "implicit_founder_line2_sire", "implicit_founder_line1_dam", "", 2, "1/2", "1/2"},
  };
  for (size_t k = 0; k < 12; k++) {
    const row& w = rows[k];
    SCOPED_TRACE(w.id);
    EXPECT_EQ(c.samples[k].id, w.id);
    EXPECT_EQ(c.samples[k].father, w.father);
    EXPECT_EQ(c.samples[k].mother, w.mother);
    EXPECT_EQ(c.samples[k].line, w.line);
    EXPECT_EQ(c.samples[k].sex, w.sex);
    EXPECT_EQ(pair(c.calls, k, 0), w.autosome);
    EXPECT_EQ(pair(c.calls, k, 1), w.x);
  }
  EXPECT_EQ(c.notes[2],
            "the cross direction from the column pgm: 2 F2 of pgm 0, 2 of pgm 1 (the F1 sire's mother of "
            "line 2)");
  // Without the sex chromosome kept: the one family of every other run.
  const importer::crossinput plain =
      onstream(WITHX, [&](FILE* f) { return importer::readrqtlcsv(f, "cross.csv", ""); });
  ASSERT_EQ(plain.samples.size(), 8u);
  EXPECT_EQ(plain.samples[0].father, "implicit_F1_sire");
  EXPECT_EQ(pair(plain.calls, 6, 1), "1/2");
}

// Without a pgm column every F2 is of pgm 0, as R/qtl takes it; a pgm that is
// neither 0 nor 1 is refused.
TEST(RqtlCsv, SexChromosomeWithoutPgmAndBadPgm) {
  const importer::crossinput c = onstream("sex,m1,x1\n,1,X\n,0,0\nf,H,A\nm,A,B\n",
                                          [&](FILE* f) { return importer::readrqtlcsv(f, "cross.csv", "", "X"); });
  ASSERT_EQ(c.samples.size(), 6u);
  EXPECT_EQ(c.samples[0].father, "implicit_F1_sire_pgm0");
  EXPECT_EQ(c.samples[2].id, "implicit_founder_line2_sire");
  EXPECT_EQ(c.notes[2],
            "no pgm column: every F2 taken as of pgm 0 (its F1 sire's mother of line 1), as R/qtl does: "
            "2 F2 of pgm 0, 0 of pgm 1 (the F1 sire's mother of line 2)");
  EXPECT_EQ(refusal([&] {
              onstream("sex,pgm,m1,x1\n,,1,X\n,,0,0\nf,2,H,A\n",
                       [&](FILE* f) { return importer::readrqtlcsv(f, "cross.csv", "", "X"); });
            }),
            "cross.csv, line 4: the pgm column holds \"2\"; it gives the line of the F1 sire's mother, 0 (A) or 1 (B)");
}

TEST(RqtlCsv, CodesGivenByTheUser) {
  const importer::crossinput c = rqtl("a,b\n1,1\n0,5\n1,3\n2,-\n", "1,2,3");
  EXPECT_EQ(pair(c.calls, 0, 0), "1/1");
  EXPECT_EQ(pair(c.calls, 0, 1), "2/2");
  EXPECT_EQ(pair(c.calls, 1, 0), "1/2");
}

TEST(RqtlCsv, Refusals) {
  struct row {
    const char* name;
    const char* text;
    const char* codes;
    const char* message;
  };
  const row rows[] = {
      {"UnknownCodes", "p,m1,m2\n,1,1\n,0,5\n1,AA,X\n", "",
       "cross.csv: the genotype codes AA, X are neither R/qtl's A, H, B, D, C nor those that write.cross makes of two "
       "allele letters; name them with --rqtl-genotypes AA,AB,BB,notBB,notAA"},
      {"CodeOutsideTheGiven", "p,m1\n,1\n,0\n1,A\n2,Z\n", "A,H,B",
       "cross.csv, line 5: \"Z\" is not one of the genotype codes (given by --rqtl-genotypes: A,H,B) at marker m1"},
      {"NoMapRow", "p,m1\n,1\n1,A\n", "",
       "cross.csv: no row of marker positions after the chromosomes: the converter needs the map in cM (the third "
       "line, empty above the phenotype columns)"},
      {"PositionText", "p,m1\n,1\n,x\n1,A\n", "",
       "cross.csv, line 3: \"x\" is not a number: the position of marker m1 in cM was expected"},
      {"MarkerWithoutChromosome", "p,m1,m2\n,1,\n,0,1\n", "",
       "cross.csv, line 2: column 3 (m2) has no chromosome, but marker columns stand before it"},
      {"RowTooShort", "p,m1\n,1\n,0\n1\n", "", "cross.csv, line 4: 1 fields, but the header (line 1) names 2 columns"},
      {"IdTwice", "id,m1\n,1\n,0\na,A\na,B\n", "", "cross.csv, line 5: the id a is given twice"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(refusal([&] { rqtl(r.text, r.codes); }), r.message);
  }
}

namespace {

std::string vcf(const std::string& records, const std::string& header = "") {
  return "##fileformat=VCFv4.2\n##contig=<ID=1>\n"
         "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n" +
         header + "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tA\tB\n" + records;
}

importer::crossinput readvcftext(const testutil::tempdir& dir, const std::string& text) {
  return importer::readvcf(dir.write("x.vcf", text));
}

}  // namespace

// REF has the code 1 and the ALT alleles 2, 3, ...; phased and unphased
// calls alike; a haploid call and a half-call are one allele and a missing one.
TEST(Vcf, AllelesAndCalls) {
  testutil::tempdir dir;
  const importer::crossinput c = readvcftext(dir, vcf("1\t100\trs1\tA\tC,G,T\t.\t.\t.\tGT\t0|3\t2/1\n"
                                                      "1\t200\t.\tG\tT\t.\t.\t.\tGT\t1\t./1\n"
                                                      "1\t300\trs3\tG\tT\t.\t.\t.\tGT\t./.\t.\n"));
  ASSERT_EQ(c.samples.size(), 2u);
  EXPECT_EQ(c.samples[1].id, "B");
  ASSERT_EQ(c.markers.size(), 3u);
  EXPECT_EQ(c.markers[0].alleles, (std::vector<std::string>{"A", "C", "G", "T"}));
  EXPECT_EQ(c.markers[1].name, "1:200");
  EXPECT_EQ(c.markers[1].bp, 200);
  EXPECT_TRUE(std::isnan(c.markers[1].cm));
  EXPECT_EQ(pair(c.calls, 0, 0), "1/4");
  EXPECT_EQ(pair(c.calls, 1, 0), "3/2");
  EXPECT_EQ(pair(c.calls, 0, 1), "2/0");
  EXPECT_EQ(pair(c.calls, 1, 1), "0/2");
  EXPECT_EQ(pair(c.calls, 0, 2), "0/0");
  EXPECT_EQ(pair(c.calls, 1, 2), "0/0");
  EXPECT_EQ(c.haploidcalls, 1);
  EXPECT_EQ(c.halfcalls, 1);
  EXPECT_EQ(c.haploid, (std::vector<std::pair<size_t, size_t>>{{0, 1}}));
}

TEST(Vcf, Refusals) {
  // REF and 65 ALT alleles: one more than the codes hold.
  std::string alt;
  for (int k = 1; k <= 65; k++) alt += (k > 1 ? ",A" : "A") + std::string((size_t)k, 'C');
  struct row {
    const char* name;
    std::string text;
    const char* message;
  };
  const row rows[] = {
      {"PloidyThree", vcf("1\t100\trs1\tA\tC\t.\t.\t.\tGT\t0/1/1\t0/1\n"),
       "x.vcf, variant 1 (rs1 at 1:100), sample A: a call of 3 alleles; only haploid and diploid calls can be "
       "converted"},
      {"AlleleBeyondTheVariant", vcf("1\t100\trs1\tA\tC\t.\t.\t.\tGT\t0/1\t0/2\n"),
       "x.vcf, variant 1 (rs1 at 1:100), sample B: allele 2 is called, but the variant has 2 alleles (0 to 1)"},
      {"TooManyAlleles", vcf("1\t100\trs1\tT\t" + alt + "\t.\t.\t.\tGT\t0/1\t0/1\n"),
       "x.vcf, variant 1 (rs1 at 1:100): 66 alleles, more than the 65 that the allele codes can hold"},
      {"NoGenotypeField",
       "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tA\n1\t1\t.\tA\tC\t.\t.\t."
       "\tGT\t0\n",
       "x.vcf: the header defines no GT field: the file holds no genotype calls"},
      {"TooFewColumns", vcf("1\t100\trs1\tA\tC\t.\t.\t.\tGT\t0/1\n"),
       "x.vcf, variant 1: the record cannot be read: too few columns"},
      {"NotAVcf", "id,sire,dam\n", "x.vcf: neither a VCF nor a BCF file (htslib sees unknown text)"},
      {"SampleTwice",
       "##fileformat=VCFv4.2\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"G\">\n#"
       "CHROM\tPOS\tID\tREF\tALT\tQUAL\t"
       "FILTER\tINFO\tFORMAT\tA\tA\n",
       "x.vcf: the header cannot be read"},
  };
  testutil::tempdir dir;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(refusal([&] { readvcftext(dir, r.text); }), dir.path + "/" + r.message);
  }
}
