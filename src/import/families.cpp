// The program's pedigree from the parent links of the input.

#include "import/families.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "import/textinput.h"
#include "model/individ.h"
#include "model/inputerror.h"

namespace importer {

size_t pedigreeplan::count(int generation) const {
  return (size_t)std::count_if(people.begin(), people.end(),
                               [&](const person& p) { return p.generation == generation; });
}

namespace {

std::string keyof(const std::string& family, const std::string& id) { return family + '\x1f' + id; }

std::string nameof(const person& p) { return p.family.empty() ? p.id : p.id + " (family " + p.family + ")"; }

// The people of the pedigree, found by (family, id) or by id alone.
struct registry {
  std::vector<person> people;
  std::unordered_map<std::string, size_t> bykey;
  std::unordered_multimap<std::string, size_t> byid;

  size_t add(person p) {
    bykey.emplace(keyof(p.family, p.id), people.size());
    byid.emplace(p.id, people.size());
    people.push_back(std::move(p));
    return people.size() - 1;
  }
  // The person (family, id); by id alone when the family is not given or
  // not found. -1 when there is none, -2 when the id stands in several families.
  long find(const std::string& family, const std::string& id) const {
    const auto k = bykey.find(keyof(family, id));
    if (k != bykey.end()) return (long)k->second;
    const auto range = byid.equal_range(id);
    if (range.first == range.second) return -1;
    return std::next(range.first) == range.second ? (long)range.first->second : -2;
  }
};

void collectpeople(registry& r, const std::vector<individual>& pedigree) {
  for (const individual& i : pedigree) {
    const auto seen = r.bykey.find(keyof(i.family, i.id));
    if (seen != r.bykey.end())
      throw inputerror(formatmessage("%s: the individual %s is listed a second time (first at %s)", i.where.c_str(),
                                     shown(nameof(r.people[seen->second])).c_str(),
                                     r.people[seen->second].where.c_str()));
    person p;
    p.family = i.family;
    p.id = i.id;
    p.sex = i.sex;
    p.linetext = i.line;
    p.implicit = i.implicit;
    p.where = i.where;
    r.add(std::move(p));
  }
}

// Parents are found in the individual's own family; a parent that is not
// listed becomes an untyped individual of its own.
void linkparents(registry& r, const std::vector<individual>& pedigree, pedigreeplan& plan) {
  for (size_t k = 0; k < pedigree.size(); k++) {
    const individual& i = pedigree[k];
    for (int role = 0; role < 2; role++) {
      const std::string& id = role == 0 ? i.father : i.mother;
      if (id.empty()) continue;
      auto found = r.bykey.find(keyof(i.family, id));
      size_t at;
      if (found != r.bykey.end()) {
        at = found->second;
      } else {
        person p;
        p.family = i.family;
        p.id = id;
        p.sex = role == 0 ? 1 : 2;
        p.parentonly = true;
        p.where = "named as a parent at " + i.where;
        at = r.add(std::move(p));
        plan.parentsonly++;
      }
      (role == 0 ? r.people[k].father : r.people[k].mother) = (long)at;
    }
  }
}

const char* generationname(int g) { return g == 0 ? "a founder" : g == 1 ? "an F1" : g == 2 ? "an F2" : "unplaced"; }

void classify(std::vector<person>& people) {
  for (person& p : people)
    if (p.father < 0 && p.mother < 0) p.generation = 0;
  for (int g = 1; g <= 2; g++)
    for (person& p : people)
      if (p.generation < 0 && p.father >= 0 && p.mother >= 0 && people[(size_t)p.father].generation == g - 1 &&
          people[(size_t)p.mother].generation == g - 1)
        p.generation = g;
}

// Individuals that fit none of the three generations are refused, all at once.
void refuseunplaced(const std::vector<person>& people) {
  std::string list;
  size_t n = 0;
  for (const person& p : people) {
    if (p.generation >= 0) continue;
    std::string why;
    if (p.father < 0 || p.mother < 0)
      why = "only one parent is known";
    else
      why = std::string("its parents are ") + generationname(people[(size_t)p.father].generation) + " and " +
            generationname(people[(size_t)p.mother].generation);
    list += (n++ ? "; " : "") + shown(nameof(p)) + " (" + p.where + "): " + why;
  }
  if (n == 0) return;
  throw inputerror(formatmessage("%zu individual%s of the pedigree fit%s none of the generations (a founder has no "
                                 "parents, an F1 two founder parents, an F2 two F1 parents): ",
                                 n, n == 1 ? "" : "s", n == 1 ? "s" : "") +
                   list);
}

}  // namespace

namespace {

// Every sample is an individual of the pedigree; those that are not are
// refused, all at once.
void matchsamples(registry& r, const std::vector<individual>& samples, const pedigreesources& src) {
  if (src.bysampleorder) {
    for (size_t s = 0; s < samples.size(); s++) r.people[s].sample = (long)s;
    return;
  }
  std::string missing;
  size_t nmissing = 0;
  for (size_t s = 0; s < samples.size(); s++) {
    const individual& i = samples[s];
    const long at = r.find(i.family, i.id);
    if (at == -2)
      throw inputerror(
          formatmessage("%s: the sample %s matches individuals of several families of %s; give the "
                        "pedigree a family column",
                        i.where.c_str(), shown(i.id).c_str(), src.pedigree.c_str()));
    if (at == -1) {
      if (nmissing++ < 20) missing += (nmissing > 1 ? ", " : "") + shown(i.id);
      continue;
    }
    person& p = r.people[(size_t)at];
    if (p.sample >= 0)
      throw inputerror(formatmessage("%s: the sample %s is the individual %s of %s, as is sample %s", i.where.c_str(),
                                     shown(i.id).c_str(), shown(nameof(p)).c_str(), src.pedigree.c_str(),
                                     shown(samples[(size_t)p.sample].id).c_str()));
    p.sample = (long)s;
    if (p.family.empty()) p.family = i.family;
  }
  if (nmissing > 0)
    throw inputerror(formatmessage("%s: %zu sample%s %s missing from the pedigree %s: ", src.samples.c_str(), nmissing,
                                   nmissing == 1 ? "" : "s", nmissing == 1 ? "is" : "are", src.pedigree.c_str()) +
                     missing + (nmissing > 20 ? ", ..." : ""));
}

// The founder lines: the pedigree's own, replaced by those of --lines; names
// turned into 1 or 2 by --line. A founder without a line is refused.
void applylinetable(registry& r, const lineoptions& o, pedigreeplan& plan, notices& out) {
  size_t unknown = 0;
  std::string first;
  for (const lineentry& e : o.table) {
    const long at = r.find(e.family, e.id);
    if (at == -2)
      throw inputerror(formatmessage("%s: the id %s stands in several families; give the table a family column",
                                     e.where.c_str(), shown(e.id).c_str()));
    if (at == -1) {
      if (unknown++ == 0) first = e.where + " (" + shown(e.id) + ")";
      continue;
    }
    r.people[(size_t)at].linetext = e.line;
    plan.fromlines++;
  }
  if (unknown > 0)
    out.warn(formatmessage("%zu individual%s of the table of lines %s not in the pedigree and %s passed over; the "
                           "first: ",
                           unknown, unknown == 1 ? "" : "s", unknown == 1 ? "is" : "are", unknown == 1 ? "is" : "are") +
             first);
}

void resolvelines(std::vector<person>& people, const lineoptions& o) {
  std::string without, unnamed;
  size_t nwithout = 0, nunnamed = 0;
  for (person& p : people) {
    if (p.generation != 0) continue;
    if (p.linetext == "1" || p.linetext == "2") {
      p.line = p.linetext[0] - '0';
      continue;
    }
    for (const auto& [name, line] : o.names)
      if (name == p.linetext) p.line = line;
    if (p.line) continue;
    if (p.linetext.empty()) {
      if (nwithout++ < 20) without += (nwithout > 1 ? ", " : "") + shown(nameof(p)) + " (" + p.where + ")";
    } else if (nunnamed++ < 20) {
      unnamed += (nunnamed > 1 ? ", " : "") + shown(nameof(p)) + " (line " + shown(p.linetext) + ")";
    }
  }
  if (nwithout > 0)
    throw inputerror(formatmessage("%zu founder%s without a line (give it in a line column of the pedigree or with "
                                   "--lines FILE): ",
                                   nwithout, nwithout == 1 ? "" : "s") +
                     without + (nwithout > 20 ? ", ..." : ""));
  if (nunnamed > 0)
    throw inputerror(formatmessage("%zu founder%s with a line that is neither 1 nor 2 nor named by --line NAME=1|2: ",
                                   nunnamed, nunnamed == 1 ? "" : "s") +
                     unnamed + (nunnamed > 20 ? ", ..." : ""));
}

}  // namespace

namespace {

// The user's own numbers when every id of the input is a whole number from 1
// to INDCAP - 1 and no two are the same (the converter's own individuals then
// take the numbers after the largest); else 1, 2, 3, ... in pedigree order.
bool keepnumbers(std::vector<person>& people) {
  std::vector<long long> numbers(people.size(), 0);
  long long largest = 0;
  for (size_t k = 0; k < people.size(); k++) {
    if (people[k].implicit) continue;
    const std::string& id = people[k].id;
    long long v;
    if (id.find_first_not_of("0123456789") != std::string::npos || !parseinteger(id, v) || v < 1 || v >= INDCAP)
      return false;
    numbers[k] = v;
    largest = std::max(largest, v);
  }
  std::vector<long long> sorted;
  for (size_t k = 0; k < people.size(); k++)
    if (!people[k].implicit) sorted.push_back(numbers[k]);
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
  for (size_t k = 0; k < people.size(); k++)
    if (people[k].implicit) numbers[k] = ++largest;
  if (largest >= INDCAP) return false;
  for (size_t k = 0; k < people.size(); k++) people[k].number = (int)numbers[k];
  return true;
}

void number(pedigreeplan& plan) {
  if (plan.people.size() >= (size_t)INDCAP)
    throw inputerror(formatmessage("the pedigree holds %zu individuals, more than the %d that originprob can number",
                                   plan.people.size(), INDCAP - 1));
  plan.renumbered = !keepnumbers(plan.people);
  if (plan.renumbered)
    for (size_t k = 0; k < plan.people.size(); k++) plan.people[k].number = (int)k + 1;
}

}  // namespace

namespace {

constexpr size_t ELDERS = 6;  // founder and F1 lines of a block: 2 founders and 4 F1 in the program's layout

// Fills a block's six founder and F1 lines: with full sibs of its F1, then
// by listing its F1 (or, in a block without F1, its founders) once more in turn.
void fillelders(familyblock& b, const std::vector<person>& people, const std::vector<size_t>& sibs) {
  for (size_t s : sibs)
    if (b.elders.size() < ELDERS && std::find(b.elders.begin(), b.elders.end(), s) == b.elders.end())
      b.elders.push_back(s);
  std::vector<size_t> again;
  for (size_t e : b.elders)
    if (people[e].generation == 1) again.push_back(e);
  if (again.empty()) again = b.elders;
  for (size_t k = 0; b.elders.size() < ELDERS; k++) b.elders.push_back(again[k % again.size()]);
}

void addonce(std::vector<size_t>& v, long x) {
  if (x >= 0 && std::find(v.begin(), v.end(), (size_t)x) == v.end()) v.push_back((size_t)x);
}

// The F1 with the same two parents as `p`, in pedigree order.
std::vector<size_t> fullsibs(const std::vector<person>& people, const std::vector<std::vector<size_t>>& children,
                             const person& p) {
  std::vector<size_t> out;
  if (p.father < 0) return out;
  for (size_t c : children[(size_t)p.father])
    if (people[c].generation == 1 && people[c].mother == p.mother) out.push_back(c);
  return out;
}

// One block per F2 family (one pair of F1 parents, in the order of their
// first F2): grandparents, parents, the F2.
void f2blocks(pedigreeplan& plan, const std::vector<std::vector<size_t>>& children, std::vector<bool>& listed) {
  const std::vector<person>& people = plan.people;
  std::map<std::pair<long, long>, size_t> family;
  for (size_t k = 0; k < people.size(); k++) {
    if (people[k].generation != 2) continue;
    const auto key = std::make_pair(people[k].father, people[k].mother);
    auto at = family.find(key);
    if (at == family.end()) {
      at = family.emplace(key, plan.blocks.size()).first;
      familyblock b;
      const person &sire = people[(size_t)key.first], &dam = people[(size_t)key.second];
      for (long g : {sire.father, sire.mother, dam.father, dam.mother}) addonce(b.elders, g);
      addonce(b.elders, key.first);
      addonce(b.elders, key.second);
      std::vector<size_t> sibs = fullsibs(people, children, sire);
      for (size_t s : fullsibs(people, children, dam)) sibs.push_back(s);
      fillelders(b, people, sibs);
      plan.blocks.push_back(std::move(b));
    }
    plan.blocks[at->second].offspring.push_back(k);
  }
  plan.f2families = plan.blocks.size();
  for (const familyblock& b : plan.blocks) {
    for (size_t e : b.elders) listed[e] = true;
    for (size_t o : b.offspring) listed[o] = true;
  }
}

// Blocks without F2 for the founders and F1 that no F2 family lists: F1
// with their parents, four at a time, then the founders, six at a time.
void restblocks(pedigreeplan& plan, std::vector<bool>& listed) {
  const std::vector<person>& people = plan.people;
  std::map<std::pair<long, long>, std::vector<size_t>> f1s;
  std::vector<std::pair<long, long>> order;
  for (size_t k = 0; k < people.size(); k++) {
    if (listed[k] || people[k].generation != 1) continue;
    const auto key = std::make_pair(people[k].father, people[k].mother);
    if (!f1s.count(key)) order.push_back(key);
    f1s[key].push_back(k);
  }
  for (const auto& key : order) {
    const std::vector<size_t>& sibs = f1s[key];
    for (size_t at = 0; at < sibs.size(); at += ELDERS - 2) {
      familyblock b;
      addonce(b.elders, key.first);
      addonce(b.elders, key.second);
      for (size_t k = at; k < sibs.size() && k < at + ELDERS - 2; k++) addonce(b.elders, (long)sibs[k]);
      fillelders(b, people, {});
      for (size_t e : b.elders) listed[e] = true;
      plan.blocks.push_back(std::move(b));
    }
  }
  familyblock b;
  for (size_t k = 0; k < people.size(); k++) {
    if (listed[k]) continue;
    b.elders.push_back(k);
    if (b.elders.size() == ELDERS) {
      plan.blocks.push_back(b);
      b.elders.clear();
    }
  }
  if (!b.elders.empty()) {
    fillelders(b, people, {});
    plan.blocks.push_back(b);
  }
}

}  // namespace

namespace {

void warnuntyped(pedigreeplan& plan, notices& out) {
  std::string names;
  for (const person& p : plan.people) {
    if (p.sample >= 0 || p.implicit) continue;
    if (plan.untyped++ < 10) names += (plan.untyped > 1 ? ", " : "") + shown(nameof(p));
  }
  if (plan.untyped == 0) return;
  out.warn(formatmessage("%zu individual%s of the pedigree %s no genotypes and %s analysed as untyped: ", plan.untyped,
                         plan.untyped == 1 ? "" : "s", plan.untyped == 1 ? "has" : "have",
                         plan.untyped == 1 ? "is" : "are") +
           names + (plan.untyped > 10 ? ", ..." : ""));
}

// originprob takes the parent of sex code 1 as the sire wherever the two
// parents' codes differ: a father recorded as female with a mother recorded
// as male would be taken as the dam.
void warnsexes(const pedigreeplan& plan, notices& out) {
  size_t n = 0;
  std::string first;
  for (const person& p : plan.people) {
    if (p.father < 0 || p.mother < 0) continue;
    const person &f = plan.people[(size_t)p.father], &m = plan.people[(size_t)p.mother];
    if (f.sex == 2 && m.sex == 1 && n++ == 0)
      first = shown(nameof(p)) + " (" + p.where + "): its father " + shown(f.id) +
              " is recorded as female and its "
              "mother " +
              shown(m.id) + " as male";
  }
  if (n == 0) return;
  out.warn(first + formatmessage("%s; originprob takes the parent recorded as male as the sire, so the origins "
                                 "through sire and dam are exchanged there",
                                 n > 1 ? formatmessage(" (and %zu more like that)", n - 1).c_str() : ""));
}

}  // namespace

pedigreeplan planpedigree(const std::vector<individual>& pedigree, const std::vector<individual>& samples,
                          const pedigreesources& sources, const lineoptions& lines, notices& out) {
  pedigreeplan plan;
  registry r;
  collectpeople(r, pedigree);
  linkparents(r, pedigree, plan);
  matchsamples(r, samples, sources);
  applylinetable(r, lines, plan, out);
  plan.people = std::move(r.people);
  classify(plan.people);
  refuseunplaced(plan.people);
  resolvelines(plan.people, lines);
  number(plan);
  std::vector<std::vector<size_t>> children(plan.people.size());
  for (size_t k = 0; k < plan.people.size(); k++)
    if (plan.people[k].father >= 0) children[(size_t)plan.people[k].father].push_back(k);
  std::vector<bool> listed(plan.people.size(), false);
  f2blocks(plan, children, listed);
  restblocks(plan, listed);
  warnuntyped(plan, out);
  warnsexes(plan, out);
  return plan;
}

}  // namespace importer
