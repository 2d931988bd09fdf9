#include "platform/scene/Frame.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/Error.h"
#include "platform/scene/MeshBvh.h"

namespace kvx::scene {

namespace {

// Replaces a zero or parallel up vector so an orientation is always a proper rotation.
void orthonormal(Vec3 dir, Vec3 up, Vec3& x, Vec3& y, Vec3& z) {
  z = Normalize(dir);
  if (z == Vec3{}) z = {0, 0, 1};
  Vec3 yy = up - z * Dot(up, z);
  if (Length(yy) < 1e-6f * std::max(1.0f, Length(up))) {
    Vec3 alt = std::fabs(z.y) < 0.999f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    yy = alt - z * Dot(alt, z);
  }
  y = Normalize(yy);
  x = Cross(y, z);
}

}  // namespace

namespace {
// Decals shown by any frame of the process: a ray cast while there are none need not look.
std::atomic<long> gDecalVisuals{0};
}  // namespace

long Frame::DecalVisualsShown() noexcept { return gDecalVisuals.load(std::memory_order_relaxed); }

Frame::~Frame() {
  for (auto& c : children_) c->parent_ = nullptr;
  for (const auto& v : visuals_)
    if (v.decal) gDecalVisuals.fetch_sub(1, std::memory_order_relaxed);
}

StringView Frame::ClassName() const { return u"SceneFrame"; }

void Frame::AddChild(const Ref<Frame>& child) {
  if (!child) ThrowNothing("frame");
  for (const Frame* f = this; f; f = f->parent_)
    if (f == child.Get()) ThrowError(ErrorNumber::InvalidArgument, "frame: a frame cannot become its own descendant");
  if (child->parent_ == this) return;
  Affine world = child->WorldTransform();
  Ref<Frame> keep = child;
  if (child->parent_) child->parent_->DeleteChild(child.Get());
  child->parent_ = this;
  child->local_ = world.Then(WorldTransform().Inverse());
  children_.push_back(keep);
}

bool Frame::DeleteChild(const Frame* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const Ref<Frame>& c) { return c.Get() == child; });
  if (it == children_.end()) return false;
  Ref<Frame> keep = *it;  // the frame may end here; clear its parent first
  keep->parent_ = nullptr;
  children_.erase(it);
  return true;
}

Frame* Frame::GetScene() {
  Frame* f = this;
  while (f->parent_) f = f->parent_;
  return f;
}

void Frame::AddVisual(const Ref<MeshBuilder>& mesh) {
  if (!mesh) ThrowNothing("visual");
  visuals_.push_back({mesh, {}});
}

void Frame::AddVisual(const Ref<Texture>& decal) {
  if (!decal) ThrowNothing("visual");
  visuals_.push_back({{}, decal});
  gDecalVisuals.fetch_add(1, std::memory_order_relaxed);
}

void Frame::AddVisual(const Ref<Object>& visual) {
  if (!visual) ThrowNothing("visual");
  if (auto mesh = RefCast<MeshBuilder>(visual)) return AddVisual(mesh);
  if (auto tex = RefCast<Texture>(visual)) return AddVisual(tex);
  ThrowError(ErrorNumber::TypeMismatch, "frame: a visual is a mesh builder or a texture");
}

bool Frame::DeleteVisual(const Object* visual) {
  auto it = std::find_if(visuals_.begin(), visuals_.end(), [&](const Visual& v) {
    return static_cast<const Object*>(v.mesh.Get()) == visual || static_cast<const Object*>(v.decal.Get()) == visual;
  });
  if (!visual || it == visuals_.end()) return false;
  if (it->decal) gDecalVisuals.fetch_sub(1, std::memory_order_relaxed);
  visuals_.erase(it);
  return true;
}

void Frame::AddLight(const Ref<Light>& light) {
  if (!light) ThrowNothing("light");
  lights_.push_back(light);
}

bool Frame::DeleteLight(const Light* light) {
  auto it = std::find_if(lights_.begin(), lights_.end(), [&](const Ref<Light>& l) { return l.Get() == light; });
  if (it == lights_.end()) return false;
  lights_.erase(it);
  return true;
}

void Frame::SetSceneBackgroundRGB(float r, float g, float b) {
  auto c = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  SetSceneBackground((c(r) << 16) | (c(g) << 8) | c(b));
}

std::uint32_t Frame::GetSceneBackground() const {
  // The nearest frame upwards that has one, so a sub-scene can carry its own.
  for (const Frame* f = this; f; f = f->parent_)
    if (f->background_) return *f->background_;
  return 0;
}

Affine Frame::WorldTransform() const {
  Affine w = local_;
  for (const Frame* f = parent_; f; f = f->parent_) w = w.Then(f->local_);
  return w;
}

void Frame::SetPosition(const Frame* reference, Vec3 position) {
  Vec3 world = worldOf(reference).Apply(position);
  local_.origin = worldOf(parent_).Inverse().Apply(world);
}

Vec3 Frame::GetPosition(const Frame* reference) const {
  return worldOf(reference).Inverse().Apply(WorldTransform().origin);
}

void Frame::SetOrientation(const Frame* reference, Vec3 direction, Vec3 up) {
  Vec3 x, y, z;
  orthonormal(direction, up, x, y, z);
  Affine ref = worldOf(reference);
  Affine parentInv = worldOf(parent_).Inverse();
  Vec3 axes[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) local_.row[i] = parentInv.ApplyVector(ref.ApplyVector(axes[i]));
}

void Frame::GetOrientation(const Frame* reference, Vec3& direction, Vec3& up) const {
  Affine w = WorldTransform();
  Affine refInv = worldOf(reference).Inverse();
  direction = refInv.ApplyVector(w.row[2]);
  up = refInv.ApplyVector(w.row[1]);
}

void Frame::AddRotation(Combine combine, Vec3 axis, float theta) {
  Affine r = RotationAbout(axis, theta);
  switch (combine) {
    case Combine::Replace:
      local_ = r;
      break;
    case Combine::After:
      local_ = local_.Then(r);
      break;
    case Combine::Before: {
      Vec3 origin = local_.origin;
      local_.origin = {};
      local_ = r.Then(local_);
      local_.origin = origin;
      break;
    }
  }
}

void Frame::PlaceFromOrientation(const Frame* reference, float pitch, float yaw, float roll, float worldX, float worldY,
                                 float worldZ) {
  constexpr double k = 0.0174532925199444;
  const double sp = std::sin(pitch * k), cp = std::cos(pitch * k);
  const double sy = std::sin(yaw * k), cy = std::cos(yaw * k);
  const double sr = std::sin(roll * k), cr = std::cos(roll * k);
  // World axes (X east, Y south, Z up).
  const double f[3] = {sy * sp, -cy * sp, cp};
  const double u[3] = {-cp * sy, cp * cy, sp};
  const double r[3] = {u[1] * f[2] - u[2] * f[1], u[2] * f[0] - u[0] * f[2], u[0] * f[1] - u[1] * f[0]};
  double ur[3], rr[3];
  for (int i = 0; i < 3; ++i) {
    ur[i] = cr * u[i] - sr * r[i];
    rr[i] = cr * r[i] + sr * u[i];
  }
  // Scene axes: x = world Y, y = world Z, z = world X.
  auto scene = [](const double w[3]) {
    return Vec3{static_cast<float>(w[1]), static_cast<float>(w[2]), static_cast<float>(w[0])};
  };
  Affine placed;
  placed.row[0] = scene(rr);
  placed.row[1] = scene(ur);
  placed.row[2] = scene(f);
  placed.origin = {worldY, worldZ, worldX};
  local_ = placed.Then(worldOf(reference)).Then(worldOf(parent_).Inverse());
}

namespace {

struct PickWalk {
  Vec3 origin, dir;  // world
  int flags;
  std::vector<Ref<Frame>> path;
  std::vector<PickRecord> out;
  std::vector<float> t;  // ray parameter of each record, for sorting
  std::vector<MeshBvh::Hit> hits;

  // Whether the ray passes within the bounding sphere of a mesh shown with this world
  // transform: a few operations that spare most visuals the inverse transform and the
  // tree walk, since a ray meets few of the visuals of a scene.
  bool nearRay(const Box3& b, const Affine& world) const {
    if (b.Empty()) return false;
    const float scale2 = std::max({Dot(world.row[0], world.row[0]), Dot(world.row[1], world.row[1]),
                                   Dot(world.row[2], world.row[2])});
    const Vec3 half = (b.max - b.min) * 0.5f;
    // A margin keeps rounding from losing a ray that grazes the box.
    const float r2 = Dot(half, half) * scale2 * 1.002f + 1e-6f;
    const Vec3 oc = world.Apply((b.min + b.max) * 0.5f) - origin;
    const float dd = Dot(dir, dir), t = Dot(oc, dir);
    if (t < 0 && t * t > r2 * dd) return false;  // wholly behind the origin
    return Dot(oc, oc) * dd - t * t <= r2 * dd;
  }

  void visit(const Frame& f, const Affine& parentWorld) {
    Affine world = f.GetTransform().Then(parentWorld);
    path.push_back(Ref<Frame>(const_cast<Frame*>(&f)));
    bool anyNear = false;
    for (const auto& v : f.GetVisuals()) anyNear = anyNear || (v.mesh && nearRay(v.mesh->Bvh().Bounds(), world));
    if (anyNear) {
      Affine inv = world.Inverse();
      Vec3 lo = inv.Apply(origin), ld = inv.ApplyVector(dir);
      for (const auto& v : f.GetVisuals()) {
        if (!v.mesh) continue;
        const MeshBvh& bvh = v.mesh->Bvh();
        if (!nearRay(bvh.Bounds(), world)) continue;
        hits.clear();
        if (flags & PickFlags::BoundingBoxesOnly) {
          float tb;
          if (bvh.IntersectBox(lo, ld, tb)) hits.push_back({tb, ~0u});
        } else {
          bvh.Intersect(lo, ld, (flags & PickFlags::NearestPrimitiveOnly) != 0, hits);
        }
        for (const auto& h : hits) {
          PickRecord rec;
          rec.visual = v.mesh;
          rec.frames = path;
          rec.faceIndex = h.face == ~0u ? -1 : static_cast<int>(h.face);
          rec.distance = h.t;
          out.push_back(std::move(rec));
          t.push_back(h.t);
        }
      }
    }
    for (const auto& c : f.GetChildren()) visit(*c, world);
    path.pop_back();
  }
};

}  // namespace

std::vector<PickRecord> Frame::RayPick(const Frame* reference, Vec3 origin, Vec3 direction, int flags) const {
  Vec3 dir = Normalize(direction);
  if (dir == Vec3{}) ThrowError(ErrorNumber::InvalidArgument, "ray pick: the direction is zero");
  Affine ref = worldOf(reference);
  PickWalk walk{ref.Apply(origin), ref.ApplyVector(dir), flags, {}, {}, {}, {}};
  for (const Frame* f = parent_; f; f = f->parent_)
    walk.path.insert(walk.path.begin(), Ref<Frame>(const_cast<Frame*>(f)));
  walk.visit(*this, worldOf(parent_));
  // Nearest first; equal distances keep the order of the walk.
  std::vector<size_t> order(walk.out.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return walk.t[a] < walk.t[b]; });
  Affine refInv = ref.Inverse();
  std::vector<PickRecord> result;
  result.reserve(order.size());
  for (size_t i : order) {
    PickRecord& r = walk.out[i];
    r.position = refInv.Apply(walk.origin + walk.dir * walk.t[i]);
    r.distance = Length(r.position - origin);
    result.push_back(std::move(r));
  }
  return result;
}

}  // namespace kvx::scene
