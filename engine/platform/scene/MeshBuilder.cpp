#include "platform/scene/MeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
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
      std::any_of(faces_.begin(), faces_.end(), [](const Ref<Face>& f) { return f && f->RefCount() > 1; })) {
    try {
      generatePending();
    } catch (...) {
      // Out of memory while the mesh goes away: the faces keep the normals they had.
    }
  }
  for (auto& f : faces_)
    if (f) f->owner_ = nullptr;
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

MeshBuilder::Slice MeshBuilder::Store::operator[](std::size_t i) const {
  if (i < faces.size() && faces[i]) {
    Face& f = *faces[i];
    return {f.pos_, f.nrm_, f.uv_, f.color_, f.texture_};
  }
  const std::size_t at = flat.Begin(i), n = flat.Size(i);
  return {flat.pos.subspan(at, n), flat.nrm.subspan(at, n), flat.uv.subspan(2 * at, 2 * n), flat.color[i],
          flatTextures[flat.texture[i]]};
}

// The object of a loaded face, made at the first request: a copy of its flat arrays, which it
// replaces from then on. Nothing drawn changes, so the flat form stays valid.
void MeshBuilder::makeFace(std::size_t index) const {
  if (faces_[index]) return;
  const Slice s = store()[index];
  auto face = MakeRef<Face>();
  face->pos_.assign(s.pos.begin(), s.pos.end());
  face->nrm_.assign(s.nrm.begin(), s.nrm.end());
  face->uv_.assign(s.uv.begin(), s.uv.end());
  face->color_ = s.color;
  face->texture_ = s.texture;
  face->owner_ = const_cast<MeshBuilder*>(this);
  faces_[index] = std::move(face);
}

void MeshBuilder::makeAllFaces() const {
  for (std::size_t i = 0; i < flat_.Count(); ++i) makeFace(i);
  flat_ = FlatFaces();
  flatTextures_.clear();
}

const Ref<Face>& MeshBuilder::GetFace(int index) const {
  if (index < 0 || index >= GetFaceCount()) ThrowOutOfRange("face", index, 0, GetFaceCount() - 1);
  settleNormals();
  makeFace(static_cast<std::size_t>(index));
  return faces_[index];
}

FaceArray MeshBuilder::GetFaces() const {
  settleNormals();
  makeAllFaces();
  return FaceArray(faces_);
}

void MeshBuilder::DeleteFace(int index) {
  GetFace(index)->owner_ = nullptr;
  // The faces after it move down one place, which flat arrays cannot follow.
  makeAllFaces();
  faces_.erase(faces_.begin() + index);
  facesChanged();
}

void MeshBuilder::Empty() {
  settleNormals();
  for (auto& f : faces_)
    if (f) f->owner_ = nullptr;
  faces_.clear();
  flat_ = FlatFaces();
  flatTextures_.clear();
  facesChanged();
}

// Every position of the faces through `move`, all or nothing: when one result is not finite
// the faces keep what they had and error 6 says which operation went past the float range.
template <class Move>
void MeshBuilder::moveAll(const Store& faces, const char* what, Move&& move) {
  const std::size_t count = faces.Count();
  for (std::size_t i = 0; i < count; ++i)
    for (const Vec3& p : faces[i].pos)
      if (!Finite(move(p)))
        ThrowError(ErrorNumber::Overflow, std::string("mesh builder: ") + what + " takes a coordinate past the float range");
  for (std::size_t i = 0; i < count; ++i)
    for (Vec3& p : faces[i].pos) p = move(p);
}

namespace {

void requireFiniteFactors(Vec3 v, const char* what) {
  if (!Finite(v)) ThrowError(ErrorNumber::InvalidArgument, std::string("mesh builder: ") + what + " that is not finite");
}

}  // namespace

void MeshBuilder::scaleFaces(const Store& faces, Vec3 s) {
  requireFiniteFactors(s, "a scale");
  moveAll(faces, "the scale", [s](Vec3 p) { return Vec3{p.x * s.x, p.y * s.y, p.z * s.z}; });
  // Normals follow the inverse transpose of the scale, so lighting stays right on a stretch.
  const Vec3 inv{s.x != 0 ? 1 / s.x : 0, s.y != 0 ? 1 / s.y : 0, s.z != 0 ? 1 / s.z : 0};
  for (std::size_t i = 0; i < faces.Count(); ++i)
    for (Vec3& n : faces[i].nrm)
      if (n != Vec3{}) n = Normalize({n.x * inv.x, n.y * inv.y, n.z * inv.z});
}

void MeshBuilder::Scale(float sx, float sy, float sz) {
  settleNormals();
  scaleFaces(store(), {sx, sy, sz});
  facesChanged();
}

void MeshBuilder::Translate(float dx, float dy, float dz) {
  const Vec3 d{dx, dy, dz};
  requireFiniteFactors(d, "a move");
  // Moved positions round differently, so the generation must see them where they were.
  settleNormals();
  moveAll(store(), "the move", [d](Vec3 p) { return p + d; });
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
  const Store faces = store();
  const std::size_t count = faces.Count();
  std::vector<Vec3> faceNormal(count);
  std::unordered_map<PosKey, std::vector<std::uint32_t>, PosKeyHash> at;  // faces at a position
  for (size_t i = 0; i < count; ++i) {
    const Slice f = faces[i];
    faceNormal[i] = Face::NormalOf(f.pos);
    for (const Vec3& p : f.pos) {
      auto& list = at[PosKey{p}];
      if (list.empty() || list.back() != i) list.push_back(static_cast<std::uint32_t>(i));
    }
  }
  for (size_t i = 0; i < count; ++i) {
    const Slice f = faces[i];
    for (size_t k = 0; k < f.pos.size(); ++k) {
      Vec3 sum{};
      for (std::uint32_t j : at[PosKey{f.pos[k]}])
        if (Dot(faceNormal[j], faceNormal[i]) >= minDot) sum += faceNormal[j];
      Vec3 n = Normalize(sum);
      f.nrm[k] = n == Vec3{} ? faceNormal[i] : n;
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
  const Store faces = store();
  for (size_t fi = 0; fi < faces.Count(); ++fi) {
    const Slice f = faces[fi];
    MeshData::FaceInfo info{colorOf(f.color), f.texture.Get(), Face::NormalOf(f.pos), {}};
    Vec3 c{};
    corner.clear();
    for (size_t k = 0; k < f.pos.size(); ++k) {
      VertexKey key{{f.pos[k].x, f.pos[k].y, f.pos[k].z, f.nrm[k].x, f.nrm[k].y, f.nrm[k].z, f.uv[2 * k],
                     f.uv[2 * k + 1]}};
      auto [it, added] = index.emplace(key, static_cast<std::uint32_t>(d.pos.size()));
      if (added) {
        d.pos.push_back(f.pos[k]);
        d.nrm.push_back(f.nrm[k]);
        d.uv.push_back(f.uv[2 * k]);
        d.uv.push_back(f.uv[2 * k + 1]);
        d.box.Add(f.pos[k]);
      }
      corner.push_back(it->second);
      c += f.pos[k];
    }
    if (!f.pos.empty()) info.center = c * (1.0f / static_cast<float>(f.pos.size()));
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
  LoadFaces(XFileReader(file).ReadFlatFaces(), textures, scale);
}

void MeshBuilder::LoadFaces(std::vector<XFaceRecord>&& records, const TextureCallback& textures, float scale) {
  FlatFaces::Builder flat;
  std::size_t corners = 0;
  for (const XFaceRecord& r : records) corners += r.pos.size();
  flat.Reserve(records.size(), corners);
  for (const XFaceRecord& r : records) {
    for (std::size_t k = 0; k < r.pos.size(); ++k)
      flat.AddCorner(r.pos[k], k < r.nrm.size() ? r.nrm[k] : Vec3{}, 2 * k + 1 < r.uv.size() ? r.uv[2 * k] : 0,
                     2 * k + 1 < r.uv.size() ? r.uv[2 * k + 1] : 0);
    flat.EndFace(r.color, r.texture);
  }
  records.clear();
  LoadFaces(std::move(flat).Finish(), textures, scale);
}

void MeshBuilder::LoadFaces(FlatFaces&& faces, const TextureCallback& textures, float scale) {
  if (!faces.Consistent()) ThrowError(ErrorNumber::InvalidArgument, "mesh builder: flat faces whose arrays do not match");
  const std::size_t count = faces.Count();
  if (faces.uv.empty() && !faces.pos.empty()) {
    // Zeroed by the system as pages are first read, so a model without texture coordinates
    // costs nothing for them until it is drawn.
    float* zeros = static_cast<float*>(std::calloc(2 * faces.pos.size(), sizeof(float)));
    if (!zeros) throw std::bad_alloc();
    faces.uv = {zeros, 2 * faces.pos.size()};
    faces.storage = std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(
        std::move(faces.storage), std::shared_ptr<void>(zeros, std::free));
  }
  // Each distinct name is asked for once; the empty name is no texture.
  std::vector<Ref<Texture>> looks(faces.textureNames.size());
  if (textures) {
    std::unordered_map<std::string, Ref<Texture>> asked;
    for (std::size_t i = 1; i < looks.size(); ++i) {
      auto it = asked.find(faces.textureNames[i]);
      if (it == asked.end()) it = asked.emplace(faces.textureNames[i], textures(faces.textureNames[i])).first;
      looks[i] = it->second;
    }
  }
  std::vector<Ref<Face>> none;
  if (scale != 1) scaleFaces(Store{faces, looks, none}, {scale, scale, scale});
  Empty();
  flat_ = std::move(faces);
  flatTextures_ = std::move(looks);
  faces_.assign(count, Ref<Face>());
  facesChanged();
}

std::vector<std::uint8_t> MeshBuilder::Save(XFormat format, unsigned flags, const std::string& name) const {
  settleNormals();
  std::vector<XFaceRecord> records;
  const Store faces = store();
  records.reserve(faces.Count());
  for (std::size_t i = 0; i < faces.Count(); ++i) {
    const Slice f = faces[i];
    XFaceRecord r;
    r.pos.assign(f.pos.begin(), f.pos.end());
    r.nrm.assign(f.nrm.begin(), f.nrm.end());
    r.uv.assign(f.uv.begin(), f.uv.end());
    r.color = f.color;
    if (f.texture) r.texture = f.texture->GetName();
    records.push_back(std::move(r));
  }
  return XFileWriter(format, flags).Write(records, name);
}

}  // namespace kvx::scene
