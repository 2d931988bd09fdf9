// One face as the X file reader yields it and the writer takes it: the exchange form between
// mesh builders and the file format, free of scene objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scene/SceneMath.h"

namespace kvx::scene {

struct XFaceRecord {
  std::vector<Vec3> pos;
  std::vector<Vec3> nrm;              // empty when the file has no normals for this face
  std::vector<float> uv;              // u, v per vertex; empty when the file has none
  std::uint32_t color = 0xFFFFFFFFu;  // 0xAARRGGBB
  std::string texture;                // texture file name, "" for none
};

}  // namespace kvx::scene
