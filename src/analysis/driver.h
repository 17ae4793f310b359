#pragma once
// The per-chromosome analysis driver: writes the whole output file.

#include <cstdio>

template <bool full>
void doit(FILE* out);
