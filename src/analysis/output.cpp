#include "analysis/output.h"

void writeheader(FILE* out, int n, int k) { fprintf(out, "%d %d\n", n, k); }

void writechromosome(FILE* out, int chromosome, int p1) { fprintf(out, "%d %d\n", chromosome, p1); }

void writerecord(FILE* out, int id, const char* text) {
  fprintf(out, "%d\n", id);
  fprintf(out, "%s\n", text);
}

int formatposition(char* buf, int size, double p0, double p1, double p2, double p3) {
  return snprintf(buf, (size_t)size, "%lf\t%lf\t%lf\t%lf\n", p0, p1, p2, p3);
}
