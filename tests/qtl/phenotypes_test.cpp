// The reader of the phenotype table: separators, quotes, missing values,
// factor levels, and the refusals that name the file and the line.

#include "qtl/phenotypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/inputerror.h"
#include "testutil.h"

namespace {

// Feeds the text to readphenotypes through a stream, under the fixed name pheno.csv that the
// expected messages begin with. An empty id names no column, and the reader then takes the
// individual numbers from the first one.
phenotable readtext(const std::string& text, const std::string& id, const std::vector<std::string>& numeric,
                    const std::vector<std::string>& factors) {
  // The stream is closed here on both paths, since readphenotypes can leave by an exception.
  FILE* f = testutil::stream(text);
  try {
    phenotable t = readphenotypes(f, "pheno.csv", id, numeric, factors);
    fclose(f);
    return t;
  } catch (...) {
    fclose(f);
    // A bare throw passes on the same exception object, so the refusal test can still catch it as
    // an inputerror.
    throw;
  }
}

// Every form of the same table gives the same values.
TEST(PhenotypeReader, ReadsCommaAndTabTablesWithQuotesAndMissingValues) {
  // Each text holds the same three rows, so one set of checks serves them all. A missing w appears
  // both as NA and as an empty field.
  struct form {
    const char* name;
    std::string text;
  } forms[] = {
      {"commas", "id,w,sex\n5,1.5,m\n9,NA,f\n12,,m\n"},
      {"tabs", "id\tw\tsex\n5\t1.5\tm\n9\tNA\tf\n12\t\tm\n"},
      {"quotes as R writes them", "\"id\",\"w\",\"sex\"\n5,1.5,\"m\"\n9,NA,\"f\"\n12,NA,\"m\"\n"},
      {"blanks, CR LF, a byte order mark and blank lines", "\xEF\xBB\xBFid , w , sex\r\n 5 , 1.5 , m \r\n\r\n9,NA,f\r\n12,,m\r\n\r\n"},
      {"a quote inside quotes", "id,w,sex\n5,\"1.5\",m\n9,\"NA\",\"f\"\n12,\"\",m\n"},
  };
  for (const form& f : forms) {
    // Puts the name of the form into a failure message, because the checks below are the same for
    // each form.
    SCOPED_TRACE(f.name);
    const phenotable t = readtext(f.text, "", {"w"}, {"sex"});
    EXPECT_EQ(t.header, (std::vector<std::string>{"id", "w", "sex"}));
    EXPECT_EQ(t.ids, (std::vector<int>{5, 9, 12}));
    // ASSERT ends the test here if the count is wrong, before numeric[0] is indexed.
    ASSERT_EQ(t.numeric.size(), 1u);
    // 1.5 has an exact binary value, so plain equality is enough.
    EXPECT_EQ(t.numeric[0][0], 1.5);
    // NaN compares unequal even to itself, so a missing value needs isnan.
    EXPECT_TRUE(std::isnan(t.numeric[0][1]));
    EXPECT_TRUE(std::isnan(t.numeric[0][2]));
    // Codes index into levels, which are numbered in order of first appearance: m, f, m gives 0,
    // 1, 0.
    EXPECT_EQ(t.factor[0], (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(t.levels[0], (std::vector<std::string>{"m", "f"}));
  }
  // A quote written twice inside a quoted field is one quote; commas inside quotes belong to the field.
  const phenotable q = readtext("id,batch,w\n1,\"a \"\"x\"\", b\",2\n", "", {"w"}, {"batch"});
  EXPECT_EQ(q.levels[0], (std::vector<std::string>{"a \"x\", b"}));
  EXPECT_EQ(q.numeric[0][0], 2);
}

TEST(PhenotypeReader, TakesTheIdsFromTheNamedColumn) {
  // The id column is in the middle and x is asked for before w. The numeric columns must come back
  // in the order asked for, not in that of the header.
  const phenotable t = readtext("w,mouse,x\n1,30,2\n3,31,4\n", "mouse", {"x", "w"}, {});
  EXPECT_EQ(t.ids, (std::vector<int>{30, 31}));
  EXPECT_EQ(t.numeric[0], (std::vector<double>{2, 4}));
  EXPECT_EQ(t.numeric[1], (std::vector<double>{1, 3}));
  EXPECT_EQ(t.lines, (std::vector<long>{2, 3}));
}

TEST(PhenotypeReader, TakesFieldsOfTheSameNumberAsOneLevel) {
  const phenotable t = readtext("id,w,litter,sex\n1,5,2,m\n2,6,2.0,M\n3,7,3,m\n4,8,02,f\n5,9,x,m\n6,1,-0,m\n7,2,0,m\n",
                                "", {"w"}, {"litter", "sex"});
  // 2, 2.0 and 02 share code 0, and -0 and 0 share code 3, because they are equal as numbers.
  EXPECT_EQ(t.factor[0], (std::vector<int>{0, 0, 1, 0, 2, 3, 3}));
  // A level keeps the spelling met first, so the last one is "-0" although a later row has "0".
  EXPECT_EQ(t.levels[0], (std::vector<std::string>{"2", "3", "x", "-0"}));
  // Text that is not a number is compared as text.
  EXPECT_EQ(t.factor[1], (std::vector<int>{0, 1, 0, 2, 0, 0, 0}));
  // Case counts in text, so m and M are two levels.
  EXPECT_EQ(t.levels[1], (std::vector<std::string>{"m", "M", "f"}));
}

TEST(PhenotypeReader, RefusesTablesItCannotUse) {
  // Each case is a text with the arguments for readtext and the message expected. Texts with NUL
  // bytes need std::string with an explicit length, as a plain literal would end at the first NUL.
  struct refusal {
    std::string text, id;
    std::vector<std::string> numeric, factors;
    // Need only be a part of the real message, so a case may leave out the ending.
    const char* message;
  } cases[] = {
      {"", "", {"w"}, {}, "pheno.csv: the file is empty; it should start with a header line of column names"},
      {"\n\n", "", {"w"}, {}, "pheno.csv: the file is empty"},
      {"id,w\n1,2\n", "", {"v"}, {}, "pheno.csv, line 1: no column \"v\" (a trait or covariate); the header names: id, w"},
      {"id,w\n1,2\n", "", {}, {"sex"}, "pheno.csv, line 1: no column \"sex\" (a factor)"},
      {"id,w\n1,2\n", "ident", {"w"}, {}, "pheno.csv, line 1: no column \"ident\" (the individual numbers, --id)"},
      {"id,w,w\n1,2,3\n", "", {"w"}, {}, "pheno.csv, line 1: the header names column \"w\" twice (columns 2 and 3)"},
      {"id,w\n1,2\n1,3\n", "", {"w"}, {}, "pheno.csv, line 3: individual 1 has a second row (the first is on line 2)"},
      {"id,w\n1,2\n2,abc\n", "", {"w"}, {}, "pheno.csv, line 3: column \"w\": \"abc\" is not a number"},
      {"id,w\n1,2\n2,1e999\n", "", {"w"}, {}, "pheno.csv, line 3: column \"w\": \"1e999\" is not a number"},
      {"id,w\n1,2\n2,nan\n", "", {"w"}, {}, "pheno.csv, line 3: column \"w\": \"nan\" is not a number"},
      {"id,w\n1,2\n2,3 kg\n", "", {"w"}, {}, "pheno.csv, line 3: column \"w\": \"3 kg\" is not a number"},
      {"id,w\n1.5,2\n", "", {"w"}, {}, "pheno.csv, line 2: the individual number \"1.5\" in column \"id\" is not a whole number"},
      {",w\nx,2\n", "", {"w"}, {}, "pheno.csv, line 1: the first column, which holds the individual numbers, has no name"},
      // R's write.csv: row numbers in a first column named "".
      {"\"\",\"id\",\"w\"\n\"1\",10,2\n", "", {"w"}, {},
       "pheno.csv, line 1: the first column, which holds the individual numbers, has no name; a file written by R's "
       "write.csv holds row numbers there: write it with row.names = FALSE, or name the column of the individual "
       "numbers with --id NAME"},
      {"id,w\n1,2\n", "", {"id"}, {}, "pheno.csv, line 1: column \"id\" holds the individual numbers (the first "
       "column), so it cannot be a trait or covariate"},
      {"w,mouse\n1,2\n", "mouse", {}, {"mouse"}, "pheno.csv, line 1: column \"mouse\" holds the individual numbers "
       "(--id), so it cannot be a factor"},
      {"id,w\r1,2\r2,3\r", "", {"w"}, {}, "pheno.csv, line 1: the lines end in a carriage return (CR) alone, as in old "
       "Mac text files; save the file with line ends of LF or CR LF"},
      {std::string("\xFF\xFEi\0d\0,\0w\0\n\0", 11), "", {"w"}, {}, "pheno.csv, line 1: the file is in UTF-16 (it "
       "starts with a UTF-16 byte order mark); UTF-16 is not read, save it as UTF-8"},
      {std::string("i\0d\0,\0w\0\n\0", 9), "", {"w"}, {}, "pheno.csv, line 1: the line holds a NUL byte, as text "
       "in UTF-16 does; UTF-16 is not read, save the file as UTF-8"},
      {"id,w\n99999999999,2\n", "", {"w"}, {}, "pheno.csv, line 2: the individual number \"99999999999\""},
      {"id,w\n,2\n", "", {"w"}, {}, "pheno.csv, line 2: no individual number in column \"id\""},
      {"id,w\n1,2,3\n", "", {"w"}, {}, "pheno.csv, line 2: 3 fields, but the header has 2 columns"},
      {"id,w\n1\n", "", {"w"}, {}, "pheno.csv, line 2: 1 field, but the header has 2 columns"},
      {"id,w\n1,\"2\n", "", {"w"}, {}, "pheno.csv, line 2: a field that opens a double quote must close it on the same line"},
      {"id,w\n1,\"2\"x\n", "", {"w"}, {}, "pheno.csv, line 2: text after the closing double quote of field 2"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      readtext(c.text, c.id, c.numeric, c.factors);
      // Reached only when the reader throws nothing. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const inputerror& e) {
      // Looks for the expected text anywhere in what(), and prints the whole message if it is not
      // there. An exception of another type isn't caught here and fails the test.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
