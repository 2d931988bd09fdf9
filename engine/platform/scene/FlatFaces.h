// Faces kept as a few flat arrays instead of one object with its own arrays per face: the form
// in which a model file's reader hands faces over and a mesh builder keeps loaded faces until
// a caller asks for one of them as a Face. A model of 75,000 triangles is then a handful of
// arrays rather than half a million allocations, and the arrays may stay where the reader
// wrote them (memory shared with it, which `storage` keeps mapped) instead of being copied.
// Move-only: two meshes never share the arrays they change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/scene/SceneMath.h"

namespace kvx::scene {

struct FlatFaces {
  // Face i has the corners first[i] .. first[i + 1] - 1; one entry more than there are faces.
  std::span<std::uint32_t> first;
  std::span<Vec3> pos, nrm;                   // per corner; a normal unknown to the file is zero
  std::span<float> uv;                        // u, v per corner; empty when all are zero
  std::span<std::uint32_t> color;             // per face, 0xAARRGGBB
  std::span<std::uint32_t> texture;           // per face, an index into textureNames
  std::vector<std::string> textureNames{""};  // "" (index 0) for no texture
  std::shared_ptr<void> storage;              // what holds the arrays

  FlatFaces() = default;
  FlatFaces(FlatFaces&&) = default;
  FlatFaces& operator=(FlatFaces&&) = default;
  FlatFaces(const FlatFaces&) = delete;
  FlatFaces& operator=(const FlatFaces&) = delete;

  std::size_t Count() const { return first.empty() ? 0 : first.size() - 1; }
  std::size_t Begin(std::size_t face) const { return first[face]; }
  std::size_t Size(std::size_t face) const { return first[face + 1] - first[face]; }
  // Whether the arrays agree with each other: sizes, corner ranges and texture numbers.
  bool Consistent() const {
    if (first.empty() || first[0] != 0 || first.back() != pos.size() || nrm.size() != pos.size() ||
        (uv.size() != 2 * pos.size() && !uv.empty()) || color.size() != Count() || texture.size() != Count() || textureNames.empty())
      return false;
    for (std::size_t i = 0; i < Count(); ++i)
      if (first[i] > first[i + 1] || texture[i] >= textureNames.size()) return false;
    return true;
  }

  // Faces put together in this process, corner by corner.
  class Builder {
   public:
    void AddCorner(Vec3 position, Vec3 normal, float u, float v) {
      a_->pos.push_back(position);
      a_->nrm.push_back(normal);
      a_->uv.push_back(u);
      a_->uv.push_back(v);
    }
    // Ends the face whose corners were added since the last one.
    void EndFace(std::uint32_t argb, std::string_view textureName) {
      a_->first.push_back(static_cast<std::uint32_t>(a_->pos.size()));
      a_->color.push_back(argb);
      a_->texture.push_back(TextureNumber(textureName));
    }
    // The number of a texture name, added at its first use.
    std::uint32_t TextureNumber(std::string_view name) {
      // Faces in a row mostly share their texture.
      if (name == names_[last_]) return last_;
      auto [it, added] = numbers_.try_emplace(std::string(name), static_cast<std::uint32_t>(names_.size()));
      if (added) names_.emplace_back(name);
      return last_ = it->second;
    }
    const std::vector<std::string>& TextureNames() const { return names_; }
    void Reserve(std::size_t faces, std::size_t corners) {
      a_->first.reserve(faces + 1);
      a_->color.reserve(faces);
      a_->texture.reserve(faces);
      a_->pos.reserve(corners);
      a_->nrm.reserve(corners);
      a_->uv.reserve(2 * corners);
    }
    FlatFaces Finish() && {
      FlatFaces f;
      f.first = a_->first;
      f.pos = a_->pos;
      f.nrm = a_->nrm;
      f.uv = a_->uv;
      f.color = a_->color;
      f.texture = a_->texture;
      f.textureNames = std::move(names_);
      f.storage = std::move(a_);
      return f;
    }

   private:
    struct Arrays {
      std::vector<std::uint32_t> first{0};
      std::vector<Vec3> pos, nrm;
      std::vector<float> uv;
      std::vector<std::uint32_t> color, texture;
    };
    std::shared_ptr<Arrays> a_ = std::make_shared<Arrays>();
    std::vector<std::string> names_{""};
    std::unordered_map<std::string, std::uint32_t> numbers_{{"", 0}};
    std::uint32_t last_ = 0;
  };
};

}  // namespace kvx::scene
