// A count of the changes that can alter what a ray pick finds: frames added, removed or moved,
// visuals added or removed, and faces edited. Caches of pick structures compare it with the
// value they were built at, so any such change in any scene rebuilds them on their next use.
#pragma once

#include <atomic>
#include <cstdint>

namespace kvx::scene::pickgeneration {

inline std::atomic<std::uint64_t>& counter() noexcept {
  static std::atomic<std::uint64_t> value{0};
  return value;
}

inline void Bump() noexcept { counter().fetch_add(1, std::memory_order_relaxed); }
inline std::uint64_t Current() noexcept { return counter().load(std::memory_order_relaxed); }

}  // namespace kvx::scene::pickgeneration
