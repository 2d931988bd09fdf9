// The collision pass of the world step. It reports every touching pair of the cycle's
// snapshot to both entities, exactly as the straightforward loop over all pairs does:
//
//   for i in 1..n with A = S[i] active and triggering: read A's box once;
//     for j in i+1..n with B = S[j] active and triggering (read now), and B's box read now:
//       if the boxes touch: A.RaiseEntityCollision(B), then B.RaiseEntityCollision(A).
//
// Boxes touch when their closed extents meet on all three axes (a side's extent is the span
// between its two sides, as RectClass.IsOverlapping has it).
//
// The candidate pairs come from a uniform grid over the boxes; the pairs are then walked in
// the loop's order. A handler may move or resize boxes, switch Active or TriggersCollisions,
// or create and destroy entities. Everything the pass reads of the world is watched
// (ChangeCount), so a handler that changed none of it costs nothing more. After one that did,
// the pass finishes the current outer entity with the straightforward inner loop, then
// compares the world with what the grid was built from and rebuilds the grid for the rest on a
// difference, so the notifications stay exactly those of the straightforward loop.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/Ref.h"
#include "core/Types.h"

namespace kvx {

class EntityInstanceClass;
class RectClass;

class CollisionPass {
 public:
  // Closed extents on the three axes, low side first.
  struct Extent {
    Long x0, x1, y0, y1, z0, z1;
    friend bool operator==(const Extent&, const Extent&) = default;
  };
  static Extent ExtentOf(const RectClass& box) noexcept;
  static bool Touch(const Extent& a, const Extent& b) noexcept {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1 && a.z0 <= b.z1 && b.z0 <= a.z1;
  }
  static bool TakesPart(const EntityInstanceClass& e) noexcept;
  // Whether telling the entity of a collision would run any code.
  static bool Listens(const EntityInstanceClass& e) noexcept;

  // What the pass reads of an entity, noted by the world step right after the entity's own
  // step, while its objects are at hand: no code of a game runs between the entity steps and
  // the pass, so whether it takes part, whether it listens and which box object its body holds
  // stay as noted. The box's sides are read by the pass itself: a later entity's step may
  // write them through a shared object.
  struct Noted {
    const RectClass* box = nullptr;
    std::uint8_t part = 0, listens = 0;
  };
  // The note of an entity (creating a missing body or box as the pass's read would).
  static Noted Note(EntityInstanceClass& e);

  // Over entities the caller holds.
  explicit CollisionPass(std::span<const Ref<EntityInstanceClass>> snapshot);
  // Over entities nobody counted for the pass (the active group holds them): before the first
  // notification that may run a handler, pins receives a reference to each. noted: one note
  // per snapshot position (an entity that did not step takes no part).
  CollisionPass(std::span<EntityInstanceClass* const> snapshot, std::span<const Noted> noted,
                std::vector<Ref<EntityInstanceClass>>& pins);
  // References to every entity of the snapshot, unless pins holds them already.
  static void Pin(std::span<EntityInstanceClass* const> snapshot, std::vector<Ref<EntityInstanceClass>>& pins);
  void Run();

  // The candidate pairs (lower position, higher position) of boxes that touch, in the loop's
  // order, for the boxes and flags given: what one uninterrupted pass reports.
  static std::vector<std::pair<std::uint32_t, std::uint32_t>> TouchingPairs(std::span<const Extent> boxes,
                                                                            std::span<const std::uint8_t> takesPart);

 private:
  void capture(std::size_t from);
  bool refresh(std::size_t from);
  void build(std::size_t from);
  // Raises both notifications, for the entities at snapshot positions i and j.
  void report(std::size_t i, std::size_t j);
  void straightforwardTail(std::size_t i, std::size_t from, const Extent& a);

  std::span<const Ref<EntityInstanceClass>> refs_;  // a snapshot of references, as given
  std::vector<EntityInstanceClass*> held_;          // its entities
  std::span<EntityInstanceClass* const> snapshot_;
  std::span<const Noted> noted_;
  std::vector<Ref<EntityInstanceClass>>* pins_ = nullptr;
  std::vector<Extent> boxes_;         // as the candidates were built from
  std::vector<std::uint8_t> part_;    // likewise
  std::vector<std::uint8_t> listens_;
  std::vector<std::uint32_t> start_;  // candidates of position i: other_[start_[i] .. start_[i + 1])
  std::vector<std::uint32_t> other_;
  std::uint64_t seen_ = 0;  // ChangeCount when the captured state last matched the world
};

}  // namespace kvx
