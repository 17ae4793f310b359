// The pedigree reader: family blocks of two founders, four F1 and N F2.

#include <array>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "input/readers.h"
#include "model/globals.h"

namespace {

bool blank(const char* s) {
  for (; *s; s++)
    if (!isspace((unsigned char)*s)) return false;
  return true;
}

// A skipped line as a message shows it: without its line end, at most 60
// characters, printable.
std::string shown(const char* s) {
  std::string t;
  for (; *s && *s != '\n' && *s != '\r' && t.size() < 60; s++)
    t.push_back(isprint((unsigned char)*s) ? *s : '?');
  return t;
}

// One F2 record, for the checks of the family structure after the reading.
struct f2record {
  int id, parent1, parent2;  // the numbers of columns 1 to 3
  long line;
  size_t family;
};

// An individual whose parents were not both listed when its record was read.
struct earlychild {
  int id, parent;
  long line;
};

const char* const BLOCKHINT =
    "is the number of F2 given for its family, or for the family before it, right?";

// The structure checks: warnings, the reading itself is done.
void checkfamilies(const rundata& run, const char* name, const std::vector<std::array<int, 4>>& f1s,
                   const std::vector<f2record>& f2s,
                   const std::unordered_map<int, long>& elders,
                   const std::vector<earlychild>& early) {
  firstcase before;
  for (const earlychild& e : early) {
    const individ* parent = run.individer[e.parent];
    if (parent->pedline == 0) continue;  // never listed: an unknown animal
    if (before.add())
      before.text = formatmessage(
          "%s, line %ld: individual %d is listed before its parent %d (line %ld), so its sire "
          "and dam cannot be told apart by their sex codes; list parents before their offspring",
          name, e.line, e.id, e.parent, parent->pedline);
  }
  before.report(run.options);

  firstcase noparents, notf1, elder, twice;
  std::unordered_map<int, long> f2lines;
  for (const f2record& r : f2s) {
    if (r.parent1 <= 0 || r.parent2 <= 0) {
      if (noparents.add())
        noparents.text = formatmessage(
            "%s, line %ld: the F2 individual %d has no two known parents (%d and %d); %s", name,
            r.line, r.id, r.parent1, r.parent2, BLOCKHINT);
    } else {
      const std::array<int, 4>& f1 = f1s[r.family];
      auto among = [&](int x) { return x == f1[0] || x == f1[1] || x == f1[2] || x == f1[3]; };
      if (!among(r.parent1) || !among(r.parent2))
        if (notf1.add())
          notf1.text = formatmessage(
              "%s, line %ld: the parents %d and %d of the F2 individual %d are not both F1 of "
              "its family (%d, %d, %d, %d); %s",
              name, r.line, r.parent1, r.parent2, r.id, f1[0], f1[1], f1[2], f1[3], BLOCKHINT);
    }
    const auto e = elders.find(r.id);
    if (e != elders.end() && elder.add())
      elder.text = formatmessage(
          "%s, line %ld: the F2 individual %d is also listed as a founder or F1 (line %ld); %s",
          name, r.line, r.id, e->second, BLOCKHINT);
    const auto seen = f2lines.emplace(r.id, r.line);
    if (!seen.second && twice.add())
      twice.text = formatmessage(
          "%s, line %ld: individual %d is listed as an F2 a second time (first at line %ld) and "
          "is analysed twice",
          name, r.line, r.id, seen.first->second);
  }
  noparents.report(run.options);
  notf1.report(run.options);
  elder.report(run.options);
  twice.report(run.options);
}

// What the checks of the family structure need.
struct familyrecords {
  std::vector<std::array<int, 4>> f1s;  // the F1 of each family, 0 where none was read
  std::vector<f2record> f2s;
  std::unordered_map<int, long> elders;  // founders and F1: the first line of each
  std::vector<earlychild> early;
};

// A record: the numbers of the first five columns of its line, how many of
// them there are (three at least), and the line.
struct recordline {
  int cols[5];
  int got = 0;
  long at = 0;
};

// Reads the number of F2 of the next family into N. False at the end of the
// pedigree: the end of the file, or text where more families do not follow.
bool nextfamily(scanner& sc, const char* name, int& N) {
  const scanner::result r = sc.readint(N);
  if (r == scanner::eof) return false;
  if (r == scanner::nonumber) {
    // Text where a block count stands: the end of the pedigree, unless more
    // families follow it, which would be lost.
    const long at = sc.line();
    const std::string w = sc.word();
    if (sc.datafollows())
      throw inputerror(formatmessage(
          "%s, line %ld: \"%s\" is not a number: the number of F2 of the next family was "
          "expected",
          name, at, w.c_str()));
    return false;
  }
  return true;
}

// Reads up to the next line that starts with three numbers; lines before it
// are skipped, and the first of them with text is noted. False at the end of
// the file.
bool nextrecord(scanner& sc, const char* name, pedigreenotes& notes, recordline& rec) {
  char buf[255];
  for (;;) {
    rec.at = sc.line();
    if (!sc.readline(buf, sizeof buf)) return false;
    bool overflow = false;
    std::string big;
    rec.got = parseints(buf, rec.cols, 5, overflow, &big);
    if (overflow)
      throw inputerror(formatmessage("%s, line %ld: the number %s does not fit in a 32-bit integer",
                                     name, rec.at, big.c_str()));
    if (rec.got >= 3) return true;
    if (!blank(buf) && notes.skipped++ == 0) {
      notes.firstskipped = rec.at;
      notes.firstskippedtext = shown(buf);
    }
  }
}

// Stores the record `rec`, number i of its family block (0 and 1 the
// founders, 2 to 5 the F1, the F2 after them).
void storerecord(rundata& run, const char* name, const recordline& rec, long long i,
                 familyrecords& fam) {
  const int* cols = rec.cols;
  const long at = rec.at;
  int sex = 0, line = -1;
  if (rec.got >= 4) sex = cols[3];
  if (rec.got >= 5) line = cols[4];
  if (cols[0] < 1 || cols[0] >= INDCAP)
    throw inputerror(formatmessage("%s, line %ld: individual number %d lies outside 1..%d",
                                   name, at, cols[0], INDCAP - 1));
  if (cols[1] >= INDCAP || cols[2] >= INDCAP)
    throw inputerror(formatmessage("%s, line %ld: parent number %d lies above %d", name, at,
                                   cols[1] >= INDCAP ? cols[1] : cols[2], INDCAP - 1));
  individ* p = run.getind(cols[0]);
  p->parents[1] = run.getind(cols[1]);
  p->parents[0] = run.getind(cols[2]);
  if (p->parents[0] && p->parents[1]) {
    // A parent not listed yet has the sex flag of a new record.
    for (individ* parent : {p->parents[1], p->parents[0]})
      if (parent != p && parent->pedline == 0) {
        fam.early.push_back({p->id, parent->id, at});
        break;
      }
  }
  if (p->parents[0] && p->parents[1] && p->parents[0]->sexflag && !p->parents[1]->sexflag) {
    std::swap(p->parents[0], p->parents[1]);
    printf("%d\n", p->id);
  }
  p->sexflag = sex != 1;
  p->founderline = line;
  p->crossgen = (i > 1) + (i > 5);
  p->pedline = at;
  if (i > 5) {
    run.dous.push_back(p);
    fam.f2s.push_back({cols[0], cols[1], cols[2], at, fam.f1s.size() - 1});
  } else {
    if (i > 1) fam.f1s.back()[i - 2] = cols[0];
    fam.elders.emplace(cols[0], at);
  }
}

// Reads the records of a family of N F2. False when the file ends within
// them.
bool readfamily(rundata& run, scanner& sc, const char* name, int N, pedigreenotes& notes,
                familyrecords& fam) {
  const long long records = (long long)N + 6;
  fam.f1s.push_back({0, 0, 0, 0});
  for (long long i = 0; i < records; i++) {
    recordline rec;
    if (!nextrecord(sc, name, notes, rec)) return false;
    storerecord(run, name, rec, i, fam);
  }
  return true;
}

}  // namespace

void readped(rundata& run, FILE* f, const char* name) {
  pedigreenotes notes;
  readped(run, f, name, notes);
}

void readped(rundata& run, FILE* f, const char* name, pedigreenotes& notes) {
  scanner sc(f, name);
  notes = pedigreenotes();
  notes.name = name;
  run.pedfile = name;
  familyrecords fam;
  for (int N = 0; nextfamily(sc, name, N);)
    if (!readfamily(run, sc, name, N, notes, fam)) break;
  notes.empty = sc.lastline() == 0;
  printf("Pedigree containing %d F2 individuals\n", (int)run.dous.size());
  checkfamilies(run, name, fam.f1s, fam.f2s, fam.elders, fam.early);
}
