#pragma once
// Shared set-up of the fuzz targets: the input as a stream, the console
// silenced, and the global state emptied between inputs so that each input
// starts from the state of a fresh run and the registry does not grow.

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

// Empties the map, the analysis lists and the engine caches.
inline void resetmodel() {
  discstep = 0.1;
  sexc = 1;
  baserec[0] = baserec[1] = 0;
  generation = 1;
  markerposes.clear();
  actrec[0].clear();
  actrec[1].clear();
  chromstarts.clear();
  markertranslation.clear();
  dous.clear();
  reltree.clear();
  shiftflagmode = 0;
  for (int m = 0; m < SHIFTMODES; m++) {
    quickmark[m] = quickgen[m] = lockpos[m] = 0;
    quickfactor[m] = 0;
    for (int s = 0; s < 4; s++) {
      quickmem[m][s] = 0;
      quickendfactor[m][s] = 0;
      for (int t = 0; t < 4; t++) quickendprobs[m][s][t] = 0;
    }
    std::vector<int>().swap(done[m]);
    std::vector<factorentry>().swap(factors[m]);
    std::vector<probsentry>().swap(cacheprobs[m]);
  }
  memset(impossible, 0, sizeof impossible);
}

// Sets a record back to the state of a new one, or frees it.
inline void resetrecord(int n, bool keeprecords) {
  individ* p = individer[n];
  if (!p) return;
  if (keeprecords) {
    // Most records of a whole run are the empty ones that the correction
    // loop makes for every number; leave those as they are.
    if (p->parents[0] || p->parents[1] || p->crossgen || p->sexflag || p->founderline ||
        !p->markerdata.empty() || !p->allelesets.empty()) {
      *p = individ();
      p->id = n;
    }
  } else {
    delete p;
    individer[n] = nullptr;
  }
}

// Empties the map, the analysis lists, the engine caches and the registry.
// With `keeprecords` the records stay allocated and are set back to the state
// of a new record (the whole run creates one for every number), otherwise
// they are freed.
inline void resetstate(bool keeprecords) {
  for (int i = 0; i < INDCAP; i++) resetrecord(i, keeprecords);
  resetmodel();
}

// Frees the records that reading [data, data + size) can have created, without
// visiting the whole registry: every number that a reader takes is a run of
// digits of the input, or a piece of one where a long line is cut, so every
// id lies among the values of the digit strings of up to 7 digits in it.
inline void resetrecordsof(const char* data, size_t size) {
  for (size_t i = 0; i < size; i++) {
    long v = 0;
    for (size_t j = i; j < size && j < i + 7 && data[j] >= '0' && data[j] <= '9'; j++) {
      v = v * 10 + (data[j] - '0');
      if (v < INDCAP) resetrecord((int)v, false);
    }
  }
}
// Frees, when it goes, what reading an input has created.
struct inputscope {
  const char* data;
  size_t size;
  inputscope(const uint8_t* d, size_t n) : data(reinterpret_cast<const char*>(d)), size(n) {
    resetmodel();
  }
  ~inputscope() {
    resetrecordsof(data, size);
    resetmodel();
  }
};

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
  scanner in(f, "answers");
  bool good = true;
  try {
    in.readdouble(discstep);
    in.readint(sexc);
  } catch (const inputerror&) {
    good = false;
  }
  fclose(f);
  baserec[0] = baserec[1] = -discstep / 50;
  return good && discstep > 0 && std::isfinite(discstep) && (sexc == 1 || sexc == 2);
}

}  // namespace fuzzing
