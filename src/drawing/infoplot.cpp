/*
 * Draws two curves per chromosome, both on a fixed scale from 0 to 1, and returns them as an SVG
 * document. layoutsegments first turns each chromosome into a stretch of the x axis, and the
 * curves, bands and position ticks are all placed from those stretches. Segments and chromosomes
 * are matched by index, so the two lists must keep the same order. The drawing functions append to
 * one shared body, whose order decides what lies on top.
 */
#include "drawing/infoplot.h"

#include <algorithm>
#include <cmath>

#include "drawing/svg.h"

namespace infoplot {

namespace {

// The page: a plot area pw wide and ph high right of the value axis.
constexpr double ml = 64, mr = 20, pw = 800, gap = 12, ph = 220, top = 66;

// What sets one curve apart from another. The member pointer values picks the vector of
// chromosomeinfo to plot, so one drawing function and one legend loop serve all entries of CURVES.
struct curve {
  const char* name;  // class
  const char* label;
  int colour;  // index into the palette
  const char* dash;
  std::vector<double> chromosomeinfo::*values;
};
const curve CURVES[2] = {{"information", "information (1 - normalised entropy)", 0, "", &chromosomeinfo::information},
                         {"certain", "share of F2 above 0.95", 2, "6,3", &chromosomeinfo::certain}};

std::string colour(int c) { return svg::hex(svg::PALETTE[c]); }

// One chromosome's stretch of the x axis.
struct segment {
  int number = 0;
  char sex = 0;
  // a and b are in axis units (cM or grid steps), x0 and w in units of the page.
  double a = 0, b = 0;  // map range
  double x0 = 0, w = 0;
};

// Each chromosome gets a width in proportion to its length, one of a single
// position that of one step.
std::vector<segment> layoutsegments(const std::vector<chromosomeinfo>& cs, double u) {
  std::vector<segment> segs;
  double total = 0;
  for (const chromosomeinfo& c : cs) {
    segment s;
    s.number = c.number;
    s.sex = c.sex;
    const size_t n = c.information.size();
    // n positions span n - 1 steps: p0 = 0, n = 11 and u = 2 give 0 to 20. A single position would
    // span nothing, so it gets half a step on each side: p0 = 5 and u = 2 give 9 to 11. This keeps
    // s.b - s.a, a divisor later on, above zero.
    s.a = n > 1 ? c.p0 * u : (c.p0 - 0.5) * u;
    s.b = n > 1 ? (c.p0 + (double)n - 1) * u : (c.p0 + 0.5) * u;
    total += s.b - s.a;
    segs.push_back(s);
  }
  // The gaps come off before the width is shared out: three chromosomes leave 800 - 24 = 776, of
  // which one with half the total length gets 388.
  const double usable = pw - gap * (double)(segs.empty() ? 0 : segs.size() - 1);
  double x = ml;
  for (segment& s : segs) {
    s.x0 = x;
    // The minimum of 2 keeps a very short chromosome visible, but can make the sum of the widths
    // exceed the plot area.
    s.w = std::max(2.0, total > 0 ? (s.b - s.a) / total * usable : usable);
    x += s.w + gap;
  }
  return segs;
}

// Turns a value into a page coordinate, with 1 at the top edge (66) and 0 at the bottom (286).
// Values are not clamped, so one outside 0 to 1 would be drawn outside the frame.
double y(double v) { return top + ph * (1 - v); }

void legend(svg::svgtext& body) {
  body.add("<text class=\"title\" x=\"%.2f\" y=\"26\" font-size=\"16\" font-weight=\"bold\">Information about the "
           "origin along the genome</text>\n",
           ml);
  body.add("<g class=\"legend\" font-size=\"12\">\n");
  double lx = ml;
  for (const curve& c : CURVES) {
    body.add("<g class=\"legendentry %s\"><line x1=\"%.2f\" y1=\"46\" x2=\"%.2f\" y2=\"46\" stroke=\"%s\" "
             "stroke-width=\"2\" stroke-dasharray=\"%s\"/><text x=\"%.2f\" y=\"50\">%s</text></g>\n",
             c.name, lx, lx + 24, colour(c.colour).c_str(), *c.dash ? c.dash : "none", lx + 30, c.label);
    // Moves past the sample line, the label's estimated width and a space of 24 to where the next
    // entry starts.
    lx += 30 + svg::textwidth(c.label, 12) + 24;
  }
  body.add("</g>\n");
}

// One curve on one chromosome; a chromosome of one position gets a dot.
void drawcurve(svg::svgtext& body, const curve& cv, const chromosomeinfo& c, const segment& s, double u) {
  const std::vector<double>& v = c.*cv.values;
  // Maps grid index i to x within the segment. A lone position falls in the middle: with p0 = 5, u
  // = 2 and the range 9 to 11, (10 - 9) / 2 = 0.5.
  auto xof = [&](size_t i) { return s.x0 + ((c.p0 + (double)i) * u - s.a) / (s.b - s.a) * s.w; };
  if (v.size() == 1) {
    body.add("<circle class=\"dot %s\" data-chromosome=\"%d\" cx=\"%.2f\" cy=\"%.2f\" r=\"2\" fill=\"%s\"/>\n", cv.name,
             c.number, xof(0), y(v[0]), colour(cv.colour).c_str());
    return;
  }
  svg::svgtext d;
  // The first point starts the path with M and the others extend it with L. Without values the
  // string stays empty and no path is written.
  for (size_t i = 0; i < v.size(); i++) d.add("%s%.2f,%.2f", i ? " L" : "M", xof(i), y(v[i]));
  if (!d.s.empty())
    body.add("<path class=\"curve %s\" data-chromosome=\"%d\" fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" "
             "stroke-dasharray=\"%s\" stroke-linejoin=\"round\" d=\"%s\"/>\n",
             cv.name, c.number, colour(cv.colour).c_str(), *cv.dash ? cv.dash : "none", d.s.c_str());
}

void plotarea(svg::svgtext& body, const std::vector<chromosomeinfo>& cs, const std::vector<segment>& segs, double u) {
  // Takes the right edge from the last segment instead of ml + pw, because minimum widths can push
  // the segments beyond that.
  const double xb = segs.empty() ? ml + pw : segs.back().x0 + segs.back().w;
  body.add("<g class=\"plot\">\n");
  for (size_t k = 0; k < segs.size(); k++)
    body.add("<rect class=\"chromosome\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\"/>\n",
             segs[k].x0, top, segs[k].w, ph, k % 2 ? "#ffffff" : "#f0f0f0");
  // The curves are the outer loop, so on each chromosome the second curve lies over the first, and
  // both lie over the bands.
  for (const curve& cv : CURVES)
    for (size_t k = 0; k < cs.size() && k < segs.size(); k++) drawcurve(body, cv, cs[k], segs[k], u);
  body.add("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"none\" stroke=\"#333333\"/>\n", ml, top,
           xb - ml, ph);
  body.add("</g>\n");
}

void valueaxis(svg::svgtext& body) {
  const svg::ticks yt = svg::maketicks(0, 1, ph, false, 11);
  body.add("<g class=\"yaxis\" font-size=\"11\" text-anchor=\"end\">\n");
  for (double v : yt.values) {
    body.add("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#333333\"/>\n", ml - 5, y(v), ml, y(v));
    body.add("<text class=\"ytick\" x=\"%.2f\" y=\"%.2f\">%s</text>\n", ml - 8, y(v) + 4,
             svg::number(v, yt.decimals).c_str());
  }
  body.add("</g>\n");
  body.add("<text class=\"ylabel\" transform=\"translate(%.2f,%.2f) rotate(-90)\" text-anchor=\"middle\" "
           "font-size=\"13\">mean over the F2</text>\n",
           ml - 42, top + ph / 2);
}

void chromosomeaxis(svg::svgtext& body, const std::vector<segment>& segs, double step) {
  body.add("<g class=\"xaxis\" font-size=\"10\" text-anchor=\"middle\">\n");
  for (const segment& s : segs) {
    // A narrower chromosome gets no ticks, only its number below.
    if (s.w >= 60) {
      const svg::ticks xt = svg::maketicks(s.a, s.b, s.w, step <= 0, 10);
      for (double v : xt.values) {
        const double x = s.x0 + (v - s.a) / (s.b - s.a) * s.w;
        body.add("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#333333\"/>\n", x, top + ph, x,
                 top + ph + 4);
        // Labels at the ends grow inwards, so they stay clear of the neighbouring chromosome only
        // a small gap away. The tolerance of 1e-9 of the length absorbs rounding in the tick
        // values.
        const char* anchor = v <= s.a + 1e-9 * (s.b - s.a) ? " text-anchor=\"start\""
                             : v >= s.b - 1e-9 * (s.b - s.a) ? " text-anchor=\"end\""
                                                              : "";
        body.add("<text class=\"xtick\" x=\"%.2f\" y=\"%.2f\"%s>%s</text>\n", x, top + ph + 15, anchor,
                 svg::number(v, xt.decimals).c_str());
      }
    }
    if (s.sex)
      body.add("<text class=\"chromlabel\" x=\"%.2f\" y=\"%.2f\" font-size=\"12\">%d (%c)</text>\n", s.x0 + s.w / 2,
               top + ph + 32, s.number, s.sex);
    else
      body.add("<text class=\"chromlabel\" x=\"%.2f\" y=\"%.2f\" font-size=\"12\">%d</text>\n", s.x0 + s.w / 2,
               top + ph + 32, s.number);
  }
  body.add("</g>\n");
  body.add("<text class=\"xlabel\" x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\" font-size=\"13\">Chromosome "
           "(positions in %s)</text>\n",
           ml + pw / 2, top + ph + 52, step > 0 ? "cM" : "grid steps");
}

}  // namespace

std::string informationplot(const std::vector<chromosomeinfo>& chromosomes, double step) {
  // Without a step, u = 1 makes map positions equal grid steps. Layout and curves must get the
  // same u, while the axis needs the original step to name the unit.
  const double u = step > 0 ? step : 1;
  const std::vector<segment> segs = layoutsegments(chromosomes, u);
  svg::svgtext body;
  legend(body);
  plotarea(body, chromosomes, segs, u);
  valueaxis(body);
  chromosomeaxis(body, segs, step);
  return svg::document((int)std::ceil(ml + pw + mr), (int)std::ceil(top + ph + 64), body);
}

}  // namespace infoplot
