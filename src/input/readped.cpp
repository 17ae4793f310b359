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

// A founder of a family: its number, line code and line.
struct founder {
  int id, code;
  long line;
};

// Most families named one by one in the warning about their founders.
constexpr size_t NAMEDFAMILIES = 5;

// Families whose two founders are of one founder line: each of their F2
// inherits only that line, which no analysis can tell apart.
void checkfounders(const runoptions& options, const char* name,
                   const std::vector<std::vector<founder>>& founders) {
  size_t told = 0, more = 0;
  for (const std::vector<founder>& f : founders) {
    if (f.size() != 2 || f[0].code != f[1].code || (f[0].code != 1 && f[0].code != 2)) continue;
    if (told == NAMEDFAMILIES) {
      more++;
      continue;
    }
    told++;
    warning(options, formatmessage(
        "%s, lines %ld and %ld: both founders of a family (%d and %d) are of line %d, so its F2 "
        "can only have origins from line %d; should the line code of one of them be %d?",
        name, f[0].line, f[1].line, f[0].id, f[1].id, f[0].code, f[0].code, 3 - f[0].code));
  }
  if (more)
    warning(options, formatmessage("%s: %zu more %s both founders of one line", name, more,
                          more == 1 ? "family has" : "families have"));
}

// What the checks of the family structure need.
struct familyrecords {
  std::vector<std::array<int, 4>> f1s;  // the F1 of each family, 0 where none was read
  std::vector<std::vector<founder>> founders;  // the founders of each family as read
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

// The number of F2 of a family as read, and its line; the first line that
// was skipped in the family before it (0 for none), and its text.
struct blockcount {
  int N = 0;
  long line = 0;
  long skippedbefore = 0;
  std::string skippedtext;
};

// Reads the number of F2 of the next family into b. False at the end of the
// pedigree: the end of the file, or text where more families do not follow.
bool nextfamily(scanner& sc, const char* name, blockcount& b) {
  int& N = b.N;
  const scanner::result r = sc.readint(N);
  b.line = sc.line();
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

// The word of `line` after its first `n` words, up to the next white space.
std::string wordafter(const char* line, int n) {
  const char* s = line;
  for (int k = 0; k <= n; k++) {
    while (*s && isspace((unsigned char)*s)) s++;
    if (k == n) break;
    while (*s && !isspace((unsigned char)*s)) s++;
  }
  const char* e = s;
  while (*e && !isspace((unsigned char)*e)) e++;
  return shown(std::string(s, e).c_str());
}

// A record of three or four numbers followed by a word that starts with a
// letter has a sex code or a line code written as text ("M", "F", "A"),
// which is read as no code at all. A founder needs its line code: refused.
// Elsewhere the record is read as it always was, with a warning (an unknown
// sex written "NA" for an F2, say, changes nothing of the analysis).
void checkcodes(const char* name, const char* buf, const recordline& rec, pedigreenotes& notes) {
  if (rec.got >= 5) return;
  const std::string w = wordafter(buf, rec.got);
  if (w.empty() || !isalpha((unsigned char)w[0])) return;
  const std::string what = formatmessage(
      "%s, line %ld: column %d holds \"%s\" where a number is needed: column 4 is the sex code "
      "(1 for a male, the sire; any other number for a female, the dam) and column 5 the "
      "founder line (1 or 2, for the founders)",
      name, rec.at, rec.got + 1, w.c_str());
  const bool founder = rec.cols[1] == 0 && rec.cols[2] == 0;
  if (founder) throw inputerror(what);
  if (notes.wordcodes.add())
    notes.wordcodes.text = what + "; the record is read without the codes from that column on";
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
    if (rec.got >= 3) {
      checkcodes(name, buf, rec, notes);
      return true;
    }
    if (!blank(buf)) {
      if (notes.skipped++ == 0) {
        notes.firstskipped = rec.at;
        notes.firstskippedtext = shown(buf);
      }
      if (notes.blockskipped == 0) {
        notes.blockskipped = rec.at;
        notes.blockskippedtext = shown(buf);
      }
    }
  }
}

// The first record of a family on the line of its number of F2, with no
// individual number: the number of F2 was taken from a record, because the
// family before has more records than it said, or one of them has fewer
// than three numbers and was skipped.
[[noreturn]] void shiftedblock(const char* name, const recordline& rec, const blockcount& b) {
  std::string skipped;
  if (b.skippedbefore > 0)
    skipped = formatmessage(" (line %ld, \"%s\", was skipped: it does not start with three "
                            "numbers)",
                            b.skippedbefore, b.skippedtext.c_str());
  throw inputerror(formatmessage(
      "%s, line %ld: %d was read as the number of F2 of a family, and the rest of its line as a "
      "record of individual %d; is the number of F2 of the family before it right, and does "
      "each of its F2 lines hold three numbers (individual, sire, dam)?%s",
      name, b.line, b.N, rec.cols[0], skipped.c_str()));
}

// Stores the record `rec`, number i of its family block (0 and 1 the
// founders, 2 to 5 the F1, the F2 after them).
void storerecord(rundata& run, const char* name, const recordline& rec, long long i,
                 const blockcount& b, familyrecords& fam) {
  const int* cols = rec.cols;
  const long at = rec.at;
  int sex = 0, line = -1;
  if (rec.got >= 4) sex = cols[3];
  if (rec.got >= 5) line = cols[4];
  if (i == 0 && at == b.line && cols[0] < 1) shiftedblock(name, rec, b);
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
  p->sexcode = sex;
  p->founderline = line;
  p->crossgen = (i > 1) + (i > 5);
  p->pedline = at;
  if (i <= 1) fam.founders.back().push_back({cols[0], line, at});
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
bool readfamily(rundata& run, scanner& sc, const char* name, blockcount& b,
                pedigreenotes& notes, familyrecords& fam) {
  const long long records = (long long)b.N + 6;
  b.skippedbefore = notes.blockskipped;
  b.skippedtext = notes.blockskippedtext;
  notes.blockskipped = 0;
  fam.f1s.push_back({0, 0, 0, 0});
  fam.founders.emplace_back();
  for (long long i = 0; i < records; i++) {
    recordline rec;
    if (!nextrecord(sc, name, notes, rec)) return false;
    storerecord(run, name, rec, i, b, fam);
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
  for (blockcount b; nextfamily(sc, name, b);)
    if (!readfamily(run, sc, name, b, notes, fam)) break;
  notes.empty = sc.lastline() == 0;
  notes.wordcodes.report(run.options);
  printf("Pedigree containing %d F2 individuals\n", (int)run.dous.size());
  checkfamilies(run, name, fam.f1s, fam.f2s, fam.elders, fam.early);
  checkfounders(run.options, name, fam.founders);
}
