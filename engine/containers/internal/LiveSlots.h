// LiveSlots: which slots of a group's storage still hold a member while removals by identity
// leave holes in it (a world clearing its entities in any order). A Fenwick tree over the
// slots counts the live ones, so the slot of position k is found in O(log n) and a hole is
// made in O(log n); the group compacts its storage once the holes outnumber its members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvx {

class LiveSlots {
 public:
  // `size` slots, of which the first `deadFront` are empty already (given up at the front).
  LiveSlots(std::size_t size, std::size_t deadFront);

  void Kill(std::size_t slot) noexcept;
  bool IsDead(std::size_t slot) const noexcept { return dead_[slot] != 0; }
  // The slot (from 0) of the k-th live slot (k from 1, at most the live count).
  std::size_t Select(std::size_t k) const noexcept;
  // Slots killed since the construction (the empty front not counted).
  std::size_t Holes() const noexcept { return holes_; }

 private:
  std::vector<std::uint32_t> tree_;  // 1-based: tree_[i] counts the live slots (i - lowbit(i), i]
  std::vector<std::uint8_t> dead_;
  std::size_t top_ = 0;  // the highest power of two not above the slot count
  std::size_t holes_ = 0;
};

}  // namespace kvx
