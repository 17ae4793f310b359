#pragma once
// Small simulated crosses for the analysis tests: a map, a pedigree of family
// blocks (two founders, four F1, the F2) and genotypes drawn by meiosis along
// the map, written as the three input files of a run; and a reader of the
// output file.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace crosses {

struct chromosome {
  // Positions of the markers per sex, in map units (cM); with one sex both
  // lists are equal.
  std::vector<double> pos[2];
};

struct person {
  int id = 0;
  int parentcol2 = 0, parentcol3 = 0;  // pedigree columns 2 and 3
  int sex = 1;
  int line = 0;
  bool typed = true;  // has a line in the marker data file
  // Per marker (all chromosomes in map order): the two alleles, first from
  // the parent in slot 0, second from the parent in slot 1.
  std::vector<std::array<int, 2>> geno;
};

struct cross {
  int sexes = 1;
  double step = 1;
  std::vector<chromosome> chroms;
  std::vector<std::vector<person>> families;  // 2 founders, 4 F1, the F2
  int markers() const {
    int n = 0;
    for (const chromosome& c : chroms) n += (int)c.pos[0].size();
    return n;
  }
};

struct options {
  int sexes = 1;
  double step = 1;
  int chromosomes = 2;
  int minmarkers = 2, maxmarkers = 7;
  double firstmin = 0, firstmax = 3;  // first marker lies in [firstmin, firstmax) cM
  double mingap = 1, maxgap = 25;
  bool inbred = true;      // founders homozygous for line-specific alleles
  int families = 1;
  int f2 = 5;              // F2 per family
  double missing = 0.1;    // share of untyped genotypes
  double halfmissing = 0.03;
  double untypedfounder = 0;  // chance that a founder has no genotype line
};

inline cross simulate(unsigned seed, const options& o) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u01(0, 1);
  cross x;
  x.sexes = o.sexes;
  x.step = o.step;
  for (int c = 0; c < o.chromosomes; c++) {
    chromosome ch;
    const int n = o.minmarkers + (int)(rng() % (unsigned)(o.maxmarkers - o.minmarkers + 1));
    for (int s = 0; s < 2; s++) {
      double at = 0;
      for (int i = 0; i < n; i++) {
        const double gap = i == 0 ? std::round((o.firstmin + u01(rng) * (o.firstmax - o.firstmin)) * 10) / 10
                                  : std::round((o.mingap + u01(rng) * (o.maxgap - o.mingap)) * 10) / 10;
        at += gap;
        ch.pos[s].push_back(at);
      }
      if (o.sexes == 1) {
        ch.pos[1] = ch.pos[0];
        break;
      }
    }
    x.chroms.push_back(ch);
  }
  const int m = x.markers();
  int nextid = 1;
  auto allele = [&](int line) { return o.inbred ? line : 1 + (int)(rng() % 4); };
  // A gamete of `p` (slot-0 allele or slot-1 allele per marker), with
  // Haldane crossovers on the map of sex index `sex`.
  auto gamete = [&](const person& p, int sex, std::vector<int>& from) {
    std::vector<int> g(m);
    from.assign(m, 0);
    int k = 0;
    for (const chromosome& ch : x.chroms) {
      int side = (int)(rng() % 2);
      for (size_t i = 0; i < ch.pos[0].size(); i++, k++) {
        if (i > 0) {
          const double d = ch.pos[sex][i] - ch.pos[sex][i - 1];
          const double r = 0.5 * (1 - std::exp(-d / 50));
          if (u01(rng) < r) side ^= 1;
        }
        g[k] = p.geno[k][side];
        from[k] = side;
      }
    }
    return g;
  };
  for (int f = 0; f < o.families; f++) {
    std::vector<person> fam;
    for (int i = 0; i < 2; i++) {
      person p;
      p.id = nextid++;
      p.sex = i + 1;
      p.line = i + 1;
      p.typed = !(u01(rng) < o.untypedfounder);
      p.geno.resize(m);
      for (int k = 0; k < m; k++) p.geno[k] = {allele(p.line), allele(p.line)};
      fam.push_back(p);
    }
    std::vector<int> from;
    for (int i = 0; i < 4; i++) {
      person p;
      p.id = nextid++;
      p.parentcol2 = fam[1].id;  // slot 1: the founder of sex code 2
      p.parentcol3 = fam[0].id;  // slot 0: the founder of sex code 1
      p.sex = 1 + i % 2;
      std::vector<int> g0 = gamete(fam[0], 0, from), g1 = gamete(fam[1], 1, from);
      p.geno.resize(m);
      for (int k = 0; k < m; k++) p.geno[k] = {g0[k], g1[k]};
      fam.push_back(p);
    }
    for (int i = 0; i < o.f2; i++) {
      // Parents 3 and 4 of the block, or 5 and 6; slot 0 is the one of sex code 1.
      const int base = (i % 2 == 0) ? 2 : 4;
      person p;
      p.id = nextid++;
      p.parentcol2 = fam[base + 1].id;
      p.parentcol3 = fam[base].id;
      p.sex = 1 + (int)(rng() % 2);
      std::vector<int> g0 = gamete(fam[base], 0, from), g1 = gamete(fam[base + 1], 1, from);
      p.geno.resize(m);
      for (int k = 0; k < m; k++) p.geno[k] = {g0[k], g1[k]};
      fam.push_back(p);
    }
    for (person& p : fam) {
      for (int k = 0; k < m; k++) {
        const double r = u01(rng);
        if (r < o.missing)
          p.geno[k] = {0, 0};
        else if (r < o.missing + o.halfmissing)
          p.geno[k][rng() % 2] = 0;
        else if (rng() % 2)
          std::swap(p.geno[k][0], p.geno[k][1]);  // the file keeps no parental order
      }
    }
    x.families.push_back(fam);
  }
  return x;
}

inline std::string fmt(double v) {
  char b[64];
  snprintf(b, sizeof b, "%.10g", v);
  return b;
}

inline std::string mapfile(const cross& x) {
  std::ostringstream s;
  s << x.chroms.size() << " " << x.markers() << "\n";
  int col = 1;
  for (const chromosome& c : x.chroms) {
    s << c.pos[0].size();
    for (size_t i = 0; i < c.pos[0].size(); i++) s << " " << col++;
    s << "\n";
  }
  for (const chromosome& c : x.chroms) {
    for (int sx = 0; sx < x.sexes; sx++) {
      s << 0;
      for (size_t i = 0; i < c.pos[sx].size(); i++)
        s << " " << fmt(i == 0 ? c.pos[sx][0] : c.pos[sx][i] - c.pos[sx][i - 1]);
      s << "\n";
    }
  }
  return s.str();
}

inline std::string pedfile(const cross& x) {
  std::ostringstream s;
  for (const auto& fam : x.families) {
    s << fam.size() - 6 << "\n";
    for (const person& p : fam)
      s << p.id << " " << p.parentcol2 << " " << p.parentcol3 << " " << p.sex << " " << p.line
        << "\n";
  }
  return s.str();
}

inline std::string datafile(const cross& x) {
  std::ostringstream s;
  for (const auto& fam : x.families)
    for (const person& p : fam) {
      if (!p.typed) continue;
      s << p.id;
      for (const auto& g : p.geno) s << " " << g[0] << " " << g[1];
      s << "\n";
    }
  return s.str();
}

// Writes the three input files into `dir` and returns the dialogue answers.
inline std::string writeinputs(const testutil::tempdir& dir, const cross& x) {
  dir.write("map.txt", mapfile(x));
  dir.write("ped.txt", pedfile(x));
  dir.write("data.txt", datafile(x));
  return fmt(x.step) + "\n" + std::to_string(x.sexes) + "\nmap.txt\nped.txt\ndata.txt\nout.txt\n";
}

// The output file, read back with its layout checked.
struct record {
  int id = 0;
  std::vector<std::array<double, 4>> lines;
};
struct chromout {
  int number = 0, p1 = 0;
  std::vector<record> records;
};
struct output {
  int n = 0, k = 0;
  std::vector<chromout> chroms;
};

// Parses the output text, failing the test on any departure from the layout.
inline output parseoutput(const std::string& text) {
  output o;
  std::istringstream in(text);
  std::string line;
  auto next = [&](std::string& l) {
    if (!std::getline(in, l)) {
      ADD_FAILURE() << "output ends early";
      return false;
    }
    return true;
  };
  if (!next(line)) return o;
  if (sscanf(line.c_str(), "%d %d", &o.n, &o.k) != 2) ADD_FAILURE() << "header: " << line;
  EXPECT_EQ(line, std::to_string(o.n) + " " + std::to_string(o.k));
  for (int c = 0; c < o.k; c++) {
    chromout ch;
    if (!next(line)) return o;
    EXPECT_EQ(sscanf(line.c_str(), "%d %d", &ch.number, &ch.p1), 2) << line;
    EXPECT_EQ(line, std::to_string(ch.number) + " " + std::to_string(ch.p1));
    EXPECT_EQ(ch.number, c + 1);
    for (int r = 0; r < o.n; r++) {
      record rec;
      if (!next(line)) return o;
      rec.id = atoi(line.c_str());
      EXPECT_EQ(line, std::to_string(rec.id));
      while (next(line) && !line.empty()) {
        std::array<double, 4> v{};
        EXPECT_EQ(sscanf(line.c_str(), "%lf\t%lf\t%lf\t%lf", &v[0], &v[1], &v[2], &v[3]), 4) << line;
        EXPECT_EQ(line.size() + 1, 36u) << line;
        rec.lines.push_back(v);
      }
      ch.records.push_back(rec);
    }
    o.chroms.push_back(ch);
  }
  EXPECT_FALSE(std::getline(in, line)) << "text after the last record: " << line;
  return o;
}

// The console lines "id,000: best\ttotal" in the order written.
struct llline {
  int id;
  double best, total;
};
inline std::vector<llline> parsells(const std::string& out) {
  std::vector<llline> v;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    llline l;
    char tail;
    if (sscanf(line.c_str(), "%d,000: %lf\t%lf%c", &l.id, &l.best, &l.total, &tail) == 3)
      v.push_back(l);
  }
  return v;
}

}  // namespace crosses
