#include "analysis/output.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

#include "analysis/textblock.h"

void writeheader(FILE* out, int n, int k) { fprintf(out, "%d %d\n", n, k); }

void writechromosome(FILE* out, int chromosome, int p1, char sex) {
  if (sex)
    fprintf(out, "%d %d %c\n", chromosome, p1, sex);
  else
    fprintf(out, "%d %d\n", chromosome, p1);
}

void writerecord(FILE* out, int id, const char* text) {
  fprintf(out, "%d\n", id);
  fprintf(out, "%s\n", text);
}

void writerecord(FILE* out, int id, const textblock& text) {
  fprintf(out, "%d\n", id);
  text.write(out);
  fputc('\n', out);
}

void consoleprintf(std::string* to, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  if (!to) {
    vprintf(fmt, ap);
    va_end(ap);
    return;
  }
  char buf[256];
  va_list again;
  va_copy(again, ap);
  const int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n >= 0 && n < (int)sizeof buf) {
    to->append(buf, (std::size_t)n);
  } else if (n > 0) {
    // A number printed in full with "%lf" can be hundreds of digits long.
    const std::size_t at = to->size();
    to->resize(at + (std::size_t)n + 1);
    vsnprintf(to->data() + at, (std::size_t)n + 1, fmt, again);
    to->resize(at + (std::size_t)n);
  }
  va_end(again);
}

namespace {

// Writes v in [0, 1] as "%lf" does (six decimals, rounded to nearest) into
// out[0..7]; false when v lies outside [0, 1], is -0 or NaN, or when v x 1e6
// lies so close to a half that the rounding of the product could differ from
// the exact decimal rounding of v. The product is within 2^-33 of the exact
// value, far inside the margin.
inline bool fixed6(double v, char* out) {
  if (!(v >= 0 && v <= 1) || std::signbit(v)) return false;
  const double y = v * 1e6;
  const long long n = (long long)y;
  const double frac = y - (double)n;
  if (std::fabs(frac - 0.5) < 1e-6) return false;
  long long r = n + (frac > 0.5 ? 1 : 0);
  out[0] = (char)('0' + r / 1000000);
  out[1] = '.';
  r %= 1000000;
  for (int i = 7; i >= 2; i--) {
    out[i] = (char)('0' + r % 10);
    r /= 10;
  }
  return true;
}

}  // namespace

int formatposition(char* buf, int size, double p0, double p1, double p2, double p3) {
  char line[POSITIONLINE];
  const double p[4] = {p0, p1, p2, p3};
  bool fast = true;
  for (int i = 0; i < 4 && fast; i++) {
    fast = fixed6(p[i], line + 9 * i);
    line[9 * i + 8] = i < 3 ? '\t' : '\n';
  }
  if (!fast) return snprintf(buf, (size_t)size, "%lf\t%lf\t%lf\t%lf\n", p0, p1, p2, p3);
  if (size > 0) {
    const int n = size - 1 < POSITIONLINE ? size - 1 : POSITIONLINE;
    std::memcpy(buf, line, (size_t)n);
    buf[n] = 0;
  }
  return POSITIONLINE;
}

std::size_t appendposition(textblock& block, double p0, double p1, double p2, double p3) {
  char buf[128];
  const int n = formatposition(buf, sizeof buf, p0, p1, p2, p3);
  if (n < 0) return 0;
  if (n < (int)sizeof buf) {
    block.append(buf, (std::size_t)n);
    return (std::size_t)n;
  }
  // Values outside [0, 1] print longer than a normal line; format them in full.
  std::string line((std::size_t)n + 1, '\0');
  formatposition(line.data(), n + 1, p0, p1, p2, p3);
  block.append(line.data(), (std::size_t)n);
  return (std::size_t)n;
}
