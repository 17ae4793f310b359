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
// calling thread and is emitted at once.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

template <class Slot, class Work, class Emit>
void runordered(std::size_t count, unsigned int workers, std::vector<Slot>& slots, Work&& work,
                Emit&& emit) {
  if (count == 0) return;
  if (slots.empty()) slots.resize(1);
  const std::size_t window = slots.size();
  if (workers > count) workers = (unsigned int)count;
  if (workers > window) workers = (unsigned int)window;

  auto inorder = [&] {
    for (std::size_t k = 0; k < count; k++) {
      Slot& slot = slots[k % window];
      std::exception_ptr error;
      try {
        work(0u, k, slot);
      } catch (...) {
        error = std::current_exception();
      }
      emit(k, slot, (bool)error);
      if (error) std::rethrow_exception(error);
    }
  };
  if (workers <= 1) {
    inorder();
    return;
  }

  struct shared {
    std::mutex m;
    std::condition_variable ready;  // the next job to emit is done
    std::condition_variable room;   // a job may start, or the run stops
    std::size_t next = 0;           // the next job to start
    std::size_t emitted = 0;        // jobs emitted so far
    bool stop = false;
    std::vector<char> done;
    std::vector<std::exception_ptr> error;
  } s;
  s.done.assign(window, 0);
  s.error.assign(window, nullptr);

  auto worker = [&](unsigned int w) {
    for (;;) {
      std::size_t k;
      {
        std::unique_lock<std::mutex> lock(s.m);
        s.room.wait(lock, [&] { return s.stop || s.next >= count || s.next < s.emitted + window; });
        if (s.stop || s.next >= count) return;
        k = s.next++;
      }
      const std::size_t at = k % window;
      std::exception_ptr error;
      try {
        work(w, k, slots[at]);
      } catch (...) {
        error = std::current_exception();
      }
      bool first;
      {
        std::lock_guard<std::mutex> lock(s.m);
        s.error[at] = error;
        s.done[at] = 1;
        first = k == s.emitted;
      }
      if (first) s.ready.notify_one();
    }
  };

  // Stops and joins the workers on every way out of this function.
  struct pool {
    shared& s;
    std::vector<std::thread> threads;
    void finish() {
      {
        std::lock_guard<std::mutex> lock(s.m);
        s.stop = true;
      }
      s.room.notify_all();
      for (std::thread& t : threads)
        if (t.joinable()) t.join();
      threads.clear();
    }
    ~pool() { finish(); }
  } threads{s, {}};
  threads.threads.reserve(workers);
  for (unsigned int w = 0; w < workers; w++) {
    try {
      threads.threads.emplace_back(worker, w);
    } catch (const std::system_error&) {
      // No more threads to be had: the ones started do the work.
      break;
    }
  }
  if (threads.threads.empty()) {
    inorder();
    return;
  }

  for (std::size_t k = 0; k < count; k++) {
    const std::size_t at = k % window;
    std::exception_ptr error;
    {
      std::unique_lock<std::mutex> lock(s.m);
      s.ready.wait(lock, [&] { return s.done[at] != 0; });
      error = s.error[at];
    }
    emit(k, slots[at], (bool)error);
    if (error) {
      threads.finish();
      std::rethrow_exception(error);
    }
    {
      std::lock_guard<std::mutex> lock(s.m);
      s.done[at] = 0;
      s.emitted = k + 1;
    }
    s.room.notify_one();
  }
}
