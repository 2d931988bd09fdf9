// Loads ahead what the world step reads of the entities still to come. A hundred thousand
// entities, each a dozen small objects (the instance, its body and the body's points, vectors
// and boxes), do not stay in the caches from one cycle to the next; read one after the other,
// every object is a wait on memory. The step walks the entities in order, so it can ask for
// the objects of entity k + 3d while it works on k: the instance first, its body and visual
// once the instance has arrived (d entities later), the body's parts once the body has. Only
// addresses are read, through Peek, so nothing is created and nothing changes.
#pragma once

#include <cstddef>
#include <span>


namespace kvx {

class EntityInstanceClass;

class StepPrefetch {
 public:
  // What the entity step (the instance, its body, the visual, the body's parts) reads.
  static void Step(std::span<EntityInstanceClass* const> entities, std::size_t k) noexcept;
  // What the collision pass reads: the instance, its body and its box.
  static void Box(std::span<EntityInstanceClass* const> entities, std::size_t k) noexcept;

  static constexpr std::size_t kDistance = 6;
};

}  // namespace kvx
