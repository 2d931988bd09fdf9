// Faces kept as a few flat arrays instead of one object with its own arrays per face: the form
// in which a model file's reader hands faces over and a mesh builder keeps loaded faces until
// a caller asks for one of them as a Face. A model of 75,000 triangles is then a dozen
// allocations rather than half a million.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/scene/SceneMath.h"

namespace kvx::scene {

struct FlatFaces {
  // Face i has the corners first[i] .. first[i + 1] - 1; one entry more than there are faces.
  std::vector<std::uint32_t> first{0};
  std::vector<Vec3> pos, nrm;            // per corner; a normal unknown to the file is zero
  std::vector<float> uv;                 // u, v per corner
  std::vector<std::uint32_t> color;      // per face, 0xAARRGGBB
  std::vector<std::uint32_t> texture;    // per face, an index into textureNames
  std::vector<std::string> textureNames{""};  // "" (index 0) for no texture

  std::size_t Count() const { return first.size() - 1; }
  std::size_t CornerCount() const { return pos.size(); }
  std::size_t Begin(std::size_t face) const { return first[face]; }
  std::size_t Size(std::size_t face) const { return first[face + 1] - first[face]; }

  // The number of a texture name, added at its first use.
  std::uint32_t TextureNumber(const std::string& name) {
    for (std::size_t i = 0; i < textureNames.size(); ++i)
      if (textureNames[i] == name) return static_cast<std::uint32_t>(i);
    textureNames.push_back(name);
    return static_cast<std::uint32_t>(textureNames.size() - 1);
  }
  // Ends the face whose corners were appended since the last one.
  void EndFace(std::uint32_t argb, std::uint32_t textureNumber) {
    first.push_back(static_cast<std::uint32_t>(pos.size()));
    color.push_back(argb);
    texture.push_back(textureNumber);
  }
};

}  // namespace kvx::scene
