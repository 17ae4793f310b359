/*
 * Draws one panel per position with the mean and standard error of a trait in four origin classes,
 * and returns the panels as one SVG document. effectplot sizes the page and places the panels in a
 * grid, and effectpanel builds each of them. The value range is worked out once per panel and
 * handed to both the axis and the class points, so that they share one scale. All parts append to
 * the same body, where later elements paint over earlier ones.
 */
#include "drawing/effectplot.h"

#include <algorithm>
#include <cmath>

#include "drawing/svg.h"
#include "outputfile/positions.h"

namespace scan {

namespace {

// A panel: its plot area pw x ph inside margins; panels side by side.
constexpr double pw = 200, ph = 170, ml = 62, mt = 44, panelw = 290, panelh = 290, top0 = 64;
constexpr int perrow = 4;

// The range of the LOD axis: every mean and its error bar, with some room.
void meanrange(const originmeans& m, double& lo, double& hi) {
  // The range starts inverted, so that a panel without a single mean is recognised below and falls
  // back to 0 to 1.
  lo = INFINITY;
  hi = -INFINITY;
  for (const classmean& c : m.classes) {
    if (std::isnan(c.mean)) continue;
    // A mean without a standard error still counts, as a bar of no length.
    const double e = std::isnan(c.se) ? 0 : c.se;
    lo = std::min(lo, c.mean - e);
    hi = std::max(hi, c.mean + e);
  }
  if (!(lo <= hi)) lo = 0, hi = 1;
  // The padding also keeps hi - lo above zero, by which the axis and the points divide. Means from
  // 10 to 20 without errors give 9 to 21; a lone mean of 100 has no spread, gets 5 on either side
  // and gives 95 to 105.
  const double pad = std::max(1e-9, (hi - lo) * 0.1 + (hi == lo ? std::max(1.0, std::fabs(hi)) * 0.05 : 0));
  lo -= pad;
  hi += pad;
}

std::string paneltitle(const originmeans& m, double step) {
  // Positions in cM take their decimals from the step and end in " cM"; without a step the title
  // says "step " before the number instead.
  const int decimals = step > 0 ? tools::decimalsfor(step) : 0;
  std::string t = m.trait + ": chromosome " + std::to_string(m.chromosome) +
                  (m.sex ? std::string(" (") + m.sex + ")" : std::string()) + " at " +
                  (step > 0 ? "" : "step ") + tools::positiontext(m.position, step, decimals) + (step > 0 ? " cM" : "");
  if (!std::isnan(m.lod)) t += " (LOD " + svg::number(m.lod, 2) + ")";
  return t;
}

// The mean axis left of a panel's plot area.
void meanaxis(svg::svgtext& body, double x0, double y0, double lo, double hi) {
  const svg::ticks t = svg::maketicks(lo, hi, ph, false, 10);
  body.add("<g class=\"yaxis\" font-size=\"10\" text-anchor=\"end\">\n");
  for (double v : t.values) {
    // SVG's y grows downwards, hence the 1 - fraction: lo lands on the bottom edge y0 + ph and hi
    // on y0. classpoint has to use the same formula, or points and ticks would disagree.
    const double y = y0 + ph * (1 - (v - lo) / (hi - lo));
    body.add("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#333333\"/>\n", x0 - 4, y, x0, y);
    body.add("<text x=\"%.2f\" y=\"%.2f\">%s</text>\n", x0 - 6, y + 3.5, svg::number(v, t.decimals).c_str());
  }
  body.add("</g>\n");
}

// One class: its error bar, its mean and, under the axis, its name and count.
void classpoint(svg::svgtext& body, const classmean& c, size_t k, double x, double y0, double lo, double hi) {
  const std::string fill = svg::hex(svg::PALETTE[k]);
  auto y = [&](double v) { return y0 + ph * (1 - (v - lo) / (hi - lo)); };
  body.add("<g class=\"class\" data-class=\"%s\" data-mean=\"%.6g\" data-se=\"%.6g\" data-n=\"%d\">\n",
           ORIGINCLASSES[k], c.mean, c.se, c.likeliest);
  // A class without a mean gets no mark, but its name and count are still written, so the four
  // columns stay in place.
  if (!std::isnan(c.mean)) {
    if (!std::isnan(c.se))
      body.add("<path class=\"errorbar\" d=\"M%.2f,%.2f L%.2f,%.2f M%.2f,%.2f L%.2f,%.2f M%.2f,%.2f L%.2f,%.2f\" "
               "stroke=\"#333333\" stroke-width=\"1.2\" fill=\"none\"/>\n",
               x, y(c.mean - c.se), x, y(c.mean + c.se), x - 6, y(c.mean - c.se), x + 6, y(c.mean - c.se), x - 6,
               y(c.mean + c.se), x + 6, y(c.mean + c.se));
    body.add("<circle class=\"mean\" cx=\"%.2f\" cy=\"%.2f\" r=\"5\" fill=\"%s\" stroke=\"#000000\"/>\n", x,
             y(c.mean), fill.c_str());
  }
  body.add("<text class=\"classname\" x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\" font-size=\"12\">%s</text>\n", x,
           y0 + ph + 16, ORIGINCLASSES[k]);
  body.add("<text class=\"count\" x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\" font-size=\"10\">n = %d</text>\n", x,
           y0 + ph + 30, c.likeliest);
  body.add("</g>\n");
}

// The background goes in before the axis and the points, because it would cover them if it came
// later. The trait's name is escaped wherever it enters the markup, as a character such as & or <
// would break the document.
void effectpanel(svg::svgtext& body, const originmeans& m, double step, double left, double top) {
  double lo = 0, hi = 1;
  meanrange(m, lo, hi);
  const double x0 = left + ml, y0 = top + mt;
  body.add("<g class=\"effects\" data-trait=\"%s\" data-chromosome=\"%d\" data-position=\"%d\">\n",
           svg::escape(m.trait).c_str(), m.chromosome, m.position);
  body.add("<text class=\"paneltitle\" x=\"%.2f\" y=\"%.2f\" font-size=\"12\" font-weight=\"bold\">%s</text>\n",
           left + 12, top + 22, svg::escape(paneltitle(m, step)).c_str());
  body.add("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"#f7f7f7\" stroke=\"#333333\"/>\n", x0,
           y0, pw, ph);
  meanaxis(body, x0, y0, lo, hi);
  // The classes sit at the centres of four equal columns, 25, 75, 125 and 175 into the 200 wide
  // plot. m.classes must follow the order of ORIGINCLASSES, since k picks the label and the
  // colour.
  for (size_t k = 0; k < 4; k++) classpoint(body, m.classes[k], k, x0 + pw * (0.125 + 0.25 * (double)k), y0, lo, hi);
  body.add("<text class=\"xlabel\" x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\" font-size=\"11\">origin (sire, "
           "dam)</text>\n",
           x0 + pw / 2, y0 + ph + 48);
  body.add("<text class=\"ylabel\" transform=\"translate(%.2f,%.2f) rotate(-90)\" text-anchor=\"middle\" "
           "font-size=\"11\">%s (mean &#177; SE)</text>\n",
           left + 14, y0 + ph / 2, svg::escape(m.trait).c_str());
  body.add("</g>\n");
}

}  // namespace

std::string effectplot(const std::vector<originmeans>& all, double step) {
  // At least one column, even without panels, because the row count and the placing divide by it.
  // Five panels give four columns and (5 + 3) / 4 = 2 rows.
  const size_t columns = std::max<size_t>(1, std::min<size_t>(perrow, all.size()));
  const size_t rows = (all.size() + columns - 1) / columns;
  // One panel would need only 310, so the floor of 560 applies; four panels give 1180.
  const int width = (int)std::max(560.0, panelw * (double)columns + 20);
  const int height = (int)(top0 + panelh * (double)std::max<size_t>(rows, 1) + 10);
  svg::svgtext body;
  body.add("<text class=\"title\" x=\"12\" y=\"24\" font-size=\"15\" font-weight=\"bold\">Trait means in the four "
           "origin classes</text>\n");
  body.add("<text class=\"subtitle\" x=\"12\" y=\"42\" font-size=\"11\">Origin: first digit the founder line "
           "through the sire, second through the dam.</text>\n");
  body.add("<text class=\"subtitle\" x=\"12\" y=\"56\" font-size=\"11\">Each individual weighted by its "
           "probability of the class; n: individuals whose likeliest class it is.</text>\n");
  if (all.empty())
    body.add("<text class=\"none\" x=\"12\" y=\"90\" font-size=\"12\">no position to show: no peak is significant"
             "</text>\n");
  // Panels fill row by row: with four columns, k = 5 goes to column 1 of row 1, at left 300 and
  // top 354.
  for (size_t k = 0; k < all.size(); k++)
    effectpanel(body, all[k], step, 10 + panelw * (double)(k % columns), top0 + panelh * (double)(k / columns));
  return svg::document(width, height, body);
}

}  // namespace scan
