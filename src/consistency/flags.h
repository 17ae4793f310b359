#pragma once
// Inheritance flag words, the allele comparison and the tracking parameters.

#include <cstdint>

// Field `index` (0 or 1) of `word`, each field `width` - 1 bits wide; shift
// counts are masked to five bits as a 32-bit processor does. Negative words
// (an unfixed phase) pass unchanged.
inline int upflagit(int word, int index, int width) {
  if (word < 0) return word;
  const uint32_t n = (uint32_t)(width - 1);
  const uint32_t s = ((uint32_t)index * n) & 31u;
  const uint32_t m = n & 31u;
  const uint32_t mask = (uint32_t)((1ull << m) - 1ull);
  return (int)(((uint32_t)word >> s) & mask);
}

// True when the observed code cannot be the tracked allele. An unconstrained
// tracked allele (0) adopts the observed code; a missing observed code
// accepts everything but the reserved code 66.
template <bool ignore>
inline bool markermiss(unsigned int& tracked, unsigned int observed) {
  if (ignore) return false;
  if (tracked == 0) {
    tracked = observed;
    return false;
  }
  if (observed != 0) return tracked != observed;
  return tracked == 66;
}

struct trackpossibleparams {
  // Where the collecting tracking records the founder lines it reaches; may be null.
  int* linecode;
};
