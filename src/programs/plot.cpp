// originprob-plot: one chromosome of the output file as a self-contained SVG
// picture (drawing/probplots.h): for chosen individuals, the four origin
// probabilities along the chromosome as stacked areas; for the whole
// population, a heat map of the most probable origin.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "drawing/probplots.h"
#include "model/inputerror.h"
#include "outputfile/reader.h"
#include "outputfile/runrecord.h"
#include "outputfile/safeoutput.h"
#include "programs/toolmain.h"

namespace {

using probplot::plotoptions;

// Printed by run() for --help and also handed to tools::runmain. It is plain text that nothing
// ties to parseargs(), so a change to an option there has to be repeated here by hand.
const char* const USAGE =
    "usage: originprob-plot OUTPUT --chromosome C [--individual ID ...] [--step CM] [--ids FILE]\n"
    "                       [--markers FILE] [-o FILE.svg]\n"
    "  Draws chromosome C (its number in the map) of the output file OUTPUT as an SVG\n"
    "  picture (standard output unless -o is given).\n"
    "  --individual ID ...  the origin probabilities of these individuals as stacked areas,\n"
    "                       one panel each (the option may be repeated); without it, a heat\n"
    "                       map of all individuals coloured by their most probable origin\n"
    "  --step CM            the discretisation step of the run: positions in cM instead of\n"
    "                       grid steps\n"
    "  --ids FILE           the ids table of a converted cross: panels and heat-map rows are\n"
    "                       labelled by the original ids (family/id where ids repeat across\n"
    "                       families); --individual still takes the program's numbers\n"
    "  --markers FILE       the markers table of a converted cross: the chromosome's markers\n"
    "                       as ticks along the top of the plot, each named by its title;\n"
    "                       needs the step (--step or the run record)\n"
    "  On the sex chromosome (its chromosome line ends in X or Z) the titles say so, a\n"
    "  hemizygous F2's panel says that its one copy is drawn as p11 (line 1) or p22\n"
    "  (line 2), and the heat map is white at an even chance of the two origins there.\n";

// Searches by the chromosome's number in the map, not by its place in the vector: a file of chosen
// chromosomes may hold number 7 first. The result refers into `file`, which must therefore outlive
// every use of it.
const outputchromosome& findchromosome(const outputfile& file, const std::string& path, int c) {
  for (const outputchromosome& ch : file.chromosomes)
    if (ch.number == c) {
      // A chromosome can be listed and still hold no grid positions; refusing it here means the
      // drawing functions get at least one position.
      if (ch.positions() <= 0)
        throw inputerror(formatmessage("%s: chromosome %d has no grid positions (no record has position lines)",
                                       path.c_str(), c));
      return ch;
    }
  throw inputerror(formatmessage("%s: there is no chromosome %d (the file holds %s)", path.c_str(), c,
                                 chromosomelist(file).c_str()));
}

// The picture to `target` (written whole or not at all), or to standard output.
void writepicture(const std::string& svg, const char* target) {
  if (target) {
    // The picture takes the target's name only at commit(); an exception before that leaves an
    // existing file as it was.
    safeoutput out(target, "picture");
    fwrite(svg.data(), 1, svg.size(), out.stream());
    out.commit();
    return;
  }
  // fwrite may do no more than fill the buffer of stdout, so a full disk can first show at the
  // flush. Both results are tested before the picture counts as written.
  if (fwrite(svg.data(), 1, svg.size(), stdout) != svg.size() || fflush(stdout) != 0)
    throw inputerror(formatmessage("writing the picture to standard output failed: %s", strerror(errno)));
}

// The command line of a picture.
struct plotargs {
  // The four file names of this struct are null when not given; otherwise they point into argv and
  // own nothing.
  const char* path = nullptr;
  const char* target = nullptr;
  // The 0 does not mark a missing option, `havechromosome` does: "--chromosome 0" counts as given
  // and is then looked up like any other number.
  int chromosome = 0;
  // Parsing fills only the individuals and the step; run() adds the pointers to the tables.
  plotoptions opt;
  bool havechromosome = false, havestep = false, help = false;
  const char* idspath = nullptr;
  const char* markerspath = nullptr;
};

// One pass from left to right, in which an option takes its values by moving `i` past them.
// Mistakes in the form of the arguments are thrown as tools::usageerror; whether the required ones
// are present is left to run(), so that --help works without them.
plotargs parseargs(int argc, char** argv) {
  plotargs g;
  // These references are other names for the fields of `g`, so assigning to them fills the
  // returned struct.
  const char*& path = g.path;
  const char*& target = g.target;
  int& chromosome = g.chromosome;
  plotoptions& opt = g.opt;
  bool &havechromosome = g.havechromosome, &havestep = g.havestep;
  const char*& idspath = g.idspath;
  const char*& markerspath = g.markerspath;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (!strcmp(a, "-h") || !strcmp(a, "--help")) {
      // Returns at once: arguments after --help are not looked at, while a mistake before it has
      // already been thrown.
      g.help = true;
      return g;
    } else if (!strcmp(a, "--chromosome")) {
      if (havechromosome) throw tools::usageerror{"--chromosome is given twice"};
      if (i + 1 >= argc || !tools::parseint(argv[i + 1], chromosome))
        throw tools::usageerror{"--chromosome needs a chromosome number"};
      i++;
      havechromosome = true;
    } else if (!strcmp(a, "--individual")) {
      // One or more individual numbers follow.
      int id;
      // Only tests that a first number is there; `i` stays put, and the loop below reads the same
      // argument again and stores it.
      if (i + 1 >= argc || !tools::parseint(argv[i + 1], id))
        throw tools::usageerror{"--individual needs one or more individual numbers"};
      // Takes numbers until an argument is not one: "--individual 3 5 --step 1" stores 3 and 5 and
      // leaves --step to the outer loop. An output file with a plain number for a name must
      // therefore stand before this option. Repeated options append to the same list.
      while (i + 1 < argc && tools::parseint(argv[i + 1], id)) {
        opt.individuals.push_back(id);
        i++;
      }
    } else if (!strcmp(a, "--step")) {
      if (havestep) throw tools::usageerror{"--step is given twice"};
      if (i + 1 >= argc) throw tools::usageerror{"--step needs a value"};
      opt.step = tools::parsestep(argv[++i]);
      havestep = true;
    } else if (!strcmp(a, "--ids") || !strcmp(a, "--markers")) {
      // The third character tells the two options apart ("--ids" has 'i', "--markers" has 'm'),
      // and binding a reference to the chosen pointer lets both share the checks below.
      const char*& table = a[2] == 'i' ? idspath : markerspath;
      if (table) throw tools::usageerror{std::string(a) + " is given twice"};
      if (i + 1 >= argc || !argv[i + 1][0]) throw tools::usageerror{std::string(a) + " needs a file name"};
      table = argv[++i];
    } else if (!strcmp(a, "-o")) {
      if (i + 1 >= argc || !argv[i + 1][0]) throw tools::usageerror{"-o needs a file name"};
      target = argv[++i];
    } else if (a[0] == '-' && a[1] != '\0') {
      // A lone "-" is not an option and goes on to be taken as the output file's name.
      throw tools::usageerror{std::string("unknown option \"") + a + "\""};
    } else if (path) {
      throw tools::usageerror{"only one output file can be given"};
    } else {
      path = a;
    }
  }
  return g;
}

// Mistakes on the command line come first, then the target, the tables and the output file, so
// that a cheap refusal precedes the expensive reading.
int run(int argc, char** argv) {
  const plotargs g = parseargs(argc, argv);
  if (g.help) {
    fputs(USAGE, stdout);
    return 0;
  }
  const char* path = g.path;
  const char* target = g.target;
  const int chromosome = g.chromosome;
  // A copy, because `g` is const and the step and table pointers are still to be filled in.
  plotoptions opt = g.opt;
  const bool havechromosome = g.havechromosome;
  const char* idspath = g.idspath;
  const char* markerspath = g.markerspath;
  if (!path) throw tools::usageerror{"no output file given"};
  if (!havechromosome) throw tools::usageerror{"--chromosome is required"};
  if (target && samefile(target, path))
    throw tools::usageerror{std::string("-o \"") + target + "\" is the output file \"" + path +
                            "\" that is drawn; the picture needs a name of its own"};
  // A picture that could not be written whole is refused before the file is read.
  if (target) checkoutput(target, "picture");

  // Marker positions need a step, so its absence is refused before the larger files are read. The
  // record is only tested here; the step to draw with is settled by steporrecord() below.
  if (markerspath && opt.step <= 0) {
    const recordsettings record = readrunrecord(path);
    if (record.step <= 0)
      throw tools::usageerror{std::string("--markers needs the step of the run: give --step (there is no run "
                                          "record with a step beside \"") + path + "\")"};
  }
  // `opt` keeps pointers to `ids` and `markers`, so both are declared at function level, outside
  // the ifs, to be alive when the picture is drawn.
  idtable ids;
  if (idspath) {
    ids = readidtable(idspath);
    opt.ids = &ids;
  }
  markertable markers;
  if (markerspath) {
    markers = readmarkertable(markerspath);
    opt.markers = &markers;
  }
  const outputfile file = readoutput(path);
  const outputchromosome& chrom = findchromosome(file, path, chromosome);
  // Must precede the drawing, which takes the step from `opt`.
  opt.step = steporrecord(file, path, opt.step, "originprob-plot");
  const std::string svg =
      opt.individuals.empty() ? probplot::populationplot(chrom, path, opt) : probplot::individualplot(chrom, path, opt);

  // The whole picture exists in memory by now, so an error while drawing writes nothing.
  writepicture(svg, target);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return tools::runmain("originprob-plot", USAGE, [&] { return run(argc, argv); });
}
