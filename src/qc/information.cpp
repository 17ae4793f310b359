/*
 * Turns the origin probabilities of an output file into two quality reports, each computed as
 * numbers first and then written as CSV text. One path averages an entropy measure over the
 * records at each grid position of a chromosome. The other sums the shifts in probability between
 * neighbouring positions for each individual and flags totals that stand far above the median.
 * Counts keep one cell per chromosome in file order, so the crossover table must be given the same
 * file that the counts came from.
 */
#include "qc/information.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "outputfile/positions.h"

namespace qc {

// With p = {0.5, 0.5, 0, 0} the entropy is log 2: four classes give 1 - 1/2 = 0.5, two classes
// give 0. `classes` must be at least 2, since log 1 would make the divisor 0. The clamp matters
// when more than two probabilities are positive with two classes, where the entropy can exceed log
// 2.
double information(const std::array<double, 4>& p, int classes) {
  double h = 0;
  for (double v : p)
    if (v > 0) h -= v * std::log(v);
  return std::clamp(1 - h / std::log((double)classes), 0.0, 1.0);
}

std::vector<infoplot::chromosomeinfo> informationcontent(const outputfile& file) {
  std::vector<infoplot::chromosomeinfo> out;
  for (const outputchromosome& c : file.chromosomes) {
    infoplot::chromosomeinfo ci;
    ci.number = c.number;
    ci.p0 = c.p0;
    ci.sex = c.sex;
    const int classes = originclasses(c);
    ci.information.assign((size_t)c.count, 0);
    ci.certain.assign((size_t)c.count, 0);
    int used = 0;
    for (const outputrecord& r : c.records) {
      // Skipped records do not enter `used` either, so the means and shares below are over the
      // records that contributed.
      if (r.probs.size() != (size_t)c.count) continue;
      used++;
      for (size_t i = 0; i < r.probs.size(); i++) {
        ci.information[i] += information(r.probs[i], classes);
        if (*std::max_element(r.probs[i].begin(), r.probs[i].end()) > CERTAIN) ci.certain[i] += 1;
      }
    }
    for (size_t i = 0; i < ci.information.size(); i++) {
      // Without a usable record the curves read 0, not NaN.
      ci.information[i] = used ? ci.information[i] / used : 0;
      ci.certain[i] = used ? ci.certain[i] / used : 0;
    }
    out.push_back(ci);
  }
  return out;
}

namespace {

// The gametes whose changes count: both on an autosome, on the sex
// chromosome the one from the homogametic parent (the dam under XY, the sire
// under ZW).
struct gametes {
  bool first = true, second = true;
};
gametes counted(char sex) {
  if (sex == 'X') return {false, true};
  if (sex == 'Z') return {true, false};
  return {};
}

// Going from {1, 0, 0, 0} to {0, 0, 0, 1} moves both gametes by 1: 2 changes on an autosome, 1 on
// a sex chromosome. Fewer than two positions give 0.
double changes(const outputrecord& r, gametes g) {
  double n = 0;
  for (size_t i = 1; i < r.probs.size(); i++) {
    const std::array<double, 4>& a = r.probs[i - 1];
    const std::array<double, 4>& b = r.probs[i];
    const double first = std::fabs((b[0] + b[1]) - (a[0] + a[1]));
    const double second = std::fabs((b[0] + b[2]) - (a[0] + a[2]));
    n += g.first && g.second ? first + second : g.first ? first : second;
  }
  return n;
}

// Takes a copy because it sorts. An even count averages the middle two: {1, 2, 4, 9} gives (2 + 4)
// / 2 = 3.
double medianof(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

}  // namespace

std::vector<crossovers> expectedcrossovers(const outputfile& file, double& median) {
  std::vector<crossovers> out;
  // Maps an individual's id to its index in `out`; an index stays valid when push_back moves the
  // elements, a pointer would not.
  std::map<int, size_t> row;
  for (size_t k = 0; k < file.chromosomes.size(); k++) {
    for (const outputrecord& r : file.chromosomes[k].records) {
      auto at = row.find(r.id);
      if (at == row.end()) {
        at = row.emplace(r.id, out.size()).first;
        crossovers c;
        c.id = r.id;
        // NaN keeps a chromosome without probabilities apart from one with 0 changes; the total
        // adds only computed values, so it never picks up this NaN.
        c.perchromosome.assign(file.chromosomes.size(), NAN);
        out.push_back(c);
      }
      crossovers& c = out[at->second];
      if (r.probs.empty()) continue;  // not a number on this chromosome, or no positions
      c.perchromosome[k] = changes(r, counted(file.chromosomes[k].sex));
      c.total += c.perchromosome[k];
    }
  }
  std::vector<double> totals;
  for (const crossovers& c : out) totals.push_back(c.total);
  median = medianof(totals);
  // Needs the median of all totals, hence the second pass. With a median of 1 the total must
  // exceed 4 (the fixed margin decides), with a median of 10 it must exceed 20 (the factor
  // decides); the two limits meet at 3.
  for (crossovers& c : out) c.flagged = c.total > FLAGFACTOR * median && c.total > median + FLAGEXTRA;
  return out;
}

std::string informationtable(const std::vector<infoplot::chromosomeinfo>& info, double step) {
  // A file with a sex chromosome says of every chromosome what it is; one of
  // autosomes keeps its columns.
  const bool typed = std::any_of(info.begin(), info.end(), [](const infoplot::chromosomeinfo& c) { return c.sex; });
  std::string out = typed ? "chromosome,chromosome_type,position,information,share_certain\n"
                          : "chromosome,position,information,share_certain\n";
  const int decimals = step > 0 ? tools::decimalsfor(step) : 0;
  char line[160];
  for (const infoplot::chromosomeinfo& c : info) {
    const std::string chromosome =
        std::to_string(c.number) + (typed ? std::string(",") + (c.sex ? c.sex : 'A') : std::string());
    for (size_t i = 0; i < c.information.size(); i++) {
      std::snprintf(line, sizeof line, "%s,%s,%.6f,%.6f\n", chromosome.c_str(),
                    tools::positiontext(c.p0 + (int)i, step, decimals).c_str(), c.information[i], c.certain[i]);
      out += line;
    }
  }
  return out;
}

std::string crossovertable(const outputfile& file, const std::vector<crossovers>& counts) {
  std::string out = "individual";
  for (const outputchromosome& c : file.chromosomes)
    out += ",chr_" + std::to_string(c.number) + (c.sex ? std::string("_") + c.sex : std::string());
  out += ",total,flagged\n";
  char cell[64];
  for (const crossovers& c : counts) {
    out += std::to_string(c.id);
    for (double v : c.perchromosome) {
      // An empty cell still writes its comma, so the later columns stay under their headings.
      if (std::isnan(v)) {
        out += ",";
      } else {
        std::snprintf(cell, sizeof cell, ",%.4f", v);
        out += cell;
      }
    }
    std::snprintf(cell, sizeof cell, ",%.4f,%s\n", c.total, c.flagged ? "yes" : "no");
    out += cell;
  }
  return out;
}

}  // namespace qc
