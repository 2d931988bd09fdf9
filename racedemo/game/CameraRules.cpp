/*
 * Edits the following camera in place. TiltCamera changes its pitch relative to what it follows,
 * while KeepCameraAboveGround changes only the height of its body, using a ray cast straight down.
 */
#include "game/CameraRules.h"

#include <algorithm>

#include "game/InitModule.h"
#include "world/IntersectionDetailsClass.h"
#include "world/RayClass.h"

namespace racedemo {

void TiltCamera(kvx::CameraClass& camera, int steps) {
  kvx::Orientation3DClass& view = *camera.FollowRelativeOrientation;
  // Orientations keep angles in [0, 360): read the tilt as a signed angle first.
  float tilt = view.GetPitch();
  // From a stored 355 a step of -1 gives -5 - 5 = -10, which is stored back as 350.
  if (tilt > 180) tilt -= 360;
  tilt = std::clamp(tilt + static_cast<float>(steps) * kCameraTiltStep, kLowestCameraTilt, kHighestCameraTilt);
  view.LetPitch(tilt < 0 ? tilt + 360 : tilt);
}

bool KeepCameraAboveGround(const kvx::EnvironmentClass& world, kvx::CameraClass& camera) {
  kvx::Point3DClass& eye = *camera.Body->Position;
  const kvx::Ref<kvx::RayClass> ray = CastRayDown(world, eye.X, eye.Y, {});
  const kvx::IntersectionDetailsClass& hit = *ray->Intersected;
  if (!hit.IntersectsAnything || hit.EntityIntersected) return false;
  const kvx::Single lowest = hit.IntersectionPoint->Z + kCameraClearance;
  if (eye.Z >= lowest) return false;
  eye.Z = lowest;
  return true;
}

}  // namespace racedemo
