/*
 * Computes terrain heights and textures, and the orientation that lays an object on sloping
 * ground.
 */
#include "game/TerrainRules.h"

namespace racedemo {

kvx::Single TerrainHeight(kvx::Long red) { return static_cast<kvx::Single>(10 * red); }

kvx::Long TerrainTexture(double meanHeight) { return meanHeight > 500 ? kRockTexture : kGrassTexture; }

kvx::Ref<kvx::Orientation3DClass> SurfaceTilt(const kvx::Ref<kvx::Orientation3DClass>& normal) {
  auto tilt = kvx::MakeRef<kvx::Orientation3DClass>();
  // A level normal of pitch 180 becomes 90; a normal of pitch 170 and yaw 30 becomes pitch 100 and
  // yaw 330.
  tilt->LetPitch(270 - normal->GetPitch());
  tilt->LetYaw(360 - normal->GetYaw());
  return tilt;
}

kvx::Ref<kvx::Orientation3DClass> GroundAlignment(const kvx::Ref<kvx::Orientation3DClass>& normal,
                                                  const kvx::Ref<kvx::Orientation3DClass>& heading) {
  return SurfaceTilt(normal)->GetOrientationFlatAgainst(heading);
}

}  // namespace racedemo
