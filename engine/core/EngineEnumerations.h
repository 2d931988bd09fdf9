// The general enumerations of the object interface. They carry values only; the engine
// attaches no behaviour to them.
#pragma once

#include <cstdint>

namespace kvx {

enum class kvxReleaseTypeConstants : std::int32_t {
  R_NOTASSIGNED = 0,
  R_ALPHA = 1,
  R_BETA = 2,
  R_COMPLETE = 3,
  R_INTERNAL = 4,
};

enum class kvxIndexConstants : std::int32_t {
  Infinity = -2,
  None = -1,
};

enum class kvxDimensionsConstants : std::int32_t {
  Dimensions_2D = 1,
  Dimensions_3D = 2,
};

enum class kvxCharCodes : std::int32_t {
  Char_Qoute = 34,
  Char_Return = 13,
};

enum class kvxModeConstants : std::int32_t {
  M_ON = 0,
  M_OFF = 1,
};

}  // namespace kvx
