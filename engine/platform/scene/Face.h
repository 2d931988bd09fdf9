// A face of a mesh: a planar polygon of any number of vertices (three or more to be drawn),
// each with a position, a normal and texture coordinates; one colour and an optional texture
// for the whole face. Seen from its front, the vertices run counter-clockwise on the screen.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/Object.h"
#include "platform/scene/SceneMath.h"
#include "platform/scene/Texture.h"

namespace kvx::scene {

class MeshBuilder;

class Face : public Object {
 public:
  Face() = default;
  ~Face() override;
  StringView ClassName() const override;

  // Adds a vertex at the end; its normal starts as zero (until normals are generated) and its
  // texture coordinates as (0, 0). Positions, normals and texture coordinates must be finite
  // (error 5), here and in the setters below.
  void AddVertex(float x, float y, float z);
  void AddVertexAndNormal(Vec3 position, Vec3 normal);
  int GetVertexCount() const { return static_cast<int>(pos_.size()); }
  // Vertex positions and normals by 0-based index; error 9 outside the face.
  Vec3 GetVertex(int index) const;
  Vec3 GetVertexNormal(int index) const;
  void SetVertex(int index, Vec3 position);
  void SetVertexNormal(int index, Vec3 normal);

  // Components on a 0..1 scale, clamped into it.
  void SetColorRGB(float r, float g, float b);
  // The colour as 0xAARRGGBB.
  void SetColor(std::uint32_t argb);
  std::uint32_t GetColor() const { return color_; }

  void SetTexture(const Ref<Texture>& texture);
  const Ref<Texture>& GetTexture() const { return texture_; }
  void SetTextureCoordinates(int vertex, float u, float v);
  void GetTextureCoordinates(int vertex, float& u, float& v) const;

  // The unit normal of the face's plane, pointing to its front (zero for a degenerate face).
  Vec3 GetNormal() const { return NormalOf(pos_); }
  // The same of a polygon given by its corners.
  static Vec3 NormalOf(std::span<const Vec3> corners);

  // The mesh builder this face belongs to, or null.
  MeshBuilder* Owner() const { return owner_; }

 private:
  friend class MeshBuilder;
  void changed();
  // Normals the owning mesh has put off generating are made before they are read, or before
  // a position or normal changes under them.
  void settleNormals() const;
  void checkIndex(int index) const;

  std::vector<Vec3> pos_;
  std::vector<Vec3> nrm_;
  std::vector<float> uv_;  // u, v per vertex
  std::uint32_t color_ = 0xFFFFFFFFu;
  Ref<Texture> texture_;
  MeshBuilder* owner_ = nullptr;  // non-owning: the mesh clears it when it lets the face go
};

}  // namespace kvx::scene
