// Marker tracking: can an individual's genotype at one marker have come down
// from its parents and grandparents under a given inheritance pattern?

#include <cstdint>

#include "consistency/flags.h"
#include "consistency/memo.h"
#include "consistency/tracking.h"
#include "model/globals.h"

// Tests whether an individual's genotype at a marker can descend from its ancestors, giving 0 when
// it cannot and otherwise the weight of the first allele order that works. Each order follows one
// allele to the parent picked by the low bit of flag and, except when collecting at width 1,
// checks the other allele against the other parent. trackon carries the walk on at half the width,
// and width 0 ends it. The plain form remembers failed branches through tb, while the collecting
// form skips that memo and builds up params.linecode.
template <bool inclusive, bool collect>
double individ::trackpossible(const threadblock& tb, unsigned int allele, unsigned int marker,
                              unsigned int flag, int phaseflag, int shiftflag,
                              const trackpossibleparams& params, int width) const {
  if (!collect && !inclusive) {
    if (width == 0) return trackleaf(this, allele, marker);
    if (width == 1) return trackwidth1(*this, allele, marker, flag, shiftflag);
    // A walk started on the individual under study with the words its
    // callers hand on: the parents' branches come from the parent cache when
    // it is on.
    if (width == 2 && allele == 0 && studysite::handles(flag, phaseflag, shiftflag))
      return studysite(*this, tb, marker).state((int)(flag >> 1), phaseflag, shiftflag);
  }
  const genotype gt = gen(marker);
  const int g[2] = {gt.first, gt.second};

  int cfirst = 0, clast = 1, P = -1;
  if (!(phaseflag == -1 || width < 2)) {
    // c keeps all bits of phaseflag, hence the c & 1 below, and P hands the rest to the parents:
    // phaseflag 5 follows g[1] and gives P = 2.
    cfirst = clast = phaseflag;
    P = phaseflag >> 1;
  }

  double result = 0;
  for (int c = cfirst; c <= clast && result == 0; c++) {
    unsigned int a = allele;
    if (markermiss<collect>(a, (unsigned int)g[c & 1])) continue;

    if (width == 0) {
      if (collect && params.linecode) {
        *params.linecode =
            (int)((uint32_t)*params.linecode * 2u + ((uint32_t)founderline - 1u));
      }
      result += 0.5;
      continue;
    }

    const int f = flag & 1;
    double base = 0.5;
    int fl[2], ph[2], sh[2];
    for (int p = 0; p < 2; p++) {
      fl[p] = upflagit((int)(flag >> 1), p, width);
      ph[p] = upflagit(P, p, width >> 1);
      sh[p] = upflagit(shiftflag >> 1, p, width >> 2);
    }

    if (collect) {
      if (width == 2) {
        const double t = trackon<inclusive, collect>(parents[1 - f], tb,
                                                     (unsigned int)g[1 - (c & 1)], marker,
                                                     fl[1 - f], ph[1 - f], sh[1 - f], params, 1);
        base = 0.5 * t;
        if (base == 0) continue;
      }
      const double t2 = trackon<inclusive, collect>(parents[f], tb, a, marker, fl[f], ph[f],
                                                    sh[f], params, width >> 1);
      if (t2 * base != 0) result += t2 * base;
      continue;
    }

    const int h = (shiftflag ^ f) & 1;
    const int k = (c & 1) ^ h;
    // Swapping equal alleles changes nothing, so only the order with k = 1 counts, at weight 1
    // instead of 0.5. With f and shiftflag 0, c = 0 is skipped and c = 1 kept.
    if (g[0] == g[1]) {
      if (k == 0) continue;
      base = 1.0;
    }

    const bool memo = width == 2;
    const uint64_t stamp = memostamp(tb, marker);
    const int mainslot = memo ? memoslot(tb, marker, sh[f], ph[f], fl[f], k, f) : -1;
    const int otherslot = memo ? memoslot(tb, marker, sh[1 - f], ph[1 - f], fl[1 - f], k, 1 - f) : -1;

    // A slot holding the current stamp marks a branch that came to 0, so the product is 0 without
    // walking either parent.
    if (memohas(tb, mainslot, stamp)) continue;

    double t;
    if (memohas(tb, otherslot, stamp)) {
      t = 0;
    } else {
      t = trackon<inclusive, collect>(parents[1 - f], tb, (unsigned int)g[1 - (c & 1)], marker,
                                      fl[1 - f], ph[1 - f], sh[1 - f], params, width >> 1);
      if (t == 0) memoset(tb, otherslot, stamp);
    }
    base *= t;
    if (base == 0) continue;

    const double t2 = trackon<inclusive, collect>(parents[f], tb, a, marker, fl[f], ph[f], sh[f],
                                                  params, width >> 1);
    if (t2 == 0) memoset(tb, mainslot, stamp);
    if (t2 * base != 0) result += t2 * base;
  }
  return result;
}

template double individ::trackpossible<false, false>(const threadblock&, unsigned int,
                                                     unsigned int, unsigned int, int, int,
                                                     const trackpossibleparams&, int) const;
template double individ::trackpossible<false, true>(const threadblock&, unsigned int,
                                                    unsigned int, unsigned int, int, int,
                                                    const trackpossibleparams&, int) const;
