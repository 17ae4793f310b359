// The files the converter writes, read back by the program's own readers
// where they are the program's input.

#include "import/writers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "import/families.h"
#include "importtest.h"
#include "input/readers.h"
#include "model/globals.h"

namespace {

// The text a writer puts into a stream.
template <class W>
std::string written(W writer) {
  FILE* f = tmpfile();
  writer(f);
  rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

importer::placement twochromosomes() {
  importer::placement p;
  p.chromosomes = {{"1", {2, 0}, {0, 12.5}}, {"3", {1}, {4.25}}};
  p.placed = 3;
  return p;
}

class writertest : public testutil::runtest {
 protected:
  // The map read by the program: the positions in steps of 1 cM.
  std::vector<double> readmap(const std::string& text, int sexes) {
    run.discstep = 1;
    run.sexc = sexes;
    run.baserec[0] = run.baserec[1] = -run.discstep / 50;
    FILE* f = testutil::stream(text);
    testutil::capture([&] { testutil::capture([&] { readmarkerinfo(run, f, "map"); }); }, true);
    fclose(f);
    return run.markerposes;
  }
};

}  // namespace

TEST(Writers, ShortestNumbers) {
  const std::pair<double, const char*> rows[] = {
      {0.1, "0.1"},      {12.5, "12.5"}, {-0.0, "0"}, {0.0009765625, "0.0009765625"}, {1.0 / 3, "0.3333333333333333"},
      {1e-300, "1e-300"}};
  for (const auto& [x, text] : rows) EXPECT_EQ(importer::shortest(x), text);
}

TEST_F(writertest, MapOfTwoChromosomes) {
  const importer::placement p = twochromosomes();
  EXPECT_EQ(written([&](FILE* f) { importer::writemap(f, p, 1); }), "2 3\n2 1 2\n1 3\n1 0 12.5\n1 4.25\n");
  EXPECT_EQ(written([&](FILE* f) { importer::writemap(f, p, 2); }),
            "2 3\n2 1 2\n1 3\n1 0 12.5\n2 0 12.5\n1 4.25\n2 4.25\n");
  EXPECT_EQ(readmap(written([&](FILE* f) { importer::writemap(f, p, 2); }), 2), (std::vector<double>{0, 12.5, 4.25}));
}

// The distances are chosen so that the program's running sums give back the
// positions exactly, whatever the positions.
TEST_F(writertest, MapPositionsSurviveTheProgramsSums) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> step(0, 3);
  importer::placement p;
  for (int c = 0; c < 5; c++) {
    importer::placedchromosome chrom;
    double x = c == 0 ? 0 : step(rng) * 10;
    for (size_t k = 0; k < 300; k++) {
      chrom.markers.push_back(p.placed++);
      chrom.cm.push_back(x);
      x += k % 7 == 3 ? 0 : step(rng);
    }
    p.chromosomes.push_back(chrom);
  }
  std::vector<double> want;
  for (const auto& c : p.chromosomes) want.insert(want.end(), c.cm.begin(), c.cm.end());
  EXPECT_EQ(readmap(written([&](FILE* f) { importer::writemap(f, p, 1); }), 1), want);
}

namespace {

importer::person who(const std::string& id, int number, int generation, int sex, int line, long father = -1,
                     long mother = -1, long sample = -1) {
  importer::person p;
  p.id = id;
  p.family = "fam";
  p.number = number;
  p.generation = generation;
  p.sex = sex;
  p.line = line;
  p.father = father;
  p.mother = mother;
  p.sample = sample;
  return p;
}

// Founders 11 (line 1) and 12 (line 2), F1 3 and 4, F2 20 and 21.
importer::pedigreeplan smallplan() {
  importer::pedigreeplan plan;
  plan.people = {who("LW1", 11, 0, 1, 1, -1, -1, 0), who("MS2", 12, 0, 2, 2, -1, -1, 1), who("s", 3, 1, 1, 0, 0, 1, 2),
                 who("d", 4, 1, 2, 0, 0, 1),         who("x", 20, 2, 2, 0, 2, 3, 3),     who("y", 21, 2, 0, 0, 2, 3)};
  plan.blocks = {{{0, 1, 2, 3, 2, 3}, {4, 5}}};
  plan.f2families = 1;
  return plan;
}

}  // namespace

// Each line "number dam sire sex line": the program takes the third column
// as the sire where the sexes do not say otherwise.
TEST_F(writertest, PedigreeReadByTheProgram) {
  const std::string text = written([&](FILE* f) { importer::writepedigree(f, smallplan()); });
  EXPECT_EQ(text,
            "2\n11 0 0 1 1\n12 0 0 2 2\n3 12 11 1 0\n4 12 11 2 0\n3 12 11 1 0\n4 12 11 2 0\n20 4 3 2 0\n21 4 3 0 0\n");
  FILE* f = testutil::stream(text);
  const std::string err = testutil::capture([&] { testutil::capture([&] { readped(run, f, "ped"); }); }, true);
  fclose(f);
  EXPECT_EQ(err, "");
  ASSERT_EQ(run.dous.size(), 2u);
  EXPECT_EQ(run.dous[0]->id, 20);
  EXPECT_EQ(run.dous[0]->parents[0]->id, 3);
  EXPECT_EQ(run.dous[0]->parents[1]->id, 4);
  EXPECT_EQ(run.individer[3]->parents[0]->id, 11);
  EXPECT_EQ(run.individer[11]->founderline, 1);
  EXPECT_EQ(run.individer[12]->founderline, 2);
}

// The same rows from a table stored sample by sample and marker by marker,
// in the order of the samples, the markers in map order.
TEST(Writers, GenotypeRowsOfBothLayouts) {
  const importer::placement p = twochromosomes();
  const importer::pedigreeplan plan = smallplan();
  importer::crossinput cross;
  cross.samples.resize(4);
  const uint8_t codes[4][3][2] = {
      {{1, 1}, {2, 2}, {0, 0}}, {{2, 2}, {1, 1}, {3, 1}}, {{1, 2}, {2, 1}, {1, 0}}, {{65, 1}, {0, 2}, {2, 2}}};
  for (bool bysample : {true, false}) {
    SCOPED_TRACE(bysample);
    cross.calls.reset(4, 3, bysample);
    for (size_t s = 0; s < 4; s++)
      for (size_t m = 0; m < 3; m++) {
        cross.calls.at(s, m)[0] = codes[s][m][0];
        cross.calls.at(s, m)[1] = codes[s][m][1];
      }
    EXPECT_EQ(written([&](FILE* f) { importer::writegenotypes(f, cross, p, plan); }),
              "11 0 0 1 1 2 2\n12 3 1 2 2 1 1\n3 1 0 1 2 2 1\n20 2 2 65 1 0 2\n");
  }
}

TEST(Writers, IdsAndMarkersTables) {
  EXPECT_EQ(written([&](FILE* f) { importer::writeids(f, smallplan()); }),
            "number\tfamily\tid\tgeneration\tsex\tline\n3\tfam\ts\t1\t1\t\n4\tfam\td\t1\t2\t\n11\tfam\tLW1\t0\t1\t1\n"
            "12\tfam\tMS2\t0\t2\t2\n20\tfam\tx\t2\t2\t\n21\tfam\ty\t2\t0\t\n");
  importer::crossinput cross;
  cross.markers.resize(3);
  cross.markers[0] = {"rs0", "chr1", 12.5, 2000, false, {"A", "G"}, ""};
  cross.markers[1] = {"rs1", "3", 4.25, -1, false, {"T"}, ""};
  cross.markers[2] = {"rs2", "chr1", 0, 0, false, {"C", "T", "TA"}, ""};
  EXPECT_EQ(written([&](FILE* f) { importer::writemarkers(f, cross, twochromosomes()); }),
            "column\tname\tchromosome\tcm\tbp\talleles\n1\trs2\tchr1\t0\t\tC,T,TA\n2\trs0\tchr1\t12.5\t2000\tA,G\n"
            "3\trs1\t3\t4.25\t\tT\n");
}
