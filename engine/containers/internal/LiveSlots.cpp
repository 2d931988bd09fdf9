/*
 * Keeps a dead flag per slot in step with a tree of live counts, which the constructor builds,
 * Kill lowers and Select descends.
 */
#include "containers/internal/LiveSlots.h"

namespace kvx {

LiveSlots::LiveSlots(std::size_t size, std::size_t deadFront) : tree_(size + 1, 0), dead_(size, 0) {
  for (std::size_t i = 0; i < deadFront && i < size; ++i) dead_[i] = 1;
  for (std::size_t i = 1; i <= size; ++i) {
    tree_[i] += dead_[i - 1] ? 0 : 1;
    // Adding the lowest set bit gives the next node that covers this one, as 6 + 2 = 8, so one
    // pass builds the tree.
    const std::size_t parent = i + (i & (~i + 1));
    if (parent <= size) tree_[parent] += tree_[i];
  }
  top_ = 1;
  while (top_ * 2 <= size) top_ *= 2;
  if (size == 0) top_ = 0;
}

void LiveSlots::Kill(std::size_t slot) noexcept {
  // A second kill of the same slot would lower the counts twice.
  if (dead_[slot]) return;
  dead_[slot] = 1;
  ++holes_;
  for (std::size_t i = slot + 1; i < tree_.size(); i += i & (~i + 1)) --tree_[i];
}

std::size_t LiveSlots::Select(std::size_t k) const noexcept {
  std::size_t at = 0;
  // With 5 slots and slot 1 dead, k = 3 skips tree_[2] (1 live, k becomes 2), then tree_[3] (1
  // live, k becomes 1), and returns slot 3.
  for (std::size_t step = top_; step > 0; step /= 2) {
    if (at + step < tree_.size() && tree_[at + step] < k) {
      at += step;
      k -= tree_[at];
    }
  }
  return at;  // tree position at + 1 is the slot, which is `at` from 0
}

}  // namespace kvx
