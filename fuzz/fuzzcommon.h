#pragma once
// Shared set-up of the fuzz targets: the input as a stream, the console
// silenced, and the run data and engine state that every input starts afresh.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "input/readers.h"
#include "input/scanner.h"
#include "model/globals.h"

namespace fuzzing {

// The program's console output would drown the fuzzer's own; the fuzzer and
// the sanitizers keep writing to file descriptor 2.
inline void silence() {
  if (!freopen("/dev/null", "w", stdout)) abort();
  FILE* null = fopen("/dev/null", "w");
  if (!null) abort();
  stderr = null;
}

// A readable stream holding the bytes [data, data + size).
inline FILE* stream(const char* data, size_t size) {
  if (size == 0) return fopen("/dev/null", "r");
  return fmemopen(const_cast<char*>(data), size, "r");
}

// The run data and the engine state that the inputs of one fuzz program
// work on, one input after the other.
inline rundata& fuzzrun() {
  static rundata run;
  return run;
}
inline enginestate& fuzzengine() {
  static enginestate engine;
  return engine;
}

// Every input starts from the state that a run of the program starts from,
// whatever the inputs before it left behind (records, caches, counters).
inline void freshrun() {
  fuzzrun().reset();
  fuzzengine().reset();
}

// The dialogue's two numeric answers from the first line of an input: the
// step and the number of sexes, checked as the program checks them. Returns
// false when the program would refuse them; `rest` is set past the line.
inline bool settings(const char*& data, size_t& size) {
  const char* nl = static_cast<const char*>(memchr(data, '\n', size));
  if (!nl) return false;
  const std::string line(data, nl);
  size -= (size_t)(nl + 1 - data);
  data = nl + 1;
  FILE* f = stream(line.data(), line.size());
  if (!f) return false;
  rundata& run = fuzzrun();
  scanner in(f, "answers");
  bool good = true;
  try {
    in.readdouble(run.discstep);
    in.readint(run.sexc);
  } catch (const inputerror&) {
    good = false;
  }
  fclose(f);
  run.baserec[0] = run.baserec[1] = -run.discstep / 50;
  return good && run.discstep > 0 && std::isfinite(run.discstep) &&
         (run.sexc == 1 || run.sexc == 2);
}

}  // namespace fuzzing
