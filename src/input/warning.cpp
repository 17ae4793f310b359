// Warnings about input that is valid but very likely a mistake.

#include <atomic>
#include <cstdio>

#include "input/readers.h"

void warning(const std::string& text) {
  // After what the readers have written so far, when both go to one place.
  fflush(stdout);
  fprintf(stderr, "warning: %s\n", text.c_str());
}

void warning(const runoptions& options, const std::string& text) {
  if (options.warnings) ++*options.warnings;
  warning(text);
}

void firstcase::report(const runoptions& options) const {
  if (count == 0) return;
  if (count == 1)
    warning(options, text);
  else
    warning(options, text + formatmessage(" (and %ld more like that)", count - 1));
}

void fewerthreads(unsigned int asked, unsigned int started, const std::string& why) {
  // Told once: a run is one process, and its stages meet the same limit.
  static std::atomic<bool> told{false};
  if (told.exchange(true)) return;
  warning(formatmessage(
      "only %u of the %u threads asked for could be started (%s; a limit on the number of "
      "processes, as ulimit -u sets?): the run goes on with the threads it can start, which "
      "gives the same results",
      started, asked, why.c_str()));
}
