// The flat form of a mesh that the rasterizer and the ray picker read: shared vertices (one per
// distinct position, normal and texture coordinates), faces split into triangle fans, and the
// per-face colour and texture. Built by MeshBuilder on the calling thread; read-only afterwards,
// so render threads may share it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene/SceneMath.h"

namespace kvx::scene {

class Texture;

struct MeshData {
  struct Tri {
    std::uint32_t a, b, c;  // vertex indexes
    std::uint32_t face;     // index of the face it came from
  };
  struct FaceInfo {
    Vec3 color;              // 0..1
    const Texture* texture;  // kept alive by the face
    Vec3 normal;             // front-facing unit normal
    Vec3 center;             // centroid, where flat shading is lit
  };

  std::vector<Vec3> pos, nrm;
  std::vector<float> uv;  // u, v per vertex
  std::vector<Tri> tris;
  std::vector<FaceInfo> faces;
  Box3 box;
  bool perspective = true;
};

}  // namespace kvx::scene
