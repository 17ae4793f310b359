// Placeholder until the phase-weight adjustment lands.
#include "model/globals.h"

void individ::adjustprobs(const threadblock&, double*, unsigned int, double&, bool, int) {}
