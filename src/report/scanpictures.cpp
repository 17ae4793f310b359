/*
 * Turns the results of a scan into the bytes of the files asked for; writing them is left to the
 * caller. preparepictures() comes first: it rejects chromosomes and positions that the file does
 * not hold and settles which markers are drawn. drawpictures() then makes one panel per trait,
 * with its significant peaks, and uses the same panels for the LOD picture, the effects and the
 * report page. The peaks marked on a picture are therefore the ones whose effects are shown.
 * Panels and traits are matched by index, so their order must stay the same.
 */
#include "report/scanpictures.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "drawing/effectplot.h"
#include "drawing/lodplot.h"
#include "drawing/markermap.h"
#include "drawing/png.h"
#include "model/inputerror.h"
#include "outputfile/positions.h"
#include "report/report.h"

namespace scan {

namespace {

// Null both for a chromosome that is absent and for one listed without positions, so callers need
// one test. The pointer leads into file and is valid as long as its list is unchanged.
const outputchromosome* chromosomeof(const outputfile& file, int number) {
  for (const outputchromosome& c : file.chromosomes)
    if (c.number == number && c.positions() > 0) return &c;
  return nullptr;
}

// The grid position nearest to a position asked for.
int gridposition(double position, double step) {
  // With a step the position is in cM: at a step of 2, 7 cM is 3.5 steps and becomes grid position
  // 4, as lround takes halves away from zero. Without a step the position already counts grid
  // steps and is just rounded.
  return (int)std::lround(step > 0 ? position / step : position);
}

// The 5% threshold of the model marked on a trait's picture.
double marked5(const traitview& t, const std::string& model) { return model == "adi" ? t.adi5 : t.ad5; }
// The 1% threshold, chosen as above: any model other than "adi" takes the thresholds of a + d.
double marked1(const traitview& t, const std::string& model) { return model == "adi" ? t.adi1 : t.ad1; }

// The model of a trait's peaks.
std::string modelof(const traitview& t) { return t.model.empty() ? std::string(markedmodel(*t.scan)) : t.model; }

// The markers of a markers table as those of a map: map chromosome k holds
// the positions in cM of the table's markers on chromosomes[k - 1].
markermap markermapof(const markertable& markers) {
  markermap out;
  for (const namedchromosome& c : markers.chromosomes) {
    // Added even for a chromosome without markers, as skipping it would shift the numbers of those
    // after it.
    out.positions.emplace_back();
    for (const markername& m : c.markers) out.positions.back().push_back(m.cm);
  }
  return out;
}

// The marker nearest to every marked peak, where a markers table is given.
void namepeaks(std::vector<plotpanel>& panels, const pictureoptions& o) {
  // A peak's position is in grid steps and the table's in cM, so without a step the two cannot be
  // compared and the peaks stay unnamed.
  if (!o.markers || o.step <= 0) return;
  for (plotpanel& p : panels)
    for (markedpeak& pk : p.peaks)
      if (const markername* m = o.markers->nearest(pk.chromosome, pk.at * o.step)) pk.marker = m->name;
}

// The sex chromosome of a trait's panel: its letter and thresholds, and its
// peak marked by its own model and threshold, the autosomes' by theirs.
void sexpanel(const traitview& t, const std::string& model, double drop, plotpanel& p) {
  p.sexchromosome = t.sexchromosome;
  p.sexletter = t.sexletter;
  p.xad5 = t.xad5;
  p.xad1 = t.xad1;
  p.xadi5 = t.xadi5;
  p.xadi1 = t.xadi1;
  // One 5% threshold of its own, under either model, is enough to show that the sex chromosome was
  // permuted apart.
  const bool apart = !std::isnan(t.xad5) || !std::isnan(t.xadi5);
  const std::string sexmodel = t.sexmodel.empty() ? model : t.sexmodel;
  // Without a permutation of its own the sex chromosome is held to the trait's general threshold,
  // but that of its own model: with peaks of "ad" elsewhere and "adi" here, adi5 applies.
  const double sex5 = !apart ? marked5(t, sexmodel) : sexmodel == "adi" ? t.xadi5 : t.xad5;
  std::vector<chromosomescan> autosomes, sex;
  // Split in two because significantpeaks() takes one model and one threshold for all the
  // chromosomes it is given.
  for (const chromosomescan& c : *t.scan) (c.number == t.sexchromosome ? sex : autosomes).push_back(c);
  // Replaces the peaks that panelsof() found with one model for the whole genome.
  p.peaks = significantpeaks(autosomes, model, marked5(t, model), drop);
  for (const markedpeak& pk : significantpeaks(sex, sexmodel, sex5, drop)) p.peaks.push_back(pk);
  // The sex chromosome's peaks were appended last and need not belong there: with sex chromosome
  // 3, peaks on 1, 7, 3 become 1, 3, 7. The stable sort keeps the order of peaks within a
  // chromosome.
  std::stable_sort(p.peaks.begin(), p.peaks.end(),
                   [](const markedpeak& a, const markedpeak& b) { return a.chromosome < b.chromosome; });
}

// Gives one panel per trait in the order of traits, on which effectsof() relies. The data and scan
// of each trait must be set, as both are dereferenced.
std::vector<plotpanel> panelsof(const std::vector<traitview>& traits, double drop) {
  std::vector<plotpanel> panels;
  for (const traitview& t : traits) {
    const std::string model = modelof(t);
    // Filled by position, so the order of these values must follow the order of the fields in
    // plotpanel.
    plotpanel p{t.data->name, t.scan, t.ad5, t.ad1, t.adi5, t.adi1,
                significantpeaks(*t.scan, model, marked5(t, model), drop)};
    // Runs after the panel has its peaks, because it overwrites them.
    if (t.sexchromosome > 0) sexpanel(t, model, drop, p);
    p.interaction = t.interaction;
    p.interactive = t.interactive;
    p.full5 = t.full5;
    p.full1 = t.full1;
    p.int5 = t.int5;
    p.int1 = t.int1;
    panels.push_back(p);
  }
  return panels;
}

// The class means at every significant peak of every trait, or at the
// positions asked for.
std::vector<originmeans> effectsof(const pictureoptions& o, const outputfile& file,
                                   const std::vector<traitview>& traits, const std::vector<plotpanel>& panels) {
  std::vector<originmeans> all;
  for (size_t k = 0; k < traits.size(); k++) {
    // Positions asked for replace the peaks altogether, and each is taken for every trait,
    // significant there or not.
    if (o.at.empty()) {
      for (const markedpeak& pk : panels[k].peaks) {
        originmeans m = meansat(file, *traits[k].data, pk.chromosome, pk.at);
        // The LOD and the model come from the marked peak, so the effects agree with the LOD
        // picture. For positions asked for, below, they stay as meansat() left them.
        m.lod = pk.lod;
        m.model = pk.model;
        all.push_back(m);
      }
    } else {
      for (const auto& [chromosome, position] : o.at)
        all.push_back(meansat(file, *traits[k].data, chromosome, gridposition(position, o.step)));
    }
  }
  return all;
}

// The file's bytes by its extension: a PNG image, a CSV table or SVG.
std::string effectsfile(const std::string& path, const std::vector<originmeans>& all, double step) {
  const std::string lower = [&] {
    std::string s = path;
    for (char& ch : s) ch = (char)std::tolower((unsigned char)ch);
    return s;
  }();
  // The length is tested first because size() - 4 would wrap around for a shorter name and
  // compare() would throw. The lower-case copy lets ".CSV" count as well.
  if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".csv") == 0) return originmeanstable(all, step);
  const std::string svg = effectplot(all, step);
  return pngname(path) ? svgtopng(svg, "the effect plot") : svg;
}

std::string modelwords(const std::string& model) { return model == "adi" ? "a + d + i" : "a + d"; }

// A threshold of the facts: three decimals, NA where the permutations gave none.
std::string thresholdtext(double v) { return std::isnan(v) ? "NA" : formatmessage("%.3f", v); }

// With --interactive and permutations, the fact of a trait's thresholds of
// lod_full and lod_int (those of the summary); none without thresholds.
void addinteractionfact(std::vector<std::pair<std::string, std::string>>& facts, const traitview& t) {
  // One known threshold is enough for the fact to appear; the others then read NA.
  if (!t.interaction || (std::isnan(t.full5) && std::isnan(t.full1) && std::isnan(t.int5) && std::isnan(t.int1)))
    return;
  facts.push_back({"Trait " + t.data->name + ", QTL \u00d7 " + t.interactive,
                   "genome-wide thresholds of lod_full 5% " + thresholdtext(t.full5) + ", 1% " +
                       thresholdtext(t.full1) + "; of lod_int 5% " + thresholdtext(t.int5) + ", 1% " +
                       thresholdtext(t.int1)});
}

// What the facts say of a trait's sex chromosome; empty without one.
std::string sexfacts(const traitview& t, const std::string& model) {
  if (t.sexchromosome <= 0) return "";
  const std::string sexmodel = t.sexmodel.empty() ? model : t.sexmodel;
  std::string value = formatmessage("; on the sex chromosome %c (chromosome %d) the %s model", t.sexletter,
                                    t.sexchromosome, modelwords(sexmodel).c_str());
  const double x5 = sexmodel == "adi" ? t.xadi5 : t.xad5, x1 = sexmodel == "adi" ? t.xadi1 : t.xad1;
  // Written where the sex chromosome's model has a 5% threshold of its own. Otherwise the text
  // ends after naming the model.
  if (!std::isnan(x5))
    value += formatmessage(", permuted apart: thresholds 5%% %.3f, 1%% %.3f (the ones before are the autosomes')",
                           x5, x1);
  return value;
}

// The general facts come first, then those of each trait, with its interaction thresholds directly
// after it. The page shows them in this order.
std::vector<std::pair<std::string, std::string>> factsof(const pictureoptions& o, const outputfile& file,
                                                         const std::vector<traitview>& traits) {
  std::vector<std::pair<std::string, std::string>> facts = {
      {"Output file", o.outputpath},
      {"Individuals", std::to_string(file.individuals) + " in the file"},
      {"Chromosomes", chromosomelist(file)},
      {"Permutations", o.permutations > 0 ? std::to_string(o.permutations) : "none (no thresholds)"}};
  for (const traitview& t : traits) {
    const std::string model = modelof(t);
    std::string value = std::to_string(t.data->y.size()) + " individuals; peaks of the " + modelwords(model) +
                        " model";
    // Without permutations the threshold is NaN and the clause is left out, where it would
    // otherwise print "nan".
    if (!std::isnan(marked5(t, model)))
      value += "; genome-wide thresholds 5% " + formatmessage("%.3f", marked5(t, model)) + ", 1% " +
               formatmessage("%.3f", marked1(t, model));
    value += sexfacts(t, model);
    facts.push_back({"Trait " + t.data->name, value});
    addinteractionfact(facts, t);
  }
  return facts;
}

report::page reportof(const pictureoptions& o, const outputfile& file, const std::vector<traitview>& traits,
                      const std::vector<plotpanel>& panels, const markermap* markers, const std::string& summary,
                      const std::string& peaks) {
  report::page page;
  page.title = "QTL scan of " + o.outputpath;
  page.facts = factsof(o, file, traits);
  page.summary = summary;
  page.peaks = peaks;
  // The zeros and the empty list ask for the default size and all chromosomes, so the report shows
  // the whole genome even where --chromosomes narrows the separate LOD picture.
  page.genome = lodplot(panels, o.step, {0, 0, {}, markers, {}});
  for (const outputchromosome& c : file.chromosomes) {
    if (c.positions() == 0) continue;
    // A chromosome 20 whose sex letter is X is called "20 (X)"; a letter of 0 adds nothing.
    const std::string name = std::to_string(c.number) + (c.sex ? std::string(" (") + c.sex + ")" : "");
    lodplotlayout zoom{0, 0, {c.number}, markers, "LOD on chromosome " + name};
    // The height grows with the number of traits, as each has its own panel: 320 for one trait,
    // 808 for three.
    zoom.height = (int)(66 + 10 + panels.size() * 244);
    page.chromosomes.push_back({"Chromosome " + name, lodplot(panels, o.step, zoom)});
  }
  // The report shows the effects at the significant peaks even when --at asks for other positions
  // in the effects files, so these are cleared in a copy of the options.
  pictureoptions peaksonly = o;
  peaksonly.at.clear();
  for (const originmeans& m : effectsof(peaksonly, file, traits, panels))
    page.effects.push_back({m.trait + ", chromosome " + std::to_string(m.chromosome), effectplot({m}, o.step)});
  return page;
}

}  // namespace

picturesetup preparepictures(const pictureoptions& o, const outputfile& file) {
  for (int c : o.chromosomes)
    if (!chromosomeof(file, c))
      throw inputerror(formatmessage("%s holds no grid positions of chromosome %d (--chromosomes)",
                                     o.outputpath.c_str(), c));
  for (const auto& [chromosome, position] : o.at) {
    const outputchromosome* c = chromosomeof(file, chromosome);
    const int p = gridposition(position, o.step);
    // The ends p0 and p1 both count as held. The test is on the rounded position: with a step of 2
    // and p1 at 50, 100.9 cM rounds to 50 and passes, while 101 cM rounds to 51 and is refused. A
    // null c is caught first, before its range is read.
    if (!c || p < c->p0 || p > c->p1)
      throw inputerror(formatmessage("%s holds no grid position %d:%.10g (--at): chromosome %d %s", o.outputpath.c_str(),
                                     chromosome, position, chromosome,
                                     c ? ("runs from " + tools::positiontext(c->p0, o.step, 9) + " to " +
                                          tools::positiontext(c->p1, o.step, 9))
                                             .c_str()
                                       : "has no grid positions"));
  }
  picturesetup setup;
  // Without a picture or report to draw, the map is not read, so a bad map file cannot stop such a
  // run.
  const bool drawing = !o.plotpath.empty() || !o.effectspaths.empty() || !o.reportpath.empty();
  // A map file takes precedence over the markers table. The table serves only with a step, since
  // its positions are in cM.
  if (drawing && !o.mappath.empty()) {
    setup.map = readmarkermap(o.mappath);
    setup.markers = true;
  } else if (drawing && o.markers && o.step > 0) {
    setup.map = markermapof(*o.markers);
    setup.markers = true;
  }
  return setup;
}

std::vector<picturefile> drawpictures(const pictureoptions& o, const picturesetup& setup, const outputfile& file,
                                      const std::vector<traitview>& traits, const std::string& summary,
                                      const std::string& peaks) {
  std::vector<picturefile> out;
  if (o.plotpath.empty() && o.effectspaths.empty() && o.reportpath.empty()) return out;
  // Null tells the drawing code that there are no markers, which an empty map would not make
  // plain.
  const markermap* markers = setup.markers ? &setup.map : nullptr;
  std::vector<plotpanel> panels = panelsof(traits, o.drop);
  // Must come before the first drawing, so that the marker names reach both the LOD picture and
  // the report.
  namepeaks(panels, o);
  if (!o.plotpath.empty()) {
    const std::string svg = lodplot(panels, o.step, {o.width, o.height, o.chromosomes, markers, {}});
    out.push_back({o.plotpath, pngname(o.plotpath) ? svgtopng(svg, "the picture") : svg, "picture"});
  }
  if (!o.effectspaths.empty()) {
    // Computed once for all the effects files, which differ just in format.
    const std::vector<originmeans> all = effectsof(o, file, traits, panels);
    for (const std::string& path : o.effectspaths) out.push_back({path, effectsfile(path, all, o.step), "effects"});
  }
  if (!o.reportpath.empty())
    out.push_back({o.reportpath, report::html(reportof(o, file, traits, panels, markers, summary, peaks)),
                   "report page"});
  return out;
}

}  // namespace scan
