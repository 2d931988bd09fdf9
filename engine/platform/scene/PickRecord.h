// One result of a ray pick: what was hit, through which frames, where.
#pragma once

#include <vector>

#include "core/Object.h"
#include "platform/scene/SceneMath.h"

namespace kvx::scene {

class Frame;
class MeshBuilder;

// Pick flags, combinable.
namespace PickFlags {
inline constexpr int BoundingBoxesOnly = 1;     // test each visual's box, not its faces
inline constexpr int NearestPrimitiveOnly = 2;  // one result per visual: its nearest face
}  // namespace PickFlags

struct PickRecord {
  Ref<MeshBuilder> visual;
  std::vector<Ref<Frame>> frames;  // from the scene's root down to the frame showing the visual
  int faceIndex = -1;              // -1 for a bounding-box-only pick
  Vec3 position;                   // the hit, in the reference frame's coordinates
  float distance = 0;              // from the ray's origin to the hit, in the same units
  Affine placement;                // of frames.back() in the world, as its WorldTransform gives it
};

// One visual left out of a pick as if it were not shown: the first occurrence of visual among
// frame's visuals. A ray's source hides itself this way without changing the scene.
struct PickSkip {
  const Frame* frame = nullptr;
  const Object* visual = nullptr;
};

}  // namespace kvx::scene
