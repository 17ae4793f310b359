// Placeholder until the cached walk lands.
#include "model/globals.h"

template <bool resume, class T>
double individ::quickanalyze(const threadblock&, const T&, unsigned int, unsigned int, int, int, int, bool, double*, float) {
  return 0;
}
template double individ::quickanalyze<false, noneturner>(const threadblock&, const noneturner&, unsigned int, unsigned int, int, int, int, bool, double*, float);
template double individ::quickanalyze<true, noneturner>(const threadblock&, const noneturner&, unsigned int, unsigned int, int, int, int, bool, double*, float);
