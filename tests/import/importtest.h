#pragma once
// Helpers of the converter's unit tests: readers run on text, refusals
// caught with their messages.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "import/crossinput.h"
#include "model/inputerror.h"
#include "testutil.h"

namespace importtest {

// Runs `reader` on a stream holding `text`.
template <class R>
auto onstream(const std::string& text, R reader) {
  FILE* f = testutil::stream(text);
  struct closer {
    FILE* f;
    ~closer() { fclose(f); }
  } c{f};
  return reader(f);
}

// The message of the refusal that `work` ends with, or "" when it does not refuse.
template <class F>
std::string refusal(F work) {
  try {
    work();
  } catch (const inputerror& e) {
    return e.what();
  }
  return "";
}

// The allele codes of a sample at a marker as text, "1/2".
inline std::string pair(const importer::genotypetable& g, size_t sample, size_t m) {
  const uint8_t* p = g.at(sample, m);
  return std::to_string(p[0]) + "/" + std::to_string(p[1]);
}

// A file in `dir` holding `bytes`.
inline std::string file(const testutil::tempdir& dir, const std::string& name, const std::string& bytes) {
  return dir.write(name, bytes);
}

}  // namespace importtest
