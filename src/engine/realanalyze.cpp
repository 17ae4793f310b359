// The full walk along a stretch of markers (engine/fullwalk.h), instantiated
// for the variants that the cached walk and the tests use.

#include "engine/fullwalk.h"

template double individ::realanalyze<0, noneturner>(const threadblock&, const noneturner&, int, int, int, int, int, bool, double*);
template double individ::realanalyze<2, noneturner>(const threadblock&, const noneturner&, int, int, int, int, int, bool, double*);
template double individ::realanalyze<4, noneturner>(const threadblock&, const noneturner&, int, int, int, int, int, bool, double*);
