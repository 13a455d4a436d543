#pragma once
// The pool's count of tasks posted and not yet returned, split into queued and running ones.

#include <atomic>
#include <cstdint>

namespace kestrano {

// The busy and queued task counts share one word, so that a task moving from queued to busy is a
// single step. Read as two counters, the move has a moment where the task counts twice (and the
// manager adds a worker nobody needs) or not at all (and the pool looks idle while it runs).
class WorkCount {
 public:
  void queue() { word_.fetch_add(kQueuedOne); }
  void unqueue() { word_.fetch_sub(kQueuedOne); }
  void start_task() { word_.fetch_add(kBusyOne - kQueuedOne); }
  void finish_task() { word_.fetch_sub(kBusyOne); }
  void clear() { word_ = 0; }

  std::int32_t busy() const { return busy_of(word_); }
  std::int32_t queued() const { return queued_of(word_); }
  // Tasks posted and not yet returned, from one reading.
  std::int32_t outstanding() const {
    const std::uint64_t word = word_;
    return busy_of(word) + queued_of(word);
  }

 private:
  static constexpr std::uint64_t kQueuedOne = 1;
  static constexpr std::uint64_t kBusyOne = std::uint64_t{1} << 32;
  static std::int32_t busy_of(std::uint64_t word) { return static_cast<std::int32_t>(word >> 32); }
  static std::int32_t queued_of(std::uint64_t word) {
    return static_cast<std::int32_t>(word & 0xffff'ffffu);
  }

  std::atomic<std::uint64_t> word_{0};
};

}  // namespace kestrano
