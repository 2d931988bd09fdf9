// Counts of the changes that can alter what a ray pick finds. Caches of pick structures
// compare them with the values they were built at, so any such change in any scene reaches
// them on their next use. Two counts: the structure (frames added or removed, visuals added
// or removed, faces edited), after which a cache is built anew, and placements (a frame with
// visuals or children placed), after which the same structure needs only its boxes again.
#pragma once

#include <atomic>
#include <cstdint>

namespace kvx::scene::pickgeneration {

inline std::atomic<std::uint64_t>& counter() noexcept {
  static std::atomic<std::uint64_t> value{0};
  return value;
}

inline std::atomic<std::uint64_t>& placements() noexcept {
  static std::atomic<std::uint64_t> value{0};
  return value;
}

inline void Bump() noexcept { counter().fetch_add(1, std::memory_order_relaxed); }
inline std::uint64_t Current() noexcept { return counter().load(std::memory_order_relaxed); }
inline void Moved() noexcept { placements().fetch_add(1, std::memory_order_relaxed); }
inline std::uint64_t CurrentPlacements() noexcept { return placements().load(std::memory_order_relaxed); }

}  // namespace kvx::scene::pickgeneration
