#pragma once
// What the conversion has to tell: warnings (written to standard error as
// they arise, as "warning: TEXT") and notes, both kept for the report.

#include <cstdio>
#include <string>
#include <vector>

namespace importer {

struct notices {
  std::vector<std::string> warnings, notes;
  bool quiet = false;  // keep the warnings without writing them

  void warn(const std::string& text) {
    warnings.push_back(text);
    if (quiet) return;
    fflush(stdout);
    fprintf(stderr, "warning: %s\n", text.c_str());
  }
  void note(const std::string& text) { notes.push_back(text); }
};

}  // namespace importer
