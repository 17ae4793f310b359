#include "model/runoptions.h"

#include <sched.h>

#include <thread>

unsigned int workerthreads(unsigned int threads) {
  if (threads > 0) return threads;
  // The cores this process may run on (a batch scheduler's allocation, a
  // taskset), not every core of the machine.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return (unsigned int)n;
  }
  const unsigned int hw = std::thread::hardware_concurrency();
  return hw > 0 ? hw : 1;
}
