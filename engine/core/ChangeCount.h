// ChangeCount: one number that grows whenever a watched field changes (a field declared
// Watched<T>, an AutoRef declared watched, or an event's list of subscribers). Passes that keep
// data derived from such fields across game code (the collision pass across its handlers, the
// ray's index from scene frames to entities) compare it before and after: while it stands
// still, what they derived still holds, and they need not read the world again.
//
// The number only ever grows. Threads that note changes at the same moment may add one between
// them, which still tells a reader that something changed.
#pragma once

#include <atomic>
#include <cstdint>

namespace kvx {

class ChangeCount {
 public:
  static std::uint64_t Now() noexcept { return count_.load(std::memory_order_relaxed); }
  static void Note() noexcept { count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

 private:
  static std::atomic<std::uint64_t> count_;
};

}  // namespace kvx
