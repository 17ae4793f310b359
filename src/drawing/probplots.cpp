#include "drawing/probplots.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "drawing/svg.h"
#include "model/inputerror.h"

namespace probplot {

namespace {

using svg::hex;
using svg::legendentry;
using svg::svgtext;
using svg::textwidth;
using svg::xaxis;

// Colours of p11, p12, p21, p22, and of positions without any weight.
const auto& COLOURS = svg::PALETTE;
const char* const NOWEIGHT = "#c8c8c8";
const char* const NOTANALYSED = "#efefef";
// Which founder line each column has through the sire and the dam.
const char* const ORIGINTEXT[4] = {"line 1 / line 1", "line 1 / line 2", "line 2 / line 1",
                                   "line 2 / line 2"};

// Colour of column c shaded by t in [0, 1]: white at 0, the full colour at 1.
std::string shade(int c, double t) {
  int rgb[3];
  for (int i = 0; i < 3; i++) rgb[i] = (int)std::lround(255 + (COLOURS[c][i] - 255) * t);
  return hex(rgb);
}

std::string xlabel(const plotoptions& opt) {
  return opt.step > 0 ? "Position (cM)" : "Position (grid steps)";
}

// The chromosome in titles: "chromosome 3", on the sex chromosome "chromosome 3 (X)".
std::string chromosomename(const outputchromosome& chrom) {
  std::string name = "chromosome " + std::to_string(chrom.number);
  if (chrom.sex) name += std::string(" (") + chrom.sex + ")";
  return name;
}

// The chance of the most probable origin that tells nothing: a quarter on an
// autosome, a half on the sex chromosome, where two origins are possible.
double evenchance(const outputchromosome& chrom) { return chrom.sex ? 0.5 : 0.25; }

// What a record on the sex chromosome shows, told from which columns it
// leaves at 0 throughout: a hemizygous F2 (one copy, written on the diagonal:
// p12 = p21 = 0) or a homogametic one (the line of the copy that does not
// recombine fixed: two columns 0). Empty on an autosome, for a record without
// probabilities, and for one that fits both readings (its origin certain
// throughout).
std::string sexnote(const outputchromosome& chrom, const outputrecord& r) {
  if (!chrom.sex || r.probs.empty()) return "";
  const bool xy = chrom.sex == 'X';
  // Columns that are 0 at every position.
  bool zero[4] = {true, true, true, true};
  for (const auto& p : r.probs)
    for (int c = 0; c < 4; c++) zero[c] = zero[c] && p[(size_t)c] == 0;
  const bool hemizygous = zero[1] && zero[2];
  // The fixed line of the copy that does not recombine: the first digit
  // under XY (the sire's X), the second under ZW (the dam's Z).
  int fixedline = 0;
  if (xy ? zero[2] && zero[3] : zero[1] && zero[3]) fixedline = 1;
  if (xy ? zero[0] && zero[1] : zero[0] && zero[2]) fixedline = 2;
  const char* from = xy ? "the dam" : "the sire";
  if (hemizygous && !fixedline)
    return formatmessage("one %c (hemizygous), from %s: p11 = line 1, p22 = line 2", chrom.sex, from);
  if (fixedline && !hemizygous)
    return formatmessage("%c from %s: line %d; from %s: line 1 or 2", chrom.sex, xy ? "the sire" : "the dam",
                         fixedline, from);
  return "";
}

// A legend text: the column name in bold, then which founder lines it stands for.
std::string origintext(int c) {
  return std::string("<tspan font-weight=\"bold\">") + ORIGINCOLUMNS[c] + "</tspan><tspan dx=\"7\">" +
         ORIGINTEXT[c] + "</tspan>";
}

// The markers of map chromosome `chromosome` between the map positions xa and
// xb as ticks above the plot area that spans x0 to x0 + w with its top at y,
// each named by its title.
void markerticks(svgtext& body, const plotoptions& opt, int chromosome, double xa, double xb, double x0, double w,
                 double y) {
  if (!opt.markers || opt.step <= 0 || xb <= xa) return;
  const namedchromosome* c = opt.markers->chromosome(chromosome);
  if (!c) return;
  body.add("<g class=\"markers\" stroke=\"#000000\">\n");
  for (const markername& m : c->markers) {
    if (m.cm < xa - 1e-6 || m.cm > xb + 1e-6) continue;
    const double x = x0 + (m.cm - xa) / (xb - xa) * w;
    const std::string name = svg::escape(m.name);
    body.add("<line class=\"marker\" data-marker=\"%s\" x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"><title>%s "
             "(%s cM)</title></line>\n",
             name.c_str(), x, y - 5, x, y, name.c_str(), formatmessage("%.10g", m.cm).c_str());
  }
  body.add("</g>\n");
}

// ---- The stacked areas of chosen individuals ----

// The page of the stacked areas.
namespace stack {
constexpr int width = 800;
constexpr double ml = 78, mr = 24, pw = width - ml - mr;
constexpr double ph = 140;      // height of one plot area
constexpr double panelh = 200;  // plot area, its title and its tick labels
}  // namespace stack

// One panel: a record of a chosen individual.
struct panel {
  const outputrecord* rec;
  int occurrence;  // 1 for the first record of the individual, 2 for a second one, ...
  bool several;
};

// The records of the chosen individuals, in the order they were asked for.
std::vector<panel> choosepanels(const outputchromosome& chrom, const std::string& path, const plotoptions& opt) {
  std::vector<panel> panels;
  for (int id : opt.individuals) {
    int found = 0;
    for (const outputrecord& r : chrom.records)
      if (r.id == id) panels.push_back({&r, ++found, false});
    if (!found)
      throw inputerror(formatmessage("%s: individual %d has no record on chromosome %d", path.c_str(), id,
                                     chrom.number));
    if (found > 1)
      for (size_t i = panels.size() - (size_t)found; i < panels.size(); i++) panels[i].several = true;
  }
  return panels;
}

// The map range of the x axes of the panels.
struct maprange {
  double u;     // map units per grid step
  bool single;  // a single position, drawn as a band one step wide around it
  double xa, xb;
};

maprange stackrange(const outputchromosome& chrom, const plotoptions& opt) {
  maprange m;
  m.u = opt.step > 0 ? opt.step : 1;
  m.single = chrom.positions() == 1;
  m.xa = m.single ? (chrom.p0 - 0.5) * m.u : chrom.p0 * m.u;
  m.xb = m.single ? (chrom.p1 + 0.5) * m.u : chrom.p1 * m.u;
  return m;
}

// Whether any position of the panels has no weight at all.
bool anyunweighted(const std::vector<panel>& panels) {
  bool anyzero = false;
  for (const panel& pn : panels)
    for (const auto& p : pn.rec->probs)
      if (p[0] + p[1] + p[2] + p[3] == 0) anyzero = true;
  return anyzero;
}

// The legend's line on the sex chromosome: how its one copy and its two are drawn.
void sexlegend(svgtext& body, char sex, double x, double y) {
  const bool xy = sex == 'X';
  body.add("<text class=\"sexchromosome\" x=\"%.2f\" y=\"%.2f\" fill=\"#333333\">Sex chromosome %c: a %s has one "
           "%c, from the %s, drawn as p11 (line 1) or p22 (line 2)</text>\n",
           x, y + 4, sex, xy ? "male" : "female", sex, xy ? "dam" : "sire");
}

// Title and legend, entries wrapped to the width of the plot areas; returns
// the top of the first panel.
double stacklegend(svgtext& body, const outputchromosome& chrom, bool anyzero) {
  using stack::ml;
  body.add("<text class=\"title\" x=\"%.2f\" y=\"26\" font-size=\"16\" font-weight=\"bold\">Origin probabilities "
           "along %s</text>\n",
           ml, chromosomename(chrom).c_str());
  body.add("<g class=\"legend\">\n");
  body.add("<text x=\"%.2f\" y=\"50\" fill=\"#333333\">Founder line of the chromosome from the sire / from the "
           "dam:</text>\n",
           ml);
  // Two columns: the first founder line through the sire on the left, the
  // second on the right; a fifth entry for positions without weight below.
  const double colw = 300;
  double ly = 72;
  for (int c = 0; c < 4; c++)
    legendentry(body, ml + colw * (c / 2), ly + 22 * (c % 2), shade(c, 1),
                origintext(c), ORIGINCOLUMNS[c]);
  ly += 22;
  if (anyzero) {
    ly += 22;
    legendentry(body, ml, ly, NOWEIGHT, "no weight found", "noweight");
  }
  if (chrom.sex) {
    ly += 22;
    sexlegend(body, chrom.sex, ml, ly);
  }
  body.add("</g>\n");
  return ly + 22;
}

// The areas of one analysed record in the plot area whose top is at y0. Each
// series is drawn as the area from 0 up to its cumulative sum, the largest
// first, so that neighbouring areas leave no seams.
void stackedareas(svgtext& body, const outputrecord& r, const outputchromosome& chrom, const maprange& m,
                  double y0) {
  using stack::ml, stack::ph, stack::pw;
  const size_t n = r.probs.size();
  std::vector<double> xs;
  for (size_t i = 0; i < n; i++) xs.push_back(ml + ((chrom.p0 + (double)i) * m.u - m.xa) / (m.xb - m.xa) * pw);
  if (m.single) xs = {ml, ml + pw};
  for (int c = 3; c >= 0; c--) {
    svgtext d;
    auto y = [&](size_t i) {
      const auto& p = r.probs[m.single ? 0 : i];
      double cum = 0;
      for (int j = 0; j <= c; j++) cum += p[(size_t)j];
      return y0 + ph * (1 - std::min(1.0, cum));
    };
    d.add("M%.2f,%.2f", xs[0], y0 + ph);
    for (size_t i = 0; i < xs.size(); i++) d.add(" L%.2f,%.2f", xs[i], y(i));
    d.add(" L%.2f,%.2f Z", xs.back(), y0 + ph);
    body.add("<path class=\"series %s\" fill=\"%s\" d=\"%s\"/>\n", ORIGINCOLUMNS[c], shade(c, 1).c_str(),
             d.s.c_str());
  }
}

// The plot area of one record: its background, its areas (or the note that
// it was not analysed) and its frame.
void stackplot(svgtext& body, const outputrecord& r, const outputchromosome& chrom, const maprange& m, double y0) {
  using stack::ml, stack::ph, stack::pw;
  body.add("<g class=\"plot\" data-xmin=\"%.10g\" data-xmax=\"%.10g\">\n", m.xa, m.xb);
  body.add("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\"/>\n", ml, y0, pw, ph,
           r.probs.empty() ? NOTANALYSED : NOWEIGHT);
  if (r.probs.empty()) {
    body.add("<text class=\"note\" x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\" fill=\"#444444\">not analysed "
             "on this chromosome: its likelihood is not a number</text>\n",
             ml + pw / 2, y0 + ph / 2 + 4);
  } else {
    stackedareas(body, r, chrom, m, y0);
  }
  body.add("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"none\" stroke=\"#333333\"/>\n", ml,
           y0, pw, ph);
  body.add("</g>\n");
}

// The probability axis left of the plot area whose top is at y0.
void probabilityaxis(svgtext& body, double y0) {
  using stack::ml, stack::ph;
  body.add("<g class=\"yaxis\" font-size=\"11\" text-anchor=\"end\">\n");
  const char* const ylabels[5] = {"0", "0.25", "0.5", "0.75", "1"};
  for (int i = 0; i <= 4; i++) {
    const double y = y0 + ph * (1 - i / 4.0);
    body.add("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#333333\"/>\n", ml - 5, y, ml, y);
    body.add("<text class=\"ytick\" x=\"%.2f\" y=\"%.2f\">%s</text>\n", ml - 8, y + 4, ylabels[i]);
  }
  body.add("</g>\n");
  body.add("<text class=\"ylabel\" transform=\"translate(%.2f,%.2f) rotate(-90)\" text-anchor=\"middle\" "
           "font-size=\"13\">Probability</text>\n",
           ml - 50, y0 + ph / 2);
}

// One panel from `top` down: its title, plot area and axes; the x axis gets
// the title `xtitle` (none when empty).
void stackpanel(svgtext& body, const panel& pn, const outputchromosome& chrom, const maprange& m, double top,
                const plotoptions& opt, const std::string& xtitle) {
  using stack::ml, stack::ph, stack::pw;
  const bool integer = opt.step <= 0;
  const outputrecord& r = *pn.rec;
  std::string name = "Individual " + svg::escape(individuallabel(opt, r.id));
  if (pn.several) name += " (record " + std::to_string(pn.occurrence) + ")";
  const std::string note = sexnote(chrom, r);
  if (!note.empty()) name += "<tspan class=\"sexnote\" font-weight=\"normal\" fill=\"#333333\">: " + note + "</tspan>";
  const double y0 = top + 22;
  body.add("<g class=\"panel\" data-individual=\"%d\">\n", r.id);
  body.add("<text class=\"paneltitle\" x=\"%.2f\" y=\"%.2f\" font-size=\"13\" font-weight=\"bold\">%s</text>\n",
           ml, top + 14, name.c_str());
  stackplot(body, r, chrom, m, y0);
  markerticks(body, opt, chrom.number, m.xa, m.xb, ml, pw, y0);
  probabilityaxis(body, y0);
  xaxis(body, ml, pw, y0 + ph, m.xa, m.xb, integer, xtitle);
  body.add("</g>\n");
}

// ---- The heat map of the whole population ----

// The page of the heat map, which depends on the number of records and on
// the widths of their individual numbers.
struct heatlayout {
  size_t n = 0;          // rows, one per record
  double u = 1;          // map units per grid step
  double xa = 0, xb = 0; // map range: every position is a cell one step wide, centred on it
  double rowh = 0;
  size_t labelevery = 1; // a label on every labelevery-th row
  double idwidth = 0;    // the widest individual number
  double ml = 0, legendw = 210, mr = 10;
  double pw = 600, top = 44, ph = 0;
  int width = 0;
  double even = 0.25;  // the chance of the most probable origin drawn white
  char sex = 0;        // the sex chromosome's letter, 0 on an autosome
};

heatlayout heatpage(const outputchromosome& chrom, const plotoptions& opt) {
  heatlayout L;
  L.n = chrom.records.size();
  L.u = opt.step > 0 ? opt.step : 1;
  L.even = evenchance(chrom);
  L.sex = chrom.sex;
  L.xa = (chrom.p0 - 0.5) * L.u;
  L.xb = (chrom.p1 + 0.5) * L.u;
  L.rowh = std::min(16.0, std::max(1.0, 560.0 / (double)L.n));
  L.labelevery = (size_t)std::ceil(13.0 / L.rowh);
  for (const outputrecord& r : chrom.records)
    L.idwidth = std::max(L.idwidth, textwidth(individuallabel(opt, r.id), 11));
  L.ml = std::ceil(std::max(70.0, L.idwidth + 40));
  L.ph = L.rowh * (double)L.n;
  L.width = (int)std::ceil(L.ml + L.pw + 24 + L.legendw + L.mr);
  return L;
}

// Which of the legend's notes the cells call for.
struct heatnotes {
  bool anyzero = false;  // a position without any weight
  bool anyna = false;    // a record that was not analysed
};

// The colour of one cell: the most probable origin shaded by its probability
// (white at an even chance), or the colour of no weight.
std::string cellcolour(const std::array<double, 4>& p, double even, heatnotes& notes) {
  int best = 0;
  for (int c = 1; c < 4; c++)
    if (p[(size_t)c] > p[(size_t)best]) best = c;
  if (p[(size_t)best] == 0) {
    notes.anyzero = true;
    return NOWEIGHT;
  }
  return shade(best, std::clamp((p[(size_t)best] - even) / (1 - even), 0.0, 1.0));
}

// The cells of one analysed record between the heights y and yend;
// neighbouring cells of the same colour are drawn as one rectangle.
void heatcells(svgtext& body, const outputrecord& r, const heatlayout& L, double cellw, double y, double yend,
               heatnotes& notes) {
  std::string runcolour;
  size_t runstart = 0;
  auto flush = [&](size_t end) {
    const double x0 = std::round(L.ml + cellw * (double)runstart), x1 = std::round(L.ml + cellw * (double)end);
    if (x1 > x0)
      body.add("<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"%s\"/>", x0, y, x1 - x0, yend - y,
               runcolour.c_str());
  };
  for (size_t i = 0; i < r.probs.size(); i++) {
    const std::string colour = cellcolour(r.probs[i], L.even, notes);
    if (colour != runcolour) {
      flush(i);
      runcolour = colour;
      runstart = i;
    }
  }
  flush(r.probs.size());
}

// The rows of all records, and the frame around them.
heatnotes heatrows(svgtext& body, const outputchromosome& chrom, const heatlayout& L) {
  heatnotes notes;
  body.add("<g class=\"plot\" data-xmin=\"%.10g\" data-xmax=\"%.10g\" shape-rendering=\"crispEdges\">\n", L.xa,
           L.xb);
  const double cellw = L.pw / (double)chrom.positions();
  for (size_t k = 0; k < L.n; k++) {
    const outputrecord& r = chrom.records[k];
    // Cell edges on whole pixels, so that neighbouring cells and rows leave no gaps.
    // Rows of 8 pixels and more are set apart by a white line.
    const double y = std::round(L.top + L.rowh * (double)k);
    const double yend = std::round(L.top + L.rowh * (double)(k + 1)) - (L.rowh >= 8 ? 1 : 0);
    body.add("<g class=\"row\" data-individual=\"%d\">", r.id);
    if (r.probs.empty()) {
      notes.anyna = true;
      body.add("<rect class=\"na\" x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"%s\"/>", L.ml, y,
               L.pw, yend - y, NOTANALYSED);
    } else {
      heatcells(body, r, L, cellw, y, yend, notes);
    }
    body.add("</g>\n");
  }
  body.add("</g>\n");
  body.add("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"none\" stroke=\"#333333\"/>\n", L.ml,
           L.top, L.pw, L.ph);
  return notes;
}

// Individual labels, thinned out so that they do not overlap, and the axis title.
void individualaxis(svgtext& body, const outputchromosome& chrom, const heatlayout& L, const plotoptions& opt) {
  body.add("<g class=\"yaxis\" font-size=\"11\" text-anchor=\"end\">\n");
  for (size_t k = 0; k < L.n; k += L.labelevery) {
    const double y = L.top + L.rowh * ((double)k + 0.5);
    body.add("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#333333\"/>\n", L.ml - 4, y, L.ml, y);
    body.add("<text class=\"ytick\" x=\"%.2f\" y=\"%.2f\">%s</text>\n", L.ml - 7, y + 4,
             svg::escape(individuallabel(opt, chrom.records[k].id)).c_str());
  }
  body.add("</g>\n");
  body.add("<text class=\"ylabel\" transform=\"translate(%.2f,%.2f) rotate(-90)\" text-anchor=\"middle\" "
           "font-size=\"13\">Individual</text>\n",
           L.ml - L.idwidth - 22, L.top + L.ph / 2);
}

// The colour ramps of the legend, one per origin combination, from an even
// chance (0.25, white) to certainty (1, full colour), with their probability
// scale under them; ly is the height of the first ramp's text, the height
// below the scale's texts is returned.
double colourramps(svgtext& body, double lx, double ly, double even) {
  const double rampw = 70;
  for (int c = 0; c < 4; c++) {
    body.add("<g class=\"legendentry %s\"><rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"14\" fill=\"url(#ramp%d)\" "
             "stroke=\"#555555\" stroke-width=\"0.5\"/>",
             ORIGINCOLUMNS[c], lx, ly - 11, rampw, c);
    body.add("<text x=\"%.2f\" y=\"%.2f\">%s</text></g>\n", lx + rampw + 8, ly, origintext(c).c_str());
    ly += 22;
  }
  // The probability scale of the ramps.
  body.add("<g font-size=\"10\" text-anchor=\"middle\" fill=\"#333333\">");
  body.add("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#333333\"/>", lx, ly - 16, lx, ly - 12);
  body.add("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#333333\"/>", lx + rampw, ly - 16,
           lx + rampw, ly - 12);
  body.add("<text x=\"%.2f\" y=\"%.2f\">%s</text><text x=\"%.2f\" y=\"%.2f\">1</text></g>\n", lx, ly - 2,
           even == 0.5 ? "0.5" : "0.25", lx + rampw, ly - 2);
  body.add("<text x=\"%.2f\" y=\"%.2f\" font-size=\"11\" fill=\"#333333\">shade: probability of the</text>\n", lx,
           ly + 14);
  body.add("<text x=\"%.2f\" y=\"%.2f\" font-size=\"11\" fill=\"#333333\">most probable origin</text>\n", lx, ly + 28);
  return ly + 52;
}

// The legend right of the heat map: the colour ramps and, where the cells
// call for them, the notes; returns the height below its last entry.
double heatlegend(svgtext& body, const heatlayout& L, const heatnotes& notes) {
  const double lx = L.ml + L.pw + 24;
  double ly = L.top + 10;
  body.add("<defs>\n");
  for (int c = 0; c < 4; c++)
    body.add("<linearGradient id=\"ramp%d\"><stop offset=\"0\" stop-color=\"%s\"/><stop offset=\"1\" "
             "stop-color=\"%s\"/></linearGradient>\n",
             c, shade(c, 0).c_str(), shade(c, 1).c_str());
  body.add("</defs>\n");
  body.add("<g class=\"legend\">\n");
  body.add("<text x=\"%.2f\" y=\"%.2f\" font-weight=\"bold\">Most probable origin</text>\n", lx, ly);
  body.add("<text x=\"%.2f\" y=\"%.2f\" font-size=\"11\" fill=\"#333333\">founder line from the sire / the dam</text>\n",
           lx, ly + 16);
  ly = colourramps(body, lx, ly + 38, L.even);
  if (notes.anyzero) {
    legendentry(body, lx, ly, NOWEIGHT, "no weight found", "noweight");
    ly += 22;
  }
  if (notes.anyna) {
    legendentry(body, lx, ly, NOTANALYSED, "not analysed", "notanalysed");
    body.add("<text x=\"%.2f\" y=\"%.2f\" font-size=\"11\" fill=\"#333333\">(likelihood not a number)</text>\n",
             lx + 20, ly + 15);
    ly += 36;
  }
  if (L.sex) {
    // Two origins are possible on the sex chromosome: a hemizygous F2's one
    // copy is drawn on the diagonal.
    const bool xy = L.sex == 'X';
    body.add("<g class=\"sexchromosome\" font-size=\"11\" fill=\"#333333\">");
    body.add("<text x=\"%.2f\" y=\"%.2f\">Sex chromosome %c: a %s's one</text>", lx, ly, L.sex,
             xy ? "male" : "female");
    body.add("<text x=\"%.2f\" y=\"%.2f\">%c (from the %s) is p11 or p22;</text>", lx, ly + 14, L.sex,
             xy ? "dam" : "sire");
    body.add("<text x=\"%.2f\" y=\"%.2f\">white at an even chance, 0.5</text></g>\n", lx, ly + 28);
    ly += 44;
  }
  body.add("</g>\n");
  return ly;
}

}  // namespace

std::string individuallabel(const plotoptions& opt, int number) {
  return opt.ids ? opt.ids->label(number) : std::to_string(number);
}

std::string individualplot(const outputchromosome& chrom, const std::string& path, const plotoptions& opt) {
  const std::vector<panel> panels = choosepanels(chrom, path, opt);
  const maprange m = stackrange(chrom, opt);
  svgtext body;
  double top = stacklegend(body, chrom, anyunweighted(panels));
  for (size_t k = 0; k < panels.size(); k++) {
    stackpanel(body, panels[k], chrom, m, top, opt, k + 1 == panels.size() ? xlabel(opt) : "");
    top += stack::panelh;
  }
  return svg::document(stack::width, (int)std::ceil(top + 30), body);
}

std::string populationplot(const outputchromosome& chrom, const std::string& path, const plotoptions& opt) {
  if (chrom.records.empty())
    throw inputerror(formatmessage("%s: chromosome %d has no individuals", path.c_str(), chrom.number));
  const heatlayout L = heatpage(chrom, opt);
  svgtext body;
  body.add("<text class=\"title\" x=\"%.2f\" y=\"26\" font-size=\"16\" font-weight=\"bold\">Most probable origin "
           "along %s, %zu individuals</text>\n",
           L.ml, chromosomename(chrom).c_str(), L.n);
  const heatnotes notes = heatrows(body, chrom, L);
  markerticks(body, opt, chrom.number, L.xa, L.xb, L.ml, L.pw, L.top);
  individualaxis(body, chrom, L, opt);
  xaxis(body, L.ml, L.pw, L.top + L.ph, L.xa, L.xb, opt.step <= 0, xlabel(opt));
  const double ly = heatlegend(body, L, notes);
  return svg::document(L.width, (int)std::ceil(std::max(L.top + L.ph + 50, ly + 10)), body);
}

}  // namespace probplot
