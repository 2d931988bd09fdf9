// Render qualities of the display's 3D device.
#pragma once

#include <cstdint>

namespace kvx {

// RM_FLAT: one colour per face, lit at its centre. RM_GOURAUD: colours lit per vertex and
// blended across the face. RM_PHONG: lit per pixel from interpolated normals.
enum class kvxRenderModeConstants : std::int32_t {
  RM_FLAT = 1,
  RM_GOURAUD = 2,
  RM_PHONG = 3,
};

}  // namespace kvx
