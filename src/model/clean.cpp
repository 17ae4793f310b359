/*
 * Trims a string in place, stopping at the last byte in 32..127.
 */
#include "model/clean.h"

#include <cstring>

void clean(char* s) {
  size_t n = strlen(s);
  while (n > 0 && (signed char)s[n - 1] < 32) {
    s[n - 1] = 0;
    n--;
  }
}
