#include "drawing/lodplot.h"

#include <algorithm>
#include <cmath>

#include "drawing/svg.h"
#include "outputfile/positions.h"

namespace scan {

namespace {

// A curve: a LOD of the positions' fits, or (with an interactive covariate)
// one of the interaction scan's.
struct model {
  const char* name;  // class and column name
  const char* label;
  int colour;  // index into the palette
  double positionfit::*lod;
  double interactionfit::*interaction;
};
const model MODELS[4] = {{"lod_ad", "a + d", 2, &positionfit::lod_ad, nullptr},
                         {"lod_adi", "a + d + i", 0, &positionfit::lod_adi, nullptr},
                         {"lod_full", "full: QTL + QTL \u00d7 ", 1, nullptr, &interactionfit::lod_full},
                         {"lod_int", "interaction: QTL \u00d7 ", 3, nullptr, &interactionfit::lod_int}};

// The interaction scan of a panel's chromosome, if there is one.
const interactionscan* interactionof(const plotpanel& p, const chromosomescan& c) {
  if (!p.interaction) return nullptr;
  for (const interactionscan& s : *p.interaction)
    if (s.number == c.number && s.fits.size() == c.fits.size()) return &s;
  return nullptr;
}

// The LOD of a curve at fit `i` of a chromosome; NaN where it has none.
double lodat(const model& md, const chromosomescan& c, const interactionscan* ic, size_t i) {
  if (md.lod) return c.fits[i].*md.lod;
  return ic ? ic->fits[i].*md.interaction : NAN;
}

// The legend's words for a curve: the interaction curves name the covariate.
std::string labelof(const model& md, const std::vector<plotpanel>& panels) {
  if (md.lod) return md.label;
  const std::string covariate = panels.empty() || panels[0].interactive.empty() ? "covariate" : panels[0].interactive;
  return md.label + covariate;
}

std::string colour(int c) { return svg::hex(svg::PALETTE[c]); }

// The page: a plot area pw wide right of the LOD axis (ml), panels ph high;
// the defaults give a page of DEFAULTWIDTH and panels of DEFAULTPANEL.
constexpr double ml = 64, mr = 20, gap = 12, top0 = 66, bottom = 10;
constexpr double around = 84;  // a panel's title, its axis and their titles
constexpr double minpw = 200, minph = 60;

struct page {
  double pw = DEFAULTWIDTH - ml - mr, ph = DEFAULTPANEL - around;
  double panelh() const { return ph + around; }
};

page pagefor(const lodplotlayout& layout, size_t panels) {
  page g;
  if (layout.width > 0) g.pw = std::max(minpw, layout.width - ml - mr);
  if (layout.height > 0 && panels > 0)
    g.ph = std::max(minph, (layout.height - top0 - bottom) / (double)panels - around);
  return g;
}

// One chromosome's stretch of the x axis.
struct segment {
  int number = 0;
  char sex = 0;  // X or Z on the sex chromosome
  double a = 0, b = 0;  // map range
  double x0 = 0, w = 0;
};

// The chromosomes of the first panel set the layout (every trait is scanned
// on the same chromosomes); each gets a width in proportion to its length,
// a chromosome of one position that of one step.
std::vector<segment> layoutsegments(const std::vector<plotpanel>& panels, double u, double pw) {
  std::vector<segment> segs;
  if (panels.empty() || !panels[0].chromosomes) return segs;
  double total = 0;
  for (const chromosomescan& c : *panels[0].chromosomes) {
    segment s;
    s.number = c.number;
    if (c.number == panels[0].sexchromosome) s.sex = panels[0].sexletter;
    const double last = c.p0 + (double)c.fits.size() - 1;
    s.a = c.fits.size() > 1 ? c.p0 * u : (c.p0 - 0.5) * u;
    s.b = c.fits.size() > 1 ? last * u : (c.p0 + 0.5) * u;
    total += s.b - s.a;
    segs.push_back(s);
  }
  const double usable = pw - gap * (double)(segs.size() > 0 ? segs.size() - 1 : 0);
  double x = ml;
  for (segment& s : segs) {
    s.x0 = x;
    s.w = std::max(2.0, total > 0 ? (s.b - s.a) / total * usable : usable);
    x += s.w + gap;
  }
  return segs;
}

bool anythresholds(const std::vector<plotpanel>& panels) {
  for (const plotpanel& p : panels)
    if (!std::isnan(p.adi5) || !std::isnan(p.ad5) || !std::isnan(p.full5) || !std::isnan(p.int5) ||
        !std::isnan(p.xad5) || !std::isnan(p.xadi5))
      return true;
  return false;
}

// Whether a model has a LOD anywhere in the picture.
bool drawn(const model& md, const std::vector<plotpanel>& panels) {
  for (const plotpanel& p : panels)
    if (p.chromosomes)
      for (const chromosomescan& c : *p.chromosomes) {
        const interactionscan* ic = interactionof(p, c);
        for (size_t i = 0; i < c.fits.size(); i++)
          if (!std::isnan(lodat(md, c, ic, i))) return true;
      }
  return false;
}

// One entry of the legend: its class, the dash of its line (none: solid), its
// colour and its words.
struct legendentry {
  std::string cls, dash, colour, label;
};

// The title, and the legend: the models that have a curve, and the line
// styles of the thresholds when there are any; the entries run on in rows
// that end before `right`. The height the rows after the first take.
double lodlegend(svg::svgtext& body, const std::vector<plotpanel>& panels, const std::string& title, double right) {
  body.add("<text class=\"title\" x=\"%.2f\" y=\"26\" font-size=\"16\" font-weight=\"bold\">%s</text>\n", ml,
           svg::escape(title.empty() ? "QTL scan: LOD along the genome" : title).c_str());
  std::vector<legendentry> entries;
  for (const model& md : MODELS)
    if (drawn(md, panels)) entries.push_back({md.name, "", colour(md.colour), labelof(md, panels)});
  if (anythresholds(panels)) {
    entries.push_back({"threshold5", "6,4", "#555555", "5% genome-wide"});
    entries.push_back({"threshold1", "2,3", "#555555", "1% genome-wide"});
  }
  body.add("<g class=\"legend\" font-size=\"12\">\n");
  double lx = ml, y = 46;
  for (const legendentry& e : entries) {
    const double w = 30 + svg::textwidth(e.label, 12);
    if (lx > ml && lx + w > right) lx = ml, y += 18;
    const std::string stroke = e.dash.empty() ? std::string("stroke-width=\"2\"") : "stroke-dasharray=\"" + e.dash + "\"";
    body.add("<g class=\"legendentry %s\"><line x1=\"%.2f\" y1=\"%.10g\" x2=\"%.2f\" y2=\"%.10g\" stroke=\"%s\" "
             "%s/><text x=\"%.2f\" y=\"%.10g\">%s</text></g>\n",
             e.cls.c_str(), lx, y, lx + 24, y, e.colour.c_str(), stroke.c_str(), lx + 30, y + 4,
             svg::escape(e.label).c_str());
    lx += w + 24;
  }
  body.add("</g>\n");
  return y - 46;
}

// The plot area of one panel: its top, its LOD scale and its horizontal extent.
struct lodframe {
  double y0 = 0, ymax = 1, ph = DEFAULTPANEL - around;
  double xa = 0, xb = 0;
  double y(double v) const { return y0 + ph * (1 - v / ymax); }
};

// Whether the sex chromosome has thresholds of its own.
bool splitthresholds(const plotpanel& p) {
  return p.sexchromosome > 0 && (!std::isnan(p.xad5) || !std::isnan(p.xadi5) || !std::isnan(p.xad1) ||
                                 !std::isnan(p.xadi1));
}

// The top of a panel's LOD scale: a little above its highest LOD and
// threshold, and at least 1.
double lodscale(const plotpanel& p, const std::vector<chromosomescan>& cs) {
  double ymax = 0;
  for (const chromosomescan& c : cs) {
    const interactionscan* ic = interactionof(p, c);
    for (size_t i = 0; i < c.fits.size(); i++)
      for (const model& md : MODELS) {
        const double v = lodat(md, c, ic, i);
        if (!std::isnan(v)) ymax = std::max(ymax, v);
      }
  }
  for (double t : {p.ad5, p.ad1, p.adi5, p.adi1, p.full5, p.full1, p.int5, p.int1})
    if (!std::isnan(t)) ymax = std::max(ymax, t);
  if (splitthresholds(p))
    for (double t : {p.xad5, p.xad1, p.xadi5, p.xadi1})
      if (!std::isnan(t)) ymax = std::max(ymax, t);
  return std::max(1.0, ymax * 1.08);
}

// The thresholds of a panel, under the curves, across the whole genome (or
// across the stretch of `f`).
void thresholdlines(svg::svgtext& body, const plotpanel& p, const lodframe& f) {
  const struct {
    double value;
    const model* md;
    const char* level;
    const char* dash;
  } lines[8] = {{p.ad5, &MODELS[0], "p5", "6,4"},  {p.ad1, &MODELS[0], "p1", "2,3"},
                {p.adi5, &MODELS[1], "p5", "6,4"}, {p.adi1, &MODELS[1], "p1", "2,3"},
                {p.full5, &MODELS[2], "p5", "6,4"}, {p.full1, &MODELS[2], "p1", "2,3"},
                {p.int5, &MODELS[3], "p5", "6,4"},  {p.int1, &MODELS[3], "p1", "2,3"}};
  for (const auto& ln : lines)
    if (!std::isnan(ln.value))
      body.add("<line class=\"threshold %s %s\" data-value=\"%.6f\" x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" "
               "stroke=\"%s\" stroke-dasharray=\"%s\"/>\n",
               ln.md->name, ln.level, ln.value, f.xa, f.y(ln.value), f.xb, f.y(ln.value),
               colour(ln.md->colour).c_str(), ln.dash);
}

// The thresholds of a panel, under the curves, across the whole genome; where
// the sex chromosome has thresholds of its own, those of the autosomes across
// each autosome and the sex chromosome's across it.
void thresholdlines(svg::svgtext& body, const plotpanel& p, const lodframe& f, const std::vector<segment>& segs) {
  if (!splitthresholds(p)) {
    thresholdlines(body, p, f);
    return;
  }
  for (const segment& s : segs) {
    plotpanel part = p;
    if (s.sex) {
      part.ad5 = p.xad5;
      part.ad1 = p.xad1;
      part.adi5 = p.xadi5;
      part.adi1 = p.xadi1;
      part.full5 = part.full1 = part.int5 = part.int1 = NAN;
    }
    lodframe stretch = f;
    stretch.xa = s.x0;
    stretch.xb = s.x0 + s.w;
    thresholdlines(body, part, stretch);
  }
}

// The curve of one model on one chromosome, broken where the model cannot be
// fitted; a point without neighbours is drawn as a dot.
void lodcurve(svg::svgtext& body, const model& md, const chromosomescan& c, const interactionscan* ic,
              const segment& s, double u, const lodframe& f) {
  svg::svgtext d;
  std::vector<std::pair<double, double>> dots;
  for (size_t i = 0; i < c.fits.size(); i++) {
    const double v = lodat(md, c, ic, i);
    if (std::isnan(v)) continue;
    const double x = s.x0 + ((c.p0 + (double)i) * u - s.a) / (s.b - s.a) * s.w, y = f.y(v);
    const bool before = i > 0 && !std::isnan(lodat(md, c, ic, i - 1));
    const bool after = i + 1 < c.fits.size() && !std::isnan(lodat(md, c, ic, i + 1));
    if (!before && !after)
      dots.push_back({x, y});
    else
      d.add("%s%.2f,%.2f", before ? " L" : (d.s.empty() ? "M" : " M"), x, y);
  }
  if (!d.s.empty())
    body.add("<path class=\"curve %s\" data-chromosome=\"%d\" fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" "
             "stroke-linejoin=\"round\" d=\"%s\"/>\n",
             md.name, c.number, colour(md.colour).c_str(), d.s.c_str());
  for (const auto& [x, y] : dots)
    body.add("<circle class=\"dot %s\" data-chromosome=\"%d\" cx=\"%.2f\" cy=\"%.2f\" r=\"2\" fill=\"%s\"/>\n",
             md.name, c.number, x, y, colour(md.colour).c_str());
}

const model& modelnamed(const std::string& name) { return name == "ad" ? MODELS[0] : MODELS[1]; }

const segment* segmentof(const std::vector<segment>& segs, int chromosome) {
  for (const segment& s : segs)
    if (s.number == chromosome) return &s;
  return nullptr;
}

// x of a map position (in the units of the axis) on a chromosome.
double xat(const segment& s, double v) { return s.x0 + (v - s.a) / (s.b - s.a) * s.w; }

// The support interval of every marked peak, shaded over the full height.
void supportintervals(svg::svgtext& body, const plotpanel& p, const std::vector<segment>& segs, double u,
                      const lodframe& f) {
  for (const markedpeak& pk : p.peaks) {
    const segment* s = segmentof(segs, pk.chromosome);
    if (!s) continue;
    const double x0 = xat(*s, pk.lower * u), x1 = std::max(x0 + 2, xat(*s, pk.upper * u));
    body.add("<rect class=\"support %s\" data-chromosome=\"%d\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" "
             "height=\"%.2f\" fill=\"%s\" fill-opacity=\"0.18\"/>\n",
             modelnamed(pk.model).name, pk.chromosome, x0, f.y0, x1 - x0, f.ph,
             colour(modelnamed(pk.model).colour).c_str());
  }
}

// Every marked peak as a ringed dot with its position and LOD above it (below
// it where the top of the plot area leaves no room), kept inside the area.
void peakmarks(svg::svgtext& body, const plotpanel& p, const std::vector<segment>& segs, double step,
               const lodframe& f) {
  const double u = step > 0 ? step : 1;
  const int decimals = step > 0 ? tools::decimalsfor(step) : 0;
  for (const markedpeak& pk : p.peaks) {
    const segment* s = segmentof(segs, pk.chromosome);
    if (!s) continue;
    const double x = xat(*s, pk.at * u), y = f.y(pk.lod);
    const std::string label = (pk.marker.empty() ? "" : pk.marker + ", ") + (step > 0 ? "" : "step ") +
                              tools::positiontext(pk.at, step, decimals) + (step > 0 ? " cM" : "") + ", LOD " +
                              svg::number(pk.lod, 2);
    const double half = svg::textwidth(label, 11) / 2;
    const double lx = std::clamp(x, f.xa + half + 2, std::max(f.xa + half + 2, f.xb - half - 2));
    const double ly = y - 9 < f.y0 + 12 ? y + 17 : y - 9;
    body.add("<circle class=\"peak %s\" data-chromosome=\"%d\" data-position=\"%d\" data-lod=\"%.6f\" cx=\"%.2f\" "
             "cy=\"%.2f\" r=\"4\" fill=\"%s\" stroke=\"#000000\" stroke-width=\"1\"/>\n",
             modelnamed(pk.model).name, pk.chromosome, pk.at, pk.lod, x, y, colour(modelnamed(pk.model).colour).c_str());
    body.add("<text class=\"peaklabel\" x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\" font-size=\"11\" "
             "stroke=\"#ffffff\" stroke-width=\"3\" paint-order=\"stroke\">%s</text>\n",
             lx, ly, svg::escape(label).c_str());
  }
}

// The markers of the map as short ticks up from the bottom of the plot area.
void markerticks(svg::svgtext& body, const markermap* markers, const std::vector<segment>& segs, double step,
                 const lodframe& f) {
  if (!markers || !(step > 0)) return;
  body.add("<g class=\"markers\" stroke=\"#333333\" stroke-width=\"0.8\">\n");
  for (const segment& s : segs) {
    if (s.number < 1 || (size_t)s.number > markers->positions.size()) continue;
    for (double cm : markers->positions[(size_t)s.number - 1]) {
      if (cm < s.a - step || cm > s.b + step) continue;
      const double x = std::clamp(xat(s, cm), s.x0, s.x0 + s.w);
      body.add("<line class=\"marker\" data-chromosome=\"%d\" x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n",
               s.number, x, f.y0 + f.ph, x, f.y0 + f.ph - 7);
    }
  }
  body.add("</g>\n");
}

// The plot area of one panel: the chromosomes as alternating bands, the
// support intervals, the thresholds, the curves of the models, the marker
// ticks, the peaks and the frame.
void lodplotarea(svg::svgtext& body, const plotpanel& p, const std::vector<chromosomescan>& cs,
                 const std::vector<segment>& segs, double step, const markermap* markers, const lodframe& f) {
  const double u = step > 0 ? step : 1;
  body.add("<g class=\"plot\" data-ymax=\"%.10g\">\n", f.ymax);
  for (size_t k = 0; k < segs.size(); k++)
    body.add("<rect class=\"chromosome\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\"/>\n",
             segs[k].x0, f.y0, segs[k].w, f.ph, k % 2 ? "#ffffff" : "#f0f0f0");
  supportintervals(body, p, segs, u, f);
  thresholdlines(body, p, f, segs);
  for (const model& md : MODELS)
    for (size_t k = 0; k < cs.size() && k < segs.size(); k++)
      lodcurve(body, md, cs[k], interactionof(p, cs[k]), segs[k], u, f);
  markerticks(body, markers, segs, step, f);
  peakmarks(body, p, segs, step, f);
  body.add("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"none\" stroke=\"#333333\"/>\n", f.xa,
           f.y0, f.xb - f.xa, f.ph);
  body.add("</g>\n");
}

// The LOD axis left of the plot area.
void lodaxis(svg::svgtext& body, const lodframe& f) {
  const svg::ticks yt = svg::maketicks(0, f.ymax, f.ph, false, 11);
  body.add("<g class=\"yaxis\" font-size=\"11\" text-anchor=\"end\">\n");
  for (double v : yt.values) {
    const double y = f.y(v);
    body.add("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#333333\"/>\n", ml - 5, y, ml, y);
    body.add("<text class=\"ytick\" x=\"%.2f\" y=\"%.2f\">%s</text>\n", ml - 8, y + 4,
             svg::number(v, yt.decimals).c_str());
  }
  body.add("</g>\n");
  body.add("<text class=\"ylabel\" transform=\"translate(%.2f,%.2f) rotate(-90)\" text-anchor=\"middle\" "
           "font-size=\"13\">LOD</text>\n",
           ml - 42, f.y0 + f.ph / 2);
}

// Under each chromosome: its position ticks (where there is room) and its
// number; then the axis title.
void chromosomeaxis(svg::svgtext& body, const std::vector<segment>& segs, double step, const lodframe& f) {
  const double y0 = f.y0, ph = f.ph;
  body.add("<g class=\"xaxis\" font-size=\"10\" text-anchor=\"middle\">\n");
  for (const segment& s : segs) {
    if (s.w >= 60) {
      const svg::ticks xt = svg::maketicks(s.a, s.b, s.w, step <= 0, 10);
      for (double v : xt.values) {
        const double x = s.x0 + (v - s.a) / (s.b - s.a) * s.w;
        body.add("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#333333\"/>\n", x, y0 + ph, x,
                 y0 + ph + 4);
        // Labels at the ends of a chromosome keep inside it, clear of its neighbours'.
        const char* anchor = v <= s.a + 1e-9 * (s.b - s.a) ? " text-anchor=\"start\""
                             : v >= s.b - 1e-9 * (s.b - s.a) ? " text-anchor=\"end\""
                                                              : "";
        body.add("<text class=\"xtick\" x=\"%.2f\" y=\"%.2f\"%s>%s</text>\n", x, y0 + ph + 15, anchor,
                 svg::number(v, xt.decimals).c_str());
      }
    }
    if (s.sex)
      body.add("<text class=\"chromlabel sex\" x=\"%.2f\" y=\"%.2f\" font-size=\"12\">%c</text>\n",
               s.x0 + s.w / 2, y0 + ph + 32, s.sex);
    else
      body.add("<text class=\"chromlabel\" x=\"%.2f\" y=\"%.2f\" font-size=\"12\">%d</text>\n", s.x0 + s.w / 2,
               y0 + ph + 32, s.number);
  }
  body.add("</g>\n");
  body.add("<text class=\"xlabel\" x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\" font-size=\"13\">Chromosome "
           "(positions in %s)</text>\n",
           (f.xa + f.xb) / 2, y0 + ph + 52, step > 0 ? "cM" : "grid steps");
}

// One panel from `top` down: the trait's title, its plot area and axes.
void lodpanel(svg::svgtext& body, const plotpanel& p, const std::vector<segment>& segs, double step, double top,
              const page& g, const markermap* markers) {
  const std::vector<chromosomescan> none;
  const std::vector<chromosomescan>& cs = p.chromosomes ? *p.chromosomes : none;
  lodframe f;
  f.ymax = lodscale(p, cs);
  f.y0 = top + 22;
  f.ph = g.ph;
  f.xa = ml;
  f.xb = segs.empty() ? ml + g.pw : segs.back().x0 + segs.back().w;

  const std::string trait = svg::escape(p.trait);
  body.add("<g class=\"panel\" data-trait=\"%s\">\n", trait.c_str());
  body.add("<text class=\"paneltitle\" x=\"%.2f\" y=\"%.2f\" font-size=\"13\" font-weight=\"bold\">%s</text>\n", ml,
           top + 14, trait.c_str());
  lodplotarea(body, p, cs, segs, step, markers, f);
  lodaxis(body, f);
  chromosomeaxis(body, segs, step, f);
  body.add("</g>\n");
}

// The panels with only the chromosomes asked for (all of them when none
// are), their scans copied into `kept`.
std::vector<plotpanel> somechromosomes(const std::vector<plotpanel>& panels, const std::vector<int>& chromosomes,
                                       std::vector<std::vector<chromosomescan>>& kept) {
  if (chromosomes.empty()) return panels;
  std::vector<plotpanel> out = panels;
  kept.resize(panels.size());
  for (size_t k = 0; k < panels.size(); k++) {
    if (!panels[k].chromosomes) continue;
    for (const chromosomescan& c : *panels[k].chromosomes)
      if (std::find(chromosomes.begin(), chromosomes.end(), c.number) != chromosomes.end()) kept[k].push_back(c);
    out[k].chromosomes = &kept[k];
  }
  return out;
}

}  // namespace

std::string lodplot(const std::vector<plotpanel>& all, double step, const lodplotlayout& layout) {
  const double u = step > 0 ? step : 1;
  std::vector<std::vector<chromosomescan>> kept;
  const std::vector<plotpanel> panels = somechromosomes(all, layout.chromosomes, kept);
  const page g = pagefor(layout, panels.size());
  const int width = (int)std::ceil(ml + g.pw + mr);
  const std::vector<segment> segs = layoutsegments(panels, u, g.pw);
  svg::svgtext body;
  double top = top0 + lodlegend(body, panels, layout.title, ml + g.pw);
  for (const plotpanel& p : panels) {
    lodpanel(body, p, segs, step, top, g, layout.markers);
    top += g.panelh();
  }
  return svg::document(width, (int)std::ceil(top + bottom), body);
}

}  // namespace scan
