// The conversion from an input file set to the program's three files and the
// tables that lead back to the input.

#include "import/conversion.h"

#include <memory>

#include "import/families.h"
#include "import/readers.h"
#include "import/sexchromosome.h"
#include "import/tables.h"
#include "import/textinput.h"
#include "import/writers.h"
#include "model/inputerror.h"
#include "outputfile/safeoutput.h"

namespace importer {

// For bed and ped the source is a prefix: "cross" with bed stands for cross.bed, cross.bim and
// cross.fam. The vcf and rqtl formats take the default branch, where the source is itself the name
// of the one file.
std::vector<std::string> inputfiles(const importoptions& o) {
  std::vector<std::string> in;
  switch (o.format) {
    case inputformat::bed:
      in = {o.source + ".bed", o.source + ".bim", o.source + ".fam"};
      break;
    case inputformat::ped:
      in = {o.source + ".ped", o.source + ".map"};
      break;
    default:
      in = {o.source};
  }
  // The optional tables count as inputs too. An option that was not given is an empty string and
  // is skipped, so no empty name enters the list.
  for (const std::string* s : {&o.pedigree, &o.lines, &o.geneticmap})
    if (!s->empty()) in.push_back(*s);
  return in;
}

// The order is fixed: convert picks its streams by position in this list and pairs each entry with
// a description at the same index. A new or moved name must be matched there, while the report's
// list of files follows by itself.
std::vector<std::string> outputfiles(const std::string& out) {
  return {out + ".map",     out + ".pedigree",    out + ".genotypes",
          out + ".ids.tsv", out + ".markers.tsv", out + ".report.txt"};
}

namespace {

// Three formats are read from their name or prefix by their own reader. The R/qtl case leaves the
// switch instead, because its file is opened here and held by a guard while the reader works on
// it.
crossinput readinput(const importoptions& o) {
  switch (o.format) {
    case inputformat::bed:
      return readbfile(o.source);
    case inputformat::ped:
      return readpedfiles(o.source);
    case inputformat::vcf:
      return readvcf(o.source);
    case inputformat::rqtl:
      break;
  }
  fileguard g(openinput(o.source, "R/qtl csv file"));
  // The X chromosome goes in as a key made by chromosomekey, the same form that placeall uses for
  // its xkey; an empty string means that none was named.
  return readrqtlcsv(g.f, o.source, o.rqtlgenotypes, o.xchromosome.empty() ? "" : chromosomekey(o.xchromosome));
}

// The people come from one of two places. With a pedigree table, the table gives the pedigree and
// the samples are matched against it; without one, the list of samples serves as both, so the two
// arguments of planpedigree are the same.
pedigreeplan buildpedigree(const importoptions& o, const crossinput& cross, notices& out) {
  lineoptions lines;
  lines.names = o.linenames;
  if (!o.lines.empty()) {
    fileguard g(openinput(o.lines, "table of lines"));
    lines.table = readlinestable(g.f, o.lines);
  }
  pedigreesources src;
  src.samples = cross.samplesource;
  if (!o.pedigree.empty()) {
    // The table is declared outside the inner block so that it outlives the guard, whose scope
    // ends before the planning starts.
    std::vector<individual> table;
    {
      fileguard g(openinput(o.pedigree, "pedigree table"));
      table = readpedigreetable(g.f, o.pedigree);
    }
    src.pedigree = o.pedigree;
    return planpedigree(table, cross.samples, src, lines, out);
  }
  src.pedigree = cross.samplesource;
  // Set only on the path where the pedigree is the list of samples itself.
  src.bysampleorder = true;
  return planpedigree(cross.samples, cross.samples, src, lines, out);
}

// Gathers the options for placemarkers, which does the placing. The genetic map is stored in the
// caller's gm and not in a local, because p.map points to it and would dangle after the return
// otherwise.
placement placeall(const importoptions& o, const crossinput& cross, geneticmap& gm, notices& out) {
  placementoptions p;
  p.from = o.from;
  // The factor that turns the column's unit into cM: with "M" a position of 0.35 becomes 35, and
  // with any other unit text the number stays as it is.
  p.unit = o.unit == "M" ? 100 : 1;
  // Names the file that the positions are blamed on in messages; a reader that gave no separate
  // source for them falls back to the file of the samples.
  p.columnsource = cross.positionsource.empty() ? cross.samplesource : cross.positionsource;
  p.rate = o.rate;
  p.selected = o.chromosomes;
  if (!o.xchromosome.empty()) p.xkey = chromosomekey(o.xchromosome);
  // Must follow the line that sets p.xkey, since the codes are derived from it. For the formats
  // other than bed and ped, sexkeys keeps its default.
  if (o.format == inputformat::bed || o.format == inputformat::ped) p.sexkeys = plinkcodesafter(p.xkey);
  if (o.from == positionsource::geneticmap) {
    fileguard g(openinput(o.geneticmap, "genetic map"));
    gm = readgeneticmap(g.f, o.geneticmap);
    p.map = &gm;
  }
  // Only the column source needs genetic positions in the input; a map or a rate works from base
  // pairs. The check comes before placemarkers, so that the user is told which options would help.
  if (o.from == positionsource::column && !cross.positioncolumn)
    throw inputerror(
        formatmessage("%s holds no genetic positions (cM), and physical positions alone cannot be "
                      "converted: give a genetic map (--genetic-map FILE) or a rate (--cm-per-mb RATE); "
                      "--cm-unit applies to a column of genetic positions only",
                      p.columnsource.c_str()));
  return placemarkers(cross.markers, p, out);
}

// A word of the shell: quoted where it holds anything but plain characters.
std::string shellword(const std::string& s) {
  // An empty word fails this test on purpose: returned bare it would vanish from the command line,
  // while the quoted form '' keeps its place as an argument.
  if (!s.empty() && s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./-+,=:@%") ==
                        std::string::npos)
    return s;
  std::string q = "'";
  // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The three inputs named here must keep the suffixes that outputfiles gives them, or the printed
// command would point to files that were not written. The .output.txt file is the one the command
// itself will make.
std::string commandline(const importoptions& o, const placement& map) {
  std::string c = "originprob --map " + shellword(o.out + ".map") + " --pedigree " + shellword(o.out + ".pedigree") +
                  " --genotypes " + shellword(o.out + ".genotypes") + " --output " + shellword(o.out + ".output.txt") +
                  " --step 1";
  if (o.sexes == 2) c += " --sexes 2";
  // A negative index means that the map has no sex chromosome, so mapnumber is asked only behind
  // this test. The zw option likewise has no effect on the command without such a chromosome.
  if (map.sexchromosome >= 0) c += " --x-chromosome " + std::to_string(mapnumber(map));
  if (map.sexchromosome >= 0 && o.zw) c += " --heterogametic female";
  return c;
}

}  // namespace

namespace {

// Only 1 takes the singular: 1 gives "1 family", 0 gives "0 families".
std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string individualsreport(const importoptions& o, const crossinput& cross, const pedigreeplan& plan) {
  // Indexed directly by the line of a founder, which must therefore be 0, 1 or 2. Slot 0 is
  // counted but not printed, so the two printed numbers can add up to less than the founders.
  size_t lines[3] = {0, 0, 0};
  for (const person& p : plan.people)
    if (p.generation == 0) lines[p.line]++;
  std::string r = "Individuals: " + std::to_string(plan.people.size()) + "\n";
  r += "  founders: " + std::to_string(plan.count(0)) + " (" + std::to_string(lines[1]) + " of line 1, " +
       std::to_string(lines[2]) + " of line 2)\n";
  r += "  F1: " + std::to_string(plan.count(1)) + "\n";
  r += "  F2: " + std::to_string(plan.count(2)) + " in " + plural(plan.f2families, "family", "families") +
       " (one pair of F1 parents each)\n";
  // Each F2 family has a block of its own, and the rest hold founders and F1: 12 blocks with 10
  // families leave 2. The subtraction is unsigned and relies on there being at least as many
  // blocks as families.
  r += "  family blocks written: " + std::to_string(plan.blocks.size()) + " (" +
       std::to_string(plan.blocks.size() - plan.f2families) + " of founders and F1 without F2)\n";
  r += "  untyped (in the pedigree, without genotypes): " + std::to_string(plan.untyped) + "\n";
  r += "  named only as parents: " + std::to_string(plan.parentsonly) + "\n";
  if (cross.complete)
    r += "  pedigree: made explicit from the F2 intercross\n";
  else if (!o.pedigree.empty())
    r += "  pedigree: from the table " + o.pedigree + "\n";
  else
    r += "  pedigree: from the parent and sex columns of " + cross.samplesource + "\n";
  if (!o.lines.empty()) r += "  founder lines from " + o.lines + ": " + std::to_string(plan.fromlines) + "\n";
  for (const auto& [name, line] : o.linenames)
    r += "  line name " + name + " taken as line " + std::to_string(line) + "\n";
  r += plan.renumbered ? "  identifiers: renumbered 1 to " + std::to_string(plan.people.size()) +
                             " in pedigree order (" + o.out + ".ids.tsv leads back to the input's ids)\n"
                       : std::string("  identifiers: the input's own numbers, kept") +
                             (cross.complete ? " (the founders and F1 made explicit numbered after them)\n" : "\n");
  return r;
}

// The wording follows the choices made in placeall, including the factor of 100 for Morgans; a
// change to the one needs a change to the other. The rate case falls out of the switch to the last
// return.
std::string positionsreport(const importoptions& o, const crossinput& cross) {
  switch (o.from) {
    case positionsource::column:
      return "  positions: the genetic positions of " + cross.positionsource +
             (o.unit == "M" ? " in Morgans, times 100\n" : " in cM\n");
    case positionsource::geneticmap:
      return "  positions: interpolated from the base pairs through the genetic map " + o.geneticmap +
             " (linear between its points, flat past its ends)\n";
    case positionsource::rate:
      break;
  }
  return "  positions: base pair times " + shortest(o.rate) + " cM per Mb (--cm-per-mb)\n";
}

std::string markersreport(const importoptions& o, const crossinput& cross, const placement& map) {
  std::string r = "Markers: " + std::to_string(cross.markers.size()) + " read, " + std::to_string(map.placed) +
                  " written on " + plural(map.chromosomes.size(), "chromosome", "chromosomes") + "\n";
  // The map's chromosomes hold indices into cross.markers, and the name in the input is taken from
  // the first marker. This needs at least one marker on every chromosome of the map. The printed
  // number is the index plus 1.
  for (size_t c = 0; c < map.chromosomes.size(); c++)
    r += "  chromosome " + std::to_string(c + 1) + " (" + cross.markers[map.chromosomes[c].markers[0]].chromosome +
         " in the input): " + plural(map.chromosomes[c].markers.size(), "marker", "markers") + "\n";
  r += "  left out: " + std::to_string(map.xmarkers) + " on the X chromosome, " + std::to_string(map.sexandorganelle) +
       " on Y, XY, MT or 0, " + std::to_string(map.contigs) + " on unplaced contigs, " +
       std::to_string(map.unselected) + " not chosen by --chromosomes, " + std::to_string(map.excluded) +
       " with a negative base pair, " + std::to_string(map.unmapped) + " not covered by the genetic map\n";
  r += positionsreport(o, cross);
  const char* order = o.format == inputformat::bed   ? "allele 1 and allele 2 of the .bim file"
                      : o.format == inputformat::ped ? "their first occurrence in the .ped file"
                      : o.format == inputformat::vcf ? "REF, then ALT"
                                                     : "A (line 1), then B (line 2)";
  r += std::string("  alleles: codes 1, 2, ... per marker in the order of ") + order + " (" + o.out +
       ".markers.tsv); 0 for a missing allele; the code 66 is not used\n";
  r += "  half-calls kept as one allele and a missing one: " + std::to_string(cross.halfcalls) +
       "; haploid calls: " + std::to_string(cross.haploidcalls) + "\n";
  r += o.sexes == 2 ? "  sexes in the map: 2 (the same positions for both)\n" : "  sexes in the map: 1\n";
  return r;
}

// What the conversion took for granted where the input does not say.
std::string assumedreport(const importoptions& o, const crossinput& cross) {
  std::string r = "Assumed:\n";
  if (cross.complete) r += "  the file holds an F2 intercross of two inbred lines (R/qtl's csv does not say)\n";
  // Printed only where cM was applied to a column of the input; with Morgans the user has stated
  // the unit, and a map or a rate does not use it.
  if (o.from == positionsource::column && o.unit == "cM" && !cross.complete)
    r += "  the position column holds cM (--cm-unit M says Morgans)\n";
  r += "  sex codes other than male and female are unknown (0); originprob takes them as female, and the parent of "
       "sex code 1 as the sire wherever the parents' codes differ\n";
  r += "  the command printed uses a grid step of 1 cM: choose the step with --step\n";
  return r;
}

// Joins the sections in their printed order. The command and the section on the sex chromosome
// come in ready made, and the warnings are read from out, so this must run after the steps that
// add to it.
std::string reporttext(const importoptions& o, const crossinput& cross, const placement& map, const pedigreeplan& plan,
                       const notices& out, const std::string& command, const std::string& sexchromosome) {
  std::string r = "originprob-import report\n\nInput: " + cross.description + "\n";
  for (const std::string& n : cross.notes) r += "  " + n + "\n";
  // Appended piece by piece: g++ 12 takes "literal" + a string temporary for
  // an overlapping copy in release builds.
  r += '\n';
  r += individualsreport(o, cross, plan);
  r += '\n';
  r += markersreport(o, cross, map);
  r += '\n';
  if (!sexchromosome.empty()) {
    r += sexchromosome;
    r += '\n';
  }
  r += assumedreport(o, cross);
  r += '\n';
  r += "Warnings: " + std::to_string(out.warnings.size()) + "\n";
  for (const std::string& w : out.warnings) r += "  " + w + "\n";
  r += "\nFiles:";
  for (const std::string& f : outputfiles(o.out)) r += " " + f;
  r += "\nRun: " + command + "\n";
  return r;
}

}  // namespace

namespace {

// The checks and changes that the sex chromosome asks for; the report's
// section on it, empty without one.
std::string sexchromosome(const importoptions& o, crossinput& cross, const placement& map, pedigreeplan& plan,
                          notices& out, importresult& result) {
  // Without a sex chromosome nothing is checked or changed, and result.sexline stays empty.
  if (map.sexchromosome < 0) return "";
  sexchromosomeoptions x;
  x.option = o.xchromosome;
  x.name = cross.markers[map.chromosomes[(size_t)map.sexchromosome].markers[0]].chromosome;
  x.zw = o.zw;
  // The order matters: the sexes are settled in the plan first, then checked for unknown ones, and
  // only then are the hemizygous calls examined with that plan.
  takesexes(plan, cross, o.pedigree);
  refuseunknownsexes(plan, o.format == inputformat::rqtl);
  const hemizygouscount calls = hemizygouscalls(cross, map, plan, x, out);
  result.sexline = formatmessage("sex chromosome %s: chromosome %zu of the map (", x.letter(), mapnumber(map)) +
                   x.name + " in the input): give originprob --x-chromosome " + std::to_string(mapnumber(map)) +
                   (o.zw ? " --heterogametic female" : "");
  return sexchromosomereport(map, plan, x, calls);
}

}  // namespace

// Reads, checks and plans everything before the first output is opened, so input that is refused
// on the way throws before any file is started. The notices collect in out along the way and end
// up in the report.
importresult convert(const importoptions& o, notices& out) {
  crossinput cross = readinput(o);
  checkmarkernames(cross.markers);
  pedigreeplan plan = buildpedigree(o, cross, out);
  geneticmap gm;
  const placement map = placeall(o, cross, gm, out);

  importresult result;
  // Has to come before the summary and the writers, because it receives cross and plan as
  // modifiable references and they must see the final state.
  const std::string sexsection = sexchromosome(o, cross, map, plan, out, result);
  result.command = commandline(o, map);
  result.summary = formatmessage("%zu individuals (%zu founders, %zu F1, %zu F2 in ", plan.people.size(), plan.count(0),
                                 plan.count(1), plan.count(2)) +
                   plural(plan.f2families, "family", "families") + "), " + plural(map.placed, "marker", "markers") +
                   " on " + plural(map.chromosomes.size(), "chromosome", "chromosomes");
  const std::vector<std::string> names = outputfiles(o.out);
  // Parallel to the names from outputfiles: entry k describes name k, and the loop below relies on
  // equal lengths.
  const char* what[] = {"map file", "pedigree file", "genotype file", "ids table", "markers table", "report"};
  std::vector<std::unique_ptr<safeoutput>> files;
  for (size_t k = 0; k < names.size(); k++) files.push_back(std::make_unique<safeoutput>(names[k], what[k]));
  writemap(files[0]->stream(), map, o.sexes);
  writepedigree(files[1]->stream(), plan);
  writegenotypes(files[2]->stream(), cross, map, plan);
  writeids(files[3]->stream(), plan);
  writemarkers(files[4]->stream(), cross, map);
  // No later step receives out for adding to it, so the warnings are complete here.
  const std::string report = reporttext(o, cross, map, plan, out, result.command, sexsection);
  // The report holds names from the input, so it is written as plain text and not as a format,
  // where a percent sign would be interpreted.
  fputs(report.c_str(), files[5]->stream());
  // Commits begin only once all six streams have been written, so an exception from a writer
  // leaves none of the files committed.
  for (auto& f : files) f->commit();
  return result;
}

}  // namespace importer
