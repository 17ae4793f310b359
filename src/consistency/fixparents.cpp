// Placeholder until the allele-set propagation lands.
#include "model/globals.h"

void individ::fixparents(unsigned int, bool) {}
