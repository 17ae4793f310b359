#pragma once
// Where the block cache keeps the entry of an aligned block of markers.

// Entry of block (s, B), B a power of two of at least 2 and s a multiple of B,
// in a map of n markers: all blocks of size 2 first, then those of size 4, and
// so on. Every block that lies inside the map gets an index below n.
inline unsigned int blockindex(unsigned int n, unsigned int s, unsigned int B) {
  unsigned int idx = 0;
  // n / q for q = 2, 4, ... below B, as shifts.
  for (unsigned int k = 1; k < 32 && (1u << k) < B; k++) idx += n >> k;
  return idx + s / B;
}

// Size B of the block that a walk takes from marker s when nothing but the
// alignment and the length of the stretch ends it (the stop point, if any,
// lies before the position of s), with span - 1 markers left to its last
// marker; 0 for a single step. The walk doubles L from 1 while s is a multiple of L and L stays
// below span, and takes B = L / 2 when that is at least 2: L ends at the
// smaller of twice the lowest set bit of s and the smallest power of two that
// is at least span and at least 2.
inline unsigned int alignedblock(unsigned int s, unsigned int span) {
  if (span < 2) return 0;
  unsigned long long L = 2;
  if (span > 2) L = 1ull << (64 - __builtin_clzll((unsigned long long)span - 1));
  if (s) {
    const unsigned long long a = 2ull * (s & (0u - s));
    if (a < L) L = a;
  }
  return L > 2 ? (unsigned int)(L / 2) : 0;
}
