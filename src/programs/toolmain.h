#pragma once
// Pieces shared by the companion programs' main files: option values and the
// exit statuses of their refusals.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "model/inputerror.h"

namespace tools {

// A mistake on the command line: the tool prints it with its usage and exits 2.
struct usageerror {
  std::string what;
};

// The discretisation step given with --step: a number from 1e-6 to 1e6, so
// that every grid position of the file has a finite position in cM.
inline double parsestep(const char* text) {
  char* end = nullptr;
  const double v = strtod(text, &end);
  if (end == text || *end != '\0' || !(v >= 1e-6 && v <= 1e6))
    throw usageerror{std::string("--step needs a positive number of cM (1e-6 to 1e6), not \"") + text + "\""};
  return v;
}

inline bool parseint(const char* text, int& v) {
  char* end = nullptr;
  const long long x = strtoll(text, &end, 10);
  if (end == text || *end != '\0' || x < -2147483647LL - 1 || x > 2147483647LL) return false;
  v = (int)x;
  return true;
}

// Runs a tool's body and turns its refusals into exit statuses: 2 for a
// mistake on the command line (with the usage), 1 for a file that cannot be used.
template <class F>
int runmain(const char* name, const char* usage, F body) {
  try {
    return body();
  } catch (const usageerror& e) {
    fprintf(stderr, "%s: %s\n%s", name, e.what.c_str(), usage);
    return 2;
  } catch (const inputerror& e) {
    fflush(stdout);
    fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "%s: out of memory\n", name);
    return 1;
  }
}

}  // namespace tools
