#pragma once
// The progress line: one line on standard error that is redrawn in place (a
// carriage return, the text, spaces over what is left of the previous text)
// with the stage of the run, the individuals done and the time left.
//
// Other text never lands in the middle of it: while the line is up, standard
// error (and standard output, when both are terminals, so that they share the
// screen) is routed through the line, which clears itself before any such
// text is written and is drawn again with the next report. The bytes of that
// text are written unchanged and in their order. Reports of individuals are
// drawn at most ten times a second; on a terminal the line is cut to its width.

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "model/runoptions.h"

class progressline : public progresssink {
 public:
  progressline();
  // The same as finished().
  ~progressline() override;
  progressline(const progressline&) = delete;
  progressline& operator=(const progressline&) = delete;

  void reading(const char* what) override;
  void sweep(int n) override;
  void chromosome(int c, int index, int count, long long individuals) override;
  void individualdone() override;
  // Clears the line and gives standard output and standard error back;
  // nothing is drawn afterwards.
  void finished() override;

 private:
  using clock = std::chrono::steady_clock;
  struct route {
    progressline* owner;
    int fd;
  };
  static ssize_t passthrough(void* cookie, const char* buf, size_t size);

  // Under lock_.
  void draw();
  void clear();
  std::string text() const;

  std::mutex lock_;
  bool stopped_ = false;
  bool terminal_ = false;  // standard error is a terminal
  size_t shown_ = 0;       // columns of the line on the screen; 0: not shown
  clock::time_point drawn_{};

  enum class stage { none, reading, sweep, chromosome } stage_ = stage::none;
  std::string file_;
  int sweep_ = 0;
  int chromosome_ = 0, index_ = 0, count_ = 0;
  long long individuals_ = 0, done_ = 0;
  long long before_ = 0;  // individuals done on the chromosomes before this one
  clock::time_point analysisstart_{};

  route out_{this, 1}, err_{this, 2};
  FILE* stdout_ = nullptr;  // the streams that were there before
  FILE* stderr_ = nullptr;
  FILE* outroute_ = nullptr;  // the routed streams, null when not routed
  FILE* errroute_ = nullptr;
};
