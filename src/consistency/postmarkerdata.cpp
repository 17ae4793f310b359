// Placeholder until the correction loop lands.
#include "consistency/correction.h"
void postmarkerdata() {}
