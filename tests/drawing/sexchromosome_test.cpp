// The pictures and the marker map on the sex chromosome: the markers placed on
// the homogametic sex's list, the panels' notes read from the columns a record
// leaves at 0, and the information picture's chromosome labels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/infoplot.h"
#include "drawing/markermap.h"
#include "drawing/probplots.h"
#include "testutil.h"

namespace {

markermap readmap(const std::string& text) {
  FILE* f = testutil::stream(text);
  markermap m = readmarkermap(f, "map.txt");
  fclose(f);
  return m;
}

TEST(SexChromosomeMap, PlacesTheSexChromosomesMarkersOnTheHomogameticSexsList) {
  // Two chromosomes of two markers; the first sex's lists, then the second's.
  const std::string twosexes = "2 4\n2 1 2\n2 3 4\n1 0 10\n1 2 20\n1 5 4\n1 1 6\n";
  const struct {
    std::string text;
    int chromosome;
    bool zw;
    std::vector<std::vector<double>> want;
  } cases[] = {
      {twosexes, 0, false, {{1, 16}, {3, 8}}},   // no sex chromosome: the means
      {twosexes, 1, false, {{2, 22}, {3, 8}}},   // XY: the second (female) list
      {twosexes, 1, true, {{0, 10}, {3, 8}}},    // ZW: the first (male) list
      {twosexes, 2, false, {{1, 16}, {1, 7}}},
      {twosexes, 3, false, {{1, 16}, {3, 8}}},   // beyond the map: left alone
      {"1 2\n2 1 2\n1 0 10\n", 1, false, {{0, 10}}},  // one sex: its one list
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " chromosome " + std::to_string(c.chromosome) + (c.zw ? " ZW" : " XY"));
    markermap m = readmap(c.text);
    m.usesexchromosome(c.chromosome, c.zw);
    EXPECT_EQ(m.positions, c.want);
  }
}

// A chromosome of two positions with one record of the given probabilities.
outputchromosome onerecord(char sex, std::array<double, 4> a, std::array<double, 4> b) {
  outputchromosome c;
  c.number = 5;
  c.sex = sex;
  c.p0 = 0;
  c.p1 = 1;
  c.count = 2;
  outputrecord r;
  r.id = 7;
  r.probs = {a, b};
  r.lines = 2;
  c.records.push_back(r);
  return c;
}

std::string paneltitle(const std::string& svg) {
  const size_t at = svg.find("class=\"paneltitle\"");
  const size_t from = svg.find('>', at) + 1;
  return svg.substr(from, svg.find("</text>", from) - from);
}

TEST(SexChromosomePictures, EachPanelSaysWhatItsRecordShows) {
  const std::string note = "Individual 7<tspan class=\"sexnote\" font-weight=\"normal\" fill=\"#333333\">: ";
  const struct {
    char sex;
    std::array<double, 4> a, b;
    std::string title;
  } cases[] = {
      {'X', {0.5, 0, 0, 0.5}, {0.2, 0, 0, 0.8},
       note + "one X (hemizygous), from the dam: p11 = line 1, p22 = line 2</tspan>"},
      {'X', {0, 0, 0.5, 0.5}, {0, 0, 0, 1}, note + "X from the sire: line 2; from the dam: line 1 or 2</tspan>"},
      {'Z', {0, 0.5, 0, 0.5}, {0, 1, 0, 0}, note + "Z from the dam: line 2; from the sire: line 1 or 2</tspan>"},
      {'Z', {0.3, 0, 0, 0.7}, {0, 0, 0, 1},
       note + "one Z (hemizygous), from the sire: p11 = line 1, p22 = line 2</tspan>"},
      // Certain throughout: one copy or two of one line read alike; no note.
      {'X', {1, 0, 0, 0}, {1, 0, 0, 0}, "Individual 7"},
      {'Z', {0, 0, 0, 1}, {0, 0, 0, 1}, "Individual 7"},
      // Not a pattern of the sex chromosome (three columns above 0): no note.
      {'X', {0.4, 0.3, 0.3, 0}, {1, 0, 0, 0}, "Individual 7"},
      // An autosome gets none.
      {0, {0.5, 0, 0, 0.5}, {0.2, 0, 0, 0.8}, "Individual 7"},
  };
  probplot::plotoptions opt;
  opt.individuals = {7};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(paneltitle(probplot::individualplot(onerecord(c.sex, c.a, c.b), "out.txt", opt)), c.title);
  }
  // A record without probabilities gets none either.
  outputchromosome na = onerecord('X', {}, {});
  na.records[0].probs.clear();
  EXPECT_EQ(paneltitle(probplot::individualplot(na, "out.txt", opt)), "Individual 7");
}

TEST(SexChromosomePictures, InformationPictureLabelsTheSexChromosome) {
  std::vector<infoplot::chromosomeinfo> info(3);
  const char sexes[3] = {0, 'Z', 0};
  for (int k = 0; k < 3; k++) {
    info[(size_t)k].number = k + 1;
    info[(size_t)k].sex = sexes[k];
    info[(size_t)k].information = {0.5, 0.6};
    info[(size_t)k].certain = {0.1, 0.2};
  }
  const std::string svg = infoplot::informationplot(info, 1);
  for (const char* label : {">1</text>", ">2 (Z)</text>", ">3</text>"})
    EXPECT_NE(svg.find(std::string("font-size=\"12\"") + label), std::string::npos) << label;
}

}  // namespace
