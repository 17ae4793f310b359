// originprob-qc: how much an output file's origin probabilities tell, along
// the genome (the mean information about the origin and the share of F2 whose
// origin is nearly certain at every grid position) and per individual (the
// expected number of origin changes on each chromosome, with the individuals
// whose count is far above the rest named).

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "drawing/infoplot.h"
#include "drawing/png.h"
#include "model/inputerror.h"
#include "outputfile/reader.h"
#include "outputfile/runrecord.h"
#include "outputfile/safeoutput.h"
#include "programs/toolmain.h"
#include "qc/information.h"

namespace {

const char* const NAME = "originprob-qc";

// The limits quoted here (0.95, twice the median, 3 above it) are text only; the qc functions
// apply their own, and the two must be kept equal. As worded, a median of 2 needs a count above 5
// to be named, and a median of 4 a count above 8.
const char* const USAGE =
    "usage: originprob-qc OUTPUT [--step CM] [-o FILE.csv] [--crossovers FILE.csv]\n"
    "                     [--plot FILE.svg|FILE.png]\n"
    "  OUTPUT              an output file of originprob\n"
    "  --step CM           the discretisation step of the run (default: from OUTPUT.run.json,\n"
    "                      else positions in grid steps)\n"
    "  -o FILE             the information table, one row per chromosome and grid position:\n"
    "                      chromosome,position,information,share_certain (default: standard output)\n"
    "  --crossovers FILE   the expected number of origin changes of every individual on every\n"
    "                      chromosome, and whether it is far above the rest (default: none)\n"
    "  --plot FILE         the information along the genome as an SVG picture, or as a PNG image\n"
    "                      when FILE ends in .png (default: none)\n"
    "information is 1 - the entropy of the four probabilities over log 4 (1: certain, 0: all four\n"
    "equal), share_certain the share of F2 whose largest probability exceeds 0.95, both averaged\n"
    "over the F2 with probabilities. On the sex chromosome (X or Z) two origins are possible for\n"
    "every F2, so its information is 1 - the entropy over log 2, its origin changes those of the\n"
    "copy that recombines, and the tables name it (a column chromosome_type, A, X or Z; chr_C_X).\n"
    "An individual is named on standard error when its expected number of origin changes is more\n"
    "than twice the median and more than 3 above it.\n"
    "Exit status: 0 when everything is written, 1 when a file cannot be read or written, 2 for a\n"
    "mistake on the command line.\n";

// A step of 0 means not given, and an empty name means not asked for; for `table` that sends the
// information table to standard output.
struct options {
  const char* path = nullptr;
  double step = 0;
  std::string table, crossovers, plot;
};

// The value of option `a` at argv[i + 1], which must be a file name.
std::string filename(int argc, char** argv, int& i) {
  // `i` is the caller's loop index and moves only on success, so argv[i] in the message still
  // names the option.
  if (i + 1 >= argc || !argv[i + 1][0]) throw tools::usageerror{std::string(argv[i]) + " needs a file name"};
  return argv[++i];
}

// Checks everything that can be judged without reading the output file, so run() starts with a
// path and usable names. An option given again replaces its earlier value.
options parse(int argc, char** argv) {
  options o;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (!strcmp(a, "--step")) {
      if (i + 1 >= argc) throw tools::usageerror{"--step needs a value"};
      o.step = tools::parsestep(argv[++i]);
    } else if (!strcmp(a, "-o")) {
      o.table = filename(argc, argv, i);
    } else if (!strcmp(a, "--crossovers")) {
      o.crossovers = filename(argc, argv, i);
    } else if (!strcmp(a, "--plot")) {
      o.plot = filename(argc, argv, i);
      // The length is tested first because size() - 4 is unsigned and would wrap for a shorter
      // name. For "a.svg" the last 4 of 5 characters are compared, from index 1; the comparison is
      // case sensitive.
      if (!pngname(o.plot) && (o.plot.size() < 4 || o.plot.compare(o.plot.size() - 4, 4, ".svg") != 0))
        throw tools::usageerror{"--plot draws SVG pictures or PNG images: give a name ending in .svg or .png, not \"" +
                                o.plot + "\""};
    } else if (a[0] == '-' && a[1] != '\0') {
      // A lone "-" passes this test and is taken as the output file's name.
      throw tools::usageerror{std::string("unknown option \"") + a + "\""};
    } else if (o.path) {
      throw tools::usageerror{"only one output file can be given"};
    } else {
      o.path = a;
    }
  }
  if (!o.path) throw tools::usageerror{"no output file given"};
  // samefile() also catches another name of the same file, which comparing the strings would miss.
  // Names not given are skipped.
  for (const std::string* f : {&o.table, &o.crossovers, &o.plot})
    if (!f->empty() && samefile(*f, o.path))
      throw tools::usageerror{"\"" + *f + "\" is the output file read; the tables need names of their own"};
  return o;
}

// Writes by size(), not up to a zero byte, because `text` may be a PNG image.
void writefile(const std::string& name, const std::string& text) {
  safeoutput out(name, "file");
  fwrite(text.data(), 1, text.size(), out.stream());
  out.commit();
}

// The picture's bytes by the file's name: a PNG image or the SVG document.
std::string pictureof(const std::string& path, const std::vector<infoplot::chromosomeinfo>& info, double step) {
  // The SVG is drawn in either case; a PNG is made from it, so both formats show the same picture.
  const std::string svg = infoplot::informationplot(info, step);
  return pngname(path) ? svgtopng(svg, "the picture") : svg;
}

int run(int argc, char** argv) {
  // Help is recognised only as the sole argument; beside others, parse() reports it as an unknown
  // option.
  if (argc == 2 && (!strcmp(argv[1], "-h") || !strcmp(argv[1], "--help"))) {
    fputs(USAGE, stdout);
    return 0;
  }
  options o = parse(argc, argv);
  const outputfile file = readoutput(o.path);
  // Replaces the step before any table or picture is made, so that all of them use the same
  // positions.
  o.step = steporrecord(file, o.path, o.step, NAME);

  const std::vector<infoplot::chromosomeinfo> info = qc::informationcontent(file);
  // Filled by expectedcrossovers() and needed again for the warnings at the end.
  double median = 0;
  const std::vector<qc::crossovers> counts = qc::expectedcrossovers(file, median);
  // Everything is made before anything is written.
  const std::string table = qc::informationtable(info, o.step);
  const std::string crosstable = o.crossovers.empty() ? std::string() : qc::crossovertable(file, counts);
  const std::string picture = o.plot.empty() ? std::string() : pictureof(o.plot, info, o.step);
  // The named files go first and the information table last. An exception from one write ends the
  // run, leaving the files already committed in place and the later ones unwritten.
  if (!o.crossovers.empty()) writefile(o.crossovers, crosstable);
  if (!o.plot.empty()) writefile(o.plot, picture);
  if (!o.table.empty()) {
    writefile(o.table, table);
  } else {
    fputs(table.c_str(), stdout);
    // The text may still be in the buffer after fputs, so a closed pipe or full disk can show only
    // here. This failure returns 1 directly, before the warnings below.
    if (fflush(stdout) != 0) {
      fprintf(stderr, "%s: writing the table failed: %s\n", NAME, strerror(errno));
      return 1;
    }
  }
  // Written to standard error to keep the lines out of a table on standard output. Flagged
  // individuals are no failure: the status stays 0.
  for (const qc::crossovers& c : counts)
    if (c.flagged)
      fprintf(stderr, "warning: individual %d has %.1f expected origin changes, far above the median of %.1f\n",
              c.id, c.total, median);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return tools::runmain(NAME, USAGE, [&] { return run(argc, argv); }); }
