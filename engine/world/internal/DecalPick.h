// Rays meet decals too: a decal is a picture standing at its frame's origin, turned to face
// whoever looks at it, so a ray meets it where it crosses the plane through that origin
// square to the ray, inside the decal's rectangle and on a texel that is drawn.
#pragma once

#include <optional>
#include <vector>

#include "platform/scene/Frame.h"

namespace kvx::decalpick {

struct Hit {
  scene::Vec3 position;  // in the scene's world axes
  float distance = 0;
  std::vector<Ref<scene::Frame>> frames;  // from the scene's root down to the decal's frame
};

// The nearest decal the ray meets among the frames under scene, or none. dir is a unit vector.
// skip's visual, if it is a decal, is left out as if it were not shown.
std::optional<Hit> Nearest(const scene::Frame& scene, scene::Vec3 origin, scene::Vec3 dir, scene::PickSkip skip = {});

}  // namespace kvx::decalpick
