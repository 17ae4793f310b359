#include "analysis/gridwalk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/output.h"
#include "consistency/flags.h"
#include "consistency/memo.h"
#include "model/inputerror.h"

namespace {

// The refusal of an individual whose grandparents do not all carry the line
// code 1 or 2 of a founder line: each such grandparent is named once, with
// its line code and its line in the pedigree file.
void checkfounderlines(const individ* ind, const rundata& run) {
  std::vector<const individ*> named;
  std::string lines;
  for (const individ* parent : ind->parents) {
    if (!parent) continue;
    for (const individ* grand : parent->parents) {
      if (!grand || grand->founderline == 1 || grand->founderline == 2) continue;
      if (std::find(named.begin(), named.end(), grand) != named.end()) continue;
      named.push_back(grand);
      if (!lines.empty()) lines += ",";
      if (grand->pedline > 0)
        lines += formatmessage(" %d (line code %d on line %ld)", grand->id, grand->founderline,
                               grand->pedline);
      else
        lines += formatmessage(" %d (line code %d, not listed in the pedigree)", grand->id,
                               grand->founderline);
    }
  }
  if (lines.empty()) return;
  const std::string file = run.pedfile.empty() ? std::string("pedigree file") : run.pedfile;
  const std::string where =
      ind->pedline > 0 ? formatmessage("%s, line %ld", file.c_str(), ind->pedline) : file;
  throw inputerror(formatmessage(
      "%s: the grandparents of individual %d do not name founder lines 1 and 2:%s", where.c_str(),
      ind->id, lines.c_str()));
}

}  // namespace

void makeoriginmap(const individ* ind, const threadblock& tb, int originmap[4]) {
  // Each state's combination is built from the line codes of the two
  // grandparents it names; a code other than 1 or 2 would file the weights
  // under a wrong column, or under none.
  checkfounderlines(ind, *tb.run);
  *tb.shiftflagmode = 0;
  for (int f = 0; f < 4; f++) {
    int code = 0;
    const trackpossibleparams params{&code};
    // Phase 0 at the first marker of the map: the walk visits the grandparent
    // that state f selects on each side and collects its founder line.
    ind->trackpossible<false, true>(tb, 0, 0, 2 * f, 0, 0, params, 2);
    if (code == 1)
      code = 2;
    else if (code == 2)
      code = 1;
    if (code < 0 || code > 3)
      throw std::logic_error(formatmessage(
          "the founder lines of the grandparents of individual %d give origin combination %d",
          ind->id, code));
    originmap[f] = code;
  }
}

int maskorigin(int s, const genotype& g, int mode) {
  if (g.first == 66) s &= 3 - (1 << (mode & 1));
  if (g.second == 66) s &= 3 - (1 << (1 - (mode & 1)));
  return s;
}

void mergerel66(double posprobs[4]) {
  const double a0 = posprobs[0], a1 = posprobs[1], a2 = posprobs[2], a3 = posprobs[3];
  if (std::fabs(a0 + a2 - a1 - a3) > std::fabs(a0 + a1 - a2 - a3))
    posprobs[1] = 0;
  else
    posprobs[2] = 0;
  if (a0 > a3)
    posprobs[3] = 0;
  else
    posprobs[0] = 0;
}

stopkind gridstop(const rundata& run, long long p, unsigned int first, unsigned int last,
                  int& stoppos) {
  const std::vector<double>& markerposes = run.markerposes;
  if (first == last || (double)p > markerposes[last]) return stopkind::lastend;
  if ((double)p < markerposes[first])
    stoppos = (int)(-1000LL - (long long)first);
  else
    stoppos = (int)p;
  return stopkind::walk;
}

namespace {

// True when the memo already knows state f impossible at the marker that the
// stop-marker code `stoppos` names, in shift mode m. A genotype position is
// known impossible when the slot of either parent branch for its pairing bit
// holds the current stamp (slot A for parent slot 0, slot B for parent slot
// 1). The tracking tries only the position of pairing bit 1 of a homozygous
// genotype but both positions of a heterozygous one, so a heterozygous
// genotype rules the state out only when both positions are known impossible.
bool knownimpossible(const threadblock& tb, const individ* ind, int stoppos, int f, int m) {
  const unsigned int k = (unsigned int)(-1000LL - (long long)stoppos);
  const uint64_t stamp = memostamp(tb, k);
  // The words a checking walk with flag word 2f, phase word -1 and shift word
  // m hands to parent slot 0 (flag bit f & 1, shift m >> 1) and to parent
  // slot 1 (flag bit (f >> 1) & 1, shift 0); the grid walk runs in shift mode m.
  auto known = [&](int pairing) {
    return memohas(tb, memoslot(tb, k, m >> 1, -1, f & 1, pairing, 0), stamp) ||
           memohas(tb, memoslot(tb, k, 0, -1, (f >> 1) & 1, pairing, 1), stamp);
  };
  const genotype g = ind->gen(k);
  if (g.first == g.second) return known(1);
  return known(0) && known(1);
}

}  // namespace

void walkgrid(const gridjob& job, const threadblock& tb, textblock& block) {
  const std::vector<double>& markerposes = tb.run->markerposes;
  int& shiftflagmode = *tb.shiftflagmode;
  individ* ind = job.ind;
  const long long p0 = (long long)markerposes[job.first];
  const long long p1 = (long long)markerposes[job.last];
  const genotype firstgt = ind->gen(job.first);

  for (long long p = p0; p <= p1; p++) {
    double posprobs[4] = {0, 0, 0, 0};
    int stoppos = -1;
    const stopkind kind = gridstop(*tb.run, p, job.first, job.last, stoppos);

    for (int f = 0; f < 4; f++) {
      for (int m = 0; m < job.shiftcount; m++) {
        shiftflagmode = m;
        if (job.totalll - job.shiftll[m] > 20) continue;
        if (kind == stopkind::walk && stoppos <= -1000 && knownimpossible(tb, ind, stoppos, f, m))
          continue;
        const float threshold = (float)(job.totalll - 20);
        double probs[4] = {0.25, 0.25, 0.25, 0.25};
        double ll;
        bool ended;
        if (kind == stopkind::walk) {
          ll = ind->quickanalyze<true, noneturner>(tb, none, job.first, job.last, stoppos, f, -1,
                                                   true, probs, threshold);
          ended = true;
        } else {
          // The state forced at the last marker: the whole-chromosome walk's
          // weights there with the other three states removed.
          ll = job.endll[m];
          ended = job.endvalid[m];
          for (int t = 0; t < 4; t++) probs[t] = t == f ? job.endprobs[m][t] : 0;
        }
        if (ended && std::isfinite(ll) && ll > (double)threshold)
          ind->adjustprobs(tb, probs, job.last, ll, false, -1);
        const double d = ll - job.totalll;
        if (std::isfinite(d) && d > -20) {
          const int s = maskorigin(job.originmap[f], firstgt, m);
          posprobs[s] += std::exp(d);
        }
      }
    }

    if (job.rel66) mergerel66(posprobs);
    double tot = posprobs[0] + posprobs[1] + posprobs[2] + posprobs[3];
    if (tot == 0) tot = 1;
    for (int i = 0; i < 4; i++) posprobs[i] /= tot;

    if (block.length() > 50000)
      consoleprintf(job.console, "%d\t%lld\n", job.index, (long long)block.length());
    appendposition(block, posprobs[0], posprobs[1], posprobs[2], posprobs[3]);
  }
  shiftflagmode = job.shiftcount;
}
