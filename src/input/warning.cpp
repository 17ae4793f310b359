// Warnings about input that is valid but very likely a mistake.

#include <atomic>
#include <cstdio>

#include "input/readers.h"

namespace {
std::atomic<long> warnings{0};
}

long warningcount() { return warnings; }

void warning(const std::string& text) {
  warnings++;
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
