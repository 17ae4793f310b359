// Warnings about input that is valid but very likely a mistake.

#include <cstdio>

#include "input/readers.h"

void warning(const std::string& text) {
  // After what the readers have written so far, when both go to one place.
  fflush(stdout);
  fprintf(stderr, "warning: %s\n", text.c_str());
}

void firstcase::report() const {
  if (count == 0) return;
  if (count == 1)
    warning(text);
  else
    warning(text + formatmessage(" (and %ld more like that)", count - 1));
}

void fewerthreads(unsigned int asked, unsigned int started, const std::string& why) {
  warning(formatmessage(
      "only %u of the %u threads asked for could be started (%s; a limit on the number of "
      "processes, as ulimit -u sets?): the run goes on with %u, which gives the same results",
      started, asked, why.c_str(), started));
}
