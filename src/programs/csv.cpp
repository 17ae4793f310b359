// originprob-csv: the output file as one tidy CSV table on standard output,
// one row per chromosome, individual and grid position.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "model/inputerror.h"
#include "outputfile/positions.h"
#include "outputfile/reader.h"
#include "outputfile/runrecord.h"
#include "programs/toolmain.h"

namespace {

const char* const USAGE =
    "usage: originprob-csv OUTPUT [--step CM]\n"
    "  Writes the output file OUTPUT as a CSV table to standard output:\n"
    "  chromosome,individual,position,p11,p12,p21,p22\n"
    "  --step CM  the discretisation step of the run: positions in cM instead of grid steps\n";

void writecsv(const outputfile& file, double step) {
  const int decimals = step > 0 ? tools::decimalsfor(step) : 0;
  printf("chromosome,individual,position,%s,%s,%s,%s\n", ORIGINCOLUMNS[0], ORIGINCOLUMNS[1],
         ORIGINCOLUMNS[2], ORIGINCOLUMNS[3]);
  for (const outputchromosome& c : file.chromosomes) {
    for (const outputrecord& r : c.records) {
      for (int i = 0; i < c.positions(); i++) {
        const std::string pos = tools::positiontext(c.p0 + i, step, decimals);
        if (r.probs.empty()) {
          // Likelihood not a number: the individual has no probabilities here.
          printf("%d,%d,%s,NA,NA,NA,NA\n", c.number, r.id, pos.c_str());
        } else {
          const auto& p = r.probs[(size_t)i];
          printf("%d,%d,%s,%.6f,%.6f,%.6f,%.6f\n", c.number, r.id, pos.c_str(), p[0], p[1], p[2], p[3]);
        }
      }
    }
  }
}

int run(int argc, char** argv) {
  const char* path = nullptr;
  double step = 0;
  bool havestep = false;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (!strcmp(a, "-h") || !strcmp(a, "--help")) {
      fputs(USAGE, stdout);
      return 0;
    } else if (!strcmp(a, "--step")) {
      if (havestep) throw tools::usageerror{"--step is given twice"};
      if (i + 1 >= argc) throw tools::usageerror{"--step needs a value"};
      step = tools::parsestep(argv[++i]);
      havestep = true;
    } else if (a[0] == '-' && a[1] != '\0') {
      throw tools::usageerror{std::string("unknown option \"") + a + "\""};
    } else if (path) {
      throw tools::usageerror{"only one output file can be given"};
    } else {
      path = a;
    }
  }
  if (!path) throw tools::usageerror{"no output file given"};

  const outputfile file = readoutput(path);
  step = steporrecord(path, step, "originprob-csv");
  writecsv(file, step);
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
