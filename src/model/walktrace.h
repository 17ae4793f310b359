#pragma once
// A record of the steps that the cached walk takes, for tests. Each engine
// state has one; it is off by default, and when off each step costs one test
// of a flag.

#include <vector>

struct tracestep {
  enum kind {
    block,     // a block (s, B) taken from the block cache
    compute,   // the entry of block (s, B) computed (before it is taken)
    single,    // a single interval s -> s + 1 walked in full
    lock,      // the lock taken at the interval starting at s
    restart,   // the walk restarted from the lock at marker s
    tail,      // the tail at the coded marker s finished the walk
    hopeless,  // a hopeless lock recorded after the block (s, B)
    prefix,    // the walk up to the stop interval at s taken from the snapshot
               // of a walk with another stop point in that interval
  };
  kind what;
  unsigned int s;
  unsigned int B;
  int depth;  // 0 for the outermost walk, one more per nested block or tail walk

  bool operator==(const tracestep& o) const {
    return what == o.what && s == o.s && B == o.B && depth == o.depth;
  }
};

struct walktrace {
  bool on = false;
  int depth = 0;
  std::vector<tracestep> steps;

  void add(tracestep::kind what, unsigned int s, unsigned int B = 0) {
    if (on) steps.push_back(tracestep{what, s, B, depth - 1});
  }
  // Only the steps of the outermost walk.
  std::vector<tracestep> top() const {
    std::vector<tracestep> r;
    for (const tracestep& t : steps)
      if (t.depth == 0) r.push_back(t);
    return r;
  }
  void clear() { steps.clear(); }
  // Off, at depth 0, with no steps recorded.
  void reset() {
    on = false;
    depth = 0;
    std::vector<tracestep>().swap(steps);
  }
};

// Counts the nesting of walks while the trace is on.
struct tracedepth {
  walktrace& trace;
  bool active;
  explicit tracedepth(walktrace& t) : trace(t), active(t.on) {
    if (active) trace.depth++;
  }
  ~tracedepth() {
    if (active) trace.depth--;
  }
  tracedepth(const tracedepth&) = delete;
  tracedepth& operator=(const tracedepth&) = delete;
};
