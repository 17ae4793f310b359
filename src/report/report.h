#pragma once
// The report page of a scan: one self-contained HTML file (every picture,
// style and script inline, nothing fetched) with the run summary, the genome
// picture, the peaks table (sorted by a click on a column's header), a zoomed
// picture of every chromosome and the effect plot of every significant peak.

#include <string>
#include <utility>
#include <vector>

namespace report {

struct section {
  std::string heading;
  std::string svg;  // an SVG document
};

struct page {
  std::string title;
  // The run at a glance: label and value, in order.
  std::vector<std::pair<std::string, std::string>> facts;
  std::string summary;  // the scan's summary as it went to the console
  std::string genome;   // the LOD picture of the whole genome
  std::string peaks;    // the peaks table as CSV (a header line, then the rows)
  std::vector<section> chromosomes, effects;
};

// The HTML text. The rows of the peaks table whose column `significant` holds
// "true" are of class "significant". Opened with "#sort=COLUMN" (or
// "#sort=COLUMN:asc") at the end of its address the page sorts the table by
// that column on loading, as a click (or two) on its header would: numbers
// from the largest down (up), NA last.
std::string html(const page& p);

// The fields of one CSV line (quoted fields unquoted).
std::vector<std::string> csvfields(const std::string& line);

}  // namespace report
