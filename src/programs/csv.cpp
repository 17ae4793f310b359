// originprob-csv: the output file as one tidy CSV table on standard output,
// one row per chromosome, individual and grid position.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/inputerror.h"
#include "outputfile/names.h"
#include "outputfile/positions.h"
#include "outputfile/reader.h"
#include "outputfile/runrecord.h"
#include "programs/toolmain.h"

namespace {

// Produces CSV on standard output from one of two sources: an output file, through readoutput,
// steporrecord and writecsv, or a table of genotype changes, through writenamedcorrections. run
// reads the whole command line first, checks which options go together and only then picks the
// path. Both paths fill a nametables from --ids and --markers before they make the table, and its
// flags decide the optional columns of the header and of the rows alike. Both end with a flush of
// standard output, where a failed write becomes exit status 1. Mistakes on the command line and
// refused inputs leave run as exceptions, inside tools::runmain.
const char* const USAGE =
    "usage: originprob-csv OUTPUT [--step CM] [--ids FILE] [--markers FILE]\n"
    "       originprob-csv --corrections FILE [--ids FILE] [--markers FILE]\n"
    "  Writes the output file OUTPUT as a CSV table to standard output:\n"
    "  chromosome,individual,position,p11,p12,p21,p22\n"
    "  (a file that holds a sex chromosome gets a column chromosome_type after chromosome:\n"
    "  A for an autosome, X or Z for the sex chromosome)\n"
    "  --step CM       the discretisation step of the run: positions in cM instead of grid steps\n"
    "  --ids FILE      the ids table of a converted cross: the individual column holds the\n"
    "                  original ids, followed by a family column where ids repeat across families\n"
    "  --markers FILE  the markers table of a converted cross: a last column, marker, names the\n"
    "                  markers at each position (joined by ';'; empty where none lies); needs\n"
    "                  the step (--step or the run record)\n"
    "  --corrections FILE  instead of an output file, the table of genotype changes that\n"
    "                  originprob --corrections wrote: with --ids an id column (and a family\n"
    "                  column) after individual, with --markers a marker column after column\n";

// The names tables, where given.
struct nametables {
  // The flags, not the contents of the tables, decide which columns are written, so a table that
  // lacks a number or a marker still gets its column.
  bool haveids = false, havemarkers = false;
  idtable ids;
  markertable markers;
};

// A CSV field: quoted (with doubled quotes) when it holds a comma, a quote or a line break.
std::string csvfield(const std::string& text) {
  // Text without a special character goes out unquoted. The text a"b,c becomes "a""b,c".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string q = "\"";
  for (char ch : text) {
    if (ch == '"') q += '"';
    q += ch;
  }
  return q + "\"";
}

// The individual's field (and its family's, where ids need their family).
std::string individualfields(const nametables& names, int number) {
  if (!names.haveids) return std::to_string(number);
  std::string fields = csvfield(names.ids.name(number));
  if (names.ids.needsfamily) {
    // A number without an entry gets an empty family field, so that the row keeps as many fields
    // as the header.
    const idname* n = names.ids.find(number);
    fields += ',';
    fields += csvfield(n ? n->family : std::string());
  }
  return fields;
}

// Whether any chromosome of the file is the sex chromosome.
bool holdssexchromosome(const outputfile& file) {
  for (const outputchromosome& c : file.chromosomes)
    if (c.sex) return true;
  return false;
}

// Each row is a chromosome text, an individual text, a position, four probabilities and a marker
// text. The optional columns travel inside those texts together with their commas, so the
// conditions in the header's printf must stay the same as those that build the texts, or the
// columns shift.
void writecsv(const outputfile& file, double step, const nametables& names) {
  // A step of 0 means that positions are grid steps, which need no decimals.
  const int decimals = step > 0 ? tools::decimalsfor(step) : 0;
  // The chromosome's type follows its number where the file holds a sex
  // chromosome (as "A", "X" or "Z"); files of autosomes keep their layout.
  const bool typed = holdssexchromosome(file);
  printf("chromosome,%sindividual,%sposition,%s,%s,%s,%s%s\n", typed ? "chromosome_type," : "",
         names.haveids && names.ids.needsfamily ? "family," : "", ORIGINCOLUMNS[0], ORIGINCOLUMNS[1],
         ORIGINCOLUMNS[2], ORIGINCOLUMNS[3], names.havemarkers ? ",marker" : "");
  for (const outputchromosome& c : file.chromosomes) {
    // c.sex is zero for an autosome and otherwise the letter to print. Chromosome 3 gives "3,A" in
    // a file with a sex chromosome and plain "3" in a file without one.
    const std::string chromosome =
        std::to_string(c.number) + (typed ? std::string(",") + (c.sex ? c.sex : 'A') : std::string());
    // The marker field of every position, the same for every record.
    std::vector<std::string> markerfields((size_t)std::max(c.positions(), 0));
    // Entry i belongs to grid position c.p0 + i: with p0 10, i 5 and step 0.5 the markers are
    // looked up at 7.5 cM. The step must be above 0 here, or every position would be looked up at
    // 0 cM; run sees to that through stepformarkers. Without --markers the entries stay empty and
    // add nothing to the row.
    if (names.havemarkers)
      for (int i = 0; i < c.positions(); i++)
        markerfields[(size_t)i].append(",").append(csvfield(names.markers.namesat(c.number, (c.p0 + i) * step)));
    for (const outputrecord& r : c.records) {
      const std::string who = individualfields(names, r.id);
      for (int i = 0; i < c.positions(); i++) {
        const std::string pos = tools::positiontext(c.p0 + i, step, decimals);
        const char* marker = markerfields[(size_t)i].c_str();
        if (r.probs.empty()) {
          // Likelihood not a number: the individual has no probabilities here.
          printf("%s,%s,%s,NA,NA,NA,NA%s\n", chromosome.c_str(), who.c_str(), pos.c_str(), marker);
        } else {
          // The same i counts positions and probabilities, so a record that has probabilities must
          // hold one set for each position of its chromosome.
          const auto& p = r.probs[(size_t)i];
          printf("%s,%s,%s,%.6f,%.6f,%.6f,%.6f%s\n", chromosome.c_str(), who.c_str(), pos.c_str(), p[0], p[1], p[2],
                 p[3], marker);
        }
      }
    }
  }
}

// The fields of one line of a table written by the program, which quotes
// nothing: split at its commas.
std::vector<std::string> commafields(const std::string& line) {
  std::vector<std::string> f;
  size_t from = 0;
  for (size_t at; (at = line.find(',', from)) != std::string::npos; from = at + 1) f.push_back(line.substr(from, at - from));
  // What follows the last comma is a field even when empty, so there is one field more than there
  // are commas: "a,,b" gives three fields and an empty line gives one.
  f.push_back(line.substr(from));
  return f;
}

// The table of genotype changes of `path` with the names of the individuals
// (after `individual`) and of the markers (after `column`).
void writecorrections(const char* path, const nametables& names) {
  // The first line must equal this text exactly, because the rows are read by place: f[1] is the
  // individual and f[2] the column.
  static const char* const HEADER =
      "sweep,individual,column,chromosome,position_cm,action,alleles_before,alleles_after,reason";
  FILE* f = fopen(path, "r");
  if (!f) throw inputerror(formatmessage("cannot open corrections table \"%s\": %s", path, strerror(errno)));
  std::vector<std::string> lines;
  // getline allocates this buffer, enlarges it as needed and uses it again for the next line, so
  // it is freed once, after the loop.
  char* buf = nullptr;
  size_t size = 0;
  for (ssize_t n; (n = getline(&buf, &size, f)) >= 0;) {
    // The line end is cut off, a carriage return included, so that a file with Windows line ends
    // still matches HEADER.
    std::string line(buf, (size_t)n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  free(buf);
  fclose(f);
  if (lines.empty() || lines[0] != HEADER)
    throw inputerror(formatmessage("%s, line 1: not a corrections table of originprob (its header is \"%s\")", path,
                                   HEADER));
  // Leads from a genotype column to its marker's name, and stays empty without --markers. If a
  // column occurs twice, the later name replaces the earlier one.
  std::unordered_map<long, std::string> markerof;
  for (const namedchromosome& c : names.markers.chromosomes)
    for (const markername& m : c.markers) markerof[m.column] = m.name;
  // The same test as in individualfields, so that the header has a family column exactly when the
  // rows do.
  const bool family = names.haveids && names.ids.needsfamily;
  // The whole table is made before any of it is written: a bad row leaves standard output empty.
  std::string table = std::string("sweep,individual,") + (names.haveids ? (family ? "id,family," : "id,") : "") +
                      "column," + (names.havemarkers ? "marker," : "") +
                      "chromosome,position_cm,action,alleles_before,alleles_after,reason\n";
  // Row k is line k + 1 of the file, as the message below counts it. Empty lines are skipped but
  // still counted.
  for (size_t k = 1; k < lines.size(); k++) {
    if (lines[k].empty()) continue;
    const std::vector<std::string> f = commafields(lines[k]);
    char* end = nullptr;
    // With any other number of fields end stays null, so idok is false and the column is not
    // parsed. For a number, end must have moved (an empty field is refused) and must stand at the
    // end of the text ("12x" is refused).
    const long id = f.size() == 9 ? strtol(f[1].c_str(), &end, 10) : 0;
    const bool idok = end && end != f[1].c_str() && *end == '\0';
    const long column = idok ? strtol(f[2].c_str(), &end, 10) : 0;
    // !idok has to be tested first: end may still be null, and it points into f[2] only when the
    // individual was a number.
    if (!idok || end == f[2].c_str() || *end != '\0')
      throw inputerror(formatmessage("%s, line %zu: not a row of a corrections table (9 fields, the individual and "
                                     "the column whole numbers)",
                                     path, k + 1));
    table.append(f[0]).append(",").append(f[1]);
    if (names.haveids) table.append(",").append(individualfields(names, (int)id));
    table.append(",").append(f[2]);
    if (names.havemarkers) {
      // A column without a known marker gets an empty field.
      const auto it = markerof.find(column);
      table.append(",").append(csvfield(it == markerof.end() ? std::string() : it->second));
    }
    // The six fields from chromosome to reason pass through unchanged.
    for (size_t i = 3; i < f.size(); i++) table.append(",").append(f[i]);
    table.append("\n");
  }
  // A short write sets the error flag of stdout, which finishtable checks afterwards.
  fwrite(table.data(), 1, table.size(), stdout);
}

// The step for a table with a marker column: --step or the run record, or a
// refusal, since markers are found by their position in cM.
double stepformarkers(const char* path, double given) {
  // A step given on the command line goes before the one in the run record, which is then not read
  // at all.
  if (given > 0) return given;
  const recordsettings record = readrunrecord(path);
  if (record.step > 0) return record.step;
  throw tools::usageerror{std::string("--markers needs the step of the run: give --step (there is no run record "
                                      "with a step beside \"") + path + "\")"};
}

// Output is buffered, so a full disk may show only at the flush; ferror also catches a write that
// failed earlier.
int finishtable() {
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "originprob-csv: writing the table failed: %s\n", strerror(errno));
    return 1;
  }
  return 0;
}

// The names tables are read before the corrections table is opened, so a refusal of any of them
// comes before the first output.
int writenamedcorrections(const char* path, const char* idspath, const char* markerspath) {
  nametables names;
  if (idspath) {
    names.ids = readidtable(idspath);
    names.haveids = true;
  }
  if (markerspath) {
    names.markers = readmarkertable(markerspath);
    names.havemarkers = true;
  }
  writecorrections(path, names);
  return finishtable();
}

int run(int argc, char** argv) {
  const char* path = nullptr;
  double step = 0;
  bool havestep = false;
  const char* idspath = nullptr;
  const char* markerspath = nullptr;
  const char* correctionspath = nullptr;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (!strcmp(a, "-h") || !strcmp(a, "--help")) {
      fputs(USAGE, stdout);
      return 0;
    } else if (!strcmp(a, "--step")) {
      // havestep keeps apart whether the option was given and what its value is; the check against
      // --corrections needs it too.
      if (havestep) throw tools::usageerror{"--step is given twice"};
      if (i + 1 >= argc) throw tools::usageerror{"--step needs a value"};
      step = tools::parsestep(argv[++i]);
      havestep = true;
    } else if (!strcmp(a, "--corrections")) {
      if (correctionspath) throw tools::usageerror{"--corrections is given twice"};
      if (i + 1 >= argc || !argv[i + 1][0]) throw tools::usageerror{"--corrections needs a file name"};
      correctionspath = argv[++i];
    } else if (!strcmp(a, "--ids") || !strcmp(a, "--markers")) {
      // The third character tells --ids from --markers. The reference to the chosen pointer lets
      // one set of checks serve both options.
      const char*& target = a[2] == 'i' ? idspath : markerspath;
      if (target) throw tools::usageerror{std::string(a) + " is given twice"};
      if (i + 1 >= argc || !argv[i + 1][0]) throw tools::usageerror{std::string(a) + " needs a file name"};
      target = argv[++i];
    } else if (a[0] == '-' && a[1] != '\0') {
      // A lone "-" does not get here: it is taken as the output file's name.
      throw tools::usageerror{std::string("unknown option \"") + a + "\""};
    } else if (path) {
      throw tools::usageerror{"only one output file can be given"};
    } else {
      path = a;
    }
  }
  // These checks wait for the end of the loop because the options may come in any order.
  if (correctionspath && path) throw tools::usageerror{"--corrections takes the place of the output file: give one of them"};
  if (correctionspath && havestep) throw tools::usageerror{"--step has no use with --corrections"};
  if (!path && !correctionspath) throw tools::usageerror{"no output file given"};
  if (correctionspath) return writenamedcorrections(correctionspath, idspath, markerspath);

  // Settled before any table is read, so that a missing step is refused early.
  if (markerspath) step = stepformarkers(path, step);
  nametables names;
  if (idspath) {
    names.ids = readidtable(idspath);
    names.haveids = true;
  }
  if (markerspath) {
    names.markers = readmarkertable(markerspath);
    names.havemarkers = true;
  }
  const outputfile file = readoutput(path);
  // With --markers the step is already above 0 here; otherwise it is the value of --step, or 0
  // when that was not given.
  step = steporrecord(file, path, step, "originprob-csv");
  writecsv(file, step, names);
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "originprob-csv: writing the table failed: %s\n", strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return tools::runmain("originprob-csv", USAGE, [&] { return run(argc, argv); });
}
