// Placeholder until the driver lands.
#include "analysis/driver.h"
template <bool full>
void doit(FILE*) {}
template void doit<true>(FILE*);
