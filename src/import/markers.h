#pragma once
// From the markers of the input to the program's map: chromosome codes,
// positions in cM (from a column of the input, a genetic map or a rate per
// Mb), the markers that are left out, and the order along each chromosome.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/crossinput.h"
#include "import/notices.h"
#include "import/tables.h"

namespace importer {

// The key by which chromosome codes are compared: without a "chr" prefix,
// numbers without leading zeros, letters in upper case ("chr01" and "1",
// "chrX" and "x" are the same chromosome).
std::string chromosomekey(std::string_view code);

enum class positionsource { column, geneticmap, rate };

struct placementoptions {
  positionsource from = positionsource::column;
  double unit = 1;           // cM per unit of the position column (100 for Morgans)
  std::string columnsource;  // the file of the markers, for messages
  const geneticmap* map = nullptr;
  double rate = 0;                    // cM per Mb
  std::vector<std::string> selected;  // chromosome keys to keep; empty keeps every numbered one
  std::string xkey;                   // the key of the sex chromosome (--x-chromosome): kept
  std::vector<std::string> sexkeys;   // keys left out as Y, XY and MT (PLINK's codes after a numbered X)
};

struct placedchromosome {
  std::string key;
  std::vector<size_t> markers;  // indices into the input's markers, in map order
  std::vector<double> cm;       // their positions
};

struct placement {
  std::vector<placedchromosome> chromosomes;
  size_t placed = 0;
  // Markers left out, by reason.
  size_t xmarkers = 0, sexandorganelle = 0, contigs = 0, unselected = 0, excluded = 0, unmapped = 0;
  // The sex chromosome: its index in `chromosomes` (the last one), -1 when
  // none is kept; its markers in the input; the markers of the keys of
  // `sexkeys`, by key.
  long sexchromosome = -1;
  size_t sexinput = 0;
  std::vector<std::pair<std::string, size_t>> afterx;
};

// Refuses a marker name that is given twice.
void checkmarkernames(const std::vector<marker>& markers);

// PLINK numbers the chromosomes after the autosomes X, Y, XY (the
// pseudo-autosomal region) and MT: for an X numbered N, the keys N+1, N+2
// and N+3; none for an X that is not a number.
std::vector<std::string> plinkcodesafter(const std::string& xkey);

// Markers on the sex chromosome (--x-chromosome) are kept and written last;
// it must hold a marker that is placed.
placement placemarkers(const std::vector<marker>& markers, const placementoptions& options, notices& out);

}  // namespace importer
