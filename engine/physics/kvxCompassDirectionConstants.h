// The eight directions of MoveInCompassDirection (north is -Y, east +X).
#pragma once

#include "core/Types.h"

namespace kvx {

enum kvxCompassDirectionConstants : Long {
  Direction_North = 1,
  Direction_NorthEast = 2,
  Direction_East = 3,
  Direction_SouthEeast = 4,
  Direction_South = 5,
  Direction_SouthWest = 6,
  Direction_West = 7,
  Direction_NorthWest = 8,
};

}  // namespace kvx
