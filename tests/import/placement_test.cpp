// From the input's markers to the program's map: chromosome codes, the
// chromosomes that are left out, positions and the order along a chromosome.

#include <gtest/gtest.h>

#include <string>

#include "import/markers.h"
#include "importtest.h"

using importtest::refusal;

namespace {

// Builds a marker as a reader would hand it over. The default bp of -1 stands for a marker without
// a base pair, so tests that place by rate or by genetic map must pass a fourth argument. The text
// in where is what refusals open with, which is why the messages expected below start with "x.bim,
// marker a".
importer::marker mk(const std::string& name, const std::string& chromosome, double cm, long long bp = -1) {
  importer::marker m;
  m.name = name;
  m.chromosome = chromosome;
  m.cm = cm;
  m.bp = bp;
  m.where = "x.bim, marker " + name;
  return m;
}

// The placement together with the notices it gave, so that a test can check the layout and the
// warnings of one and the same run.
struct placed {
  importer::placement p;
  importer::notices out;
};

// Takes the options by value because it fills in columnsource when a test leaves it empty. With
// quiet set, the warnings are still collected in out.warnings, where the tests compare them.
placed place(const std::vector<importer::marker>& markers, importer::placementoptions o = {}) {
  placed r;
  r.out.quiet = true;
  if (o.columnsource.empty()) o.columnsource = "x.bim";
  r.p = importer::placemarkers(markers, o, r.out);
  return r;
}

// The names of the markers of every chromosome placed, in map order.
std::vector<std::string> layout(const std::vector<importer::marker>& markers, const importer::placement& p) {
  // A placed chromosome holds indices into the marker list, not markers, so this must be given the
  // same list, in the same order, that was placed.
  std::vector<std::string> out;
  for (const auto& c : p.chromosomes) {
    std::string s = c.key + ":";
    for (size_t k : c.markers) s += " " + markers[k].name;
    out.push_back(s);
  }
  return out;
}

}  // namespace

// A chr prefix is dropped in whatever case it is written, leading zeros go and letters become
// capitals, so that "Chr01" and "1" meet in one key. Something must remain: "00" becomes "0", and
// a bare "chr" is kept whole as "CHR".
TEST(Chromosomes, Keys) {
  const std::pair<const char*, const char*> rows[] = {
      {"1", "1"}, {"chr1", "1"},       {"Chr01", "1"}, {"CHR12", "12"}, {"00", "0"}, {"chrX", "X"},
      {"x", "X"}, {"chrUn_1", "UN_1"}, {"chr", "CHR"}, {"2L", "2L"},    {"MT", "MT"}};
  for (const auto& [code, key] : rows) EXPECT_EQ(importer::chromosomekey(code), key) << code;
}

// Numbered chromosomes in the order of their numbers; the X (with a warning),
// Y, XY, MT, 0 and unplaced contigs left out and counted.
TEST(Placement, ChromosomesKeptAndLeftOut) {
  // The ten markers are fully accounted for: a, b and i are placed, c and j lie on the X, d, e, f
  // and g count as sexandorganelle, and h is the contig.
  const std::vector<importer::marker> m = {
      mk("a", "chr10", 5), mk("b", "2", 1),  mk("c", "X", 2),       mk("d", "Y", 3),  mk("e", "chrMT", 0),
      mk("f", "0", 0),     mk("g", "XY", 1), mk("h", "chrUn_7", 1), mk("i", "02", 0), mk("j", "chrX", 4)};
  const placed r = place(m);
  // "2" and "02" share the key 2, so i at 0 cM comes before b at 1 cM. Chromosome 2 stands before
  // 10, which an order by text would reverse.
  EXPECT_EQ(layout(m, r.p), (std::vector<std::string>{"2: i b", "10: a"}));
  EXPECT_EQ(r.p.placed, 3u);
  EXPECT_EQ(r.p.xmarkers, 2u);
  EXPECT_EQ(r.p.sexandorganelle, 4u);
  EXPECT_EQ(r.p.contigs, 1u);
  // The X is warned of once for each spelling in the input, here X and chrX, although both have
  // the same key.
  EXPECT_EQ(r.out.warnings,
            (std::vector<std::string>{"the marker of the X chromosome (X) is left out: originprob does not analyse the "
                                      "X chromosome",
                                      "the marker of the X chromosome (chrX) is left out: originprob does not analyse "
                                      "the X chromosome"}));
}

// --chromosomes keeps the chromosomes it names (also a named contig, placed
// after the numbered ones); --x-chromosome names the sex chromosome, kept
// whatever --chromosomes says and placed last.
TEST(Placement, ChosenChromosomesAndTheX) {
  const std::vector<importer::marker> m = {mk("a", "1", 1), mk("b", "2", 2), mk("c", "23", 3), mk("d", "2L", 4),
                                           mk("e", "3", 5)};
  importer::placementoptions o;
  // The order of this list has no effect on the map: 2L is named first but is placed after 1 and
  // 3. No marker lies on 9, which gives a warning and not a refusal.
  o.selected = {"2L", "3", "1", "9"};
  o.xkey = "23";
  const placed r = place(m, o);
  EXPECT_EQ(layout(m, r.p), (std::vector<std::string>{"1: a", "3: e", "2L: d", "23: c"}));
  // Only b on chromosome 2 is unselected. The marker on 23 is kept although the selection does not
  // name it, and xmarkers stays 0 because it counts X markers that are left out.
  EXPECT_EQ(r.p.unselected, 1u);
  EXPECT_EQ(r.p.xmarkers, 0u);
  // An index into p.chromosomes, not a chromosome number: 23 is the fourth of the four placed.
  EXPECT_EQ(r.p.sexchromosome, 3);
  EXPECT_EQ(r.out.warnings,
            (std::vector<std::string>{"--chromosomes names 9, which holds no marker that could be kept"}));
}

// The sex chromosome named by --x-chromosome: kept last; an X of another
// name still left out with its warning; PLINK's codes after a numbered X
// (Y, XY, MT) left out and counted by code.
TEST(Placement, SexChromosome) {
  // One case: with plink set, the codes after xkey are passed on as sexkeys. The fields from
  // layout on are expected results; index is the place of the sex chromosome in the map, and
  // afterx pairs each code after the X with its number of markers.
  struct row {
    const char* name;
    std::vector<importer::marker> markers;
    std::string xkey;
    bool plink;
    std::vector<std::string> layout;
    long index;
    std::vector<std::pair<std::string, size_t>> afterx;
    size_t sexandorganelle, warnings;
  };
  const std::vector<row> rows = {
      {"NumberedAfterTheAutosomes",
       {mk("a", "23", 1), mk("b", "1", 0), mk("c", "24", 2), mk("d", "25", 3), mk("e", "25", 4), mk("f", "26", 1),
        mk("g", "2", 1)},
       "23",
       true,
       {"1: b", "2: g", "23: a"},
       2,
       {{"24", 1}, {"25", 2}, {"26", 1}},
       4,
       0},
      {"ChrSetNumbering",
       {mk("a", "19", 1), mk("b", "18", 0), mk("c", "20", 2), mk("d", "21", 3)},
       "19",
       true,
       {"18: b", "19: a"},
       1,
       {{"20", 1}, {"21", 1}, {"22", 0}},
       2,
       0},
      {"NumberedNotPlink",
       {mk("a", "3", 1), mk("b", "1", 0), mk("c", "4", 2)},
       "3",
       false,
       {"1: b", "4: c", "3: a"},
       2,
       {},
       0,
       0},
      // Not PLINK's numbering (a chromosome above the X, or none below it):
      // the numbers after the X are kept.
      {"NumberedBelowAnAutosome",
       {mk("a", "3", 1), mk("b", "1", 0), mk("c", "4", 2), mk("d", "9", 2)},
       "3",
       true,
       {"1: b", "4: c", "9: d", "3: a"},
       3,
       {},
       0,
       0},
      {"NumberedFirst",
       {mk("a", "1", 1), mk("b", "2", 0), mk("c", "3", 2)},
       "1",
       true,
       {"2: b", "3: c", "1: a"},
       2,
       {},
       0,
       0},
      {"NamedZ",
       {mk("a", "chrZ", 5), mk("b", "chrZ", 1), mk("c", "chr1", 0), mk("d", "W", 1), mk("e", "X", 1)},
       "Z",
       false,
       {"1: c", "Z: b a"},
       1,
       {},
       0,
       1},
  };
  for (const row& w : rows) {
    importer::placementoptions o;
    o.xkey = w.xkey;
    // For an X of 23 the codes are 24, 25 and 26; for 19 they are 20, 21 and 22. Without them a
    // number above the X is an ordinary chromosome, as 4 is in NumberedNotPlink.
    if (w.plink) o.sexkeys = importer::plinkcodesafter(w.xkey);
    const placed r = place(w.markers, o);
    EXPECT_EQ(layout(w.markers, r.p), w.layout) << w.name;
    EXPECT_EQ(r.p.sexchromosome, w.index) << w.name;
    // A code without markers is still listed with 0, like 22 in ChrSetNumbering. The list is empty
    // when the numbering is not taken as PLINK's: in NumberedBelowAnAutosome the 9 lies above 3
    // and its three codes, so 4 is kept too.
    EXPECT_EQ(r.p.afterx, w.afterx) << w.name;
    // In these rows this is the sum of the afterx counts, such as 1 + 2 + 1 = 4 for an X of 23.
    // The W of NamedZ is left out of the layout but not counted here.
    EXPECT_EQ(r.p.sexandorganelle, w.sexandorganelle) << w.name;
    EXPECT_EQ(r.out.warnings.size(), w.warnings) << w.name;
  }
  // An X named by a letter has no numbers after it, so there are no codes to leave out.
  EXPECT_EQ(importer::plinkcodesafter("X"), std::vector<std::string>{});
}

// Both cases share one set of options, so xkey is still 23 in the second. The first fails because
// no marker has that key, and its message lists each chromosome once although 1 holds two markers.
TEST(Placement, SexChromosomeRefusals) {
  importer::notices out;
  out.quiet = true;
  importer::placementoptions o;
  o.columnsource = "x.bim";
  o.xkey = "23";
  EXPECT_EQ(refusal([&] {
              importer::placemarkers({mk("a", "1", 1), mk("b", "X", 2), mk("c", "1", 3)}, o, out);
            }),
            "x.bim: --x-chromosome names 23, but no marker lies on a chromosome of that name (the input's "
            "chromosomes: 1, X)");
  // Each point is a base pair and its position in cM. Marker a at bp 10 lies between 5 and 15 and
  // can be placed, but 23 has no points, so its only marker is lost and the sex chromosome asked
  // for would be empty.
  importer::geneticmap gm;
  gm.name = "gm.txt";
  gm.points["1"] = {{5, 0.0}, {15, 1.0}};
  o.from = importer::positionsource::geneticmap;
  o.map = &gm;
  EXPECT_EQ(refusal([&] {
              importer::placemarkers({mk("a", "1", 0, 10), mk("b", "23", 0, 10)}, o, out);
            }),
            "x.bim: --x-chromosome names 23, but its marker cannot be placed (see the warnings)");
}

// Along a chromosome by position; markers at one position keep their file
// order; a negative base pair (PLINK's mark) leaves a marker out.
TEST(Placement, OrderAlongTheChromosome) {
  std::vector<importer::marker> m = {mk("a", "1", 5), mk("b", "1", 1), mk("c", "1", 5),
                                     mk("d", "1", 0), mk("e", "1", 1), mk("f", "1", 3)};
  // The flag alone leaves f out: every marker here has the bp of -1 that mk gives, and the other
  // five are placed by their cM.
  m[5].excluded = true;
  const placed r = place(m);
  EXPECT_EQ(layout(m, r.p), (std::vector<std::string>{"1: d b e a c"}));
  // The positions run parallel to the chromosome's marker indices, so the ties b, e at 1 and a, c
  // at 5 appear twice.
  EXPECT_EQ(r.p.chromosomes[0].cm, (std::vector<double>{0, 1, 1, 5, 5}));
  EXPECT_EQ(r.p.excluded, 1u);
}

TEST(Placement, PositionSources) {
  const std::vector<importer::marker> m = {mk("a", "1", 0.25, 1000), mk("b", "1", 0.5, 3001)};
  importer::placementoptions morgans;
  // The unit is the factor from the column to cM: 0.25 and 0.5 Morgans become 25 and 50.
  morgans.unit = 100;
  EXPECT_EQ(place(m, morgans).p.chromosomes[0].cm, (std::vector<double>{25, 50}));
  // bp x RATE / 1e6: 3001 bp at 0.9765625 cM per Mb (1/1024 cM per kb, exact in binary).
  importer::placementoptions rate;
  // The cM column is now ignored and only bp counts: 1000 x 0.9765625 / 1e6 = 0.0009765625. The
  // comparison is exact, so the second value is written as the same product and division.
  rate.from = importer::positionsource::rate;
  rate.rate = 0.9765625;
  EXPECT_EQ(place(m, rate).p.chromosomes[0].cm, (std::vector<double>{0.0009765625, 3001 * 0.9765625 / 1e6}));
  importer::geneticmap gm;
  gm.name = "gm.txt";
  // Marker a at bp 1000 lies before the first point and takes its 1.0; carrying the slope on would
  // give about 0.001. Marker b sits exactly on the last point, which counts as covered, so the
  // warning speaks of one marker.
  gm.points["1"] = {{2000, 1.0}, {3001, 2.0}};
  importer::placementoptions map;
  map.from = importer::positionsource::geneticmap;
  map.map = &gm;
  const placed r = place(m, map);
  EXPECT_EQ(r.p.chromosomes[0].cm, (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(r.out.warnings, (std::vector<std::string>{"gm.txt does not cover all of chromosome 1 (bp 2000 to 3001): 1 "
                                                      "of its markers lies past its ends and takes the position of "
                                                      "the nearer end"}));
}

// Past the ends of a map a marker takes the end's position, but a chromosome without any points
// has no end to take, so its markers are dropped. One warning covers both markers of chromosome 2.
TEST(Placement, ChromosomeWithoutMapPointsIsLeftOut) {
  const std::vector<importer::marker> m = {mk("a", "1", 0, 10), mk("b", "2", 0, 10), mk("c", "2", 0, 20)};
  importer::geneticmap gm;
  gm.name = "gm.txt";
  gm.points["1"] = {{5, 0.0}, {15, 1.0}};
  importer::placementoptions o;
  o.from = importer::positionsource::geneticmap;
  o.map = &gm;
  const placed r = place(m, o);
  EXPECT_EQ(layout(m, r.p), (std::vector<std::string>{"1: a"}));
  EXPECT_EQ(r.p.unmapped, 2u);
  EXPECT_EQ(r.out.warnings,
            (std::vector<std::string>{"gm.txt does not cover chromosome 2: its 2 markers are left out"}));
}

TEST(Placement, Refusals) {
  importer::notices out;
  out.quiet = true;
  importer::placementoptions o;
  o.columnsource = "x.bim";
  // Zero is refused only when every marker has it; a single marker at 0 cM is a normal start of a
  // chromosome.
  EXPECT_EQ(refusal([&] {
              importer::placemarkers({mk("a", "1", 0), mk("b", "2", 0)}, o, out);
            }),
            "x.bim: the genetic position (cM) is 0 for every marker: the file holds physical positions only; give a "
            "genetic map (--genetic-map FILE), a rate (--cm-per-mb RATE), or, for a column of Morgans or cM, its unit "
            "(--cm-unit)");
  EXPECT_EQ(refusal([&] {
              importer::placemarkers({mk("a", "X", 1), mk("b", "Y", 2)}, o, out);
            }),
            "x.bim: no marker is left to convert: every marker lies on a chromosome that is left out (see the "
            "warnings, --chromosomes and --x-chromosome)");
  // The options are shared by the cases, so the switch to a rate must come after the two that use
  // the column. The marker has a cM of 1, but that does not stand in for the missing base pair.
  o.from = importer::positionsource::rate;
  o.rate = 1;
  EXPECT_EQ(refusal([&] { importer::placemarkers({mk("a", "1", 1)}, o, out); }),
            "x.bim, marker a: the marker a has no base pair, so --cm-per-mb cannot place it");
  // Names must be unique over the whole input, not just within a chromosome: the two markers a lie
  // on 1 and 2. Both places read alike here because mk makes where from the name.
  EXPECT_EQ(refusal([&] {
              importer::checkmarkernames({mk("a", "1", 1), mk("b", "1", 2), mk("a", "2", 0)});
            }),
            "x.bim, marker a: the marker a is listed a second time (first at x.bim, marker a); every marker needs a "
            "name of its own");
}
