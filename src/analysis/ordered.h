#pragma once
// Jobs done on worker threads whose results are taken in the order of the
// jobs, on the calling thread, as soon as each is ready.
//
// runordered(count, workers, slots, work, emit) calls work(w, k, slot) for the
// jobs k = 0 .. count - 1, worker w (0 .. workers - 1) on a thread of its own,
// and on the calling thread emit(k, slot, failed) for k = 0, 1, ... in
// ascending order, each as soon as job k is done. Job k fills slots[k %
// slots.size()]; a job starts only when fewer than slots.size() jobs lie
// between it and the next job to emit, so at most that many results wait in
// memory, and a slot is filled again only after its result was emitted. work
// must leave nothing in the slot from an earlier job that emit would take for
// its own.
//
// When work(.., k, ..) throws, the exception is caught and handed on: emit(k,
// slot, true) is called with what the job left in its slot (the console lines
// it wrote before it failed, say), then the workers stop after their current
// job, and the exception is rethrown on the calling thread. No job after k is
// emitted, just as when the jobs run one after the other. An exception from
// emit stops the workers likewise and propagates.
//
// With one worker (or one job) no thread is started: every job runs on the
// calling thread and is emitted at once. When fewer threads can be started
// than asked for (a limit on processes), the ones started do the work, or
// the calling thread alone when there is none, after one warning.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "input/readers.h"

namespace ordered {

// One run of runordered: the jobs, the slots, and the state the workers and
// the calling thread share. Every member below `m_` up to `threads_` is
// guarded by `m_`; the slots are handed from a worker to the calling thread
// and back through `done_`.
template <class Slot, class Work, class Emit>
class run {
 public:
  run(std::size_t count, std::vector<Slot>& slots, Work& work, Emit& emit)
      : count_(count), window_(slots.size()), slots_(slots), work_(work), emit_(emit) {}
  // Stops and joins the workers on every way out of the run.
  ~run() { finish(); }
  run(const run&) = delete;
  run& operator=(const run&) = delete;

  // Every job on the calling thread, each emitted as soon as it is done.
  void inorder() {
    for (std::size_t k = 0; k < count_; k++) {
      Slot& slot = slots_[k % window_];
      const std::exception_ptr error = dojob(0u, k, slot);
      emit_(k, slot, (bool)error);
      if (error) std::rethrow_exception(error);
    }
  }

  // The jobs on up to `workers` threads, emitted in order on the calling
  // thread; on the calling thread alone when no thread can be started.
  void onthreads(unsigned int workers) {
    done_.assign(window_, 0);
    error_.assign(window_, nullptr);
    if (!startworkers(workers)) {
      inorder();
      return;
    }
    emitinorder();
  }

 private:
  // Job k into `slot`; what it threw, if anything.
  std::exception_ptr dojob(unsigned int w, std::size_t k, Slot& slot) {
    try {
      work_(w, k, slot);
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }

  // Starts up to `workers` threads, with a warning when not all of them
  // could be started; whether any could.
  bool startworkers(unsigned int workers) {
    threads_.reserve(workers);
    std::string why;
    for (unsigned int w = 0; w < workers; w++) {
      try {
        threads_.emplace_back([this, w] { worker(w); });
      } catch (const std::system_error& e) {
        // No more threads to be had: the ones started do the work.
        why = e.code().message();
        break;
      }
    }
    if (threads_.size() < workers)
      fewerthreads(workers, threads_.empty() ? 1u : (unsigned int)threads_.size(), why);
    return !threads_.empty();
  }

  // Worker w: takes the next job while there is room for its result.
  void worker(unsigned int w) {
    std::size_t k;
    while (claim(k)) {
      const std::size_t at = k % window_;
      finished(k, at, dojob(w, k, slots_[at]));
    }
  }

  // Waits until a job may start; the job in `k`, or false when none is left
  // or the run stops.
  bool claim(std::size_t& k) {
    std::unique_lock<std::mutex> lock(m_);
    room_.wait(lock, [&] { return stop_ || next_ >= count_ || next_ < emitted_ + window_; });
    if (stop_ || next_ >= count_) return false;
    k = next_++;
    return true;
  }

  // Job k is done in slot `at`; wakes the calling thread when it is the next
  // to emit.
  void finished(std::size_t k, std::size_t at, std::exception_ptr error) {
    bool first;
    {
      std::lock_guard<std::mutex> lock(m_);
      error_[at] = std::move(error);
      done_[at] = 1;
      first = k == emitted_;
    }
    if (first) ready_.notify_one();
  }

  // On the calling thread: each job as soon as it and the ones before it are
  // done; the first failure stops the workers and is rethrown.
  void emitinorder() {
    for (std::size_t k = 0; k < count_; k++) {
      const std::size_t at = k % window_;
      const std::exception_ptr error = awaitjob(at);
      emit_(k, slots_[at], (bool)error);
      if (error) {
        finish();
        std::rethrow_exception(error);
      }
      release(k, at);
    }
  }

  // Waits until the job of slot `at` is done; what it threw, if anything.
  std::exception_ptr awaitjob(std::size_t at) {
    std::unique_lock<std::mutex> lock(m_);
    ready_.wait(lock, [&] { return done_[at] != 0; });
    return error_[at];
  }

  // Job k was emitted: its slot `at` is free for a later job.
  void release(std::size_t k, std::size_t at) {
    {
      std::lock_guard<std::mutex> lock(m_);
      done_[at] = 0;
      emitted_ = k + 1;
    }
    room_.notify_one();
  }

  // Stops the workers after their current job and joins them.
  void finish() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    room_.notify_all();
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
    threads_.clear();
  }

  const std::size_t count_, window_;
  std::vector<Slot>& slots_;
  Work& work_;
  Emit& emit_;

  std::mutex m_;
  std::condition_variable ready_;  // the next job to emit is done
  std::condition_variable room_;   // a job may start, or the run stops
  std::size_t next_ = 0;           // the next job to start
  std::size_t emitted_ = 0;        // jobs emitted so far
  bool stop_ = false;
  std::vector<char> done_;  // per slot: its job is done and not yet emitted
  std::vector<std::exception_ptr> error_;  // per slot: what its job threw

  std::vector<std::thread> threads_;  // of the calling thread only
};

}  // namespace ordered

template <class Slot, class Work, class Emit>
void runordered(std::size_t count, unsigned int workers, std::vector<Slot>& slots, Work&& work,
                Emit&& emit) {
  if (count == 0) return;
  if (slots.empty()) slots.resize(1);
  const std::size_t window = slots.size();
  if (workers > count) workers = (unsigned int)count;
  if (workers > window) workers = (unsigned int)window;

  ordered::run<Slot, Work, Emit> run(count, slots, work, emit);
  if (workers <= 1)
    run.inorder();
  else
    run.onthreads(workers);
}
