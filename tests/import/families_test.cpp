// The pedigree of the program from the parent links: generations, founder
// lines, numbers and family blocks.

#include "import/families.h"

#include <gtest/gtest.h>

#include <string>

#include "importtest.h"

using importtest::refusal;

namespace {

importer::individual ind(const std::string& id, const std::string& father = "", const std::string& mother = "",
                         const std::string& line = "", int sex = 0, const std::string& family = "") {
  importer::individual i;
  i.id = id;
  i.father = father;
  i.mother = mother;
  i.line = line;
  i.sex = sex;
  i.family = family;
  i.where = "ped.csv, " + id;
  return i;
}

struct planned {
  importer::pedigreeplan plan;
  importer::notices out;
};

// The pedigree as its own samples (as .fam and .ped give it).
planned plan(const std::vector<importer::individual>& pedigree, const importer::lineoptions& lines = {}) {
  planned r;
  r.out.quiet = true;
  importer::pedigreesources src;
  src.pedigree = src.samples = "x.fam";
  src.bysampleorder = true;
  r.plan = importer::planpedigree(pedigree, pedigree, src, lines, r.out);
  return r;
}

// Every block as "elders | offspring" by id.
std::vector<std::string> blocks(const importer::pedigreeplan& p) {
  std::vector<std::string> out;
  for (const auto& b : p.blocks) {
    std::string s;
    for (size_t e : b.elders) s += p.people[e].id + " ";
    s += "|";
    for (size_t o : b.offspring) s += " " + p.people[o].id;
    out.push_back(s);
  }
  return out;
}

// Founders A (line 1), B (line 2); four full-sib F1 in two pairs, each pair
// with F2, as tools/simulate.py makes a family.
std::vector<importer::individual> fullsibs() {
  return {ind("A", "", "", "1", 1),   ind("B", "", "", "2", 2),   ind("c1", "A", "B", "", 1),
          ind("c2", "A", "B", "", 2), ind("c3", "A", "B", "", 1), ind("c4", "A", "B", "", 2),
          ind("x1", "c1", "c2"),      ind("x2", "c1", "c2"),      ind("y1", "c3", "c4")};
}

}  // namespace

// Two grandparents: the other full sibs fill the F1 lines of each block.
TEST(Families, FullSibsTwoGrandparents) {
  const planned r = plan(fullsibs());
  EXPECT_EQ(blocks(r.plan), (std::vector<std::string>{"A B c1 c2 c3 c4 | x1 x2", "A B c3 c4 c1 c2 | y1"}));
  EXPECT_EQ(r.plan.count(0), 2u);
  EXPECT_EQ(r.plan.count(1), 4u);
  EXPECT_EQ(r.plan.count(2), 3u);
  EXPECT_EQ(r.plan.f2families, 2u);
  EXPECT_TRUE(r.out.warnings.empty());
}

// Four grandparents fill the six lines; three (half sibs) take one full sib
// or, without one, the F1 parents once more; an F1 without F2 and a founder
// without offspring get blocks of their own.
TEST(Families, FourAndThreeGrandparentsAndTheRest) {
  const planned r =
      plan({ind("A", "", "", "1", 1), ind("B", "", "", "2", 2), ind("C", "", "", "1", 1), ind("D", "", "", "2", 2),
            ind("E", "", "", "2", 2), ind("c1", "A", "B", "", 1), ind("c2", "A", "B", "", 2),
            ind("d1", "C", "D", "", 2), ind("h1", "A", "E", "", 2), ind("x", "c1", "d1"), ind("y", "c1", "h1"),
            ind("z", "c1", "c2"), ind("l1", "C", "E"), ind("F", "", "", "1", 1)});
  EXPECT_EQ(blocks(r.plan), (std::vector<std::string>{"A B C D c1 d1 | x", "A B E c1 h1 c2 | y", "A B c1 c2 c1 c2 | z",
                                                      "C E l1 l1 l1 l1 |", "F F F F F F |"}));
}

TEST(Families, GenerationsThatFitNothingAreRefusedTogether) {
  EXPECT_EQ(
      refusal([] {
        plan({ind("A", "", "", "1"), ind("B", "", "", "2"), ind("c", "A", "B"), ind("d", "A", "B"), ind("bc", "A", "c"),
              ind("half", "c", ""), ind("x", "c", "d"), ind("f3", "x", "x"), ind("self", "self", "A")});
      }),
      "4 individuals of the pedigree fit none of the generations (a founder has no parents, an F1 two founder "
      "parents, an F2 two F1 parents): bc (ped.csv, bc): its parents are a founder and an F1; half (ped.csv, "
      "half): only one parent is known; f3 (ped.csv, f3): its parents are an F2 and an F2; self (ped.csv, "
      "self): its parents are unplaced and a founder");
}

TEST(Families, FounderLines) {
  // --line names; --lines replaces the pedigree's own line, by family and id.
  importer::lineoptions o;
  o.names = {{"LW", 1}, {"MS", 2}};
  o.table = {{"f", "B", "MS", "lines.csv, line 2"}, {"", "nobody", "1", "lines.csv, line 3"}};
  std::vector<importer::individual> p = {ind("A", "", "", "LW", 1, "f"), ind("B", "", "", "1", 2, "f"),
                                         ind("c", "A", "B", "", 1, "f")};
  const planned r = plan(p, o);
  EXPECT_EQ(r.plan.people[0].line, 1);
  EXPECT_EQ(r.plan.people[1].line, 2);
  EXPECT_EQ(r.plan.fromlines, 1u);
  EXPECT_EQ(r.out.warnings, (std::vector<std::string>{"1 individual of the table of lines is not in the pedigree and "
                                                      "is passed over; the first: lines.csv, line 3 (nobody)"}));
  EXPECT_EQ(refusal([&] {
              plan({ind("A", "", "", "", 1, "f"), ind("B", "", "", "1", 2, "f"), ind("C")});
            }),
            "2 founders without a line (give it in a line column of the pedigree or with --lines FILE): A (family f) "
            "(ped.csv, A), C (ped.csv, C)");
  importer::lineoptions names;
  names.names = o.names;
  EXPECT_EQ(refusal([&] {
              plan({ind("A", "", "", "LW"), ind("B", "", "", "Duroc")}, names);
            }),
            "1 founder with a line that is neither 1 nor 2 nor named by --line NAME=1|2: B (line Duroc)");
  importer::lineoptions twice;
  twice.table = {{"", "A", "1", "lines.csv, line 2"}};
  EXPECT_EQ(refusal([&] {
              plan({ind("A", "", "", "", 0, "f"), ind("A", "", "", "", 0, "g")}, twice);
            }),
            "lines.csv, line 2: the id A stands in several families; give the table a family column");
}

// Integer ids from 1 to 1999999 that are all different are kept (the
// converter's own individuals numbered after them); else 1, 2, 3, ...
TEST(Families, Numbers) {
  auto numbers = [](std::vector<importer::individual> p) {
    for (auto& i : p) i.line.assign(1, '1');
    const planned r = plan(p);
    std::string s = r.plan.renumbered ? "renumbered:" : "kept:";
    for (const auto& q : r.plan.people) s.append(" ").append(std::to_string(q.number));
    return s;
  };
  EXPECT_EQ(numbers({ind("7"), ind("30"), ind("1999999")}), "kept: 7 30 1999999");
  EXPECT_EQ(numbers({ind("7"), ind("LW_1")}), "renumbered: 1 2");
  EXPECT_EQ(numbers({ind("7"), ind("2000000")}), "renumbered: 1 2");
  EXPECT_EQ(numbers({ind("0"), ind("5")}), "renumbered: 1 2");
  EXPECT_EQ(numbers({ind("7", "", "", "", 0, "f"), ind("7", "", "", "", 0, "g")}), "renumbered: 1 2");
  EXPECT_EQ(numbers({ind("-3"), ind("5")}), "renumbered: 1 2");
  std::vector<importer::individual> withimplicit = {ind("9"), ind("implicit")};
  withimplicit[1].implicit = true;
  EXPECT_EQ(numbers(withimplicit), "kept: 9 10");
}

// Samples are found in the pedigree table by family and id, or by id alone.
TEST(Families, SamplesOfAPedigreeTable) {
  importer::notices out;
  out.quiet = true;
  importer::pedigreesources src;
  src.pedigree = "ped.csv";
  src.samples = "x.vcf";
  const std::vector<importer::individual> table = {ind("A", "", "", "1", 1), ind("B", "", "", "2", 2),
                                                   ind("c", "A", "B", "", 1), ind("untyped", "A", "B")};
  const std::vector<importer::individual> samples = {ind("c"), ind("A", "", "", "", 0, "fam")};
  const importer::pedigreeplan p = importer::planpedigree(table, samples, src, {}, out);
  EXPECT_EQ(p.people[2].sample, 0);
  EXPECT_EQ(p.people[0].sample, 1);
  EXPECT_EQ(p.people[0].family, "fam");
  EXPECT_EQ(p.people[1].sample, -1);
  EXPECT_EQ(p.untyped, 2u);
  EXPECT_EQ(out.warnings, (std::vector<std::string>{"2 individuals of the pedigree have no genotypes and are analysed "
                                                    "as untyped: B, untyped"}));
  const std::vector<importer::individual> strangers = {ind("c"), ind("zz"), ind("yy")};
  EXPECT_EQ(refusal([&] { importer::planpedigree(table, strangers, src, {}, out); }),
            "x.vcf: 2 samples are missing from the pedigree ped.csv: zz, yy");
}

// A parent that is not listed is an untyped founder of its own, male as a
// father and female as a mother; a father recorded as female with a mother
// recorded as male draws a warning.
TEST(Families, ParentsOnlyNamedAndSexes) {
  importer::lineoptions o;
  o.table = {{"", "S", "1", "l"}, {"", "D", "2", "l"}};
  const planned r = plan({ind("c", "S", "D", "", 2), ind("e", "S", "D", "", 1), ind("x", "c", "e")}, o);
  ASSERT_EQ(r.plan.people.size(), 5u);
  EXPECT_EQ(r.plan.people[3].id, "S");
  EXPECT_EQ(r.plan.people[3].sex, 1);
  EXPECT_EQ(r.plan.people[4].sex, 2);
  EXPECT_TRUE(r.plan.people[4].parentonly);
  EXPECT_EQ(r.plan.parentsonly, 2u);
  EXPECT_EQ(r.out.warnings,
            (std::vector<std::string>{"2 individuals of the pedigree have no genotypes and are analysed as untyped: "
                                      "S, D",
                                      "x (ped.csv, x): its father c is recorded as female and its mother e as male; "
                                      "originprob takes the parent recorded as male as the sire, so the origins "
                                      "through sire and dam are exchanged there"}));
  EXPECT_EQ(refusal([] {
              plan({ind("A", "", "", "1"), ind("A", "", "", "2")});
            }),
            "ped.csv, A: the individual A is listed a second time (first at ped.csv, A)");
}
