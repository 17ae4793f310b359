// The program's map from the markers of the input.

#include "import/markers.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <numeric>
#include <unordered_map>

#include "import/textinput.h"
#include "model/inputerror.h"

namespace importer {

// Brings the spellings of one chromosome to one key, since all later comparisons are of plain
// strings: a "chr" prefix goes in either case, leading zeros go, and letters become upper case.
// "chr01" and "1" both give "1", and "chrx" gives "X".
std::string chromosomekey(std::string_view code) {
  std::string s(code);
  if (s.size() > 3 && lower(s.substr(0, 3)) == "chr") s.erase(0, 3);
  const bool digits = !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isdigit((unsigned char)c); });
  if (digits) {
    // A code of zeros only has no first non-zero digit and becomes "0", which classify leaves out.
    const size_t nz = s.find_first_not_of('0');
    return nz == std::string::npos ? "0" : s.substr(nz);
  }
  for (char& c : s) c = (char)toupper((unsigned char)c);
  return s;
}

// Throws at the first repeated name. The map's keys are views into the names held by `markers`, so
// that vector must not change while the map is in use.
void checkmarkernames(const std::vector<marker>& markers) {
  std::unordered_map<std::string_view, size_t> first;
  first.reserve(markers.size());
  for (size_t i = 0; i < markers.size(); i++) {
    // emplace leaves an existing entry alone, so on a repeat `seen.first` still points at the
    // first marker of that name, which the message cites.
    const auto seen = first.emplace(markers[i].name, i);
    if (!seen.second)
      throw inputerror(formatmessage(
          "%s: the marker %s is listed a second time (first at %s); every marker needs a "
          "name of its own",
          markers[i].where.c_str(), shown(markers[i].name).c_str(), markers[seen.first->second].where.c_str()));
  }
}

namespace {

enum class kind { numbered, named, sex, x, sexororganelle, contig };

// True for an empty key as well, so a caller that converts the key to a number has to test for
// empty first.
bool numbered(const std::string& key) {
  return std::all_of(key.begin(), key.end(), [](char c) { return isdigit((unsigned char)c); });
}

// The order of the tests decides. The named sex chromosome comes first, so naming "X" wins over
// the general refusal of X, and the codes in `sexkeys` are caught before they could pass as
// numbered autosomes. A name that is not a number counts as a chromosome only when selected;
// otherwise it is a contig.
kind classify(const std::string& key, const placementoptions& o) {
  if (!o.xkey.empty() && key == o.xkey) return kind::sex;
  if (key == "X") return kind::x;
  if (key == "Y" || key == "XY" || key == "MT" || key == "M" || key == "0" ||
      std::find(o.sexkeys.begin(), o.sexkeys.end(), key) != o.sexkeys.end())
    return kind::sexororganelle;
  if (numbered(key)) return kind::numbered;
  if (std::find(o.selected.begin(), o.selected.end(), key) != o.selected.end()) return kind::named;
  return kind::contig;
}

// Numbered chromosomes in the order of their numbers, then named ones in the
// order of the selection; the sex chromosome last.
bool before(const std::string& a, const std::string& b, const placementoptions& o) {
  // Two equal sex chromosome keys give false here, as std::sort requires of its comparison.
  if (!o.xkey.empty() && (a == o.xkey || b == o.xkey)) return b == o.xkey && a != o.xkey;
  const bool na = numbered(a), nb = numbered(b);
  if (na != nb) return na;
  // Keys carry no leading zeros, so the shorter number is the smaller one and equal lengths
  // compare as text: "9" comes before "10" without a conversion that could overflow.
  if (na) return a.size() != b.size() ? a.size() < b.size() : a < b;
  return std::find(o.selected.begin(), o.selected.end(), a) < std::find(o.selected.begin(), o.selected.end(), b);
}

// The markers of every chromosome that is kept, by key; the others counted.
std::map<std::string, std::vector<size_t>> keptchromosomes(const std::vector<marker>& markers,
                                                           const placementoptions& o, placement& p, notices& out) {
  std::map<std::string, std::vector<size_t>> kept;
  std::map<std::string, size_t> xcounts;
  // Entered with a count of 0 up front, so a code without markers still appears in the list.
  for (const std::string& key : o.sexkeys) p.afterx.push_back({key, 0});
  for (size_t i = 0; i < markers.size(); i++) {
    const marker& m = markers[i];
    const std::string key = chromosomekey(m.chromosome);
    const kind k = classify(key, o);
    if (k == kind::sex) {
      // Counted even when the marker is excluded, so that checksexchromosome can tell an absent
      // chromosome from one whose markers could not be placed. The sex chromosome is kept without
      // being in the selection.
      p.sexinput++;
      if (m.excluded)
        p.excluded++;
      else
        kept[key].push_back(i);
    } else if (k == kind::x) {
      p.xmarkers++;
      // Counted by the input's own spelling rather than the key, so "X" and "chrX" get a warning
      // each.
      xcounts[m.chromosome]++;
    } else if (k == kind::sexororganelle) {
      p.sexandorganelle++;
      for (auto& [after, count] : p.afterx)
        if (after == key) count++;
    } else if (k == kind::contig) {
      p.contigs++;
    } else if (!o.selected.empty() && std::find(o.selected.begin(), o.selected.end(), key) == o.selected.end()) {
      p.unselected++;
    } else if (m.excluded) {
      // Reached only after the selection test: an excluded marker on an unselected chromosome
      // counts as unselected, not here.
      p.excluded++;
    } else {
      kept[key].push_back(i);
    }
  }
  for (const auto& [name, count] : xcounts)
    out.warn((count == 1 ? std::string("the marker") : formatmessage("the %zu markers", count)) +
             " of the X chromosome (" + name + (count == 1 ? ") is" : ") are") +
             " left out: originprob does not analyse the X chromosome");
  for (const std::string& s : o.selected)
    if (!kept.count(s)) out.warn("--chromosomes names " + s + ", which holds no marker that could be kept");
  return kept;
}

}  // namespace

namespace {

// The positions of one chromosome's markers in cM; false when the genetic
// map has no points on it (the markers are then left out).
bool positions(const std::vector<marker>& markers, const std::vector<size_t>& which, const std::string& key,
               const placementoptions& o, std::vector<double>& cm, notices& out) {
  // On success `cm` runs parallel to `which`: cm[k] is the position of marker which[k].
  cm.clear();
  if (o.from == positionsource::column) {
    for (size_t i : which) cm.push_back(markers[i].cm * o.unit);
    return true;
  }
  // Both remaining sources work from base pairs, so a single marker without one stops the
  // conversion instead of being dropped.
  for (size_t i : which)
    if (markers[i].bp < 0)
      throw inputerror(formatmessage("%s: the marker %s has no base pair, so %s cannot place it",
                                     markers[i].where.c_str(), markers[i].name.c_str(),
                                     o.from == positionsource::rate ? "--cm-per-mb" : "--genetic-map"));
  if (o.from == positionsource::rate) {
    // The rate is per million base pairs: 2,500,000 bp at a rate of 1.2 gives 3 cM.
    for (size_t i : which) cm.push_back((double)markers[i].bp * o.rate / 1e6);
    return true;
  }
  // `which` is never empty, because keptchromosomes creates a list only by adding a marker to it.
  const std::string& name = markers[which[0]].chromosome;
  const auto points = o.map->points.find(key);
  if (points == o.map->points.end()) {
    out.warn(o.map->name + " does not cover chromosome " + name + ": " +
             (which.size() == 1 ? std::string("its marker is") : formatmessage("its %zu markers are", which.size())) +
             " left out");
    return false;
  }
  size_t outside = 0;
  for (size_t i : which) {
    bool past = false;
    cm.push_back(interpolate(points->second, markers[i].bp, past));
    outside += past;
  }
  if (outside > 0)
    out.warn(o.map->name +
             formatmessage(" does not cover all of chromosome %s (bp %lld to %lld): %zu of its markers ", name.c_str(),
                           points->second.front().first, points->second.back().first, outside) +
             (outside == 1 ? "lies past its ends and takes" : "lie past its ends and take") +
             " the position of the nearer end");
  return true;
}

// A position column of zeros is a column without positions.
void checkcolumn(const std::vector<placedchromosome>& chromosomes, const placementoptions& o) {
  if (o.from != positionsource::column) return;
  // One non-zero position on any placed chromosome is enough to accept the column.
  for (const placedchromosome& c : chromosomes)
    for (double x : c.cm)
      if (x != 0) return;
  throw inputerror(
      formatmessage("%s: the genetic position (cM) is 0 for every marker: the file holds physical "
                    "positions only; give a genetic map (--genetic-map FILE), a rate (--cm-per-mb RATE), "
                    "or, for a column of Morgans or cM, its unit (--cm-unit)",
                    o.columnsource.c_str()));
}

}  // namespace

std::vector<std::string> plinkcodesafter(const std::string& xkey) {
  // At most nine digits keeps both the conversion and the additions within a 32-bit long. For an X
  // of 20 the result is 21, 22 and 23.
  if (xkey.empty() || !numbered(xkey) || xkey.size() > 9) return {};
  const long n = std::stol(xkey);
  return {std::to_string(n + 1), std::to_string(n + 2), std::to_string(n + 3)};
}

namespace {

// The sex chromosome named must be there, with a marker placed.
void checksexchromosome(const std::vector<marker>& markers, const placement& p, const placementoptions& o) {
  if (o.xkey.empty() || p.sexchromosome >= 0) return;
  if (p.sexinput == 0) {
    std::vector<std::string> names;
    // Collects up to thirteen different names although twelve are printed; the thirteenth only
    // shows that the list needs its ", ...".
    for (const marker& m : markers)
      if (names.size() <= 12 && std::find(names.begin(), names.end(), m.chromosome) == names.end())
        names.push_back(m.chromosome);
    std::string list;
    for (size_t k = 0; k < names.size() && k < 12; k++) list += (k ? ", " : "") + names[k];
    throw inputerror(o.columnsource + ": --x-chromosome names " + o.xkey +
                     ", but no marker lies on a chromosome of that name (the input's chromosomes: " + list +
                     (names.size() > 12 ? ", ...)" : ")"));
  }
  // Markers were found on the chromosome, but all were excluded or the genetic map has no points
  // for it.
  throw inputerror(o.columnsource + ": --x-chromosome names " + o.xkey +
                   (p.sexinput == 1
                        ? std::string(", but its marker cannot be placed (see the warnings)")
                        : formatmessage(", but none of its %zu markers can be placed (see the warnings)", p.sexinput)));
}

}  // namespace

namespace {

// PLINK numbers the X right after the autosomes: its codes for Y, XY and MT
// apply only where every other numbered chromosome of the input (one at
// least) lies below the X.
bool plinknumbering(const std::vector<marker>& markers, const placementoptions& o) {
  bool below = false;
  for (const marker& m : markers) {
    const std::string key = chromosomekey(m.chromosome);
    if (!numbered(key) || key == o.xkey || std::find(o.sexkeys.begin(), o.sexkeys.end(), key) != o.sexkeys.end())
      continue;
    const bool lower = key.size() != o.xkey.size() ? key.size() < o.xkey.size() : key < o.xkey;
    // With an X of 5 and chromosomes 1 to 10, the codes 6 to 8 are skipped above, but 9 lies
    // beyond the X and settles that this is not PLINK's numbering.
    if (!lower) return false;
    below = true;
  }
  return below;
}

}  // namespace

placement placemarkers(const std::vector<marker>& markers, const placementoptions& given, notices& out) {
  placementoptions o = given;
  // Cleared in the local copy before any marker is classified, so these codes then count as
  // ordinary numbered chromosomes and `afterx` stays empty.
  if (!o.sexkeys.empty() && !plinknumbering(markers, o)) o.sexkeys.clear();
  placement p;
  const std::map<std::string, std::vector<size_t>> kept = keptchromosomes(markers, o, p, out);
  std::vector<std::string> keys;
  for (const auto& entry : kept) keys.push_back(entry.first);
  // The map iterates in text order, with "10" before "2", so the keys are sorted again into the
  // program's order.
  std::sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) { return before(a, b, o); });
  for (const std::string& key : keys) {
    const std::vector<size_t>& which = kept.at(key);
    placedchromosome c;
    c.key = key;
    std::vector<double> cm;
    if (!positions(markers, which, key, o, cm, out)) {
      p.unmapped += which.size();
      continue;
    }
    // Along the chromosome by position; markers at one position keep their file order.
    std::vector<size_t> order(which.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cm[a] < cm[b]; });
    // `order` holds places within `which`, so which[k] turns them back into indices into
    // `markers`.
    for (size_t k : order) {
      c.markers.push_back(which[k]);
      c.cm.push_back(cm[k]);
    }
    p.placed += c.markers.size();
    // Must come before the push_back: the current size is the index this chromosome is about to
    // get.
    if (key == o.xkey) p.sexchromosome = (long)p.chromosomes.size();
    p.chromosomes.push_back(std::move(c));
  }
  // Runs before the general test for no markers, so that a wrongly named sex chromosome gets the
  // more specific message.
  checksexchromosome(markers, p, o);
  if (p.placed == 0)
    throw inputerror(o.columnsource +
                     ": no marker is left to convert: every marker lies on a chromosome that is left out (see the "
                     "warnings, --chromosomes and --x-chromosome)");
  // Needs at least one placed marker, which the test above ensures; with an empty list it would
  // blame a column of zeros.
  checkcolumn(p.chromosomes, o);
  return p;
}

}  // namespace importer
