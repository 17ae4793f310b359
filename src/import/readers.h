#pragma once
// The readers of the converter's input formats. Each refuses what it cannot
// use with an inputerror that names the file and the line (or the variant
// and the sample), before anything is written.

#include <cstdio>
#include <string>
#include <vector>

#include "import/crossinput.h"

namespace importer {

// PLINK 1 binary: PREFIX.bed (variant-major, 2 bits a genotype), PREFIX.bim
// and PREFIX.fam (family, id, father, mother, sex, phenotype).
crossinput readbfile(const std::string& prefix);
std::vector<individual> readfam(FILE* f, const std::string& name);
std::vector<marker> readbim(FILE* f, const std::string& name);
// The genotypes of PREFIX.bed for the samples and markers read before;
// `calls` is sized by it, sample by sample.
void readbed(FILE* f, const std::string& name, const std::vector<individual>& samples, const std::string& famname,
             const std::vector<marker>& markers, const std::string& bimname, genotypetable& calls);

// PLINK text: PREFIX.ped (the six columns of .fam, then two alleles a
// marker) and PREFIX.map (chromosome, name, cM, bp; or without cM).
crossinput readpedfiles(const std::string& prefix);
std::vector<marker> readplinkmap(FILE* f, const std::string& name, bool& hascm);
// The rows of PREFIX.ped; the markers' alleles are numbered in the order in
// which they first occur.
void readpedrows(FILE* f, const std::string& name, crossinput& cross);

// VCF or BCF, plain or bgzipped, through htslib: the GT field only.
crossinput readvcf(const std::string& path);

// R/qtl's csv format of an F2 intercross. `codes` names the genotype codes
// (AA, AB, BB, not BB, not AA) separated by commas; empty takes them from the
// file: R/qtl's defaults A, H, B, D, C, or the codes that write.cross makes of
// two allele letters (CC, CB, BB, not BB, not CC). The implicit founders and
// F1 are added as individuals of their own. `xkey` is the key of the sex
// chromosome that is kept (chromosomekey of --x-chromosome), or empty: its
// F2 take the cross direction of R/qtl's pgm column (0 where there is none),
// and the F2 of each direction get implicit founders and F1 of their own.
crossinput readrqtlcsv(FILE* f, const std::string& name, const std::string& codes, const std::string& xkey = "");

}  // namespace importer
