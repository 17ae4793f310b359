#include "analysis/output.h"

#include <string>

#include "analysis/textblock.h"

void writeheader(FILE* out, int n, int k) { fprintf(out, "%d %d\n", n, k); }

void writechromosome(FILE* out, int chromosome, int p1) { fprintf(out, "%d %d\n", chromosome, p1); }

void writerecord(FILE* out, int id, const char* text) {
  fprintf(out, "%d\n", id);
  fprintf(out, "%s\n", text);
}

void writerecord(FILE* out, int id, const textblock& text) {
  fprintf(out, "%d\n", id);
  text.write(out);
  fputc('\n', out);
}

int formatposition(char* buf, int size, double p0, double p1, double p2, double p3) {
  return snprintf(buf, (size_t)size, "%lf\t%lf\t%lf\t%lf\n", p0, p1, p2, p3);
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
