#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/readers.h"
#include "model/globals.h"
#include "testutil.h"

using testutil::capture;
using testutil::stream;

namespace {

class readertest : public testutil::runtest {
 protected:
  std::string readmap(const std::string& text, double step = 1, int sexes = 1) {
    run.discstep = step;
    run.sexc = sexes;
    run.baserec[0] = run.baserec[1] = -run.discstep / 50;
    FILE* f = stream(text);
    std::string out = capture([&] { readmarkerinfo(run, f, "map.txt"); });
    fclose(f);
    return out;
  }

  std::string readpedigree(const std::string& text) {
    FILE* f = stream(text);
    std::string out = capture([&] { readped(run, f, "ped.txt"); });
    fclose(f);
    return out;
  }

  // Returns what went to standard error.
  std::string readdata(const std::string& text, std::string* out = nullptr) {
    FILE* f = stream(text);
    std::string o;
    std::string err =
        capture([&] { o = capture([&] { readmarkerdata(run, f, "data.txt"); }); }, true);
    fclose(f);
    if (out) *out = o;
    return err;
  }
};

class MapReader : public readertest {};
class PedigreeReader : public readertest {};
class MarkerDataReader : public readertest {};

// The message of the refusal that `fn` throws, or "" when it does not refuse.
template <class F>
std::string refusal(F fn) {
  try {
    capture(fn);
  } catch (const inputerror& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST_F(MapReader, BuildsTranslationPositionsAndExponents) {
  std::string out = readmap("1 3\n3 1 2 3\n0 0 10 5\n");
  EXPECT_EQ(run.markertranslation, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(run.chromstarts, (std::vector<unsigned int>{0, 3}));
  EXPECT_EQ(run.markerposes, (std::vector<double>{0, 10, 15}));
  for (int k = 0; k < 2; k++) {
    ASSERT_EQ(run.actrec[k].size(), 3u);
    EXPECT_EQ(run.actrec[k][0], -1.0);
    EXPECT_DOUBLE_EQ(run.actrec[k][1], -0.02);
    EXPECT_DOUBLE_EQ(run.actrec[k][2], -0.02);
  }
  EXPECT_EQ(out,
            "Number on ch 1: 3 \n0.000000\n10.000000\n15.000000\n"
            "1 chromosomes, 3 markers, really 3/1\n");
}

TEST_F(MapReader, HalfStepsDoublePositionsAndHalveExponents) {
  readmap("1 3\n3 1 2 3\n0 0 10 5\n", 0.5);
  EXPECT_EQ(run.markerposes, (std::vector<double>{0, 20, 30}));
  EXPECT_DOUBLE_EQ(run.actrec[0][1], -0.01);
  EXPECT_DOUBLE_EQ(run.actrec[1][2], -0.01);
  // Each interval still carries the same total exponent.
  EXPECT_DOUBLE_EQ(run.actrec[0][1] * 20, -0.2);
  EXPECT_DOUBLE_EQ(run.actrec[0][2] * 10, -0.1);
}

TEST_F(MapReader, TwoSexesAverageThePositionsAndKeepTheirOwnExponents) {
  readmap("1 2\n2 1 2\n0 0 10\n0 0 20\n", 1, 2);
  EXPECT_EQ(run.markerposes, (std::vector<double>{0, 15}));
  EXPECT_EQ(run.actrec[0][0], -1.0);
  EXPECT_EQ(run.actrec[1][0], -1.0);
  EXPECT_DOUBLE_EQ(run.actrec[0][1], 10 * -0.02 / 15);
  EXPECT_DOUBLE_EQ(run.actrec[1][1], 20 * -0.02 / 15);
}

TEST_F(MapReader, OddButValidMaps) {
  // Two markers at one position: no interval before the second.
  readmap("1 2\n2 1 2\n0 5 0\n");
  EXPECT_EQ(run.actrec[0][1], -1.0);
  EXPECT_EQ(run.actrec[1][1], -1.0);
  resetstate();

  // A marker listed on two chromosomes: the later listing wins; unlisted columns stay 0.
  std::string out = readmap("2 4\n2 1 2\n2 2 4\n0 0 1\n0 0 1\n");
  EXPECT_EQ(run.markertranslation, (std::vector<int>{1, 3, 0, 4}));
  EXPECT_EQ(run.chromstarts, (std::vector<unsigned int>{0, 2, 4}));
  EXPECT_NE(out.find("2 chromosomes, 4 markers, really 4/2\n"), std::string::npos);
  resetstate();

  // No chromosomes at all.
  out = readmap("0 0\n");
  EXPECT_EQ(run.chromstarts, (std::vector<unsigned int>{0}));
  EXPECT_EQ(out, "0 chromosomes, 0 markers, really 0/0\n");
  resetstate();

  // A chromosome without markers still gets its boundary; its list holds only the integer.
  out = readmap("2 1\n0\n1 1\n7\n0 3\n");
  EXPECT_EQ(run.chromstarts, (std::vector<unsigned int>{0, 0, 1}));
  EXPECT_EQ(run.markerposes, (std::vector<double>{3}));
  resetstate();

  // Negative distances are positions like any other.
  readmap("1 2\n2 1 2\n0 10 -4\n");
  EXPECT_EQ(run.markerposes, (std::vector<double>{10, 6}));
}

TEST_F(MapReader, RefusesMapsItCannotUse) {
  struct {
    const char* text;
    const char* expect;
  } cases[] = {
      {"1 3\n3 1 2 4\n0 0 1 1\n", "map.txt, line 2: marker number 4 on chromosome 1 lies outside 1..3"},
      {"1 3\n3 0 2 3\n0 0 1 1\n", "marker number 0"},
      {"-1 3\n", "negative count"},
      {"1 -3\n", "negative count"},
      {"1 3\n3 1 2\n", "map.txt, line 2: the file ends where a marker number was expected"},
      {"1 3\n3 1 2 3\n0 0 1\n", "line 3: the file ends where a marker position"},
      {"2 3\n3 1 2 3\n", "the file ends where the number of markers of a chromosome"},
      {"1 3\n3 1 x 3\n", "map.txt, line 2: \"x\" is not a number"},
      {"1 3\n3 1 2 x\n0 0 1 1\n", "map.txt, line 2: \"x\" is not a number"},
      {"1 3\n3 1 2 3\n0 0 a 1\n", "\"a\" is not a finite number"},
      {"1 3\n3 1 2 3\n0 0 nan 1\n", "not a finite number"},
      {"1 3\n3 1 2 3\n0 0 1e300 1\n", "beyond the range of grid positions"},
      {"1 99999999999\n", "does not fit in a 32-bit integer"},
      {"1 2000000000\n", "more than the 50000000 this program can hold"},
  };
  for (auto& c : cases) {
    resetstate();
    std::string msg = refusal([&] { readmap(c.text); });
    EXPECT_NE(msg.find(c.expect), std::string::npos) << c.text << " gave: " << msg;
  }
}

TEST_F(PedigreeReader, FamilyBlockSetsLevelsParentsAndAnalysisList) {
  std::string out = readpedigree("2\n1 0 0 1\n2 0 0 2\n3 2 1 1\n4 2 1 2\n5 2 1 1\n6 2 1 2\n7 4 3 1\n8 6 5 2\n");
  for (int i = 1; i <= 8; i++) EXPECT_EQ(getind(i)->crossgen, i <= 2 ? 0 : i <= 6 ? 1 : 2) << i;
  ASSERT_EQ(run.dous.size(), 2u);
  EXPECT_EQ(run.dous[0]->id, 7);
  EXPECT_EQ(run.dous[1]->id, 8);
  for (int i = 3; i <= 6; i++) {
    EXPECT_EQ(getind(i)->parents[0], getind(1));
    EXPECT_EQ(getind(i)->parents[1], getind(2));
  }
  EXPECT_EQ(getind(7)->parents[0], getind(3));
  EXPECT_EQ(getind(7)->parents[1], getind(4));
  EXPECT_FALSE(getind(1)->sexflag);
  EXPECT_TRUE(getind(2)->sexflag);
  EXPECT_EQ(getind(1)->founderline, -1);
  EXPECT_EQ(out, "Pedigree containing 2 F2 individuals\n");
}

TEST_F(PedigreeReader, PutsTheParentWithSexCodeOneIntoSlotZero) {
  std::string out = readpedigree("2\n1 0 0 1 1\n2 0 0 2 2\n3 1 2 1\n4 2 1 2\n5 2 1 1\n6 2 1 2\n7 4 3 1\n8 6 5 2\n");
  EXPECT_EQ(getind(3)->parents[0], getind(1));
  EXPECT_EQ(getind(3)->parents[1], getind(2));
  EXPECT_EQ(getind(1)->founderline, 1);
  EXPECT_EQ(getind(2)->founderline, 2);
  EXPECT_EQ(out, "3\nPedigree containing 2 F2 individuals\n");
}

TEST_F(PedigreeReader, BlockCountsSkippedLinesAndRepeats) {
  // Count 0: six records, none analysed. Text and short lines between records are skipped.
  readpedigree("0\n1 0 0\n\nsome text\n2 0 0 2\n9 9\n3 2 1\n4 2 1\n5 2 1\n6 2 1\n");
  EXPECT_TRUE(run.dous.empty());
  EXPECT_EQ(getind(6)->crossgen, 1);
  EXPECT_TRUE(getind(1)->sexflag);
  EXPECT_EQ(getind(9), getind(9));
  EXPECT_TRUE(getind(9)->parents[0] == nullptr);
  resetstate();

  // -5 gives one record, -6 none: the next number is the next block count.
  readpedigree("-5\n1 0 0 1\n-6\n-5 3 0 0 1\n");
  EXPECT_EQ(getind(1)->crossgen, 0);
  EXPECT_EQ(run.individer[3]->crossgen, 0);
  resetstate();

  // The same F2 in two blocks stands twice in the list; a short last block ends the reading.
  std::string out = readpedigree("1\n1 0 0\n2 0 0\n3 2 1\n4 2 1\n5 2 1\n6 2 1\n7 4 3\n"
                                 "3\n1 0 0\n2 0 0\n3 2 1\n4 2 1\n5 2 1\n6 2 1\n7 4 3\n8 4 3\n");
  ASSERT_EQ(run.dous.size(), 3u);
  EXPECT_EQ(run.dous[0], run.dous[1]);
  EXPECT_EQ(out, "Pedigree containing 3 F2 individuals\n");
}

TEST_F(PedigreeReader, RefusesNumbersOutsideTheRegistry) {
  struct {
    const char* line;
    const char* expect;
  } cases[] = {
      {"0 0 0 1", "ped.txt, line 2: individual number 0 lies outside 1..1999999"},
      {"-4 0 0 1", "individual number -4"},
      {"2000000 0 0 1", "individual number 2000000"},
      {"5 2000000 0 1", "ped.txt, line 2: parent number 2000000 lies above 1999999"},
      {"5 0 2000001 1", "parent number 2000001"},
      {"5 0 0 1 99999999999", "ped.txt, line 2: the number 99999999999 does not fit in a 32-bit integer"},
  };
  for (auto& c : cases) {
    resetstate();
    std::string text = std::string("-5\n") + c.line + "\n";
    std::string msg = refusal([&] { readpedigree(text); });
    EXPECT_NE(msg.find(c.expect), std::string::npos) << c.line << " gave: " << msg;
  }
  // Parent numbers of 0 and below are missing parents.
  resetstate();
  EXPECT_EQ(refusal([&] { readpedigree("-5\n5 -2 0 1\n"); }), "");
  EXPECT_EQ(getind(5)->parents[1], nullptr);
}

TEST_F(PedigreeReader, LongLinesAreReadInPieces) {
  // A record line of more than 254 characters: the rest is a line of its own.
  std::string longline = "1 0 0 1" + std::string(260, ' ') + "2 0 0 2\n";
  readpedigree("-4\n" + longline);
  EXPECT_EQ(getind(1)->crossgen, 0);
  ASSERT_NE(run.individer[2], nullptr);
  EXPECT_TRUE(run.individer[2]->sexflag);
}

TEST_F(MarkerDataReader, StoresPairsInMapOrderAndDropsUnplacedColumns) {
  readmap("1 3\n2 3 1\n0 0 1\n");
  ASSERT_EQ(run.markertranslation, (std::vector<int>{2, 0, 1}));
  std::string out;
  std::string err = readdata("7 11 12 21 22 31 32\n8 0 5 66 5 -3 1000000\n", &out);
  EXPECT_EQ(getind(7)->markerdata, (std::vector<genotype>{{31, 32}, {11, 12}}));
  EXPECT_EQ(getind(8)->markerdata, (std::vector<genotype>{{-3, 1000000}, {0, 5}}));
  EXPECT_EQ(err, "");
  EXPECT_EQ(out, "Marker data parsed for 2 individuals\n");
}

TEST_F(MarkerDataReader, RepeatedRecordsAndEmptyFiles) {
  readmap("1 1\n1 1\n0 0\n");
  std::string out;
  readdata("7 66 5\n7 1 2\n", &out);
  EXPECT_EQ(getind(7)->markerdata, (std::vector<genotype>{{1, 2}}));
  EXPECT_EQ(out, "Marker data parsed for 2 individuals\n");
  readdata("", &out);
  EXPECT_EQ(out, "Marker data parsed for 0 individuals\n");
}

TEST_F(MarkerDataReader, ReportsMissingPairsAndStoresThemAsMissing) {
  readmap("1 3\n3 1 2 3\n0 0 1 1\n");
  std::string out;
  std::string err = readdata("7 1 2 3 4 5 6\n9 1 2 3\n", &out);
  EXPECT_EQ(err, "Marker mismatch: 9\nMarker mismatch: 9\n");
  // The pair whose second code is missing is not taken from the earlier read.
  EXPECT_EQ(getind(9)->markerdata, (std::vector<genotype>{{1, 2}, {0, 0}, {0, 0}}));
  EXPECT_EQ(out, "Marker data parsed for 2 individuals\n");
  resetstate();

  // Text where an allele code stands is refused: the records after it would
  // be lost.
  readmap("1 3\n3 1 2 3\n0 0 1 1\n");
  EXPECT_EQ(refusal([&] { readdata("7 1 2 x 4 5 6\n8 1 1 1 1 1 1\n"); }),
            "data.txt, line 1: \"x\" is not a number: an allele code of individual 7 (marker "
            "column 2) was expected; use 0 0 for a missing genotype");
  EXPECT_EQ(run.individer[8], nullptr);
}

TEST_F(MarkerDataReader, RefusesNumbersOutsideTheRegistry) {
  struct {
    const char* text;
    const char* expect;
  } cases[] = {
      {"0 1 2\n", "data.txt, line 1: individual number 0 lies outside 1..1999999"},
      {"7 1 2\n-1 1 2\n", "data.txt, line 2: individual number -1"},
      {"2000000 1 2\n", "individual number 2000000"},
      {"7 1 4294967296\n", "does not fit in a 32-bit integer"},
  };
  for (auto& c : cases) {
    resetstate();
    readmap("1 1\n1 1\n0 0\n");
    std::string msg = refusal([&] { readdata(c.text); });
    EXPECT_NE(msg.find(c.expect), std::string::npos) << c.text << " gave: " << msg;
  }
}

// Records that begin in the middle of a line are refused only where every
// record before (two at least) began on a line of its own: then the record
// before holds a pair too many or too few, and every later one would be read
// shifted. Other layouts stay free, as the format has always allowed.
TEST_F(MarkerDataReader, ARecordInTheMiddleOfALineAfterRecordsOnLinesOfTheirOwn) {
  struct {
    const char* text;
    std::string refused;  // "" when the file is read
  } cases[] = {
      {"7 1 1 8 1 1 9 1 1\n", ""},
      {"7 1 1 8 1 1\n9 1 1\n10 1 1 11 1 1\n", ""},
      {"7 1 1\n8 1 1 9 1 1\n",
       "data.txt, line 2: the record of individual 8 holds more than the 1 allele pairs of the "
       "map's marker columns (\"9\" follows them on the line, where every record so far has "
       "begun on a line of its own); one pair per marker column, 0 0 for a missing genotype"},
      {"7\n1 1\n8\n1 1\n9\n1 1\n", ""},
      {"7 1 1\n8 1 1\n9 1 1\n", ""},
      {"7 1 1\n8 1 1\n9 1 1 10 1 1\n",
       "data.txt, line 3: the record of individual 9 holds more than the 1 allele pairs of the "
       "map's marker columns (\"10\" follows them on the line, where every record so far has "
       "begun on a line of its own); one pair per marker column, 0 0 for a missing genotype"},
      {"7 1 1\n8 1 1\n9 1\n10 1 1\n",
       "data.txt, line 3: the record of individual 9 holds fewer than the 1 allele pairs of the "
       "map's marker columns: it runs on into line 4 (where every record so far has begun on a "
       "line of its own); one pair per marker column, 0 0 for a missing genotype"},
      // A record cut short at the end of the file is reported as missing pairs.
      {"7 1 1\n8 1 1\n9 1\n", ""},
  };
  for (auto& c : cases) {
    resetstate();
    readmap("1 1\n1 1\n0 0\n");
    EXPECT_EQ(refusal([&] { readdata(c.text); }), c.refused) << c.text;
  }
}

// A letter where the sex code or the line code of a founder stands is
// refused; text of another kind after the numbers (a comment) is not. A word
// in those columns of an F1 or an F2 ("NA" for an unknown sex) is read as it
// always was, without the codes from there on, and told in one warning.
TEST_F(PedigreeReader, CodesWrittenAsLettersAreRefused) {
  const std::string codes =
      " where a number is needed: column 4 is the sex code (1 for a male, the sire; any other "
      "number for a female, the dam) and column 5 the founder line (1 or 2, for the founders)";
  struct {
    const char* text;
    std::string refused;
  } cases[] = {
      {"-5\n9 0 0 M\n", "ped.txt, line 2: column 4 holds \"M\"" + codes},
      {"-5\n9 0 0 female 1\n", "ped.txt, line 2: column 4 holds \"female\"" + codes},
      {"-5\n\n9 0 0 1 A\n", "ped.txt, line 3: column 5 holds \"A\"" + codes},
      {"-5\n9 0 0 # a founder\n", ""},
      {"-5\n9 0 0 1 1 male\n", ""},
      {"-5\n9 0 0\n", ""},
  };
  for (auto& c : cases) {
    resetstate();
    EXPECT_EQ(refusal([&] { readpedigree(c.text); }), c.refused) << c.text;
  }
  resetstate();
  testing::internal::CaptureStderr();
  EXPECT_EQ(refusal([&] { readpedigree("2\n1 0 0 1 1\n2 0 0 2 2\n3 2 1 1\n4 2 1 2\n5 2 1 1\n6 2 1 2\n7 4 3 NA\n8 6 5 M 0\n"); }), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "warning: ped.txt, line 8: column 4 holds \"NA\"" + codes +
                "; the record is read without the codes from that column on (and 1 more like that)\n");
}
