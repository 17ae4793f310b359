/*
 * Measures how much of the typed data the correction loop changed, and warns of markers and
 * individuals that stand out. counttyped() must see the genotypes before the loop alters them;
 * tabulate() then joins its counts with the logged changes into one row per marker and one per
 * individual. The two table functions and qcwarnings() read those rows. Rows are matched by index
 * with the counts and places they came from, so all must stem from the same run.
 */
#include "runrecord/qctables.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

typedgenotypes counttyped(const rundata& run) {
  typedgenotypes t;
  const size_t n = run.markerposes.size();
  t.typed.assign(n, 0);
  t.typedf2.assign(n, 0);
  t.alleles.resize(n);
  std::set<int> f2;
  // Membership in run.dous, not the generation number, decides who counts as F2.
  for (const individ* x : run.dous) f2.insert(x->id);
  for (int id : run.individer.numbers()) {
    const individ* x = run.individer[id];
    if (!x) continue;
    typedgenotypes::person p{id, x->crossgen, 0, f2.count(id) > 0};
    for (size_t k = 0; k < x->markerdata.size() && k < n; k++) {
      const genotype g = x->markerdata[k];
      // Missing means that both alleles are 0. A genotype with one known allele counts as typed,
      // and just that allele enters the marker's codes.
      if (g.first == 0 && g.second == 0) continue;
      p.typed++;
      t.typed[k]++;
      if (p.f2) t.typedf2[k]++;
      if (g.first) t.alleles[k].insert(g.first);
      if (g.second) t.alleles[k].insert(g.second);
    }
    t.people.push_back(p);
  }
  return t;
}

namespace {

// The first change of each individual and marker: its genotype before is the
// one read, so it tells whether the genotype was typed.
std::map<std::pair<int, unsigned int>, const genotypechange*> firstchanges(
    const std::vector<genotypechange>& changes) {
  std::map<std::pair<int, unsigned int>, const genotypechange*> first;
  // emplace() leaves an existing entry alone, so the earliest change wins, provided that changes
  // are in the order they were made. The pointers lead into changes, which must outlive the map.
  for (const genotypechange& c : changes) first.emplace(std::make_pair(c.id, c.marker), &c);
  return first;
}

}  // namespace

qctables tabulate(const typedgenotypes& before, const std::vector<genotypechange>& changes) {
  qctables t;
  for (size_t k = 0; k < before.typed.size(); k++) {
    qcrow r;
    r.key = (int)k;
    // A marker's share is measured among the F2, so its base is the F2 count; an individual's
    // base, below, is all its typed markers.
    r.typed = before.typedf2[k];
    t.markers.push_back(r);
  }
  std::map<int, size_t> row;
  for (const typedgenotypes::person& p : before.people) {
    qcrow r;
    r.key = p.id;
    r.typed = p.typed;
    row[p.id] = t.individuals.size();
    t.individuals.push_back(r);
  }
  std::map<int, bool> isf2;
  for (const typedgenotypes::person& p : before.people) isf2[p.id] = p.f2;
  for (const genotypechange& c : changes) {
    const bool cleared = clears(c);
    // These counts take every change, also repeated ones and those of individuals outside the F2,
    // so they can exceed the number of typed genotypes.
    if (c.marker < t.markers.size()) (cleared ? t.markers[c.marker].cleared : t.markers[c.marker].filled)++;
    auto at = row.find(c.id);
    if (at != row.end()) (cleared ? t.individuals[at->second].cleared : t.individuals[at->second].filled)++;
  }
  // Counts each pair of individual and marker once. A genotype 1/2 that is cleared and later
  // filled as 1/1 adds one to cleared, one to filled, but just one to changedtyped.
  for (const auto& [key, c] : firstchanges(changes)) {
    // A genotype that was missing at its first change was never typed, so filling it is no sign of
    // bad data.
    if (c->before[0] == 0 && c->before[1] == 0) continue;
    // Limited to the F2 to match the base of the marker's share.
    if (c->marker < t.markers.size() && isf2[c->id]) t.markers[c->marker].changedtyped++;
    auto at = row.find(c->id);
    if (at != row.end()) t.individuals[at->second].changedtyped++;
  }
  return t;
}

// Returns indices into rows, not their keys, and sets median even when nothing is flagged. Rows
// with nothing typed neither enter the median nor can be flagged.
std::vector<size_t> flagged(const std::vector<qcrow>& rows, double& median) {
  std::vector<double> shares;
  for (const qcrow& r : rows)
    if (r.typed > 0) shares.push_back(r.share());
  median = 0;
  std::vector<size_t> out;
  if (shares.empty()) return out;
  std::sort(shares.begin(), shares.end());
  const size_t h = shares.size() / 2;
  // For an even count the two middle values are averaged: 0.01, 0.02, 0.03 and 0.20 give 0.025.
  // With a FLAGFACTOR of 10 a share must then exceed 0.25, so 0.20 is not flagged. The fixed
  // FLAGSHARE matters when the median is near 0, where any small share would pass the other test.
  median = shares.size() % 2 ? shares[h] : (shares[h - 1] + shares[h]) / 2;
  for (size_t i = 0; i < rows.size(); i++)
    if (rows[i].typed > 0 && rows[i].share() > FLAGSHARE && rows[i].share() > FLAGFACTOR * median)
      out.push_back(i);
  return out;
}

std::string markerstable(const rundata& run, const markerplaces& places, const typedgenotypes& before,
                         const qctables& t) {
  // A run with a sex chromosome says of every marker's chromosome what it
  // is (A, or X or Z); one of autosomes keeps its columns.
  const int sex = run.options.sexchromosome;
  const char letter = run.options.zw ? 'Z' : 'X';
  std::string out = std::string("column,chromosome,") + (sex > 0 ? "chromosome_type," : "") +
                    "position_cm,typed,alleles,cleared,filled,share_changed\n";
  char line[256];
  // Runs over the columns of the genotype file, not the markers of the map, so the rows keep the
  // file's order and none is left out.
  for (size_t j = 0; j < run.markertranslation.size(); j++) {
    const int m = run.markertranslation[j];
    if (m <= 0 || (size_t)m > t.markers.size()) {
      // A column that is not on the map has empty place and allele fields and zero counts. Both
      // formats must have as many fields as their header: nine with chromosome_type, eight
      // without.
      std::snprintf(line, sizeof line, sex > 0 ? "%zu,,,,0,,0,0,0\n" : "%zu,,,0,,0,0,0\n", j + 1);
      out += line;
      continue;
    }
    const size_t k = (size_t)m - 1;
    std::string codes;
    for (int a : before.alleles[k]) {
      // Separated by semicolons, as a comma would start a new CSV field.
      if (!codes.empty()) codes += ';';
      codes += std::to_string(a);
    }
    const qcrow& r = t.markers[k];
    // Brings its own leading comma, so without a sex chromosome the field vanishes entirely.
    const std::string type =
        sex > 0 ? std::string(",") + (places.chromosome[k] == sex ? letter : 'A') : std::string();
    // The typed count here is of all individuals, unlike r.typed, which holds the F2 alone.
    std::snprintf(line, sizeof line, "%zu,%d%s,%.6g,%d,%s,%d,%d,%.6f\n", j + 1, places.chromosome[k], type.c_str(),
                  places.cm[k], before.typed[k], codes.c_str(), r.cleared, r.filled, r.share());
    out += line;
  }
  return out;
}

std::string individualstable(const typedgenotypes& before, const qctables& t,
                             const std::map<int, double>& logliks) {
  std::string out = "individual,generation,typed,cleared,filled,share_changed,loglik\n";
  char line[256];
  for (size_t i = 0; i < t.individuals.size(); i++) {
    // tabulate() adds its rows in the order of before.people, so index i is the same individual in
    // both; t must have been made from this before.
    const qcrow& r = t.individuals[i];
    std::snprintf(line, sizeof line, "%d,%d,%d,%d,%d,%.6f,", r.key, before.people[i].generation, r.typed,
                  r.cleared, r.filled, r.share());
    out += line;
    const auto ll = logliks.find(r.key);
    // An individual without a log-likelihood keeps the comma before it and ends in an empty field.
    if (ll != logliks.end()) {
      // As the console writes the log-likelihoods.
      std::snprintf(line, sizeof line, "%f", ll->second);
      out += line;
    }
    out += '\n';
  }
  return out;
}

namespace {

// "WHAT (more than 5 % and 10 times the median of M % of their OF changed):
// NOUN 5 (12.5 %), 9 (8.0 %)" for at most ten rows, then how many more.
std::string flaglist(const char* what, const char* of, const char* noun, const std::vector<qcrow>& rows,
                     const std::vector<size_t>& picked, double median, const std::vector<int>& names) {
  char text[160];
  std::snprintf(text, sizeof text, "%s (more than %g %% and %g times the median of %.1f %% of their %s changed): %s",
                what, 100 * FLAGSHARE, FLAGFACTOR, 100 * median, of, noun);
  std::string s = text;
  for (size_t i = 0; i < picked.size() && i < 10; i++) {
    // picked holds row indices, and names turns them into what the reader knows: file columns for
    // markers, ids for individuals.
    std::snprintf(text, sizeof text, "%s%d (%.1f %%)", i ? ", " : " ", names[picked[i]], 100 * rows[picked[i]].share());
    s += text;
  }
  if (picked.size() > 10) s += " and " + std::to_string(picked.size() - 10) + " more";
  return s;
}

}  // namespace

// Gives at most two lines, markers first, and none when nothing stands out.
std::vector<std::string> qcwarnings(const markerplaces& places, const qctables& t) {
  std::vector<std::string> lines;
  double median = 0;
  const std::vector<size_t> markers = flagged(t.markers, median);
  if (!markers.empty())
    lines.push_back(flaglist("likely bad markers", "typed F2", "columns", t.markers, markers, median,
                             places.column));
  // Overwrites median, so the line on markers has to be built before this call.
  const std::vector<size_t> people = flagged(t.individuals, median);
  std::vector<int> ids;
  for (const qcrow& r : t.individuals) ids.push_back(r.key);
  if (!people.empty())
    lines.push_back(flaglist("likely sample mix-ups", "typed markers", "individuals", t.individuals, people,
                             median, ids));
  return lines;
}
