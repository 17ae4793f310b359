// The fixed-name dataset loader: a fixed map of six chromosomes of 1000
// markers, the pedigree of "phenotype.txt" and the genotypes of
// "genotype_cor.txt".

#include "input/readqtlmas.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/scanner.h"
#include "model/globals.h"

namespace {

const char* const PHENOFILE = "phenotype.txt";
const char* const GENOFILE = "genotype_cor.txt";
// Lines of "phenotype.txt" are read in pieces of at most this size less one.
constexpr int PHENOLINE = 16384;

// Closes a file when the loader leaves, by whatever way.
struct openfile {
  FILE* f;
  explicit openfile(const char* name) : f(fopen(name, "r")) {}
  ~openfile() {
    if (f) fclose(f);
  }
  openfile(const openfile&) = delete;
  openfile& operator=(const openfile&) = delete;
};

void complain(const std::string& text) {
  fflush(stdout);
  fprintf(stderr, "%s\n", text.c_str());
}

void buildmap() {
  for (int c = 0; c < QTLMASCHROMS; c++) {
    chromstarts.push_back((unsigned int)(c * QTLMASMARKERS));
    for (int i = 0; i < QTLMASMARKERS; i++) {
      markerposes.push_back(i * 0.1);
      actrec[0].push_back(baserec[0]);
      actrec[1].push_back(baserec[1]);
    }
  }
  chromstarts.push_back((unsigned int)QTLMASPAIRS);
}

void prepare() {
  for (int n = 1; n < QTLMASPREPARED; n++) {
    individ* p = getind(n);
    p->parents[0] = p->parents[1] = nullptr;
    p->crossgen = 5;
    p->sexflag = false;
    p->founderline = 1;
    p->markerdata.resize(markerposes.size(), genotype(0, 0));
  }
}

// The pedigree part: one record per line after the header, up to the first
// line with fewer than four numbers. Lines that cannot be used are skipped.
void readpedigree(FILE* f) {
  scanner sc(f, PHENOFILE);
  std::vector<char> buf(PHENOLINE);
  sc.readline(buf.data(), PHENOLINE);  // the header
  for (;;) {
    const long at = sc.line();
    if (!sc.readline(buf.data(), PHENOLINE)) break;
    int col[5];
    bool overflow = false;
    const int got = parseints(buf.data(), col, 5, overflow);
    if (overflow) {
      complain(formatmessage("%s, line %ld: a number does not fit in a 32-bit integer; line skipped",
                             PHENOFILE, at));
      continue;
    }
    if (got < 4) break;
    if (got == 4) {
      complain(formatmessage("%s, line %ld: four numbers, but a record needs five (individual, "
                             "two parents, sex, generation); line skipped",
                             PHENOFILE, at));
      continue;
    }
    if (col[0] < 1 || col[0] >= INDCAP) {
      complain(formatmessage("%s, line %ld: individual number %d lies outside 1..%d; line skipped",
                             PHENOFILE, at, col[0], INDCAP - 1));
      continue;
    }
    if (col[1] < 0 || col[1] >= INDCAP || col[2] < 0 || col[2] >= INDCAP) {
      const int bad = (col[1] < 0 || col[1] >= INDCAP) ? col[1] : col[2];
      complain(formatmessage("%s, line %ld: parent number %d lies outside 0..%d; line skipped",
                             PHENOFILE, at, bad, INDCAP - 1));
      continue;
    }
    individ* p = getind(col[0]);
    p->parents[0] = getind(col[1]);
    p->parents[1] = getind(col[2]);
    // A named parent without genotype room has neither been prepared nor listed.
    if (col[1] && col[2] && (p->parents[0]->markerdata.empty() || p->parents[1]->markerdata.empty()))
      printf("PROBLEM %d %d %d\n", col[0], col[1], col[2]);
    p->crossgen = col[4];
    p->sexflag = col[3] != 1;
    p->founderline = col[0] % 2 + 1;
    if (col[4] > 0) dous.push_back(p);
    p->markerdata.resize(markerposes.size(), genotype(0, 0));
  }
}

// Reads one int; on failure `why` says what stood in the way.
bool readvalue(scanner& sc, int& v, std::string& why, long& where) {
  try {
    const scanner::result r = sc.readint(v);
    if (r == scanner::ok) return true;
    if (r == scanner::eof) {
      why = "the file ends";
      where = sc.lastline();
    } else {
      where = sc.line();
      why = "\"" + sc.peekword() + "\" is not a number";
    }
  } catch (const inputerror&) {
    where = sc.line();
    why = "a number does not fit in a 32-bit integer";
  }
  return false;
}

// Reads the pairs of one record into `into` (or drops them when it is null);
// `record` names the record in a message. Pairs read before a failure stay
// stored.
bool readpairs(scanner& sc, std::vector<genotype>* into, const std::string& record) {
  for (int k = 0; k < QTLMASPAIRS; k++) {
    int a = 0, b = 0;
    std::string why;
    long where = 0;
    if (!readvalue(sc, a, why, where) || !readvalue(sc, b, why, where)) {
      complain(formatmessage("%s, line %ld: pair %d of %d of the record of %s cannot be read (%s); "
                             "genotype reading ends here",
                             GENOFILE, where, k + 1, QTLMASPAIRS, record.c_str(), why.c_str()));
      return false;
    }
    if (into) (*into)[k] = genotype(a, b);
  }
  return true;
}

// The genotype part: records of an individual number and 6000 pairs, up to
// the number 0, the end of the file or a number without a prepared record.
bool readgenotypes(FILE* f) {
  scanner sc(f, GENOFILE);
  for (;;) {
    int num = 0;
    try {
      if (sc.readint(num) != scanner::ok) return true;
    } catch (const inputerror&) {
      complain(formatmessage("%s, line %ld: an individual number does not fit in a 32-bit "
                             "integer; record skipped",
                             GENOFILE, sc.line()));
      if (!readpairs(sc, nullptr, "an individual number too large")) return false;
      continue;
    }
    if (num == 0) return true;
    if (num < 1 || num >= INDCAP) {
      complain(formatmessage("%s, line %ld: individual number %d lies outside 1..%d; record skipped",
                             GENOFILE, sc.line(), num, INDCAP - 1));
      if (!readpairs(sc, nullptr, formatmessage("individual %d", num))) return false;
      continue;
    }
    individ* p = getind(num);
    if (p->markerdata.empty()) {
      printf("Stopping at %d\n", num);
      return true;
    }
    if (p->markerdata.size() < (size_t)QTLMASPAIRS) p->markerdata.resize(QTLMASPAIRS, genotype(0, 0));
    if (!readpairs(sc, &p->markerdata, formatmessage("individual %d", num))) return false;
  }
}

}  // namespace

bool readqtlmas() {
  openfile pheno(PHENOFILE);
  if (!pheno.f) {
    complain(formatmessage("cannot open \"%s\": %s", PHENOFILE, strerror(errno)));
    return false;
  }
  openfile geno(GENOFILE);
  if (!geno.f) {
    complain(formatmessage("cannot open \"%s\": %s", GENOFILE, strerror(errno)));
    return false;
  }
  buildmap();
  prepare();
  readpedigree(pheno.f);
  return readgenotypes(geno.f);
}
