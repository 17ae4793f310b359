/*
 * Selects the peaks to mark in a scan and estimates the trait's mean in each origin class at a
 * position. The model name chosen for the whole genome is passed on to the peak selection, which
 * reads the matching LOD. Class means come from weighted sums gathered over individuals and then
 * reduced to a mean and standard error. Their LOD and model stay unset here, and the table writes
 * NA for them unless the caller fills them in.
 */
#include "qtl/effects.h"

#include <algorithm>
#include <cmath>

#include "model/inputerror.h"
#include "outputfile/positions.h"

namespace scan {

// The order must match the index order of a record's four probabilities, because the table labels
// class k with entry k. The extern declaration in the header gives this const array external
// linkage.
const char* const ORIGINCLASSES[4] = {"11", "12", "21", "22"};

namespace {

// Sums over the individuals of one class: of the weights, their squares,
// and the weighted trait and squared trait.
struct classsums {
  double w = 0, w2 = 0, wy = 0, wyy = 0;
  int likeliest = 0;
};

// A class without weight keeps NaN for mean and standard error. Traits 1 and 3 with weight 1 each
// give mean 2, ss = 10 - 8 = 2, denominator 2 - 2/2 = 1 and a standard error of sqrt(2 * 2) / 2 =
// 1.
classmean finish(const classsums& s) {
  classmean m;
  m.weight = s.w;
  m.likeliest = s.likeliest;
  if (!(s.w > 0)) return m;
  m.mean = s.wy / s.w;
  // The variance with reliability weights; with equal weights the standard
  // error comes out as s / sqrt(n).
  const double denominator = s.w - s.w2 / s.w;
  // One individual holding all the weight makes the denominator 0 up to rounding; the standard
  // error then stays NaN.
  if (denominator > 1e-12 * s.w) {
    // Rounding can take the difference slightly below 0, which would make the square root NaN.
    const double ss = std::max(0.0, s.wyy - s.w * m.mean * m.mean);
    m.se = std::sqrt(ss / denominator * s.w2) / s.w;
  }
  return m;
}

}  // namespace

// A single position with an a + d + i LOD settles the model for every chromosome.
const char* markedmodel(const std::vector<chromosomescan>& cs) {
  for (const chromosomescan& c : cs)
    for (const positionfit& f : c.fits)
      if (!std::isnan(f.lod_adi)) return "adi";
  return "ad";
}

std::vector<markedpeak> significantpeaks(const std::vector<chromosomescan>& cs, const std::string& model,
                                         double threshold, double drop) {
  std::vector<markedpeak> out;
  if (std::isnan(threshold)) return out;
  const bool adi = model == "adi";
  for (const chromosomescan& c : cs) {
    const peak s = findpeak(c, drop, adi);
    if (!s.found) continue;
    const double lod = adi ? c.fits[s.at].lod_adi : c.fits[s.at].lod_ad;
    if (!(lod > threshold)) continue;
    markedpeak pk;
    pk.chromosome = c.number;
    // findpeak counts from the chromosome's first position, so index 5 with p0 = 10 is grid
    // position 15.
    pk.at = c.p0 + (int)s.at;
    pk.lower = c.p0 + (int)s.lower;
    pk.upper = c.p0 + (int)s.upper;
    pk.lod = lod;
    pk.model = adi ? "adi" : "ad";
    out.push_back(pk);
  }
  return out;
}

originmeans meansat(const outputfile& file, const traitdata& t, int chromosome, int position) {
  originmeans out;
  out.trait = t.name;
  out.chromosome = chromosome;
  out.position = position;
  const outputchromosome* c = nullptr;
  for (const outputchromosome& oc : file.chromosomes)
    if (oc.number == chromosome) c = &oc;
  if (!c || c->positions() == 0 || position < c->p0 || position > c->p1)
    throw inputerror(formatmessage("chromosome %d has no grid position %d", chromosome, position));
  out.sex = c->sex;
  std::array<classsums, 4> sums;
  for (size_t r = 0; r < t.y.size(); r++) {
    // Record numbers are the same for every chromosome, so the file must list its individuals in
    // the same order on each.
    const outputrecord& rec = c->records[(size_t)t.record[r]];
    if (rec.probs.empty()) continue;
    const std::array<double, 4>& p = rec.probs[(size_t)(position - c->p0)];
    const double total = p[0] + p[1] + p[2] + p[3];
    if (!(total > 0)) continue;
    size_t best = 0;
    for (size_t k = 0; k < 4; k++) {
      // Each individual contributes a total weight of 1: {0.2, 0.2, 0, 0} becomes 0.5 and 0.5.
      const double w = p[k] / total, y = t.y[r];
      sums[k].w += w;
      sums[k].w2 += w * w;
      sums[k].wy += w * y;
      sums[k].wyy += w * y * y;
      if (p[k] > p[best]) best = k;
    }
    sums[best].likeliest++;
  }
  for (size_t k = 0; k < 4; k++) out.classes[k] = finish(sums[k]);
  return out;
}

std::string originmeanstable(const std::vector<originmeans>& all, double step) {
  const int decimals = step > 0 ? tools::decimalsfor(step) : 0;
  auto number = [](double v, const char* fmt) {
    if (std::isnan(v)) return std::string("NA");
    return formatmessage(fmt, v);
  };
  std::string table = "trait,chromosome,position,model,lod,class,mean,se,weight,n\n";
  for (const originmeans& m : all) {
    std::string trait = m.trait;
    // A name with a comma, quote or line break would split the row, so it is quoted and its inner
    // quotes doubled: a"b becomes "a""b".
    if (trait.find_first_of(",\"\r\n") != std::string::npos) {
      std::string q = "\"";
      for (char ch : trait) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      trait = q + "\"";
    }
    for (size_t k = 0; k < 4; k++) {
      const classmean& c = m.classes[k];
      table += trait + "," + std::to_string(m.chromosome) + "," + tools::positiontext(m.position, step, decimals) +
               "," + (m.model.empty() ? "NA" : m.model) + "," + number(m.lod, "%.6f") + "," + ORIGINCLASSES[k] + "," +
               number(c.mean, "%.6g") + "," + number(c.se, "%.6g") + "," + number(c.weight, "%.6g") + "," +
               std::to_string(c.likeliest) + "\n";
    }
  }
  return table;
}

}  // namespace scan
