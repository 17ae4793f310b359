#pragma once
// Where the block cache keeps the entry of an aligned block of markers.

// Entry of block (s, B), B a power of two of at least 2 and s a multiple of B,
// in a map of n markers: all blocks of size 2 first, then those of size 4, and
// so on. Every block that lies inside the map gets an index below n.
inline unsigned int blockindex(unsigned int n, unsigned int s, unsigned int B) {
  unsigned int idx = 0;
  for (unsigned int q = 2; q < B; q *= 2) idx += n / q;
  return idx + s / B;
}
