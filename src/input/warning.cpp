// Warnings about input that is valid but very likely a mistake.

#include <cstdio>

#include "input/readers.h"

void warning(const runoptions& options, const std::string& text) {
  if (options.warnings) ++*options.warnings;
  // After what the readers have written so far, when both go to one place.
  fflush(stdout);
  fprintf(stderr, "warning: %s\n", text.c_str());
}

void firstcase::report(const runoptions& options) const {
  if (count == 0) return;
  if (count == 1)
    warning(options, text);
  else
    warning(options, text + formatmessage(" (and %ld more like that)", count - 1));
}
