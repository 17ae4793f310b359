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

void buildmap(rundata& run) {
  std::vector<unsigned int>& chromstarts = run.chromstarts;
  std::vector<double>& markerposes = run.markerposes;
  std::vector<double>* actrec = run.actrec;
  const double* baserec = run.baserec;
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

void prepare(rundata& run) {
  const std::vector<double>& markerposes = run.markerposes;
  for (int n = 1; n < QTLMASPREPARED; n++) {
    individ* p = run.getind(n);
    p->parents[0] = p->parents[1] = nullptr;
    p->crossgen = 5;
    p->sexflag = false;
    p->founderline = 1;
    p->markerdata.resize(markerposes.size(), genotype(0, 0));
  }
}

// The pedigree part: one record per line after the header, up to the first
// line with fewer than four numbers. Lines that cannot be used are skipped.
void readpedigree(rundata& run, FILE* f) {
  const std::vector<double>& markerposes = run.markerposes;
  std::vector<individ*>& dous = run.dous;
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
    individ* p = run.getind(col[0]);
    p->parents[0] = run.getind(col[1]);
    p->parents[1] = run.getind(col[2]);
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

// Reads one int like "%d". A number beyond 32 bits counts as unreadable; the
// refusal of a failed read of the file itself is passed on.
scanner::result readnumber(scanner& sc, FILE* f, int& v, bool& overflow) {
  overflow = false;
  try {
    return sc.readint(v);
  } catch (const inputerror&) {
    if (ferror(f) || sc.readfailed()) throw;
    overflow = true;
    return scanner::nonumber;
  }
}

// Reads the pairs of one record into `into` (or drops them when it is null);
// `record` names the record in a message. Pairs read before a failure stay
// stored; the pair that cannot be read is not.
bool readpairs(scanner& sc, FILE* f, genotyperow* into, const std::string& record) {
  for (int k = 0; k < QTLMASPAIRS; k++) {
    int v[2] = {0, 0};
    for (int j = 0; j < 2; j++) {
      bool overflow = false;
      const scanner::result r = readnumber(sc, f, v[j], overflow);
      if (r == scanner::ok) continue;
      // The line is taken before the offending text is looked at.
      const long where = r == scanner::eof ? sc.lastline() : sc.line();
      const std::string why = overflow               ? "a number does not fit in a 32-bit integer"
                              : r == scanner::eof    ? "the file ends"
                                                     : formatmessage("\"%s\" is not a number", sc.word().c_str());
      complain(formatmessage("%s, line %ld: pair %d of %d of %s cannot be read (%s); "
                             "genotype reading ends here",
                             GENOFILE, where, k + 1, QTLMASPAIRS, record.c_str(), why.c_str()));
      return false;
    }
    if (into) into->set(k, genotype(v[0], v[1]));
  }
  return true;
}

// The genotype part: records of an individual number and 6000 pairs, up to
// the number 0, the end of the file or a number without a prepared record.
// Records whose number lies outside the registry are skipped.
bool readgenotypes(rundata& run, FILE* f) {
  scanner sc(f, GENOFILE);
  for (;;) {
    int num = 0;
    bool overflow = false;
    const scanner::result r = readnumber(sc, f, num, overflow);
    if (overflow) {
      complain(formatmessage("%s, line %ld: an individual number does not fit in a 32-bit "
                             "integer; record skipped",
                             GENOFILE, sc.line()));
      if (!readpairs(sc, f, nullptr, "the skipped record")) return false;
      continue;
    }
    if (r != scanner::ok || num == 0) return true;
    if (num < 1 || num >= INDCAP) {
      complain(formatmessage("%s, line %ld: individual number %d lies outside 1..%d; record skipped",
                             GENOFILE, sc.line(), num, INDCAP - 1));
      if (!readpairs(sc, f, nullptr, formatmessage("the skipped record of individual %d", num)))
        return false;
      continue;
    }
    individ* p = run.getind(num);
    if (p->markerdata.empty()) {
      printf("Stopping at %d\n", num);
      return true;
    }
    if (p->markerdata.size() < (size_t)QTLMASPAIRS) p->markerdata.resize(QTLMASPAIRS, genotype(0, 0));
    if (!readpairs(sc, f, &p->markerdata, formatmessage("the record of individual %d", num)))
      return false;
  }
}

bool readerror(FILE* f, const char* name) {
  if (!ferror(f)) return false;
  complain(formatmessage("%s: the file cannot be read", name));
  return true;
}

}  // namespace

bool readqtlmas(rundata& run) {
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
  buildmap(run);
  prepare(run);
  // A file that fails to read is not taken for a shorter one.
  try {
    readpedigree(run, pheno.f);
    if (readerror(pheno.f, PHENOFILE)) return false;
    const bool ok = readgenotypes(run, geno.f);
    if (readerror(geno.f, GENOFILE)) return false;
    return ok;
  } catch (const inputerror& e) {
    complain(e.what());
    return false;
  }
}
