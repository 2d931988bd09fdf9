#include "platform/scene/Face.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Error.h"
#include "platform/scene/MeshBuilder.h"

namespace kvx::scene {

namespace {
std::uint32_t channel(float v) {
  float c = std::clamp(v, 0.0f, 1.0f);
  return static_cast<std::uint32_t>(c * 255.0f + 0.5f);
}
// Geometry stays finite: an infinite or NaN value reaching the tree builders, the lighting or
// the rasteriser turns into indexes nobody checked.
void requireFinite(bool finite, const char* what) {
  if (!finite) ThrowError(ErrorNumber::InvalidArgument, std::string("face: a ") + what + " that is not finite");
}
}  // namespace

Face::~Face() = default;

StringView Face::ClassName() const { return u"SceneFace"; }

void Face::changed() {
  if (owner_) owner_->facesChanged();
}

void Face::settleNormals() const {
  if (owner_) owner_->settleNormals();
}

void Face::checkIndex(int index) const {
  if (index < 0 || index >= GetVertexCount()) ThrowOutOfRange("face vertex", index, 0, GetVertexCount() - 1);
}

void Face::AddVertex(float x, float y, float z) { AddVertexAndNormal({x, y, z}, {}); }

void Face::AddVertexAndNormal(Vec3 position, Vec3 normal) {
  requireFinite(Finite(position), "vertex position");
  requireFinite(Finite(normal), "vertex normal");
  settleNormals();
  pos_.push_back(position);
  nrm_.push_back(normal);
  uv_.push_back(0);
  uv_.push_back(0);
  changed();
}

Vec3 Face::GetVertex(int index) const {
  checkIndex(index);
  return pos_[index];
}

Vec3 Face::GetVertexNormal(int index) const {
  checkIndex(index);
  settleNormals();
  return nrm_[index];
}

void Face::SetVertex(int index, Vec3 position) {
  checkIndex(index);
  requireFinite(Finite(position), "vertex position");
  settleNormals();
  pos_[index] = position;
  changed();
}

void Face::SetVertexNormal(int index, Vec3 normal) {
  checkIndex(index);
  requireFinite(Finite(normal), "vertex normal");
  settleNormals();
  nrm_[index] = normal;
  changed();
}

void Face::SetColorRGB(float r, float g, float b) {
  SetColor(0xFF000000u | (channel(r) << 16) | (channel(g) << 8) | channel(b));
}

void Face::SetColor(std::uint32_t argb) {
  color_ = argb;
  changed();
}

void Face::SetTexture(const Ref<Texture>& texture) {
  texture_ = texture;
  changed();
}

void Face::SetTextureCoordinates(int vertex, float u, float v) {
  checkIndex(vertex);
  requireFinite(std::isfinite(u) && std::isfinite(v), "texture coordinate");
  uv_[2 * vertex] = u;
  uv_[2 * vertex + 1] = v;
  changed();
}

void Face::GetTextureCoordinates(int vertex, float& u, float& v) const {
  checkIndex(vertex);
  u = uv_[2 * vertex];
  v = uv_[2 * vertex + 1];
}

Vec3 Face::NormalOf(std::span<const Vec3> corners) {
  // Newell's method: robust for polygons with collinear leading vertices.
  Vec3 n{};
  const size_t count = corners.size();
  for (size_t i = 0; i < count; ++i) {
    Vec3 a = corners[i], b = corners[(i + 1) % count];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  // Newell's sum points along (v1 - v0) x (v2 - v0), away from the side where the vertices run
  // counter-clockwise on the screen: the front is the other way.
  return Normalize(-n);
}

}  // namespace kvx::scene
