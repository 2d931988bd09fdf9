// How a body reaches the bodies of the world's active entities (Pull and Push act on them)
// without knowing the world's classes: the world layer installs one lookup here.
#pragma once

#include <vector>

#include "core/Ref.h"

namespace kvx {

class BodyClass;

class BodyWorld {
 public:
  // The bodies of the current world's active entities, in collection order.
  using Lookup = std::vector<Ref<BodyClass>> (*)();

  static void Install(Lookup lookup) noexcept;
  // Empty while no world has installed its lookup or no world is current.
  static std::vector<Ref<BodyClass>> ActiveBodies();
};

}  // namespace kvx
