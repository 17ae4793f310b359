// Jobs on worker threads, results in job order: the order and thread of the
// results, the bound on results held, and failures surfacing at their place.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "analysis/ordered.h"

namespace {

// A job's pause in microseconds: uneven, so that later jobs often finish first.
int pause(std::size_t k) { return (int)((k * 2654435761u) % 7) * 40; }

// What a job leaves for the writer. Slots are fewer than jobs in most runs and get reused, so both
// fields name their job and reveal a slot overwritten before it was emitted.
struct slotdata {
  std::size_t job = 0;
  std::string text;
};

// Counts the jobs begun and not yet emitted, and the most there ever were.
struct inflight {
  // now falls only when a result is emitted, so it also counts finished jobs that wait for their
  // turn; running covers just the time inside the work callback.
  std::atomic<int> now{0}, most{0}, running{0};
  void begin() {
    const int n = ++now;
    int m = most.load();
    // A failed exchange reloads m, so the loop ends once most is at least n. A plain store could
    // replace a larger count from another thread.
    while (n > m && !most.compare_exchange_weak(m, n)) {
    }
  }
};

const unsigned int WORKERS[] = {1, 2, 3, 7, 16};

TEST(OrderedRun, EmitsEveryJobOnceInOrderOnTheCallingThreadAndHoldsAtMostTheWindow) {
  const std::thread::id caller = std::this_thread::get_id();
  for (unsigned int workers : WORKERS) {
    // Window 1 leaves a single slot, window 2 gives fewer slots than workers from three workers
    // on, and the widest lets jobs run well ahead of the writer.
    for (std::size_t window : {std::size_t(1), std::size_t(2), std::size_t(4) * workers}) {
      const std::size_t count = 150;
      std::vector<slotdata> slots(window);
      inflight load;
      std::mutex m;
      std::vector<std::thread::id> workthreads;
      std::vector<std::size_t> emitted;
      runordered(
          count, workers, slots,
          [&](unsigned int w, std::size_t k, slotdata& slot) {
            load.begin();
            ++load.running;
            EXPECT_LT(w, workers);
            {
              // Workers append to this vector concurrently, hence the lock. emitted needs none,
              // since the writer callback runs on the calling thread alone.
              std::lock_guard<std::mutex> lock(m);
              workthreads.push_back(std::this_thread::get_id());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(pause(k)));
            slot.job = k;
            slot.text = "job " + std::to_string(k);
            --load.running;
          },
          [&](std::size_t k, slotdata& slot, bool failed) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_FALSE(failed);
            EXPECT_EQ(slot.job, k);
            EXPECT_EQ(slot.text, "job " + std::to_string(k));
            emitted.push_back(k);
            // Lowered before the callback returns, so a job that takes over this slot is not
            // counted on top of the one leaving it.
            --load.now;
          });
      ASSERT_EQ(emitted.size(), count) << workers << " workers, window " << window;
      for (std::size_t k = 0; k < count; k++) ASSERT_EQ(emitted[k], k);
      EXPECT_LE(load.most.load(), (int)window) << workers << " workers, window " << window;
      EXPECT_EQ(load.running.load(), 0);
      bool oncaller = false, elsewhere = false;
      // The conditional picks which of the two flags is set, so both end up true if jobs ran on
      // the caller and on other threads.
      for (const std::thread::id& t : workthreads) (t == caller ? oncaller : elsewhere) = true;
      if (workers == 1 || window == 1) {
        // Nothing to run beside the writer: no thread is started.
        EXPECT_TRUE(oncaller && !elsewhere) << workers << " workers, window " << window;
      } else {
        EXPECT_TRUE(elsewhere && !oncaller) << workers << " workers, window " << window;
        // Holds for 2, 3 and 7 workers with the widest window only, as overlap depends on how the
        // threads are scheduled.
        if (window >= 2 * workers && workers <= 7) {
          EXPECT_GE(load.most.load(), 2) << "no job ran beside another";
        }
      }
    }
  }
}

TEST(OrderedRun, AFailedJobSurfacesAtItsPlaceWithWhatItLeftAndNothingAfterIt) {
  for (unsigned int workers : WORKERS) {
    // The first, a middle and the last job. For 59 the second failing job would be 61, past the
    // end, so just one job fails.
    for (std::size_t failing : {std::size_t(0), std::size_t(9), std::size_t(59)}) {
      const std::size_t count = 60;
      std::vector<slotdata> slots(4 * (std::size_t)workers);
      inflight load;
      std::vector<std::pair<std::size_t, bool>> emitted;
      std::string last;
      try {
        runordered(
            count, workers, slots,
            [&](unsigned int, std::size_t k, slotdata& slot) {
              ++load.running;
              std::this_thread::sleep_for(std::chrono::microseconds(pause(k)));
              slot.job = k;
              slot.text = "partial " + std::to_string(k);
              // Lowered before the throw, so a failing job leaves the counter balanced too.
              --load.running;
              // A later job fails too, and often first: it must not surface.
              if (k == failing || k == failing + 2) throw std::runtime_error("job " + std::to_string(k));
              // Reached only by jobs that succeed; a failed job's slot still says "partial", which
              // tells the two apart.
              slot.text = "whole " + std::to_string(k);
            },
            [&](std::size_t k, slotdata& slot, bool failed) {
              emitted.push_back({k, failed});
              last = slot.text;
            });
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "job " + std::to_string(failing)) << workers << " workers";
      }
      // Every worker has stopped when the exception arrives.
      EXPECT_EQ(load.running.load(), 0);
      // The failed job is emitted as well, flagged as failed, before the exception arrives:
      // failing job 9 gives ten entries, 0 to 9.
      ASSERT_EQ(emitted.size(), failing + 1) << workers << " workers, job " << failing;
      for (std::size_t k = 0; k <= failing; k++) {
        EXPECT_EQ(emitted[k].first, k);
        EXPECT_EQ(emitted[k].second, k == failing) << k;
      }
      EXPECT_EQ(last, "partial " + std::to_string(failing));
    }
  }
}

TEST(OrderedRun, AnExceptionOfTheWriterStopsTheWorkers) {
  for (unsigned int workers : WORKERS) {
    std::vector<slotdata> slots(4 * (std::size_t)workers);
    std::atomic<int> running{0};
    std::vector<std::size_t> emitted;
    try {
      runordered(
          100, workers, slots,
          [&](unsigned int, std::size_t k, slotdata& slot) {
            ++running;
            // The pause makes it likely that jobs are still under way when the writer throws.
            std::this_thread::sleep_for(std::chrono::microseconds(pause(k)));
            slot.job = k;
            --running;
          },
          [&](std::size_t k, slotdata&, bool) {
            // Thrown before the push_back, so job 10 is not recorded and exactly jobs 0 to 9
            // remain.
            if (k == 10) throw std::runtime_error("writer");
            emitted.push_back(k);
          });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "writer");
    }
    // Jobs after 10 may have run, but none may still be running once the exception has left
    // runordered, because they use locals of this test.
    EXPECT_EQ(running.load(), 0);
    ASSERT_EQ(emitted.size(), 10u);
    for (std::size_t k = 0; k < 10; k++) EXPECT_EQ(emitted[k], k);
  }
}

TEST(OrderedRun, NoJobsCallNothing) {
  // Slots and workers are both available, so the job count of 0 is the sole reason for no calls.
  std::vector<slotdata> slots(4);
  int calls = 0;
  runordered(
      0, 4, slots, [&](unsigned int, std::size_t, slotdata&) { calls++; },
      [&](std::size_t, slotdata&, bool) { calls++; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
