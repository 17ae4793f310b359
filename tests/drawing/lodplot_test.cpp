// The LOD picture: the peaks it marks with their support intervals, the
// curves and legend entries of the models that have a LOD, the chromosomes
// and the size asked for, and the marker ticks of the map.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "drawing/lodplot.h"
#include "qtl/effects.h"

namespace {

// A chromosome whose a + d LODs are `ad` and a + d + i LODs `adi` (NaN: not fitted).
scan::chromosomescan chromosome(int number, int p0, const std::vector<double>& ad, const std::vector<double>& adi) {
  scan::chromosomescan c;
  c.number = number;
  c.p0 = p0;
  for (size_t k = 0; k < ad.size(); k++) {
    scan::positionfit f;
    f.lod_ad = ad[k];
    f.lod_adi = k < adi.size() ? adi[k] : NAN;
    c.fits.push_back(f);
  }
  return c;
}

int count(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  return (int)std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
}

const double X = NAN;

TEST(SignificantPeaks, MarksThePeakOfEveryChromosomeAboveTheThreshold) {
  const std::vector<scan::chromosomescan> cs = {chromosome(1, 10, {1, 2, 5, 4.2, 3, 1}, {}),
                                                chromosome(2, 0, {0.5, 1, 0.7}, {}),
                                                chromosome(3, 5, {3.4, 3.6, X, 3.5}, {})};
  struct row {
    double threshold;
    std::vector<std::vector<int>> want;  // chromosome, at, lower, upper
  } rows[] = {
      {NAN, {}},
      {6, {}},
      {3, {{1, 12, 12, 13}, {3, 6, 5, 6}}},  // chromosome 3: the gap ends the interval
      {0.9, {{1, 12, 12, 13}, {2, 1, 0, 2}, {3, 6, 5, 6}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.threshold);
    const std::vector<scan::markedpeak> got = scan::significantpeaks(cs, "ad", r.threshold, 1.5);
    ASSERT_EQ(got.size(), r.want.size());
    for (size_t k = 0; k < got.size(); k++) {
      EXPECT_EQ((std::vector<int>{got[k].chromosome, got[k].at, got[k].lower, got[k].upper}), r.want[k]);
      EXPECT_EQ(got[k].model, "ad");
    }
  }
  EXPECT_DOUBLE_EQ(scan::significantpeaks(cs, "ad", 3, 1.5)[0].lod, 5);
}

TEST(SignificantPeaks, UsesTheImprintingModelWhereItCanBeFitted) {
  const std::vector<scan::chromosomescan> inbred = {chromosome(1, 0, {1, 2}, {X, X})};
  const std::vector<scan::chromosomescan> outbred = {chromosome(1, 0, {1, 2}, {X, 3})};
  EXPECT_STREQ(scan::markedmodel(inbred), "ad");
  EXPECT_STREQ(scan::markedmodel(outbred), "adi");
  const std::vector<scan::markedpeak> pk = scan::significantpeaks(outbred, "adi", 2.5, 1.5);
  ASSERT_EQ(pk.size(), 1u);
  EXPECT_EQ(pk[0].at, 1);
  EXPECT_DOUBLE_EQ(pk[0].lod, 3);
}

// A model without a LOD anywhere has neither curve nor legend entry.
TEST(LodPlot, DrawsOnlyTheModelsThatHaveALod) {
  struct row {
    std::vector<double> adi;
    int adientries;
  } rows[] = {{{X, X, X}, 0}, {{X, 2, X}, 1}, {{1, 2, 3}, 1}};
  for (const row& r : rows) {
    const std::vector<scan::chromosomescan> cs = {chromosome(1, 0, {1, 2, 3}, r.adi)};
    const std::string svg = scan::lodplot({{"t", &cs}}, 1);
    EXPECT_EQ(count(svg, "class=\"legendentry lod_adi\""), r.adientries);
    EXPECT_EQ(count(svg, "class=\"legendentry lod_ad\""), 1);
    EXPECT_EQ(count(svg, "class=\"(curve|dot) lod_adi\""), r.adientries);
  }
}

// The support interval shaded from its lower to its upper end, the peak at
// its position and LOD, its label.
TEST(LodPlot, ShadesTheSupportIntervalAndLabelsThePeak) {
  const std::vector<scan::chromosomescan> cs = {chromosome(1, 0, std::vector<double>(101, 1.0), {}),
                                                chromosome(2, 0, std::vector<double>(101, 1.0), {})};
  scan::markedpeak pk;
  pk.chromosome = 2;
  pk.at = 40;
  pk.lower = 30;
  pk.upper = 50;
  pk.lod = 4.5;
  pk.model = "ad";
  scan::plotpanel p{"t", &cs};
  p.peaks = {pk};
  const std::string svg = scan::lodplot({p}, 0.5);
  // Chromosome 2 runs from x = 64 + 800/2 + 6 over 394 pixels for 0 to 50 cM.
  const double x0 = 64 + 394 + 12, w = 394;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(svg, m, std::regex("class=\"support lod_ad\" data-chromosome=\"2\" x=\"([0-9.]+)\" "
                                                   "y=\"[0-9.]+\" width=\"([0-9.]+)\"")));
  EXPECT_NEAR(std::stod(m[1]), x0 + w * 15 / 50, 0.01);
  EXPECT_NEAR(std::stod(m[2]), w * 10 / 50, 0.01);
  ASSERT_TRUE(std::regex_search(svg, m, std::regex("class=\"peak lod_ad\" data-chromosome=\"2\" data-position=\"40\" "
                                                   "data-lod=\"4.500000\" cx=\"([0-9.]+)\"")));
  EXPECT_NEAR(std::stod(m[1]), x0 + w * 20 / 50, 0.01);
  EXPECT_EQ(count(svg, "class=\"peaklabel\"[^>]*>20.0 cM, LOD 4.50</text>"), 1);
  // In grid steps the label names the step.
  EXPECT_EQ(count(scan::lodplot({p}, 0), "class=\"peaklabel\"[^>]*>step 40, LOD 4.50</text>"), 1);
}

TEST(LodPlot, DrawsTheChromosomesAskedForAtTheSizeAskedFor) {
  const std::vector<scan::chromosomescan> cs = {chromosome(1, 0, {1, 2}, {}), chromosome(2, 0, {1, 2}, {}),
                                                chromosome(3, 0, {1, 2}, {})};
  struct row {
    scan::lodplotlayout layout;
    std::string labels, size;
  } rows[] = {
      {{}, "123", "width=\"884\" height=\"340\""},
      {{0, 0, {2}}, "2", "width=\"884\" height=\"340\""},
      {{0, 0, {1, 3}}, "13", "width=\"884\" height=\"340\""},
      {{1200, 700}, "123", "width=\"1200\" height=\"700\""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.size);
    const std::string svg = scan::lodplot({{"t", &cs}}, 1, r.layout);
    std::string labels;
    const std::regex re("class=\"chromlabel\"[^>]*>([0-9]+)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it)
      labels += (*it)[1];
    EXPECT_EQ(labels, r.labels);
    EXPECT_NE(svg.find(r.size), std::string::npos);
    EXPECT_EQ(count(svg, "class=\"curve lod_ad\""), (int)r.labels.size());
  }
}

// One tick per marker of the chromosomes drawn, in cM; none in grid steps.
TEST(LodPlot, PutsATickAtEveryMarker) {
  const std::vector<scan::chromosomescan> cs = {chromosome(1, 0, std::vector<double>(11, 1.0), {}),
                                                chromosome(2, 0, std::vector<double>(21, 1.0), {})};
  markermap map;
  map.positions = {{0, 4, 10}, {0, 5, 12, 20}};
  EXPECT_EQ(count(scan::lodplot({{"t", &cs}}, 1, {0, 0, {}, &map}), "class=\"marker\""), 7);
  EXPECT_EQ(count(scan::lodplot({{"t", &cs}}, 1, {0, 0, {2}, &map}), "class=\"marker\" data-chromosome=\"2\""), 4);
  EXPECT_EQ(count(scan::lodplot({{"t", &cs}}, 1, {0, 0, {2}, &map}), "class=\"marker\""), 4);
  EXPECT_EQ(count(scan::lodplot({{"t", &cs}}, 0, {0, 0, {}, &map}), "class=\"marker\""), 0);
  EXPECT_EQ(count(scan::lodplot({{"t", &cs}}, 1), "class=\"marker\""), 0);
}

// With an interactive covariate: the curves of lod_full and lod_int (broken
// where they have no LOD), their thresholds and legend entries naming the
// covariate; an interaction curve without a LOD anywhere has neither.
TEST(LodPlot, DrawsTheInteractionCurvesThatExist) {
  const std::vector<scan::chromosomescan> cs = {chromosome(1, 0, {1, 2, 1}, {}), chromosome(2, 0, {1, 3}, {})};
  auto interaction = [](int number, const std::vector<double>& full, const std::vector<double>& in) {
    scan::interactionscan s;
    s.number = number;
    for (size_t k = 0; k < full.size(); k++) s.fits.push_back({full[k], in[k]});
    return s;
  };
  const std::vector<scan::interactionscan> both = {interaction(1, {2, 9, 2}, {1, 2, 1}), interaction(2, {2, 4}, {X, 1})};
  const std::vector<scan::interactionscan> fullonly = {interaction(1, {2, 3, 2}, {X, X, X}),
                                                       interaction(2, {2, 4}, {X, X})};
  struct row {
    const std::vector<scan::interactionscan>* interaction;
    double full5, int5;
    int fullcurves, intcurves, intdots, fullentries, intentries, thresholds;
  } rows[] = {
      {nullptr, NAN, NAN, 0, 0, 0, 0, 0, 0},
      {&both, NAN, NAN, 2, 1, 1, 1, 1, 0},
      {&both, 5, 1.5, 2, 1, 1, 1, 1, 2},
      {&fullonly, 5, NAN, 2, 0, 0, 1, 0, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.fullcurves + r.intcurves + r.thresholds);
    scan::plotpanel p{"t", &cs};
    p.interaction = r.interaction;
    p.interactive = "sex";
    p.full5 = r.full5;
    p.int5 = r.int5;
    const std::string svg = scan::lodplot({p}, 1);
    EXPECT_EQ(count(svg, "class=\"curve lod_full\""), r.fullcurves);
    EXPECT_EQ(count(svg, "class=\"curve lod_int\""), r.intcurves);
    EXPECT_EQ(count(svg, "class=\"dot lod_int\" data-chromosome=\"2\""), r.intdots);
    EXPECT_EQ(count(svg, "legendentry lod_full\"[^\n]*>full: QTL \\+ QTL \u00d7 sex</text>"), r.fullentries);
    EXPECT_EQ(count(svg, "legendentry lod_int\"[^\n]*>interaction: QTL \u00d7 sex</text>"), r.intentries);
    EXPECT_EQ(count(svg, "class=\"threshold lod_(full|int) p5\""), r.thresholds);
    EXPECT_EQ(count(svg, "class=\"curve lod_ad\""), 2);
    // The scale reaches the largest LOD drawn: 9 of lod_full on chromosome 1.
    EXPECT_EQ(count(svg, "data-ymax=\"9.72\""), r.interaction == &both ? 1 : 0);
  }
  // Six entries leave the page's 884 pixels: the last starts a second row
  // at the left, and the panel moves down by a row.
  scan::plotpanel p{"t", &cs};
  p.interaction = &both;
  p.interactive = "sex";
  p.full5 = 5;
  const std::string svg = scan::lodplot({p}, 1);
  EXPECT_EQ(count(svg, "legendentry threshold5\"><line x1=\"[0-9.]+\" y1=\"46\""), 1);
  EXPECT_EQ(count(svg, "legendentry threshold1\"><line x1=\"64.00\" y1=\"64\""), 1);
  EXPECT_EQ(count(svg, "class=\"paneltitle\" x=\"64.00\" y=\"98.00\""), 1);
  EXPECT_EQ(count(scan::lodplot({{"t", &cs}}, 1), "class=\"paneltitle\" x=\"64.00\" y=\"80.00\""), 1);
}

}  // namespace
