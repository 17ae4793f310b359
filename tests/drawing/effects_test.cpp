// The effects at a position (class means weighted by the origin
// probabilities), their table and picture; the map reader of the marker
// ticks; the PNG rendering; the report page.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "drawing/effectplot.h"
#include "drawing/lodplot.h"
#include "drawing/markermap.h"
#include "drawing/png.h"
#include "model/inputerror.h"
#include "qtl/effects.h"
#include "report/report.h"
#include "testutil.h"

namespace {

// Five individuals on a chromosome of grid positions 3 and 4; at 4: one of
// class 11, one between 11 and 12, one with all probabilities 0, one whose
// probabilities sum to 2, and one without probabilities.
struct smallcross {
  outputfile file;
  // The fifth individual has the trait value 50 but no probabilities, so 50 must not enter any
  // mean.
  scan::traitdata trait;
  smallcross() {
    outputchromosome c;
    c.number = 2;
    c.p0 = 3;
    c.p1 = 4;
    c.count = 2;
    // Individuals 1 to 4 at position 4, in the class order 11, 12, 21, 22. The last row sums to 2
    // and counts as 0, 0.25, 0.25, 0.5 once scaled.
    const std::vector<std::array<double, 4>> at4 = {{1, 0, 0, 0}, {0.5, 0.5, 0, 0}, {0, 0, 0, 0}, {0, 0.5, 0.5, 1}};
    for (size_t k = 0; k < 5; k++) {
      outputrecord r;
      r.id = (int)k + 1;
      // One row per grid position: even quarters at 3, then the row from at4 at 4. The fifth
      // record keeps probs empty.
      if (k < at4.size()) r.probs = {{0.25, 0.25, 0.25, 0.25}, at4[k]};
      c.records.push_back(r);
    }
    file.individuals = 5;
    file.chromosomes = {c};
    trait.name = "weight";
    trait.record = {0, 1, 2, 3, 4};
    trait.y = {10, 12, 100, 8, 50};
  }
};

// Class 12 takes 12 with weight 0.5 and 8 with weight 0.25, so its mean is (6 + 2) / 0.75 = 32/3.
// The expected errors agree with s² = Σw(y - mean)² / (Σw - Σw²/Σw) and se = sqrt(s² Σw²) / Σw.
// Here s² = 2.6667 / 0.3333 = 8 and Σw² = 0.3125, which gives about 2.108.
TEST(OriginMeans, WeighsEveryIndividualByItsProbabilityOfTheClass) {
  const smallcross x;
  const scan::originmeans m = scan::meansat(x.file, x.trait, 2, 4);
  struct want {
    double mean, se, weight;
    int n;
  } wants[4] = {{32.0 / 3, std::sqrt(2.5) / 1.5, 1.5, 2},  // 10 (w 1) and 12 (w 0.5); the tie of 11 and 12 goes to 11
                {32.0 / 3, std::sqrt(8 * 0.3125) / 0.75, 0.75, 0},
                {8, NAN, 0.25, 0},  // one individual: no standard error
                {8, NAN, 0.5, 1}};
  for (size_t k = 0; k < 4; k++) {
    SCOPED_TRACE(scan::ORIGINCLASSES[k]);
    EXPECT_NEAR(m.classes[k].mean, wants[k].mean, 1e-12);
    // NaN is not near anything, itself included, so a missing standard error needs its own check.
    if (std::isnan(wants[k].se)) {
      EXPECT_TRUE(std::isnan(m.classes[k].se));
    } else {
      EXPECT_NEAR(m.classes[k].se, wants[k].se, 1e-12);
    }
    EXPECT_NEAR(m.classes[k].weight, wants[k].weight, 1e-12);
    EXPECT_EQ(m.classes[k].likeliest, wants[k].n);
  }
  // With equal weights the standard error is s / sqrt(n): at position 3 every
  // class holds the four individuals with a quarter each.
  const scan::originmeans even = scan::meansat(x.file, x.trait, 2, 3);
  // The value 100 counts here, though its owner has only zeros at position 4. The mean is 32.5;
  // with the fifth individual's 50 it would be 36.
  const double mean = (10 + 12 + 100 + 8) / 4.0;
  double ss = 0;
  for (double y : {10.0, 12.0, 100.0, 8.0}) ss += (y - mean) * (y - mean);
  EXPECT_NEAR(even.classes[2].mean, mean, 1e-12);
  EXPECT_NEAR(even.classes[2].se, std::sqrt(ss / 3) / 2, 1e-12);
  // All four classes tie for every individual, and ties go to the first class.
  EXPECT_EQ(even.classes[0].likeliest, 4);
}

TEST(OriginMeans, RefusesAPositionOutsideTheChromosome) {
  const smallcross x;
  // One position below the grid, one above it, and a chromosome the file does not hold.
  for (const auto& [c, p] : std::vector<std::pair<int, int>>{{2, 2}, {2, 5}, {1, 3}}) {
    SCOPED_TRACE(p);
    EXPECT_THROW(scan::meansat(x.file, x.trait, c, p), inputerror);
  }
}

TEST(OriginMeans, AreTabulatedAndDrawnPerClass) {
  const smallcross x;
  scan::originmeans m = scan::meansat(x.file, x.trait, 2, 4);
  // The table and the picture heading print these two, so they are set by hand here.
  m.lod = 4.25;
  m.model = "adi";
  // The second argument scales grid positions: 4 x 0.5 is printed as 2.0. A NaN standard error is
  // printed as NA.
  EXPECT_EQ(scan::originmeanstable({m}, 0.5),
            "trait,chromosome,position,model,lod,class,mean,se,weight,n\n"
            "weight,2,2.0,adi,4.250000,11,10.6667,1.05409,1.5,2\n"
            "weight,2,2.0,adi,4.250000,12,10.6667,2.10819,0.75,0\n"
            "weight,2,2.0,adi,4.250000,21,8,NA,0.25,0\n"
            "weight,2,2.0,adi,4.250000,22,8,NA,0.5,1\n");
  const std::string svg = scan::effectplot({m, m}, 0.5);
  const std::regex point("class=\"class\" data-class=\"(11|12|21|22)\"");
  // Two panels with four classes each make 8 points.
  EXPECT_EQ(std::distance(std::sregex_iterator(svg.begin(), svg.end(), point), std::sregex_iterator()), 8);
  EXPECT_NE(svg.find(">weight: chromosome 2 at 2.0 cM (LOD 4.25)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">n = 2</text>"), std::string::npos);
  // Error bars only where there is a standard error.
  const std::regex bar("class=\"errorbar\"");
  // Only classes 11 and 12 have a standard error, so each of the two panels draws 2 bars.
  EXPECT_EQ(std::distance(std::sregex_iterator(svg.begin(), svg.end(), bar), std::sregex_iterator()), 4);
  EXPECT_NE(scan::effectplot({}, 1).find("no peak is significant"), std::string::npos);
}

// Closes the stream whether or not the reader throws, and passes the exception on so that callers
// can check its message.
markermap mapof(const std::string& text) {
  FILE* f = testutil::stream(text);
  try {
    markermap m = readmarkermap(f, "map.txt");
    fclose(f);
    return m;
  } catch (...) {
    fclose(f);
    throw;
  }
}

// The first line gives the numbers of chromosomes and markers, followed by each chromosome's
// marker count and columns. In a position list, the first number after the leading 1 is a position
// and the rest are distances: 5 2 3 becomes 5, 7, 10. Two sexes give {0, 10} and {2, 22}, so the
// means are 1 and 16. The byte order mark is a separate literal because \xBF would otherwise take
// in the digit after it.
TEST(MarkerMap, PlacesEveryMarkerAtTheMeanOfItsPositions) {
  struct row {
    std::string text;
    std::vector<std::vector<double>> want;
  } rows[] = {
      {"2 5\n2 1 2\n3 3 4 5\n1 0 10\n1 5 2 3\n", {{0, 10}, {5, 7, 10}}},
      {"1 2\n2 1 2\n1 0 10\n1 2 20\n", {{1, 16}}},  // two sexes
      {"\xEF\xBB\xBF" "1 1\n1 1\n1 7.5\n", {{7.5}}},
      {"2 1\n0\n1 1\n1\n1 3\n", {{}, {3}}},  // a chromosome without markers
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(mapof(r.text).positions, r.want);
  }
}

// Messages are compared whole, including the line number. In the fourth map, 3 + 2 = 5 numbers
// remain, which fits neither 3 nor 6. The last map ends too early, so its message names no line.
TEST(MarkerMap, RefusesAMapItCannotRead) {
  struct row {
    std::string text, message;
  } rows[] = {
      {"2 5\n2 1 x\n", "map.txt, line 2: \"x\" is not a number"},
      {"2 5\n2 1 9\n", "map.txt, line 2: a marker column must be a whole number from 1 to 5, not \"9\""},
      {"0 5\n", "map.txt, line 1: the number of chromosomes must be a whole number from 1 to 100000, not \"0\""},
      {"1 2\n2 1 2\n1 0 10\n1 2\n", "map.txt, line 3: 5 numbers follow the marker columns, where the position lists "
                                    "of one sex (3) or of two (6) belong"},
      {"1 2\n2 1", "map.txt: the file ends where a marker column should stand"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    try {
      mapof(r.text);
      // Reached only when the reader accepts the map. Without it, such a row would pass unnoticed.
      ADD_FAILURE() << "not refused";
    } catch (const inputerror& e) {
      EXPECT_EQ(std::string(e.what()), r.message);
    }
  }
}

// The PNG of a picture: the signature and the picture's size in its header.
TEST(Png, RendersAPictureAtItsOwnSize) {
  scan::chromosomescan c;
  c.number = 1;
  for (int k = 0; k < 5; k++) {
    scan::positionfit f;
    f.lod_ad = k;
    c.fits.push_back(f);
  }
  const std::vector<scan::chromosomescan> cs = {c};
  const std::string png = svgtopng(scan::lodplot({{"t", &cs}}, 1, {1000, 400}), "the picture");
  // An ASSERT, because the header reads below index up to byte 23.
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // PNG stores integers with the high byte first. The casts to unsigned char keep bytes above 127
  // from being sign extended.
  auto be32 = [&](size_t at) {
    return ((unsigned)(unsigned char)png[at] << 24) | ((unsigned)(unsigned char)png[at + 1] << 16) |
           ((unsigned)(unsigned char)png[at + 2] << 8) | (unsigned)(unsigned char)png[at + 3];
  };
  // The 8 signature bytes, the 4 length bytes and the 4 bytes of the chunk type IHDR put the width
  // at offset 16 and the height at 20.
  EXPECT_EQ(be32(16), 1000u);
  EXPECT_EQ(be32(20), 400u);
  EXPECT_THROW(svgtopng("<svg", "the picture"), inputerror);
  // The ending is matched regardless of case, but it needs its dot: a bare "png" is not a PNG
  // name.
  EXPECT_TRUE(pngname("a/LOD.PNG"));
  EXPECT_FALSE(pngname("lod.svg"));
  EXPECT_FALSE(pngname("png"));
}

TEST(ReportPage, HoldsEverythingInlineAndMarksTheSignificantPeaks) {
  report::page p;
  p.title = "QTL scan of <out>";
  p.facts = {{"Individuals", "20"}};
  p.summary = "a & b";
  // The XML declaration is only allowed at the start of an XML document, so it has to go when the
  // picture is placed inside the page.
  p.genome = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg id=\"genome\"></svg>\n";
  // The rows cover a significant peak, one that is not, and one with an empty last field and a
  // quoted comma in its name.
  p.peaks = "trait,chromosome,lod_adi,significant\nw,1,4.5,true\nw,2,1.2,false\n\"x,y\",1,NA,\n";
  p.chromosomes = {{"Chromosome 1", "<svg id=\"c1\"></svg>"}};
  const std::string html = report::html(p);
  // Searching backwards from position 0 can only match at the very start, so this tests a prefix.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.find("<title>QTL scan of &lt;out&gt;</title>"), std::string::npos);
  EXPECT_NE(html.find("<pre class=\"summary\">a &amp; b</pre>"), std::string::npos);
  EXPECT_NE(html.find("<div class=\"picture genome\"><svg id=\"genome\"></svg>"), std::string::npos);
  EXPECT_EQ(html.find("<?xml"), std::string::npos);
  EXPECT_NE(html.find("<tr class=\"significant\"><td>w</td><td>1</td><td>4.5</td><td>true</td></tr>"),
            std::string::npos);
  // The quoted name stays one cell, the empty field still gets a cell, and the row is not marked.
  EXPECT_NE(html.find("<tr><td>x,y</td><td>1</td><td>NA</td><td></td></tr>"), std::string::npos);
  EXPECT_NE(html.find("<th data-column=\"lod_adi\""), std::string::npos);
  EXPECT_NE(html.find("No peak is significant"), std::string::npos);
  // Nothing is fetched: no links, sources, imports or URLs.
  for (const char* external : {"src=", "href=", "<link", "@import", "url(", "http:", "https:"}) {
    SCOPED_TRACE(external);
    EXPECT_EQ(html.find(external), std::string::npos);
  }
}

// An empty line is one empty field, and a trailing comma opens another empty one. Doubled quotes
// inside a quoted field stand for one quote, and a carriage return at the end is dropped.
TEST(ReportPage, SplitsCsvLines) {
  struct row {
    std::string line;
    std::vector<std::string> want;
  } rows[] = {{"a,b,c", {"a", "b", "c"}},
              {"", {""}},
              {"\"x,y\",\"say \"\"hi\"\"\",", {"x,y", "say \"hi\"", ""}},
              {"a,b\r", {"a", "b"}}};
  for (const row& r : rows) EXPECT_EQ(report::csvfields(r.line), r.want) << r.line;
}

}  // namespace
