#pragma once
// Where the block cache keeps the entry of an aligned block of markers.

// Number of set bits of v.
inline unsigned int setbits(unsigned int v) {
  v = v - ((v >> 1) & 0x55555555u);
  v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
  v = (v + (v >> 4)) & 0x0f0f0f0fu;
  return (v * 0x01010101u) >> 24;
}

// Number of blocks of the sizes 2, 4, ..., 2^(k-1) in a map of n markers:
// n/2 + n/4 + ... + n/2^(k-1), each rounded down. The whole series n/2 + n/4
// + ... sums to n minus the number of set bits of n, and its part from n/2^k
// on is the whole series of n/2^(k-1); the difference needs no loop.
inline unsigned int blocksbelow(unsigned int n, int k) {
  const unsigned int high = n >> (k - 1);
  return (n - setbits(n)) - (high - setbits(high));
}

// Entry of block (s, B), B a power of two of at least 2 and s a multiple of B,
// in a map of n markers: all blocks of size 2 first, then those of size 4, and
// so on. Every block that lies inside the map gets an index below n.
inline unsigned int blockindex(unsigned int n, unsigned int s, unsigned int B) {
  const int k = __builtin_ctz(B);
  return blocksbelow(n, k) + (s >> k);
}

// Size B of the block that a walk takes from marker s when nothing but the
// alignment and the length of the stretch ends it (the stop point, if any,
// lies before the position of s), with span - 1 markers left to its last
// marker; 0 for a single step. The walk doubles L from 1 while s is a
// multiple of L and L stays below span, and takes B = L / 2 when that is at
// least 2: L ends at the smaller of twice the lowest set bit of s and the
// smallest power of two that is at least span and at least 2.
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

// Where the entries of the blocks of size 2^k start in the block cache of the
// markers first .. end - 1 (a window of the map), the blocks of size 2, 4, ...
// laid out as blockindex lays them out for a whole map, each size from the
// first block that starts inside the window: block (s, 2^k) with first <= s
// and s + 2^k <= end has the entry windowblocks(first, end, k) + (s >> k) -
// (first >> k), below windowblocks(first, end, 32). For first = 0 the layout
// is the one of blockindex(end, s, B).
inline unsigned int windowblocks(unsigned int first, unsigned int end, int k) {
  return blocksbelow(end, k) - blocksbelow(first, k);
}
