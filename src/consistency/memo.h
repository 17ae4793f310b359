#pragma once
// The impossibility memo: stamped slots of parent branches that gave 0.

#include <cstdint>

#include "model/globals.h"

// Stamp of the current generation at a marker: N x generation + marker in
// 64 bits, so that no run (at most 2^31 generations of a map of fewer than
// 2^32 markers) brings a stamp back to an earlier value.
inline uint64_t memostamp(const threadblock& tb, unsigned int marker) {
  return (uint64_t)tb.run->markerposes.size() * (uint64_t)(uint32_t)*tb.generation +
         (uint64_t)marker;
}

// Flat slot of a parent branch; -1 when the words lie outside the table
// (never for the words the callers hand on).
inline int memoslot(const threadblock& tb, unsigned int marker, int shiftp, int phasep, int flagp,
                    int k, int p) {
  const long long slot = (long long)(marker & 3u) + 4LL * ((long long)shiftp + phasep + 1) +
                         8LL * flagp + 16LL * k + 32LL * p + 64LL * (*tb.shiftflagmode & 1);
  return (slot >= 0 && slot < 128) ? (int)slot : -1;
}

inline bool memohas(const threadblock& tb, int slot, uint64_t stamp) {
  return slot >= 0 && tb.impossible[slot] == stamp;
}

inline void memoset(const threadblock& tb, int slot, uint64_t stamp) {
  if (slot >= 0) tb.impossible[slot] = stamp;
}
