// The angle an axis-specific orientation operation works on.
#pragma once

#include "core/Types.h"

namespace kvx {

enum kvxAxisConstants : Long {
  AXIS_YAW = 1,
  AXIS_PITCH = 2,
  AXIS_ROLL = 3,
};

}  // namespace kvx
