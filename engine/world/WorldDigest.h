// A 64-bit digest of the world's simulation state, for checking a replay cycle by cycle: the
// number of active entities, then for each in the active group's order its activity, type,
// collision flag, body (position, orientation, velocity, mass, boxes, own force, drag) and
// properties. Singles enter as their exact bit patterns and every value in a fixed order and
// width (FNV-1a, 64 bits), so equal states give equal digests on every run and machine.
#pragma once

#include <cstdint>

namespace kvx {

class EnvironmentClass;

class WorldDigest {
 public:
  static std::uint64_t Of(const EnvironmentClass& environment);
};

}  // namespace kvx
