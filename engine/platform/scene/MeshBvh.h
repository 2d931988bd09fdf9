// The per-mesh acceleration structure of ray picking: a bounding volume hierarchy over the
// mesh's triangles in the mesh's own coordinates, so a pick visits O(log n) of them.
#pragma once

#include <cstdint>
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

  // Every triangle the ray meets at t >= 0, from either side, appended to hits (unordered).
  // With nearestOnly, only the nearest one (at most one hit is appended).
  void Intersect(Vec3 origin, Vec3 dir, bool nearestOnly, std::vector<Hit>& hits) const;
  // The ray's entry parameter into the mesh's box (0 when it starts inside); false on a miss.
  bool IntersectBox(Vec3 origin, Vec3 dir, float& t) const;
  // The box of all the mesh's triangles (empty for a mesh without any).
  const Box3& Bounds() const { return box_; }

 private:
  struct Node {
    Box3 box;
    std::uint32_t first;  // first triangle (leaf) or right child (inner; left is the next node)
    std::uint32_t count;  // triangles in a leaf, 0 for an inner node
  };
  struct Tri {
    Vec3 p0, e1, e2;
    std::uint32_t face;
  };
  std::uint32_t build(std::uint32_t begin, std::uint32_t end, std::vector<Vec3>& centers, int depth);

  std::vector<Node> nodes_;
  std::vector<Tri> tris_;
  Box3 box_;
};

}  // namespace kvx::scene
