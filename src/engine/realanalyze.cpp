// Placeholder until the full walk lands.
#include "model/globals.h"

template <int N, class T>
double individ::realanalyze(const threadblock&, const T&, int, int, int, int, int, bool, double*) {
  return 0;
}
template double individ::realanalyze<0, noneturner>(const threadblock&, const noneturner&, int, int, int, int, int, bool, double*);
template double individ::realanalyze<2, noneturner>(const threadblock&, const noneturner&, int, int, int, int, int, bool, double*);
template double individ::realanalyze<4, noneturner>(const threadblock&, const noneturner&, int, int, int, int, int, bool, double*);
