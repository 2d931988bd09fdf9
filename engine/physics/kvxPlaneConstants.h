// The attribute of another body that AlignToBody copies.
#pragma once

#include "core/Types.h"

namespace kvx {

enum kvxPlaneConstants : Long {
  Plane_X = 1,
  Plane_Y = 2,
  Plane_Z = 3,
  Plane_Pitch = 4,
  Plane_Yaw = 5,
  Plane_Roll = 6,
};

}  // namespace kvx
