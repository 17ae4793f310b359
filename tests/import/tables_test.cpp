// The pedigree table, the table of founder lines, the genetic map and its
// interpolation.

#include "import/tables.h"

#include <gtest/gtest.h>

#include <string>

#include "importtest.h"

using importtest::onstream;
using importtest::refusal;

namespace {

// Runs the text through a stream under the fixed name ped.csv. The expected messages and where
// fields below repeat that name, so it can't be changed here alone.
std::vector<importer::individual> pedigree(const std::string& text) {
  return onstream(text, [](FILE* f) { return importer::readpedigreetable(f, "ped.csv"); });
}

importer::geneticmap gmap(const std::string& text) {
  return onstream(text, [](FILE* f) { return importer::readgeneticmap(f, "gm.txt"); });
}

}  // namespace

// Comma- or tab-separated, columns in any order, fields in quotes; 0, NA and
// an empty field are unknown parents.
TEST(PedigreeTable, ColumnsSeparatorsAndUnknownParents) {
  // Both texts hold the same three animals, so one set of expectations serves both. The first adds
  // a byte order mark, Windows line ends and quotes, which keep the comma inside "b, the dam" from
  // splitting the field. The second needs no quotes because tabs separate its fields, and it names
  // the parent columns father and mother instead of sire and dam.
  for (const char* text :
       {"\xEF\xBB\xBFsex,line,id,sire,dam\r\n1,LW,a,0,NA\r\nF,,\"b, the dam\",,\r\nmale,,c,a,\"b, the dam\"\r\n",
        "sex\tline\tid\tfather\tmother\n1\tLW\ta\t0\tNA\nF\t\tb, the dam\t\t\nmale\t\tc\ta\tb, the dam\n"}) {
    SCOPED_TRACE(text);
    const auto p = pedigree(text);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].id, "a");
    EXPECT_EQ(p[0].father, "");
    EXPECT_EQ(p[0].mother, "");
    EXPECT_EQ(p[0].line, "LW");
    EXPECT_EQ(p[0].sex, 1);
    EXPECT_EQ(p[1].id, "b, the dam");
    EXPECT_EQ(p[1].sex, 2);
    EXPECT_EQ(p[2].father, "a");
    EXPECT_EQ(p[2].mother, "b, the dam");
    EXPECT_EQ(p[2].sex, 1);
    EXPECT_EQ(p[2].where, "ped.csv, line 4");
  }
}

TEST(PedigreeTable, Refusals) {
  const std::pair<const char*, const char*> rows[] = {
      {"id,sire\na,0\n", "ped.csv, line 1: the header names no column dam (it needs id, sire and dam)"},
      {"id,sire,dam\na,0\n", "ped.csv, line 2: 2 fields, but the header (line 1) names 3 columns"},
      {"id,sire,dam,sex\na,0,0,3\n", "ped.csv, line 2: the sex \"3\" is none of 1, 2, 0, M, F, male, female, NA"},
      {"id,sire,dam\nNA,0,0\n", "ped.csv, line 2: the id \"NA\" is empty or stands for an unknown parent"},
      {"\n\n", "ped.csv: the pedigree table is empty: a header line of column names was expected"},
  };
  // The whole message is compared, so a change of wording in the reader must be repeated in the
  // rows above.
  for (const auto& [text, message] : rows) EXPECT_EQ(refusal([&] { pedigree(text); }), message) << text;
}

TEST(LinesTable, FamilyColumnAndEmptyLines) {
  const auto l = onstream("id,family,line\na,f1,LW\nb,f1,\nc,f2,2\n",
                          [](FILE* f) { return importer::readlinestable(f, "lines.csv"); });
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].family, "f1");
  EXPECT_EQ(l[0].line, "LW");
  EXPECT_EQ(l[1].id, "c");
  EXPECT_EQ(l[1].where, "lines.csv, line 4");
  EXPECT_EQ(refusal([] { onstream("id,breed\n", [](FILE* f) { return importer::readlinestable(f, "lines.csv"); }); }),
            "lines.csv, line 1: the header names no column line (it needs id and line)");
}

// With a header (columns by name) or without (chromosome, bp, cM), separated
// by white space, commas or tabs; chromosome codes compared without "chr".
TEST(GeneticMap, LayoutsAndKeys) {
  // All three layouts give the same points. The keys chr1, chr01 and 1 must fall together as "1",
  // so a leading zero is dropped along with the prefix.
  for (const char* text : {"chr bp cM\nchr1 100 0\n1 300 2\n2 50 1\n", "1,100,0\n1,300,2\nchr2,50,1\n",
                           "cM\tchromosome\tpos\n0\t1\t100\n2\tchr01\t300\n1\t2\t50\n"}) {
    SCOPED_TRACE(text);
    const importer::geneticmap m = gmap(text);
    // The count covers the points of both chromosomes, 2 + 1, while the size of points is the
    // number of chromosomes.
    EXPECT_EQ(m.count, 3u);
    ASSERT_EQ(m.points.size(), 2u);
    ASSERT_EQ(m.points.at("1").size(), 2u);
    EXPECT_EQ(m.points.at("1")[1], std::make_pair(300LL, 2.0));
    EXPECT_EQ(m.points.at("2")[0], std::make_pair(50LL, 1.0));
  }
  EXPECT_EQ(refusal([] { gmap("chromosome,bp,morgan\n1,1,0\n"); }),
            "gm.txt, line 1: a header that names no column cm; the genetic map needs chromosome, bp and cM");
  EXPECT_EQ(refusal([] { gmap("1 100 0\n1 1e3 1\n"); }),
            "gm.txt, line 2: \"1e3\" is not a whole number: a base pair was expected");
  EXPECT_EQ(refusal([] { gmap("1 100 0\n1 200\n"); }),
            "gm.txt, line 2: 2 fields, but the genetic map's lines have 3 (chromosome, bp, cM)");
  EXPECT_EQ(refusal([] { gmap("chromosome bp cm\n"); }), "gm.txt: the genetic map holds no points");
}

// Linear between the points, the points' own positions exactly, flat past
// the ends (and said to be outside).
TEST(GeneticMap, Interpolation) {
  // The points are out of order on purpose: the results must not depend on their order in the
  // file.
  const importer::geneticmap m = gmap("1 3000 7.5\n1 1000 2.5\n1 2000 2.75\n");
  const auto& p = m.points.at("1");
  struct row {
    long long bp;
    double cm;
    bool outside;
  };
  // At 1500, halfway from 2.5 to 2.75, the result is 2.625; at 2500 it is 2.75 + 4.75 / 2 = 5.125.
  // These values are exact in binary, which allows the comparison without a tolerance.
  const row rows[] = {{1000, 2.5, false}, {1500, 2.625, false}, {2000, 2.75, false}, {2500, 5.125, false},
                      {3000, 7.5, false}, {999, 2.5, true},     {1, 2.5, true},      {3001, 7.5, true}};
  for (const row& r : rows) {
    // Starts as the opposite of the expected value, so a call that leaves the flag unset fails.
    bool outside = !r.outside;
    EXPECT_EQ(importer::interpolate(p, r.bp, outside), r.cm) << r.bp;
    EXPECT_EQ(outside, r.outside) << r.bp;
  }
}
