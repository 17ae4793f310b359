// Input mistakes that must not pass for good data: the readers refuse text
// where a number must stand (unless it is a footer with no data after it),
// data after the last position list of a map and a number glued to text;
// they name the token and its line; they skip a byte order mark; and they
// warn about valid input that is very likely a mistake (the reserved allele
// code 66, a very long chromosome, a family structure that a wrong block count
// gives, parents listed after their offspring, F2 without genotypes).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/readers.h"
#include "model/globals.h"
#include "testutil.h"

using testutil::capture;
using testutil::stream;

namespace {

// The run data and engine state of the cases, fresh for each.
rundata R;
enginestate E;
double& discstep = R.discstep;
int& sexc = R.sexc;
double* const baserec = R.baserec;
const std::vector<double>& markerposes = R.markerposes;
individ* getind(int n) { return R.getind(n); }

// What a reader gave: its refusal ("" when none), standard output and
// standard error.
struct outcome {
  std::string refusal, out, err;
};

template <class F>
outcome run(F fn) {
  outcome o;
  try {
    o.err = capture([&] { o.out = capture(fn); }, true);
  } catch (const inputerror& e) {
    o.refusal = e.what();
  }
  return o;
}

outcome readmap(const std::string& text, int sexes = 1) {
  discstep = 1;
  sexc = sexes;
  baserec[0] = baserec[1] = -discstep / 50;
  FILE* f = stream(text);
  outcome o = run([&] { readmarkerinfo(R, f, "map.txt"); });
  fclose(f);
  return o;
}

outcome readpedigree(const std::string& text, pedigreenotes* notes = nullptr) {
  FILE* f = stream(text);
  pedigreenotes n;
  outcome o = run([&] { readped(R, f, "ped.txt", n); });
  fclose(f);
  if (notes) *notes = n;
  return o;
}

outcome readdata(const std::string& text, markerdatanotes* notes = nullptr) {
  FILE* f = stream(text);
  markerdatanotes n;
  outcome o = run([&] { readmarkerdata(R, f, "data.txt", n); });
  fclose(f);
  if (notes) *notes = n;
  return o;
}

const char* const MAP3 = "1 3\n3 1 2 3\n0 0 10 5\n";
// One family: founders 1 and 2, F1 3 to 6, F2 7 and 8.
const char* const FAMILY = "2\n1 0 0 1 1\n2 0 0 2 2\n3 2 1 1\n4 2 1 2\n5 2 1 1\n6 2 1 2\n7 4 3 1\n8 6 5 2\n";
const char* const DATA3 =
    "1 1 1 1 1 1 1\n2 2 2 2 2 2 2\n7 1 2 1 1 2 2\n8 1 2 2 2 1 1\n";

const std::string HINT =
    "; is the number of F2 given for its family, or for the family before it, right?";

}  // namespace

TEST(MapChecks, RefusesTextAndNumbersGluedToTextNamingTheTokenAndItsLine) {
  struct {
    std::string text;
    std::string refusal;
  } cases[] = {
      {"", "map.txt: the file is empty"},
      {"  \n\n\t\n", "map.txt: the file is empty"},
      {"\xEF\xBB\xBF\n", "map.txt: the file is empty"},
      // The token itself, not what follows a sign that was taken.
      {"1 3\n3 1 - 3\n", "map.txt, line 2: \"-\" is not a number (expected a marker number)"},
      {"1 3\n3 1 -\nx 3\n", "map.txt, line 2: \"-\" is not a number (expected a marker number)"},
      {"1 3\n3 1 -x 3\n", "map.txt, line 2: \"-x\" is not a number (expected a marker number)"},
      // A count or a marker number with a decimal or a comma.
      {"1 3\n3.0 1 2 3\n", "map.txt, line 2: \"3.0\" is not a number (expected the number of "
                           "markers of a chromosome)"},
      {"1 3\n3 1,2,3\n", "map.txt, line 2: \"1,2,3\" is not a number (expected a marker number)"},
      // A position with a comma or a unit, also as the last number of the file.
      {"1 3\n3 1 2 3\n0 0 10 5,5\n",
       "map.txt, line 3: \"5,5\" is not a finite number (expected a marker position or distance)"},
      {"1 3\n3 1 2 3\n0 0 10cM 5\n",
       "map.txt, line 3: \"10cM\" is not a finite number (expected a marker position or distance)"},
      {"1 3\n3 1 2 3\n0 0 inf 5\n",
       "map.txt, line 3: \"inf\" is not a finite number (expected a marker position or distance)"},
      {"1 3\n3 1 2 3\n0\n0\n1e999 5\n",
       "map.txt, line 5: \"1e999\" is not a finite number (expected a marker position or "
       "distance)"},
      // The line of the number a message is about.
      {"1 3\n3\n1\n2\n0\n0 0 10 5\n", "map.txt, line 5: marker number 0 on chromosome 1 lies outside 1..3"},
      {"1\n-3\n", "map.txt, line 2: negative count in the header (1 chromosomes, -3 markers)"},
      {"-1\n3\n", "map.txt, line 1: negative count in the header (-1 chromosomes, 3 markers)"},
      {"1\n99999999999\n", "map.txt, line 2: the number 99999999999 does not fit in a 32-bit integer"},
  };
  for (auto& c : cases) {
    testutil::resetstate(R, E);
    EXPECT_EQ(readmap(c.text).refusal, c.refusal) << c.text;
  }
}

TEST(MapChecks, RefusesDataAfterTheLastPositionList) {
  struct {
    std::string text;
    int sexes;
    std::string refusal;  // "" when the map is read
  } cases[] = {
      // A map of two sexes read as one.
      {"1 3\n3 1 2 3\n0 0 10 5\n0 0 12 6\n", 1,
       "map.txt, line 4: \"0\" follows the last position list; is the number of sexes (1) right, "
       "and does every count of markers match its list?"},
      {"2 3\n2 1 2\n1 3\n0 0 10\n0 0 12\n0 0\n0 0\n", 1,
       "map.txt, line 5: \"12\" follows the last position list; is the number of sexes (1) right, "
       "and does every count of markers match its list?"},
      // A count of markers smaller than its list.
      {"1 3\n2 1 2\n0 0 10 5\n", 1,
       "map.txt, line 3: \"5\" follows the last position list; is the number of sexes (1) right, "
       "and does every count of markers match its list?"},
      {"1 2\n2 1 2\n0 0 10\n0 0 12 7\n", 2,
       "map.txt, line 4: \"7\" follows the last position list; is the number of sexes (2) right, "
       "and does every count of markers match its list?"},
      // Text with data after it.
      {"1 3\n3 1 2 3\n0 0 10 5\n# sex 2\n0 0 12 6\n", 1,
       "map.txt, line 4: \"#\" follows the last position list; is the number of sexes (1) right, "
       "and does every count of markers match its list?"},
      {"1 3\n3 1 2 3\n0 0 10 5 end 7\n", 1,
       "map.txt, line 3: \"end\" follows the last position list; is the number of sexes (1) "
       "right, and does every count of markers match its list?"},
      // A footer: text with no data after it.
      {"1 3\n3 1 2 3\n0 0 10 5\n# end of the map, 3 markers\n", 1, ""},
      {"1 3\n3 1 2 3\n0 0 10 5 end\n\n", 1, ""},
      {"1 3\n3 1 2 3\n0 0 10 5\n\n  \n", 1, ""},
  };
  for (auto& c : cases) {
    testutil::resetstate(R, E);
    const outcome o = readmap(c.text, c.sexes);
    EXPECT_EQ(o.refusal, c.refusal) << c.text;
    if (c.refusal.empty()) {
      EXPECT_EQ(markerposes, (std::vector<double>{0, 10, 15})) << c.text;
      EXPECT_EQ(o.err, "") << c.text;
    }
  }
}

TEST(MapChecks, WarnsAboutAChromosomeLongerThanAThousandCentimorgans) {
  struct {
    std::string text;
    int sexes;
    std::string err;
  } cases[] = {
      {"1 2\n2 1 2\n0 0 1000\n", 1, ""},
      {"1 2\n2 1 2\n0 0 1000.5\n", 1,
       "warning: map.txt, line 3: chromosome 1 is 1000.5 cM long; are its positions in base "
       "pairs, or positions given where the distances from marker to marker belong?\n"},
      // The span, wherever it lies.
      {"1 2\n2 1 2\n0 -700\n500\n", 1, ""},
      {"1 3\n3 1 2 3\n0 500 -1200 100\n", 1,
       "warning: map.txt, line 3: chromosome 1 is 1200 cM long; are its positions in base pairs, "
       "or positions given where the distances from marker to marker belong?\n"
       "warning: map.txt, line 3: the distance -1200 to marker 2 of chromosome 1 is negative, so "
       "it lies before the marker before it; is the sign wrong? (the numbers after the first "
       "position are distances from marker to marker)\n"},
      // Positions in base pairs on the second of two chromosomes.
      {"2 4\n2 1 2\n2 3 4\n0 0 50\n0 1200000 3400000\n", 1,
       "warning: map.txt, line 5: chromosome 2 is 3400000 cM long; are its positions in base "
       "pairs, or positions given where the distances from marker to marker belong?\n"},
      // Two sexes: the longer map is named.
      {"1 2\n2 1 2\n0 0 900\n0 0 1500\n", 2,
       "warning: map.txt, line 4: chromosome 1 is 1500 cM long on the map of sex 2; are its "
       "positions in base pairs, or positions given where the distances from marker to marker "
       "belong?\n"},
  };
  for (auto& c : cases) {
    testutil::resetstate(R, E);
    const outcome o = readmap(c.text, c.sexes);
    EXPECT_EQ(o.refusal, "") << c.text;
    EXPECT_EQ(o.err, c.err) << c.text;
  }
}

TEST(MapChecks, SkipsAByteOrderMark) {
  const outcome o = readmap(std::string("\xEF\xBB\xBF") + MAP3);
  EXPECT_EQ(o.refusal, "");
  EXPECT_EQ(markerposes, (std::vector<double>{0, 10, 15}));
}

TEST(PedigreeChecks, TextWhereABlockCountStandsIsRefusedWhenFamiliesFollow) {
  struct {
    std::string text;
    std::string refusal;  // "" when the pedigree is read
    int f2;               // the F2 read then
  } cases[] = {
      {"# family 1\n" + std::string(FAMILY),
       "ped.txt, line 1: \"#\" is not a number: the number of F2 of the next family was expected",
       0},
      {"id sire dam sex line\n" + std::string(FAMILY),
       "ped.txt, line 1: \"id\" is not a number: the number of F2 of the next family was "
       "expected",
       0},
      {std::string(FAMILY) + "\n# family 2\n1\n11 0 0 1 1\n",
       "ped.txt, line 11: \"#\" is not a number: the number of F2 of the next family was "
       "expected",
       0},
      {std::string(FAMILY) + "-\n1\n11 0 0 1 1\n",
       "ped.txt, line 10: \"-\" is not a number: the number of F2 of the next family was "
       "expected",
       0},
      {std::string(FAMILY) + "two\n",  // no data after it: a footer
       "", 2},
      {std::string(FAMILY) + "# end of the pedigree: 1 family, 2 F2\n\n", "", 2},
      {std::string(FAMILY) + "end\n# 8 individuals\n", "", 2},
      // A byte order mark is no text.
      {"\xEF\xBB\xBF" + std::string(FAMILY), "", 2},
  };
  for (auto& c : cases) {
    testutil::resetstate(R, E);
    const outcome o = readpedigree(c.text);
    EXPECT_EQ(o.refusal, c.refusal) << c.text;
    if (c.refusal.empty()) {
      EXPECT_EQ(o.out, "Pedigree containing " + std::to_string(c.f2) + " F2 individuals\n");
      EXPECT_EQ(o.err, "") << c.text;
    }
  }
}

TEST(PedigreeChecks, WarnsAboutAFamilyStructureThatAWrongBlockCountGives) {
  const std::string founders = "2\n1 0 0 1 1\n2 0 0 2 2\n3 2 1 1\n4 2 1 2\n5 2 1 1\n6 2 1 2\n";
  struct {
    std::string text;
    std::string err;
  } cases[] = {
      {FAMILY, ""},
      {founders + "7 4 3 1\n8 0 0 2\n",
       "warning: ped.txt, line 9: the F2 individual 8 has no two known parents (0 and 0)" + HINT +
           "\n"},
      {founders + "7 4 0 1\n8 -1 5 2\n",
       "warning: ped.txt, line 8: the F2 individual 7 has no two known parents (4 and 0)" + HINT +
           " (and 1 more like that)\n"},
      {founders + "7 4 3 1\n8 6 1 2\n",
       "warning: ped.txt, line 9: the parents 6 and 1 of the F2 individual 8 are not both F1 of "
       "its family (3, 4, 5, 6)" + HINT + "\n"},
      // The F1 of another family are not those of this one.
      {founders + "7 4 3 1\n8 6 5 2\n" + "1\n11 0 0 1 1\n12 0 0 2 2\n13 12 11 1\n14 12 11 2\n"
                                         "15 12 11 1\n16 12 11 2\n17 4 3 1\n",
       "warning: ped.txt, line 17: the parents 4 and 3 of the F2 individual 17 are not both F1 of "
       "its family (13, 14, 15, 16)" + HINT + "\n"},
      // An F2 that is a founder of another family.
      {std::string(FAMILY) + "0\n7 0 0 1 1\n10 0 0 2 2\n11 10 7 1\n12 10 7 2\n13 10 7 1\n14 10 7 2\n",
       "warning: ped.txt, line 8: the F2 individual 7 is also listed as a founder or F1 (line 11)" +
           HINT + "\n"},
      // Listed as an F2 twice.
      {founders + "7 4 3 1\n7 6 5 2\n",
       "warning: ped.txt, line 9: individual 7 is listed as an F2 a second time (first at line 8) "
       "and is analysed twice\n"},
      {std::string(FAMILY) + std::string(FAMILY),
       "warning: ped.txt, line 17: individual 7 is listed as an F2 a second time (first at line "
       "8) and is analysed twice (and 1 more like that)\n"},
      // A count one too small: the second F2 is read as a founder of the next
      // family, and that family's records shift.
      {"1\n1 0 0 1 1\n2 0 0 2 2\n3 2 1 1\n4 2 1 2\n5 2 1 1\n6 2 1 2\n7 4 3 1\n8 6 5 2\n"
       "1\n11 0 0 1 1\n12 0 0 2 2\n13 12 11 1\n14 12 11 2\n15 12 11 1\n16 12 11 2\n17 14 13 1\n",
       "warning: ped.txt, line 16: the parents 12 and 11 of the F2 individual 16 are not both F1 "
       "of its family (12, 13, 14, 15)" + HINT + "\n"},
  };
  for (auto& c : cases) {
    testutil::resetstate(R, E);
    const outcome o = readpedigree(c.text);
    EXPECT_EQ(o.refusal, "") << c.text;
    EXPECT_EQ(o.err, c.err) << c.text;
  }
}

TEST(PedigreeChecks, WarnsAboutParentsListedAfterTheirOffspring) {
  struct {
    std::string text;
    std::string err;
  } cases[] = {
      // F1 before the founders.
      {"2\n3 2 1 1\n4 2 1 2\n1 0 0 1 1\n2 0 0 2 2\n5 2 1 1\n6 2 1 2\n7 4 3 1\n8 6 5 2\n",
       "warning: ped.txt, line 2: individual 3 is listed before its parent 2 (line 5), so its sire "
       "and dam cannot be told apart by their sex codes; list parents before their offspring "
       "(and 1 more like that)\n"
       "warning: ped.txt, line 8: the parents 4 and 3 of the F2 individual 7 are not both F1 of "
       "its family (1, 2, 5, 6)" + HINT + "\n"},
      // A parent that no line lists is an unknown animal, not one listed late.
      {"-2\n1 0 0 1 1\n2 0 0 2 2\n3 2 9 1\n4 2 1 2\n", ""},
      // One's own parent is no parent listed later.
      {"-2\n1 0 0 1 1\n2 0 0 2 2\n3 3 1 1\n4 2 1 2\n", ""},
  };
  for (auto& c : cases) {
    testutil::resetstate(R, E);
    const outcome o = readpedigree(c.text);
    EXPECT_EQ(o.refusal, "") << c.text;
    EXPECT_EQ(o.err, c.err) << c.text;
  }
}

TEST(PedigreeChecks, RecordsTheLineOfEveryRecordAndWhatWasSkipped) {
  pedigreenotes notes;
  readpedigree("\n2 F2 in this family\n1 0 0 1 1\n\n2 0 0 2 2\n3 2 1 1\n4 2 1 2\n5 2 1 1\n"
               "6,2,1,2\n6 2 1 2\n7 4 3 1\n8 6 5 2\n-5\n3 2 1 2 1\n",
               &notes);
  EXPECT_EQ(getind(1)->pedline, 3);
  EXPECT_EQ(getind(2)->pedline, 5);
  EXPECT_EQ(getind(3)->pedline, 14);  // its last record
  EXPECT_EQ(getind(6)->pedline, 10);
  EXPECT_EQ(getind(8)->pedline, 12);
  EXPECT_EQ(notes.name, "ped.txt");
  EXPECT_FALSE(notes.empty);
  // The rest of the count line and the comma line; blank lines are not counted.
  EXPECT_EQ(notes.skipped, 2);
  EXPECT_EQ(notes.firstskipped, 2);
  EXPECT_EQ(notes.firstskippedtext, " F2 in this family");

  testutil::resetstate(R, E);
  readpedigree(" \n\n", &notes);
  EXPECT_TRUE(notes.empty);
  EXPECT_EQ(notes.skipped, 0);
  // A parent that no line lists has no line.
  testutil::resetstate(R, E);
  readpedigree("-5\n3 2 1 1\n");
  EXPECT_EQ(getind(1)->pedline, 0);
}

TEST(MarkerDataChecks, TextWhereANumberStandsIsRefusedUnlessItIsAFooter) {
  const std::string col =
      " was expected; use 0 0 for a missing genotype";
  struct {
    std::string text;
    std::string refusal;  // "" when the data is read
    int records;          // then
  } cases[] = {
      {"7 1 2 NA NA 2 2\n8 1 2 2 2 1 1\n",
       "data.txt, line 1: \"NA\" is not a number: an allele code of individual 7 (marker column "
       "2)" + col, 0},
      {"7 1 2 1 1 2 2\n8 1 2 2 2 1 NA\n",
       "data.txt, line 2: \"NA\" is not a number: an allele code of individual 8 (marker column "
       "3)" + col, 0},
      // A lone sign is no missing genotype.
      {"7 1 - 2 3 4\n", "data.txt, line 1: \"-\" is not a number: an allele code of individual 7 "
                        "(marker column 1)" + col, 0},
      {"7 + + + + + +\n", "data.txt, line 1: \"+\" is not a number: an allele code of individual 7 "
                          "(marker column 1)" + col, 0},
      {"7 1 2 x\n", "data.txt, line 1: \"x\" is not a number: an allele code of individual 7 "
                    "(marker column 2)" + col, 0},
      // Numbers glued to text.
      {"7 1.0 2.0 1 1 2 2\n", "data.txt, line 1: \"1.0\" is not a number: an allele code of "
                              "individual 7 (marker column 1)" + col, 0},
      {"7 1/2 1/1 2/2\n", "data.txt, line 1: \"1/2\" is not a number: an allele code of "
                          "individual 7 (marker column 1)" + col, 0},
      {"7 1 2 1 1 2 2x\n", "data.txt, line 1: \"2x\" is not a number: an allele code of "
                           "individual 7 (marker column 3)" + col, 0},
      {"7: 1 2 1 1 2 2\n", "data.txt, line 1: \"7:\" is not a number: the number of an "
                           "individual was expected", 0},
      {"7,1,2,1,1,2,2\n", "data.txt, line 1: \"7,1,2,1,1,2,2\" is not a number: the number of an "
                          "individual was expected", 0},
      // Text where an individual number stands, with data after it.
      {"id m1 m2 m3\n7 1 2 1 1 2 2\n", "data.txt, line 1: \"id\" is not a number: the number of "
                                       "an individual was expected", 0},
      {"7 1 2 1 1 2 2\n-\n8 1 2 2 2 1 1\n", "data.txt, line 2: \"-\" is not a number: the number "
                                            "of an individual was expected", 0},
      {"7 1 2 1 1 2 2 # 8 1 2 2 2 1 1\n", "data.txt, line 1: \"#\" is not a number: the number "
                                          "of an individual was expected", 0},
      // A footer.
      {"7 1 2 1 1 2 2\n8 1 2 2 2 1 1\n# end\n", "", 2},
      {"7 1 2 1 1 2 2\n8 1 2 2 2 1 1 end\n", "", 2},
      {"7 1 2 1 1 2 2\n8 1 2 2 2 1 1\nwritten for 2 individuals, 3 markers\n", "", 2},
      {"\xEF\xBB\xBF" "7 1 2 1 1 2 2\n8 1 2 2 2 1 1\n", "", 2},
  };
  for (auto& c : cases) {
    testutil::resetstate(R, E);
    readmap(MAP3);
    markerdatanotes notes;
    const outcome o = readdata(c.text, &notes);
    EXPECT_EQ(o.refusal, c.refusal) << c.text;
    if (c.refusal.empty()) {
      EXPECT_EQ(o.err, "") << c.text;
      EXPECT_EQ(notes.records, c.records) << c.text;
      EXPECT_EQ(getind(8)->markerdata, (std::vector<genotype>{{1, 2}, {2, 2}, {1, 1}})) << c.text;
    }
  }
}

TEST(MarkerDataChecks, WarnsOnceAboutTheReservedAlleleCode) {
  const std::string tail =
      " in this file; recode it if it is a plain allele\n";
  struct {
    std::string map, text;
    std::string err;
  } cases[] = {
      {MAP3, DATA3, ""},
      {MAP3, "66 1 1 1 1 1 1\n7 1 2 1 1 2 2\n8 1 2 2 66 1 1\n",
       "warning: data.txt, line 3: the allele code 66 is reserved (a missing allele of a relative "
       "never matches it) and is used once" + tail},
      {MAP3, "7 1 2\n1 1\n2 66\n8 66 66 2 2 66 1\n",
       "warning: data.txt, line 3: the allele code 66 is reserved (a missing allele of a relative "
       "never matches it) and is used 4 times" + tail},
      // A column that the map does not place is not read into the data.
      {"1 4\n3 1 2 4\n0 0 10 5\n", "7 1 2 1 1 66 66 2 2\n", ""},
      {"1 4\n3 1 2 4\n0 0 10 5\n", "7 1 2 1 1 66 66 2 66\n",
       "warning: data.txt, line 1: the allele code 66 is reserved (a missing allele of a relative "
       "never matches it) and is used once" + tail},
  };
  for (auto& c : cases) {
    testutil::resetstate(R, E);
    readmap(c.map);
    const outcome o = readdata(c.text);
    EXPECT_EQ(o.refusal, "") << c.text;
    EXPECT_EQ(o.err, c.err) << c.text;
  }
}

TEST(WarningCount, EveryWarningLineOfTheReadersIsCountedInTheRunOptions) {
  const std::string founders = "2\n1 0 0 1 1\n2 0 0 2 2\n3 2 1 1\n4 2 1 2\n5 2 1 1\n6 2 1 2\n";
  const struct {
    char reader;  // m: map, p: pedigree, d: marker data (under MAP3)
    std::string text;
    long warnings;
  } cases[] = {
      {'m', MAP3, 0},
      {'m', "2 4\n2 1 2\n2 3 4\n0 0 1500\n0 0 3400\n", 2},
      {'p', FAMILY, 0},
      // Two cases of one kind: one line, one warning.
      {'p', founders + "7 4 0 1\n8 -1 5 2\n", 1},
      {'p', founders + "7 4 0 1\n7 6 5 2\n", 2},
      {'d', "66 1 1 1 1 1 1\n7 1 2 1 1 2 2\n8 1 2 2 66 1 1\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    testutil::resetstate(R, E);
    long counted = 0;
    if (c.reader == 'd') readmap(MAP3);
    R.options.warnings = &counted;
    const outcome o = c.reader == 'm'   ? readmap(c.text)
                      : c.reader == 'p' ? readpedigree(c.text)
                                        : readdata(c.text);
    R.options.warnings = nullptr;
    EXPECT_EQ(o.refusal, "");
    long lines = 0;
    for (size_t at = 0; (at = o.err.find("warning: ", at)) != std::string::npos; at++) lines++;
    EXPECT_EQ(lines, c.warnings) << o.err;
    EXPECT_EQ(counted, c.warnings);
  }
  // Without a counter the lines are the same.
  testutil::resetstate(R, E);
  const outcome o = readmap("2 4\n2 1 2\n2 3 4\n0 0 1500\n0 0 3400\n");
  EXPECT_EQ(o.err.find("warning: map.txt, line 4: chromosome 1 is 1500 cM"), 0u);
}

TEST(InputCheck, WarnsWhenFewOrNoF2AreLeftToAnalyse) {
  const std::string three =
      "3\n1 0 0 1 1\n2 0 0 2 2\n3 2 1 1\n4 2 1 2\n5 2 1 1\n6 2 1 2\n7 4 3 1\n8 6 5 2\n9 4 3 2\n";
  const std::string skipped =
      "warning: ped.txt, line 2: 8 lines were skipped because they do not start with three "
      "numbers (values separated by commas? a header line?); the first: \"1,0,0,1,1\"\n";
  struct {
    std::string ped, data;
    std::string err;
  } cases[] = {
      // A few without a record are named.
      {three, "7 1 1 1 1 1 1\n8 1 1 1 1 1 1\n",
       "warning: data.txt: 1 of the 3 F2 of ped.txt has no record in this file and will not be "
       "analysed: 9\n"},
      // Half of them is not more than half.
      {FAMILY, "7 1 1 1 1 1 1\n",
       "warning: data.txt: 1 of the 2 F2 of ped.txt has no record in this file and will not be "
       "analysed: 8\n"},
      {three, "7 1 1 1 1 1 1\n",
       "warning: data.txt: 2 of the 3 F2 of ped.txt have no record in this file and will not be "
       "analysed: 8, 9\n"},
      {FAMILY, "1 1 1 1 1 1 1\n",
       "warning: data.txt: none of the 2 F2 of ped.txt has a record in this file, so none will be "
       "analysed\n"},
      {FAMILY, "", "warning: data.txt: the file is empty, so none of the 2 F2 of ped.txt will be "
                   "analysed\n"},
      {FAMILY, "\n  \n", "warning: data.txt: the file is empty, so none of the 2 F2 of ped.txt "
                         "will be analysed\n"},
      {"", "7 1 1 1 1 1 1\n", "warning: ped.txt: the file is empty, so no F2 individual will be "
                              "analysed\n"},
      {"0\n1 0 0\n2 0 0\n3 2 1\n4 2 1\n5 2 1\n6 2 1\n", "7 1 1 1 1 1 1\n",
       "warning: ped.txt: the pedigree lists no F2 individual, so none will be analysed\n"},
      // Values separated by commas: every record line is skipped.
      {"2\n1,0,0,1,1\n2,0,0,2,2\n3,2,1,1\n4,2,1,2\n5,2,1,1\n6,2,1,2\n7,4,3,1\n8,6,5,2\n",
       "7 1 1 1 1 1 1\n",
       "warning: ped.txt: the pedigree lists no F2 individual, so none will be analysed\n" +
           skipped},
      // A header line: one line skipped, named with its text.
      {"2\nanimal sire dam sex line\n1 0 0 1 1\n2 0 0 2 2\n3 2 1 1\n4 2 1 2\n5 2 1 1\n6 2 1 2\n"
       "7 4 3 1\n8 6 5 2\n",
       "",
       "warning: data.txt: the file is empty, so none of the 2 F2 of ped.txt will be analysed\n"
       "warning: ped.txt, line 2: 1 line was skipped because it does not start with three numbers "
       "(values separated by commas? a header line?): \"animal sire dam sex line\"\n"},
  };
  for (auto& c : cases) {
    testutil::resetstate(R, E);
    readmap(MAP3);
    pedigreenotes pn;
    markerdatanotes dn;
    readpedigree(c.ped, &pn);
    readdata(c.data, &dn);
    const outcome o = run([&] { checkanalysed(R, pn, dn); });
    EXPECT_EQ(o.err, c.err) << c.ped << "--\n" << c.data;
    EXPECT_EQ(o.out, "");
  }
}

TEST(InputCheck, SaysNothingAboutGenotypesUnderAMapWithoutMarkers) {
  // Records under such a map hold no genotypes; the individuals have lines all the same.
  readmap("1 0\n0\n0\n");
  pedigreenotes pn;
  markerdatanotes dn;
  readpedigree(FAMILY, &pn);
  readdata("7\n8\n", &dn);
  EXPECT_EQ(run([&] { checkanalysed(R, pn, dn); }).err, "");
}
