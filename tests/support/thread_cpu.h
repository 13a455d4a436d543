#pragma once
// The processor time the calling thread has used, for tests that check a thread sleeps while it waits.

#include <time.h>

namespace kestrano::testing {

inline double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace kestrano::testing
