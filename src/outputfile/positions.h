#pragma once
// Grid positions of the output file as text: in steps, or in map units once
// the step of the run is known.

#include <cmath>
#include <cstdio>
#include <string>

namespace tools {

// The fewest decimals (up to 9) that write multiples of `step` without loss:
// 1 for 0.1 or 2.5, 0 for 1 or 5.
inline int decimalsfor(double step) {
  for (int d = 0; d < 9; d++) {
    const double scaled = step * std::pow(10.0, d);
    if (std::fabs(scaled - std::round(scaled)) < 1e-9 * std::fmax(1.0, scaled)) return d;
  }
  return 9;
}

// Position p (in steps) as text: the step count itself, or p * step in cM with
// the decimals of the step when step > 0.
inline std::string positiontext(int p, double step, int decimals) {
  char buf[64];
  if (step > 0) {
    double v = p * step;
    if (v == 0) v = 0;  // no "-0"
    snprintf(buf, sizeof buf, "%.*f", decimals, v);
  } else {
    snprintf(buf, sizeof buf, "%d", p);
  }
  return buf;
}

}  // namespace tools
