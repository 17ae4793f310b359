// Completion of a walk at one marker: the emission step of that marker applied
// to the walk's final state weights, with normalisation.

#include <cmath>

#include "consistency/flags.h"
#include "engine/parentcache.h"
#include "model/globals.h"

void individ::adjustprobs(const threadblock& tb, double* probs, unsigned int marker, double& ll,
                          bool /*auxflag*/, int phase) {
  const trackpossibleparams params{nullptr};
  const int mode = *tb.shiftflagmode;
  const bool direct = studysite::handles(0, phase, mode);
  const studysite site(*this, tb, marker);
  double sum = 0;
  for (int k = 0; k < 4; k++) {
    if (probs[k] < 1e-30) {
      // Negligible weight: dropped without consulting the tracking.
      probs[k] = 0;
    } else {
      // The tracking on this individual at the marker, with the parents'
      // branches from the parent cache during the analysis stage.
      const double r = direct ? site.state(k, phase, mode)
                              : trackpossible<false, false>(tb, 0, marker, 2 * k, phase, mode,
                                                            params, 2);
      // The state is kept or dropped; its weight is never scaled by r.
      if (r == 0) probs[k] = 0;
    }
    sum += probs[k];
  }
  // With every state dropped this leaves 0/0 weights and ll = -infinity, which
  // the callers recognise as a failed walk.
  for (int k = 0; k < 4; k++) probs[k] /= sum;
  ll += std::log(sum);
}
