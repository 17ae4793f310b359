/*
 * Builds the report page as one string, in the order the reader sees it. html() writes the frame
 * and headings and fills them with the facts list, the peaks table parsed from CSV, and the
 * pictures. Text from the caller passes through escape(), while SVG documents go in as markup with
 * at most their XML declaration removed. The style sheet and the script find their targets by the
 * ids, classes and attributes that the builders write, so the two sides must change together.
 */
#include "report/report.h"

#include <sstream>

namespace report {

namespace {

std::string escape(const std::string& text) {
  std::string s;
  for (char ch : text) {
    if (ch == '&') s += "&amp;";
    else if (ch == '<') s += "&lt;";
    else if (ch == '>') s += "&gt;";
    else if (ch == '"') s += "&quot;";
    else s += ch;
  }
  return s;
}

// An SVG document as an element of the page: without its XML declaration.
std::string inlinesvg(const std::string& svg) {
  // Inside an HTML body an XML declaration is not valid, so a leading one is cut through its "?>"
  // and the line breaks after it. If "?>" is absent the text is returned whole.
  if (svg.rfind("<?xml", 0) != 0) return svg;
  const size_t end = svg.find("?>");
  size_t at = end == std::string::npos ? 0 : end + 2;
  while (at < svg.size() && (svg[at] == '\n' || svg[at] == '\r')) at++;
  return svg.substr(at);
}

// Goes into the style element unescaped. Its selectors rely on class names written further down,
// such as facts, peaks, significant and pictures, and on the aria-sort attribute that the script
// sets to show the arrow.
const char* const STYLE = R"(body{font-family:Helvetica,Arial,sans-serif;margin:24px;color:#222;max-width:1400px}
h1{font-size:22px}h2{font-size:18px;margin-top:32px;border-bottom:1px solid #ccc}h3{font-size:15px}
dl.facts{display:grid;grid-template-columns:max-content auto;gap:4px 16px}dl.facts dt{font-weight:bold}
dl.facts dd{margin:0}pre.summary{background:#f6f6f6;padding:12px;overflow-x:auto;font-size:12px}
table.peaks{border-collapse:collapse;font-size:13px}table.peaks th,table.peaks td{border:1px solid #ccc;
padding:3px 8px;text-align:right}table.peaks th{background:#eee;cursor:pointer;user-select:none}
table.peaks th[aria-sort=descending]::after{content:" \25BC"}table.peaks th[aria-sort=ascending]::after{content:" \25B2"}
table.peaks tr.significant td{background:#e6f2e6;font-weight:bold}div.pictures{display:flex;flex-wrap:wrap;gap:16px}
div.picture svg{max-width:100%;height:auto}div.tablewrap{overflow-x:auto;max-width:100%}
)";

// Sorting the peaks table: a click on a header sorts by its column, numbers
// from the largest down first, then up; NA and empty fields stay last; rows
// of equal keys keep their order.
const char* const SCRIPT = R"((function () {
  var table = document.getElementById("peaks");
  if (!table) return;
  var body = table.tBodies[0], heads = table.tHead.rows[0].cells;
  function number(text) {
    return /^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(text) ? parseFloat(text) : null;
  }
  function sortby(column, descending) {
    var rows = Array.prototype.slice.call(body.rows).map(function (row, at) {
      return {row: row, at: at, text: row.cells[column].textContent};
    });
    rows.sort(function (x, y) {
      var a = number(x.text), b = number(y.text), c;
      var amiss = x.text === "" || x.text === "NA", bmiss = y.text === "" || y.text === "NA";
      if (amiss || bmiss) c = amiss === bmiss ? 0 : amiss ? 1 : -1;
      else {
        if (a !== null && b !== null) c = a - b;
        else c = x.text < y.text ? -1 : x.text > y.text ? 1 : 0;
        if (descending) c = -c;
      }
      return c || x.at - y.at;
    });
    rows.forEach(function (r) { body.appendChild(r.row); });
    for (var k = 0; k < heads.length; k++) heads[k].removeAttribute("aria-sort");
    heads[column].setAttribute("aria-sort", descending ? "descending" : "ascending");
  }
  Array.prototype.forEach.call(heads, function (head, column) {
    head.addEventListener("click", function () {
      sortby(column, head.getAttribute("aria-sort") !== "descending");
    });
  });
  var asked = /^#sort=([^:]+)(:asc)?$/.exec(decodeURIComponent(location.hash));
  if (asked)
    for (var k = 0; k < heads.length; k++)
      if (heads[k].getAttribute("data-column") === asked[1]) sortby(k, !asked[2]);
})();
)";

std::string factslist(const page& p) {
  std::string out = "<dl class=\"facts\">\n";
  for (const auto& [label, value] : p.facts)
    out += "<dt>" + escape(label) + "</dt><dd>" + escape(value) + "</dd>\n";
  return out + "</dl>\n";
}

std::string peakstable(const std::string& csv) {
  std::istringstream lines(csv);
  std::string line;
  // Empty text has not even a header line. The page then has no element with the id "peaks", and
  // the script returns at once.
  if (!std::getline(lines, line)) return "<p>No peaks table.</p>\n";
  const std::vector<std::string> header = csvfields(line);
  // One past the last column means that no header is called "significant". A row as long as the
  // header then fails the bounds test below and stays plain.
  size_t significant = header.size();
  std::string out = "<div class=\"tablewrap\">\n<table class=\"peaks\" id=\"peaks\">\n<thead><tr>";
  for (size_t k = 0; k < header.size(); k++) {
    if (header[k] == "significant") significant = k;
    // data-column is what the script compares with the name in "#sort=COLUMN". The name stands
    // inside double quotes here, which is why escape() also replaces that character.
    out += "<th data-column=\"" + escape(header[k]) + "\" title=\"sort by " + escape(header[k]) + "\">" +
           escape(header[k]) + "</th>";
  }
  out += "</tr></thead>\n<tbody>\n";
  // Each line is one row: getline splits before quotes are looked at, so a field must not contain
  // a line break.
  while (std::getline(lines, line)) {
    const std::vector<std::string> fields = csvfields(line);
    const bool sig = significant < fields.size() && fields[significant] == "true";
    out += sig ? "<tr class=\"significant\">" : "<tr>";
    for (const std::string& f : fields) out += "<td>" + escape(f) + "</td>";
    out += "</tr>\n";
  }
  return out + "</tbody>\n</table>\n</div>\n";
}

// An empty list gives a paragraph with the text of none instead of an empty frame. cls and none
// are written unescaped, so they must be ready for HTML, as the literals passed by html() are.
std::string pictures(const std::vector<section>& sections, const char* cls, const char* none) {
  if (sections.empty()) return std::string("<p>") + none + "</p>\n";
  std::string out = std::string("<div class=\"pictures ") + cls + "\">\n";
  for (const section& s : sections)
    out += "<div class=\"picture\"><h3>" + escape(s.heading) + "</h3>\n" + inlinesvg(s.svg) + "</div>\n";
  return out + "</div>\n";
}

}  // namespace

std::vector<std::string> csvfields(const std::string& line) {
  // Starts with one empty field, so an empty line gives one field, and a comma at the end of a
  // line gives an empty last field.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t k = 0; k < line.size(); k++) {
    const char ch = line[k];
    // A doubled quote within quotes stands for one quote, and the second is skipped. This test
    // must come before the toggle below, which would otherwise end the quoting. For example
    // a,"b,""c""" gives the two fields a and b,"c": the comma after b is kept because quoted is
    // true there. A carriage return outside quotes is dropped, so lines ending in CR LF parse
    // alike.
    if (quoted && ch == '"' && k + 1 < line.size() && line[k + 1] == '"') fields.back() += '"', k++;
    else if (ch == '"') quoted = !quoted;
    else if (ch == ',' && !quoted) fields.emplace_back();
    else if (ch != '\r' || quoted) fields.back() += ch;
  }
  return fields;
}

std::string html(const page& p) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                    escape(p.title) + "</title>\n<style>\n" + STYLE + "</style>\n</head>\n<body>\n";
  out += "<h1>" + escape(p.title) + "</h1>\n";
  out += "<h2 id=\"summary\">Run summary</h2>\n" + factslist(p);
  out += "<pre class=\"summary\">" + escape(p.summary) + "</pre>\n";
  out += "<h2 id=\"genome\">LOD along the genome</h2>\n<div class=\"picture genome\">" + inlinesvg(p.genome) +
         "</div>\n";
  out += "<h2 id=\"peaks-heading\">Peaks</h2>\n<p>The peak of every trait and chromosome; significant peaks in "
         "bold. Click a column's header to sort by it.</p>\n" +
         peakstable(p.peaks);
  out += "<h2 id=\"chromosomes\">Chromosomes</h2>\n" +
         pictures(p.chromosomes, "chromosomes", "No chromosome has grid positions.");
  out += "<h2 id=\"effects\">Effects at the significant peaks</h2>\n" +
         pictures(p.effects, "effects",
                  "No peak is significant (or no thresholds: the scan ran without permutations).");
  // The script stands after the table because it runs as soon as it is read and looks the table up
  // at once.
  out += std::string("<script>\n") + SCRIPT + "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace report
