// The per-mesh acceleration structure of ray picking: a bounding volume hierarchy over the
// mesh's triangles in the mesh's own coordinates, so a pick visits O(log n) of them. Four
// boxes, and the four triangles of a leaf, are tested at once.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/scene/MeshData.h"
#include "platform/scene/SceneMath.h"

namespace kvx::scene {

class MeshBvh {
 public:
  struct Hit {
    float t;             // ray parameter: origin + t * dir
    std::uint32_t face;  // face index
  };

  explicit MeshBvh(const MeshData& mesh);
  ~MeshBvh();
  MeshBvh(const MeshBvh&) = delete;
  MeshBvh& operator=(const MeshBvh&) = delete;

  // Every triangle the ray meets at t >= 0, from either side, appended to hits, by t and then
  // face. With nearestOnly, only the nearest one (the lowest face among equals; at most one hit
  // is appended), and boxes entered clearly beyond `beyond` are passed over: a caller that has
  // a hit there already needs nothing farther.
  void Intersect(Vec3 origin, Vec3 dir, bool nearestOnly, std::vector<Hit>& hits,
                 float beyond = std::numeric_limits<float>::infinity()) const;
  // The nearest hit alone, as Intersect with nearestOnly finds it; false when there is none.
  bool Nearest(Vec3 origin, Vec3 dir, Hit& out, float beyond = std::numeric_limits<float>::infinity()) const;
  // The ray's entry parameter into the mesh's box (0 when it starts inside); false on a miss.
  bool IntersectBox(Vec3 origin, Vec3 dir, float& t) const;
  // The box of all the mesh's triangles (empty for a mesh without any).
  const Box3& Bounds() const { return box_; }

  // How far beyond a hit at t a box's entry may be computed by rounding while a triangle in
  // it still ties with the hit: boxes are passed over only past this.
  static float Slack(float t) { return t + std::fabs(t) * 1e-5f + 1e-6f; }

 private:
  // The box tree over the triangles and, per leaf, its four triangles laid out lane by lane.
  struct Tree;
  // Calls hit(t, face) for each triangle the ray meets at t >= 0, passing over boxes entered
  // beyond limit().
  template <class Limit, class OnHit>
  void search(Vec3 origin, Vec3 dir, Limit&& limit, OnHit&& hit) const;

  std::unique_ptr<Tree> tree_;
  Box3 box_;
};

}  // namespace kvx::scene
