// The names tables of a converted cross: original ids (with their families
// where ids repeat), markers by chromosome and position, and the refusals
// that name the file and the line.

#include "outputfile/names.h"

#include <gtest/gtest.h>

#include <string>

#include "model/inputerror.h"
#include "testutil.h"

namespace {

template <class T>
T readtext(T (*read)(FILE*, const char*), const std::string& text) {
  FILE* f = testutil::stream(text);
  try {
    T t = read(f, "names.tsv");
    fclose(f);
    return t;
  } catch (...) {
    fclose(f);
    throw;
  }
}

TEST(NamesTables, GiveOriginalIdsWithTheirFamiliesWhereIdsRepeat) {
  const idtable unique = readtext(readidtable,
                                  "number\tfamily\tid\tgeneration\tsex\tline\r\n"
                                  "1\tF1\tLW_F0_12\t0\t1\t1\r\n"
                                  "2\tF1\tMS_F0_3\t0\t2\t2\r\n"
                                  "7\tF2\tpig7\t2\t0\t\r\n");
  EXPECT_FALSE(unique.needsfamily);
  EXPECT_EQ(unique.name(1), "LW_F0_12");
  EXPECT_EQ(unique.label(7), "pig7");
  EXPECT_EQ(unique.name(99), "99");  // not listed: the number stands

  // Columns in another order, and one id in two families.
  const idtable repeated = readtext(readidtable, "id\tnumber\tfamily\na\t1\tfamA\na\t2\tfamB\nb\t3\tfamB\n");
  EXPECT_TRUE(repeated.needsfamily);
  EXPECT_EQ(repeated.label(1), "famA/a");
  EXPECT_EQ(repeated.label(2), "famB/a");
  EXPECT_EQ(repeated.name(2), "a");
}

// The way back from an original id to the program's number: by the id alone
// where ids are unique, by family and id where they repeat; 0 for a name not
// listed, -1 for a name listed twice.
TEST(NamesTables, FindTheNumberOfAnOriginalId) {
  const idtable unique = readtext(readidtable, "number\tfamily\tid\n1\tF1\tLW_F0_12\n7\tF2\tpig7\n");
  const idtable repeated =
      readtext(readidtable, "number\tfamily\tid\n1\tfamA\ta\n2\tfamB\ta\n3\tfamB\tb\n4\tfamB\tb\n");
  struct lookup {
    const idtable* table;
    const char* family;
    const char* id;
    int number;
  } cases[] = {
      {&unique, "", "pig7", 7},     {&unique, "other", "pig7", 7},  // the family is not looked at
      {&unique, "F1", "LW_F0_12", 1}, {&unique, "", "pig8", 0},
      {&repeated, "famA", "a", 1},  {&repeated, "famB", "a", 2},
      {&repeated, "", "a", 0},      {&repeated, "famA", "b", 0},
      {&repeated, "famB", "b", -1},  // listed twice
  };
  for (const lookup& c : cases) {
    SCOPED_TRACE(std::string(c.family) + "/" + c.id);
    EXPECT_EQ(c.table->number(c.family, c.id), c.number);
  }
}

TEST(NamesTables, NameEveryMarkerAtAPosition) {
  const markertable t = readtext(readmarkertable,
                                 "column\tname\tchromosome\tcm\n"
                                 "1\trs1\t1\t0\n2\trs2\t1\t5\n3\trs3\t1\t5\n4\trs4\t1\t10\n");
  EXPECT_EQ(t.namesat(1, 0), "rs1");
  EXPECT_EQ(t.namesat(1, 5), "rs2;rs3");
  EXPECT_EQ(t.namesat(1, 5.0000001), "rs2;rs3");
  EXPECT_EQ(t.namesat(1, 4), "");
  EXPECT_EQ(t.namesat(2, 0), "");  // no such chromosome
}

TEST(NamesTables, NumberTheMapsChromosomesInColumnOrderAndFindMarkersByPosition) {
  // Rows out of order: the chromosomes are numbered as the columns meet them
  // (chr7 holds columns 1-3, chr2 columns 4-5), the markers sorted along each.
  const markertable t = readtext(readmarkertable,
                                 "column\tname\tchromosome\tcm\tbp\talleles\n"
                                 "4\trs4\tchr2\t0\t100\tA,G\n"
                                 "2\trs2\tchr7\t12.5\t\tA,C\n"
                                 "1\trs1\tchr7\t0\t5000\tC,T\n"
                                 "3\trs3\tchr7\t30\t9000\tG,T\n"
                                 "5\trs5\tchr2\t8\tNA\tA,T\n");
  ASSERT_EQ(t.chromosomes.size(), 2u);
  EXPECT_EQ(t.chromosomes[0].name, "chr7");
  EXPECT_EQ(t.chromosomes[1].name, "chr2");
  EXPECT_TRUE(t.hasbp);
  struct lookup {
    int chromosome;
    double cm;
    const char* at;  // nullptr: no marker lies there
    const char* nearest;
    const char* left;
    const char* right;
  } cases[] = {
      {1, 0, "rs1", "rs1", "rs1", "rs1"},
      {1, 12.5000000001, "rs2", "rs2", "rs2", "rs2"},
      {1, 20, nullptr, "rs2", "rs2", "rs3"},
      {1, 40, nullptr, "rs3", "rs3", nullptr},
      {1, -3, nullptr, "rs1", nullptr, "rs1"},
      {2, 8, "rs5", "rs5", "rs5", "rs5"},
      {3, 0, nullptr, nullptr, nullptr, nullptr},
  };
  auto name = [](const markername* m) { return m ? m->name : std::string("(none)"); };
  auto want = [](const char* s) { return std::string(s ? s : "(none)"); };
  for (const lookup& c : cases) {
    SCOPED_TRACE(testing::Message() << c.chromosome << ":" << c.cm);
    EXPECT_EQ(name(t.at(c.chromosome, c.cm)), want(c.at));
    EXPECT_EQ(name(t.nearest(c.chromosome, c.cm)), want(c.nearest));
    EXPECT_EQ(name(t.leftof(c.chromosome, c.cm)), want(c.left));
    EXPECT_EQ(name(t.rightof(c.chromosome, c.cm)), want(c.right));
  }
  EXPECT_EQ(t.at(1, 0)->bp, 5000);
  EXPECT_EQ(t.at(1, 12.5)->bp, -1);
}

TEST(NamesTables, RefuseTablesThatCannotBeRead) {
  struct bad {
    bool ids;
    std::string text;
    std::string message;
  } cases[] = {
      {true, "", "names.tsv: the ids table is empty (it needs a header line)"},
      {true, "number,id\n1,a\n", "names.tsv, line 1: the header has no column \"number\" (it needs number, id, separated by tabs)"},
      {true, "number\tid\n1\ta\n1\tb\n", "names.tsv, line 3: the number 1 is listed twice"},
      {true, "number\tid\nx\ta\n", "names.tsv, line 2: the number \"x\" is not a whole number of at least 1"},
      {true, "number\tid\tid\n", "names.tsv, line 1: the column \"id\" is named twice"},
      {true, "number\tid\n3\n", "names.tsv, line 2: 1 fields where the header has at least 2"},
      {false, "column\tname\tchromosome\n", "names.tsv, line 1: the header has no column \"cm\" (it needs column, name, chromosome, cm, separated by tabs)"},
      {false, "column\tname\tchromosome\tcm\n1\trs1\t1\t0\n1\trs2\t1\t5\n", "names.tsv, line 3: the column 1 is listed twice (first on line 2)"},
      {false, "column\tname\tchromosome\tcm\n1\trs1\t1\tfive\n", "names.tsv, line 2: the position \"five\" is not a number of cM"},
      {false, "column\tname\tchromosome\tcm\tbp\n1\trs1\t1\t0\t-5\n", "names.tsv, line 2: the base pair \"-5\" is not a whole number of at least 0"},
  };
  for (const bad& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      if (c.ids)
        readtext(readidtable, c.text);
      else
        readtext(readmarkertable, c.text);
      ADD_FAILURE() << "accepted";
    } catch (const inputerror& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
