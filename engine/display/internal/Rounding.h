// Rounding of the display's coordinates: to the nearest integer with halves to the even
// neighbour (2.5 gives 2, 3.5 gives 4), kept within the 32-bit range so a wild value cannot
// overflow the conversion.
#pragma once

#include <cmath>

#include "core/Types.h"

namespace kvx {

inline Long Nearest(double v) noexcept {
  if (!(v == v)) return 0;  // NaN
  const double r = std::nearbyint(v);
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return -2147483647 - 1;
  return static_cast<Long>(r);
}

}  // namespace kvx
