#pragma once
// Loader of the fixed-name dataset: "phenotype.txt" (pedigree) and
// "genotype_cor.txt" (genotypes) in the current directory, on a fixed map of
// six chromosomes of 1000 markers. It builds the same run data as the three
// readers together (map, records, `dous`), in their place.

// Layout of the fixed dataset.
constexpr int QTLMASCHROMS = 6;
constexpr int QTLMASMARKERS = 1000;                      // per chromosome
constexpr int QTLMASPAIRS = QTLMASCHROMS * QTLMASMARKERS;  // per genotype record
constexpr int QTLMASPREPARED = 7000;  // records 1 .. QTLMASPREPARED - 1 are created in advance

struct rundata;

// Loads the dataset into `run`. Expects its map to be empty and `baserec` set.
// Lines and records that cannot be used are reported on standard error and
// skipped. Returns false, after a message on standard error, when a file
// cannot be opened (nothing is changed then) or read, or a genotype record
// breaks off; the caller then stops with a non-zero status. Both files are
// closed before it returns.
bool readqtlmas(rundata& run);
