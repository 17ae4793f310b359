// Completion of a walk at one marker: the emission step of that marker applied
// to the walk's final state weights, with normalisation.

#include <cmath>

#include "consistency/flags.h"
#include "consistency/tracking.h"
#include "model/globals.h"

void individ::adjustprobs(const threadblock& tb, double* probs, unsigned int marker, double& ll,
                          bool /*auxflag*/, int phase) {
  // Negligible weights and states that the tracking on this individual rules
  // out at the marker are dropped; a kept weight is never scaled.
  filterstates(*this, tb, marker, probs, phase);
  double sum = 0;
  for (int k = 0; k < 4; k++) sum += probs[k];
  // With every state dropped this leaves 0/0 weights and ll = -infinity, which
  // the callers recognise as a failed walk.
  for (int k = 0; k < 4; k++) probs[k] /= sum;
  ll += std::log(sum);
}
