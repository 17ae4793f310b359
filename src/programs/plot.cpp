// originprob-plot: one chromosome of the output file as a self-contained SVG
// picture. For chosen individuals, the four origin probabilities along the
// chromosome as stacked areas, one panel per individual; for the whole
// population, a heat map with one row per individual, coloured by the most
// probable origin and shaded by its probability.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "outputfile/reader.h"
#include "drawing/svg.h"
#include "outputfile/positions.h"
#include "programs/toolmain.h"
#include "model/inputerror.h"

namespace {

using svg::hex;
using svg::legendentry;
using svg::svgstart;
using svg::svgtext;
using svg::textwidth;
using svg::xaxis;

const char* const USAGE =
    "usage: originprob-plot OUTPUT --chromosome C [--individual ID ...] [--step CM] [-o FILE.svg]\n"
    "  Draws chromosome C (its number in the map) of the output file OUTPUT as an SVG\n"
    "  picture (standard output unless -o is given).\n"
    "  --individual ID ...  the origin probabilities of these individuals as stacked areas,\n"
    "                       one panel each (the option may be repeated); without it, a heat\n"
    "                       map of all individuals coloured by their most probable origin\n"
    "  --step CM            the discretisation step of the run: positions in cM instead of\n"
    "                       grid steps\n";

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

// The options of one picture.
struct plotoptions {
  int chromosome = 0;
  std::vector<int> individuals;
  double step = 0;  // 0: positions in grid steps
};

std::string xlabel(const plotoptions& opt) {
  return opt.step > 0 ? "Position (cM)" : "Position (grid steps)";
}

// A legend text: the column name in bold, then which founder lines it stands for.
std::string origintext(int c) {
  return std::string("<tspan font-weight=\"bold\">") + ORIGINCOLUMNS[c] + "</tspan><tspan dx=\"7\">" +
         ORIGINTEXT[c] + "</tspan>";
}

const outputchromosome& findchromosome(const outputfile& file, const std::string& path, int c) {
  for (const outputchromosome& ch : file.chromosomes)
    if (ch.number == c) {
      if (ch.positions() <= 0)
        throw inputerror(formatmessage("%s: chromosome %d has no grid positions (no record has position lines)",
                                       path.c_str(), c));
      return ch;
    }
  throw inputerror(formatmessage("%s: there is no chromosome %d (the file holds %s)", path.c_str(), c,
                                 chromosomelist(file).c_str()));
}

// The stacked areas of the chosen individuals.
std::string individualplot(const outputchromosome& chrom, const std::string& path, const plotoptions& opt) {
  struct panel {
    const outputrecord* rec;
    int occurrence;  // 1 for the first record of the individual, 2 for a second one, ...
    bool several;
  };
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

  const double u = opt.step > 0 ? opt.step : 1;
  // A single position is drawn as a band one step wide around it.
  const bool single = chrom.positions() == 1;
  const double xa = single ? (chrom.p0 - 0.5) * u : chrom.p0 * u;
  const double xb = single ? (chrom.p1 + 0.5) * u : chrom.p1 * u;

  bool anyzero = false;
  for (const panel& pn : panels)
    for (const auto& p : pn.rec->probs)
      if (p[0] + p[1] + p[2] + p[3] == 0) anyzero = true;

  const int width = 800;
  const double ml = 78, mr = 24, pw = width - ml - mr;
  const double ph = 140;       // height of one plot area
  const double panelh = 200;   // plot area, its title and its tick labels
  svgtext body;

  // Title and legend, entries wrapped to the width of the plot areas.
  body.add("<text class=\"title\" x=\"%.2f\" y=\"26\" font-size=\"16\" font-weight=\"bold\">Origin probabilities "
           "along chromosome %d</text>\n",
           ml, chrom.number);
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
  body.add("</g>\n");

  double top = ly + 22;
  for (size_t k = 0; k < panels.size(); k++) {
    const outputrecord& r = *panels[k].rec;
    std::string name = "Individual " + std::to_string(r.id);
    if (panels[k].several) name += " (record " + std::to_string(panels[k].occurrence) + ")";
    const double y0 = top + 22;
    body.add("<g class=\"panel\" data-individual=\"%d\">\n", r.id);
    body.add("<text class=\"paneltitle\" x=\"%.2f\" y=\"%.2f\" font-size=\"13\" font-weight=\"bold\">%s</text>\n",
             ml, top + 14, name.c_str());
    body.add("<g class=\"plot\" data-xmin=\"%.10g\" data-xmax=\"%.10g\">\n", xa, xb);
    body.add("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\"/>\n", ml, y0, pw, ph,
             r.probs.empty() ? NOTANALYSED : NOWEIGHT);
    if (r.probs.empty()) {
      body.add("<text class=\"note\" x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\" fill=\"#444444\">not analysed "
               "on this chromosome: its likelihood is not a number</text>\n",
               ml + pw / 2, y0 + ph / 2 + 4);
    } else {
      // Each series is drawn as the area from 0 up to its cumulative sum, the
      // largest first, so that neighbouring areas leave no seams.
      const size_t n = r.probs.size();
      std::vector<double> xs;
      for (size_t i = 0; i < n; i++) xs.push_back(ml + ((chrom.p0 + (double)i) * u - xa) / (xb - xa) * pw);
      if (single) xs = {ml, ml + pw};
      for (int c = 3; c >= 0; c--) {
        svgtext d;
        auto y = [&](size_t i) {
          const auto& p = r.probs[single ? 0 : i];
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
    body.add("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"none\" stroke=\"#333333\"/>\n", ml,
             y0, pw, ph);
    body.add("</g>\n");
    // Probability axis.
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
    xaxis(body, ml, pw, y0 + ph, xa, xb, opt.step <= 0, k + 1 == panels.size() ? xlabel(opt) : "");
    body.add("</g>\n");
    top += panelh;
  }

  svgtext out;
  const int height = (int)std::ceil(top + 30);
  svgstart(out, width, height);
  out.s += body.s;
  out.add("</svg>\n");
  return out.s;
}

// The heat map of the whole population.
std::string populationplot(const outputchromosome& chrom, const std::string& path, const plotoptions& opt) {
  const size_t n = chrom.records.size();
  if (n == 0) throw inputerror(formatmessage("%s: chromosome %d has no individuals", path.c_str(), chrom.number));

  const double u = opt.step > 0 ? opt.step : 1;
  // Every position is a cell one step wide, centred on it.
  const double xa = (chrom.p0 - 0.5) * u, xb = (chrom.p1 + 0.5) * u;

  const double rowh = std::min(16.0, std::max(1.0, 560.0 / (double)n));
  const size_t labelevery = (size_t)std::ceil(13.0 / rowh);
  double idwidth = 0;
  for (const outputrecord& r : chrom.records) idwidth = std::max(idwidth, textwidth(std::to_string(r.id), 11));

  const double ml = std::ceil(std::max(70.0, idwidth + 40)), legendw = 210, mr = 10;
  const double pw = 600, top = 44, ph = rowh * (double)n;
  const int width = (int)std::ceil(ml + pw + 24 + legendw + mr);

  bool anyzero = false, anyna = false;
  svgtext body;
  body.add("<text class=\"title\" x=\"%.2f\" y=\"26\" font-size=\"16\" font-weight=\"bold\">Most probable origin "
           "along chromosome %d, %zu individuals</text>\n",
           ml, chrom.number, n);

  body.add("<g class=\"plot\" data-xmin=\"%.10g\" data-xmax=\"%.10g\" shape-rendering=\"crispEdges\">\n", xa, xb);
  const double cellw = pw / (double)chrom.positions();
  for (size_t k = 0; k < n; k++) {
    const outputrecord& r = chrom.records[k];
    // Cell edges on whole pixels, so that neighbouring cells and rows leave no gaps.
    // Rows of 8 pixels and more are set apart by a white line.
    const double y = std::round(top + rowh * (double)k);
    const double yend = std::round(top + rowh * (double)(k + 1)) - (rowh >= 8 ? 1 : 0);
    body.add("<g class=\"row\" data-individual=\"%d\">", r.id);
    if (r.probs.empty()) {
      anyna = true;
      body.add("<rect class=\"na\" x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"%s\"/>", ml, y, pw,
               yend - y, NOTANALYSED);
    } else {
      // Neighbouring cells of the same colour are drawn as one rectangle.
      std::string runcolour;
      size_t runstart = 0;
      auto flush = [&](size_t end) {
        const double x0 = std::round(ml + cellw * (double)runstart), x1 = std::round(ml + cellw * (double)end);
        if (x1 > x0)
          body.add("<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"%s\"/>", x0, y,
                   x1 - x0, yend - y, runcolour.c_str());
      };
      for (size_t i = 0; i < r.probs.size(); i++) {
        const auto& p = r.probs[i];
        int best = 0;
        for (int c = 1; c < 4; c++)
          if (p[(size_t)c] > p[(size_t)best]) best = c;
        std::string colour;
        if (p[(size_t)best] == 0) {
          anyzero = true;
          colour = NOWEIGHT;
        } else {
          colour = shade(best, std::clamp((p[(size_t)best] - 0.25) / 0.75, 0.0, 1.0));
        }
        if (colour != runcolour) {
          flush(i);
          runcolour = colour;
          runstart = i;
        }
      }
      flush(r.probs.size());
    }
    body.add("</g>\n");
  }
  body.add("</g>\n");
  body.add("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"none\" stroke=\"#333333\"/>\n", ml, top,
           pw, ph);

  // Individual labels, thinned out so that they do not overlap.
  body.add("<g class=\"yaxis\" font-size=\"11\" text-anchor=\"end\">\n");
  for (size_t k = 0; k < n; k += labelevery) {
    const double y = top + rowh * ((double)k + 0.5);
    body.add("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#333333\"/>\n", ml - 4, y, ml, y);
    body.add("<text class=\"ytick\" x=\"%.2f\" y=\"%.2f\">%d</text>\n", ml - 7, y + 4, chrom.records[k].id);
  }
  body.add("</g>\n");
  body.add("<text class=\"ylabel\" transform=\"translate(%.2f,%.2f) rotate(-90)\" text-anchor=\"middle\" "
           "font-size=\"13\">Individual</text>\n",
           ml - idwidth - 22, top + ph / 2);
  xaxis(body, ml, pw, top + ph, xa, xb, opt.step <= 0, xlabel(opt));

  // Legend: one colour ramp per origin combination, from an even chance
  // (0.25, white) to certainty (1, full colour).
  const double lx = ml + pw + 24, rampw = 70;
  double ly = top + 10;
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
  ly += 38;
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
  body.add("<text x=\"%.2f\" y=\"%.2f\">0.25</text><text x=\"%.2f\" y=\"%.2f\">1</text></g>\n", lx, ly - 2,
           lx + rampw, ly - 2);
  body.add("<text x=\"%.2f\" y=\"%.2f\" font-size=\"11\" fill=\"#333333\">shade: probability of the</text>\n", lx,
           ly + 14);
  body.add("<text x=\"%.2f\" y=\"%.2f\" font-size=\"11\" fill=\"#333333\">most probable origin</text>\n", lx, ly + 28);
  ly += 52;
  if (anyzero) {
    legendentry(body, lx, ly, NOWEIGHT, "no weight found", "noweight");
    ly += 22;
  }
  if (anyna) {
    legendentry(body, lx, ly, NOTANALYSED, "not analysed", "notanalysed");
    body.add("<text x=\"%.2f\" y=\"%.2f\" font-size=\"11\" fill=\"#333333\">(likelihood not a number)</text>\n",
             lx + 20, ly + 15);
    ly += 36;
  }
  body.add("</g>\n");

  svgtext out;
  const int height = (int)std::ceil(std::max(top + ph + 50, ly + 10));
  svgstart(out, width, height);
  out.s += body.s;
  out.add("</svg>\n");
  return out.s;
}

int run(int argc, char** argv) {
  const char* path = nullptr;
  const char* target = nullptr;
  plotoptions opt;
  bool havechromosome = false;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (!strcmp(a, "-h") || !strcmp(a, "--help")) {
      fputs(USAGE, stdout);
      return 0;
    } else if (!strcmp(a, "--chromosome")) {
      if (i + 1 >= argc || !tools::parseint(argv[i + 1], opt.chromosome))
        throw tools::usageerror{"--chromosome needs a chromosome number"};
      i++;
      havechromosome = true;
    } else if (!strcmp(a, "--individual")) {
      // One or more individual numbers follow.
      int id;
      if (i + 1 >= argc || !tools::parseint(argv[i + 1], id))
        throw tools::usageerror{"--individual needs one or more individual numbers"};
      while (i + 1 < argc && tools::parseint(argv[i + 1], id)) {
        opt.individuals.push_back(id);
        i++;
      }
    } else if (!strcmp(a, "--step")) {
      if (i + 1 >= argc) throw tools::usageerror{"--step needs a value"};
      opt.step = tools::parsestep(argv[++i]);
    } else if (!strcmp(a, "-o")) {
      if (i + 1 >= argc || !argv[i + 1][0]) throw tools::usageerror{"-o needs a file name"};
      target = argv[++i];
    } else if (a[0] == '-' && a[1] != '\0') {
      throw tools::usageerror{std::string("unknown option \"") + a + "\""};
    } else if (path) {
      throw tools::usageerror{"only one output file can be given"};
    } else {
      path = a;
    }
  }
  if (!path) throw tools::usageerror{"no output file given"};
  if (!havechromosome) throw tools::usageerror{"--chromosome is required"};

  const outputfile file = readoutput(path);
  const outputchromosome& chrom = findchromosome(file, path, opt.chromosome);
  const std::string svg =
      opt.individuals.empty() ? populationplot(chrom, path, opt) : individualplot(chrom, path, opt);

  FILE* out = target ? fopen(target, "w") : stdout;
  if (!out) throw inputerror(formatmessage("cannot create \"%s\": %s", target, strerror(errno)));
  const bool written = fwrite(svg.data(), 1, svg.size(), out) == svg.size();
  const bool closed = target ? fclose(out) == 0 : fflush(out) == 0;
  if (!written || !closed)
    throw inputerror(formatmessage("writing the picture to %s failed", target ? target : "standard output"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return tools::runmain("originprob-plot", USAGE, [&] { return run(argc, argv); });
}
