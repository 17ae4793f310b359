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
