#pragma once
// What the readers of the converter hand on: the individuals of the input
// (genotyped samples and, where the format has them, their pedigree columns),
// the markers with their names, chromosomes, positions and alleles, and the
// genotypes as allele codes.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace importer {

// Allele codes 1 .. MAXALLELES per marker, 0 for a missing allele; the code
// 66, which the program reserves, is never reached.
constexpr int MAXALLELES = 65;

// One individual as an input file or a pedigree table gives it.
struct individual {
  std::string family;  // PLINK family, or empty
  std::string id;
  std::string father, mother;  // empty where the parent is unknown
  int sex = 0;                 // 1 male, 2 female, 0 unknown
  std::string line;            // founder line as given (1, 2 or a name), or empty
  std::string where;           // "FILE, line N", for messages
  bool implicit = false;       // made by the converter (R/qtl's founders and F1)
};

// One marker of the input.
struct marker {
  std::string name;
  std::string chromosome;            // as the input writes it
  double cm = NAN;                   // genetic position in cM, NaN where the input has none
  long long bp = -1;                 // base pair, -1 where the input has none
  bool excluded = false;             // a negative base pair in a PLINK file: left out
  std::vector<std::string> alleles;  // allele k has the code k + 1
  std::string where;                 // "FILE, line N" or "FILE, variant N"
};

// Allele codes, two per sample and marker. Stored marker by marker (as
// .bed and VCF hold them) or sample by sample (as .ped and R/qtl rows do).
struct genotypetable {
  size_t samples = 0, markers = 0;
  bool bysample = false;
  std::vector<uint8_t> codes;

  void reset(size_t nsamples, size_t nmarkers, bool samplemajor) {
    samples = nsamples;
    markers = nmarkers;
    bysample = samplemajor;
    codes.assign(nsamples * nmarkers * 2, 0);
  }
  uint8_t* at(size_t sample, size_t m) {
    return codes.data() + 2 * (bysample ? sample * markers + m : m * samples + sample);
  }
  const uint8_t* at(size_t sample, size_t m) const {
    return codes.data() + 2 * (bysample ? sample * markers + m : m * samples + sample);
  }
};

// Everything a reader found.
struct crossinput {
  std::string description;          // "PLINK binary file set x.bed, x.bim, x.fam"
  std::string samplesource;         // the file that lists the samples (x.fam, the VCF)
  std::vector<individual> samples;  // genotyped individuals, in file order
  bool parentcolumns = false;       // samples carry father, mother and sex
  bool complete = false;            // samples are the whole pedigree, lines included (R/qtl)
  std::vector<marker> markers;
  bool positioncolumn = false;  // markers carry a genetic position column (cm)
  std::string positionsource;   // the file of that column
  genotypetable calls;
  long halfcalls = 0, haploidcalls = 0;  // kept as one allele and a missing one
  // (sample, marker) of every haploid call (VCF), in file order: on the sex
  // chromosome, those of the sex with one copy become homozygous.
  std::vector<std::pair<size_t, size_t>> haploid;
  std::vector<std::string> notes;  // lines for the report
};

}  // namespace importer
