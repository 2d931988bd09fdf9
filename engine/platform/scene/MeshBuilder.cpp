#include "platform/scene/MeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/Error.h"
#include "platform/scene/MeshBvh.h"
#include "platform/scene/XFileReader.h"
#include "platform/scene/XFileWriter.h"
#include "platform/scene/internal/PickGeneration.h"

namespace kvx::scene {

namespace {

// Bitwise key of a vertex, so equal vertices merge and distinct ones (even -0 and 0) do not
// change what is drawn.
struct VertexKey {
  float f[8];
  bool operator==(const VertexKey& o) const { return std::memcmp(f, o.f, sizeof f) == 0; }
};
struct VertexKeyHash {
  size_t operator()(const VertexKey& k) const {
    std::uint32_t w[8];
    std::memcpy(w, k.f, sizeof w);
    size_t h = 1469598103934665603ull;
    for (std::uint32_t x : w) h = (h ^ x) * 1099511628211ull;
    return h;
  }
};
struct PosKey {
  Vec3 p;
  bool operator==(const PosKey& o) const { return std::memcmp(&p, &o.p, sizeof p) == 0; }
};
struct PosKeyHash {
  size_t operator()(const PosKey& k) const {
    std::uint32_t w[3];
    std::memcpy(w, &k.p, sizeof w);
    return (w[0] * 73856093u) ^ (w[1] * 19349663u) ^ (w[2] * 83492791u);
  }
};

Vec3 colorOf(std::uint32_t argb) {
  return {((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f};
}

}  // namespace

MeshBuilder::MeshBuilder() = default;

MeshBuilder::~MeshBuilder() {
  // A face still held elsewhere outlives the mesh with the normals it would have had; the
  // generation is skipped when nobody could look at them again.
  if (pendingCrease_ &&
      std::any_of(faces_.begin(), faces_.end(), [](const Ref<Face>& f) { return f->RefCount() > 1; })) {
    try {
      generatePending();
    } catch (...) {
      // Out of memory while the mesh goes away: the faces keep the normals they had.
    }
  }
  for (auto& f : faces_) f->owner_ = nullptr;
}

StringView MeshBuilder::ClassName() const { return u"SceneMeshBuilder"; }

void MeshBuilder::facesChanged() {
  dirty_ = true;
  pickgeneration::Bump();
}

Ref<Face> MeshBuilder::CreateFace() {
  settleNormals();
  auto face = MakeRef<Face>();
  face->owner_ = this;
  faces_.push_back(face);
  facesChanged();
  return face;
}

void MeshBuilder::AddFace(const Ref<Face>& face) {
  if (!face) ThrowNothing("face");
  if (face->owner_) ThrowError(ErrorNumber::InvalidArgument, "mesh builder: the face already belongs to a mesh");
  settleNormals();
  face->owner_ = this;
  faces_.push_back(face);
  facesChanged();
}

void MeshBuilder::AddFaceAndGenerateNormals(const Ref<Face>& face, float creaseRadians) {
  if (!face) ThrowNothing("face");
  if (face->owner_) ThrowError(ErrorNumber::InvalidArgument, "mesh builder: the face already belongs to a mesh");
  // Generation reads positions only and rewrites every normal, so the one put off so far is
  // replaced by this one and nothing in between could have seen it.
  faces_.push_back(face);  // first: should it throw, the face stays free
  face->owner_ = this;
  pendingCrease_ = creaseRadians;
  facesChanged();
}

const Ref<Face>& MeshBuilder::GetFace(int index) const {
  if (index < 0 || index >= GetFaceCount()) ThrowOutOfRange("face", index, 0, GetFaceCount() - 1);
  settleNormals();
  return faces_[index];
}

void MeshBuilder::DeleteFace(int index) {
  GetFace(index)->owner_ = nullptr;
  faces_.erase(faces_.begin() + index);
  facesChanged();
}

void MeshBuilder::Empty() {
  settleNormals();
  for (auto& f : faces_) f->owner_ = nullptr;
  faces_.clear();
  facesChanged();
}

// Every position of the faces through `move`, all or nothing: when one result is not finite
// the faces keep what they had and error 6 says which operation went past the float range.
template <class Move>
void MeshBuilder::moveAll(std::vector<Ref<Face>>& faces, const char* what, Move&& move) {
  for (const auto& f : faces)
    for (const Vec3& p : f->pos_)
      if (!Finite(move(p)))
        ThrowError(ErrorNumber::Overflow, std::string("mesh builder: ") + what + " takes a coordinate past the float range");
  for (auto& f : faces)
    for (auto& p : f->pos_) p = move(p);
}

namespace {

void requireFiniteFactors(Vec3 v, const char* what) {
  if (!Finite(v)) ThrowError(ErrorNumber::InvalidArgument, std::string("mesh builder: ") + what + " that is not finite");
}

}  // namespace

void MeshBuilder::scaleFaces(std::vector<Ref<Face>>& faces, Vec3 s) {
  requireFiniteFactors(s, "a scale");
  moveAll(faces, "the scale", [s](Vec3 p) { return Vec3{p.x * s.x, p.y * s.y, p.z * s.z}; });
  // Normals follow the inverse transpose of the scale, so lighting stays right on a stretch.
  const Vec3 inv{s.x != 0 ? 1 / s.x : 0, s.y != 0 ? 1 / s.y : 0, s.z != 0 ? 1 / s.z : 0};
  for (auto& f : faces)
    for (auto& n : f->nrm_)
      if (n != Vec3{}) n = Normalize({n.x * inv.x, n.y * inv.y, n.z * inv.z});
}

void MeshBuilder::Scale(float sx, float sy, float sz) {
  settleNormals();
  scaleFaces(faces_, {sx, sy, sz});
  facesChanged();
}

void MeshBuilder::Translate(float dx, float dy, float dz) {
  const Vec3 d{dx, dy, dz};
  requireFiniteFactors(d, "a move");
  // Moved positions round differently, so the generation must see them where they were.
  settleNormals();
  moveAll(faces_, "the move", [d](Vec3 p) { return p + d; });
  facesChanged();
}

void MeshBuilder::SetPerspective(bool on) {
  perspective_ = on;
  facesChanged();
}

void MeshBuilder::generatePending() {
  const float crease = *pendingCrease_;
  GenerateNormals(crease);
}

void MeshBuilder::GenerateNormals(float creaseRadians) {
  const float minDot = std::cos(std::clamp(creaseRadians, 0.0f, 3.1415927f)) - 1e-5f;
  std::vector<Vec3> faceNormal(faces_.size());
  std::unordered_map<PosKey, std::vector<std::uint32_t>, PosKeyHash> at;  // faces at a position
  for (size_t i = 0; i < faces_.size(); ++i) {
    faceNormal[i] = faces_[i]->GetNormal();
    for (const Vec3& p : faces_[i]->pos_) {
      auto& list = at[PosKey{p}];
      if (list.empty() || list.back() != i) list.push_back(static_cast<std::uint32_t>(i));
    }
  }
  for (size_t i = 0; i < faces_.size(); ++i) {
    Face& f = *faces_[i];
    for (size_t k = 0; k < f.pos_.size(); ++k) {
      Vec3 sum{};
      for (std::uint32_t j : at[PosKey{f.pos_[k]}])
        if (Dot(faceNormal[j], faceNormal[i]) >= minDot) sum += faceNormal[j];
      Vec3 n = Normalize(sum);
      f.nrm_[k] = n == Vec3{} ? faceNormal[i] : n;
    }
  }
  pendingCrease_.reset();  // a put-off generation would compute the same: it reads positions only
  facesChanged();
}

Box3 MeshBuilder::GetBox() const { return Data().box; }

const MeshData& MeshBuilder::Data() const {
  settleNormals();
  if (!dirty_) return data_;
  MeshData d;
  d.perspective = perspective_;
  std::unordered_map<VertexKey, std::uint32_t, VertexKeyHash> index;
  std::vector<std::uint32_t> corner;
  for (size_t fi = 0; fi < faces_.size(); ++fi) {
    const Face& f = *faces_[fi];
    MeshData::FaceInfo info{colorOf(f.color_), f.texture_.Get(), f.GetNormal(), {}};
    Vec3 c{};
    corner.clear();
    for (size_t k = 0; k < f.pos_.size(); ++k) {
      VertexKey key{{f.pos_[k].x, f.pos_[k].y, f.pos_[k].z, f.nrm_[k].x, f.nrm_[k].y, f.nrm_[k].z, f.uv_[2 * k],
                     f.uv_[2 * k + 1]}};
      auto [it, added] = index.emplace(key, static_cast<std::uint32_t>(d.pos.size()));
      if (added) {
        d.pos.push_back(f.pos_[k]);
        d.nrm.push_back(f.nrm_[k]);
        d.uv.push_back(f.uv_[2 * k]);
        d.uv.push_back(f.uv_[2 * k + 1]);
        d.box.Add(f.pos_[k]);
      }
      corner.push_back(it->second);
      c += f.pos_[k];
    }
    if (!f.pos_.empty()) info.center = c * (1.0f / static_cast<float>(f.pos_.size()));
    d.faces.push_back(info);
    for (size_t k = 1; k + 1 < corner.size(); ++k)
      d.tris.push_back({corner[0], corner[k], corner[k + 1], static_cast<std::uint32_t>(fi)});
  }
  data_ = std::move(d);
  dirty_ = false;
  bvhDirty_ = true;
  return data_;
}

const MeshBvh& MeshBuilder::Bvh() const {
  const MeshData& d = Data();
  if (bvhDirty_ || !bvh_) {
    bvh_ = std::make_unique<MeshBvh>(d);
    bvhDirty_ = false;
  }
  return *bvh_;
}

void MeshBuilder::Load(std::span<const std::uint8_t> file, const TextureCallback& textures, float scale) {
  LoadFaces(XFileReader(file).ReadFaces(), textures, scale);
}

void MeshBuilder::LoadFaces(std::vector<XFaceRecord>&& records, const TextureCallback& textures, float scale) {
  std::unordered_map<std::string, Ref<Texture>> asked;
  std::vector<Ref<Face>> faces;
  faces.reserve(records.size());
  for (auto& r : records) {
    auto face = MakeRef<Face>();
    face->pos_ = std::move(r.pos);
    face->nrm_ = r.nrm.empty() ? std::vector<Vec3>(face->pos_.size()) : std::move(r.nrm);
    face->uv_ = r.uv.empty() ? std::vector<float>(2 * face->pos_.size()) : std::move(r.uv);
    face->color_ = r.color;
    if (!r.texture.empty()) {
      auto it = asked.find(r.texture);
      if (it == asked.end()) it = asked.emplace(r.texture, textures ? textures(r.texture) : Ref<Texture>()).first;
      face->texture_ = it->second;
    }
    faces.push_back(std::move(face));
  }
  if (scale != 1) scaleFaces(faces, {scale, scale, scale});
  Empty();
  for (auto& f : faces) {
    f->owner_ = this;
    faces_.push_back(std::move(f));
  }
  facesChanged();
}

std::vector<std::uint8_t> MeshBuilder::Save(XFormat format, unsigned flags, const std::string& name) const {
  settleNormals();
  std::vector<XFaceRecord> records;
  records.reserve(faces_.size());
  for (const auto& f : faces_) {
    XFaceRecord r;
    r.pos = f->pos_;
    r.nrm = f->nrm_;
    r.uv = f->uv_;
    r.color = f->color_;
    if (f->texture_) r.texture = f->texture_->GetName();
    records.push_back(std::move(r));
  }
  return XFileWriter(format, flags).Write(records, name);
}

}  // namespace kvx::scene
