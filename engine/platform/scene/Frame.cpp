#include "platform/scene/Frame.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "core/Error.h"
#include "platform/scene/MeshBvh.h"
#include "platform/scene/internal/PickGeneration.h"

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

Frame::Frame() = default;

Frame::~Frame() {
  pickgeneration::Bump();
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
  pickgeneration::Bump();
}

bool Frame::DeleteChild(const Frame* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const Ref<Frame>& c) { return c.Get() == child; });
  if (it == children_.end()) return false;
  Ref<Frame> keep = *it;  // the frame may end here; clear its parent first
  keep->parent_ = nullptr;
  children_.erase(it);
  pickgeneration::Bump();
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
  pickgeneration::Bump();
}

void Frame::AddVisual(const Ref<Texture>& decal) {
  if (!decal) ThrowNothing("visual");
  visuals_.push_back({{}, decal});
  pickgeneration::Bump();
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
  pickgeneration::Bump();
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
  placementChanged();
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
  placementChanged();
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
  placementChanged();
}

void Frame::PlaceFromOrientation(const Frame* reference, float pitch, float yaw, float roll, float worldX, float worldY,
                                 float worldZ) {
  // Rays and cameras are placed again and again at the same angles: the last turn is kept so
  // the trigonometry runs only when they change.
  // Compared bit for bit: -0 and 0 turn the axes' zero components to different signs.
  struct Turn {
    std::uint32_t pitch, yaw, roll;
    Vec3 row[3];
  };
  const std::uint32_t bp = std::bit_cast<std::uint32_t>(pitch), by = std::bit_cast<std::uint32_t>(yaw),
                      br = std::bit_cast<std::uint32_t>(roll);
  thread_local std::optional<Turn> last;
  if (!last || last->pitch != bp || last->yaw != by || last->roll != br) {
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
    Turn turn{bp, by, br, {}};
    turn.row[0] = scene(rr);
    turn.row[1] = scene(ur);
    turn.row[2] = scene(f);
    last = turn;
  }
  Affine placed;
  for (int i = 0; i < 3; ++i) placed.row[i] = last->row[i];
  placed.origin = {worldY, worldZ, worldX};
  local_ = placed.Then(worldOf(reference)).Then(worldOf(parent_).Inverse());
  placementChanged();
}

void Frame::placementChanged() const {
  if (!visuals_.empty() || !children_.empty()) pickgeneration::Bump();
}

namespace {

// Whether the ray passes within the bounding sphere of a mesh: a few operations that spare
// most visuals the inverse transform and the tree walk, since a ray meets few of a scene's
// visuals.
bool nearRay(Vec3 centre, float r2, Vec3 origin, Vec3 dir) {
  const Vec3 oc = centre - origin;
  const float dd = Dot(dir, dir), t = Dot(oc, dir);
  if (t < 0 && t * t > r2 * dd) return false;  // wholly behind the origin
  return Dot(oc, oc) * dd - t * t <= r2 * dd;
}

struct Found {
  float t;
  std::uint32_t entry, seq;  // walk order of equal distances
  std::uint32_t face;
  bool operator<(const Found& o) const {
    if (t != o.t) return t < o.t;
    if (entry != o.entry) return entry < o.entry;
    return seq < o.seq;
  }
};

bool skipped(const PickSkip& skip, const Frame* frame, const Object* visual, int occurrence) {
  return occurrence == 0 && visual == skip.visual && frame == skip.frame;
}

}  // namespace

// Every mesh visual of a frame's tree, in the order a walk from the frame down meets them
// (frames before their children, a frame's visuals in order), with its world placement, and a
// bounding volume hierarchy over their world-space bounds so a ray visits only the few visuals
// near it instead of every frame.
struct Frame::PickCache {
  struct Node {  // a frame of the tree, for the path of a record
    const Frame* frame;
    int parent;  // index of the parent node, -1 for the frame the cache belongs to
  };
  struct Entry {
    const MeshBuilder* mesh;
    const Object* visual;  // the same object, as a skip names it
    int node;
    int occurrence;  // index of this visual among the frame's occurrences of it
    Affine world, inverse;
    Vec3 centre;  // of the mesh's box, placed in the world
    float r2;     // squared radius of the sphere around that box, with a margin
  };
  struct BvhNode {
    Box3 box;
    float behind;         // how far behind a ray's origin a sphere below may reach
    std::uint32_t first;  // first index into order (leaf) or right child (inner; left is next)
    std::uint32_t count;  // entries of a leaf, 0 for an inner node
  };

  std::uint64_t generation = 0;
  std::vector<Node> nodes;
  std::vector<Entry> entries;
  std::vector<std::uint32_t> order;  // entry indexes, grouped by leaf
  std::vector<BvhNode> bvh;
  std::vector<Box3> boxes;  // of each entry, for the build
  float radius = 0;         // of each entry, largest

  void build(const Frame& root) {
    nodes.clear();
    entries.clear();
    add(root, root.parent_ ? root.parent_->WorldTransform() : Affine{}, -1);
    boxes.clear();
    std::vector<float> radii;
    for (const Entry& e : entries) {
      // Rounding in the line test must not lose a sphere the exact test would take.
      const float r = std::sqrt(e.r2) * 1.01f + 1e-4f;
      const float m = std::max({std::fabs(e.centre.x), std::fabs(e.centre.y), std::fabs(e.centre.z), r}) * 1e-5f;
      const Vec3 ext{r + m, r + m, r + m};
      boxes.push_back({e.centre - ext, e.centre + ext});
      radii.push_back(r + m);
    }
    order.resize(entries.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    bvh.clear();
    if (!entries.empty()) split(0, static_cast<std::uint32_t>(entries.size()), radii);
  }

  void add(const Frame& f, const Affine& parentWorld, int parent) {
    const Affine world = f.GetTransform().Then(parentWorld);
    const int node = static_cast<int>(nodes.size());
    nodes.push_back({&f, parent});
    bool inverted = false;
    Affine inverse;
    const auto& visuals = f.GetVisuals();
    for (size_t i = 0; i < visuals.size(); ++i) {
      const MeshBuilder* mesh = visuals[i].mesh.Get();
      if (!mesh) continue;
      const Box3& b = mesh->Bvh().Bounds();
      if (b.Empty()) continue;  // a mesh without triangles is never near a ray
      if (!inverted) inverse = world.Inverse(), inverted = true;
      int occurrence = 0;
      for (size_t j = 0; j < i; ++j) occurrence += visuals[j].mesh.Get() == mesh;
      const float scale2 = std::max({Dot(world.row[0], world.row[0]), Dot(world.row[1], world.row[1]),
                                     Dot(world.row[2], world.row[2])});
      const Vec3 half = (b.max - b.min) * 0.5f;
      // A margin keeps rounding from losing a ray that grazes the box.
      const float r2 = Dot(half, half) * scale2 * 1.002f + 1e-6f;
      entries.push_back({mesh, mesh, node, occurrence, world, inverse, world.Apply((b.min + b.max) * 0.5f), r2});
    }
    for (const auto& c : f.GetChildren()) add(*c, world, node);
  }

  std::uint32_t split(std::uint32_t begin, std::uint32_t end, const std::vector<float>& radii) {
    const auto at = static_cast<std::uint32_t>(bvh.size());
    bvh.push_back({});
    Box3 box;
    float behind = 0;
    for (std::uint32_t i = begin; i < end; ++i) {
      box.Add(boxes[order[i]]);
      behind = std::max(behind, radii[order[i]]);
    }
    if (end - begin <= 2) {
      bvh[at] = {box, behind, begin, end - begin};
      return at;
    }
    const Vec3 size = box.max - box.min;
    const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
    auto key = [&](std::uint32_t e) {
      const Vec3& c = entries[e].centre;
      return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
    };
    const std::uint32_t mid = begin + (end - begin) / 2;
    std::nth_element(order.begin() + begin, order.begin() + mid, order.begin() + end,
                     [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    split(begin, mid, radii);
    const std::uint32_t right = split(mid, end, radii);
    bvh[at] = {box, behind, right, 0};
    return at;
  }

  // Whether the ray's line crosses the box no further behind its origin than behind; inv is
  // 1 / d per axis, flat says which axes d has no part of.
  static bool crosses(const Box3& b, float behind, Vec3 o, Vec3 inv, const bool flat[3]) {
    float tn = -INFINITY, tf = INFINITY;
    for (int i = 0; i < 3; ++i) {
      if (flat[i]) {
        if (o[i] < b.min[i] || o[i] > b.max[i]) return false;
        continue;
      }
      float t1 = (b.min[i] - o[i]) * inv[i], t2 = (b.max[i] - o[i]) * inv[i];
      if (t1 > t2) std::swap(t1, t2);
      tn = std::max(tn, t1);
      tf = std::min(tf, t2);
    }
    const float slack = 1e-5f * (std::fabs(tn) + std::fabs(tf)) + 1e-6f;
    return tn <= tf + slack && tf >= -behind - slack;
  }

  // Calls hit(entry) for each entry whose box the ray's line crosses, in no set order.
  template <class F>
  void candidates(Vec3 o, Vec3 d, F&& hit) const {
    if (bvh.empty()) return;
    const bool flat[3] = {d.x == 0, d.y == 0, d.z == 0};
    const Vec3 inv{flat[0] ? 0 : 1 / d.x, flat[1] ? 0 : 1 / d.y, flat[2] ? 0 : 1 / d.z};
    std::uint32_t stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const BvhNode& n = bvh[stack[--top]];
      if (!crosses(n.box, n.behind, o, inv, flat)) continue;
      if (n.count) {
        for (std::uint32_t i = n.first; i < n.first + n.count; ++i) hit(order[i]);
      } else {
        stack[top++] = n.first;
        stack[top++] = static_cast<std::uint32_t>(&n - bvh.data()) + 1;
      }
    }
  }

  // The hits of the ray (in world axes, dir a unit vector) on the cached visuals, unordered.
  template <class F>
  void collect(Vec3 origin, Vec3 dir, int flags, const PickSkip& skip,
               std::vector<MeshBvh::Hit>& hits, F&& found) const {
    candidates(origin, dir, [&](std::uint32_t i) {
      const auto& e = entries[i];
      if (!nearRay(e.centre, e.r2, origin, dir)) return;
      if (skip.visual && skipped(skip, nodes[e.node].frame, e.visual, e.occurrence)) return;
      const MeshBvh& bvh = e.mesh->Bvh();
      const Vec3 lo = e.inverse.Apply(origin), ld = e.inverse.ApplyVector(dir);
      hits.clear();
      if (flags & PickFlags::BoundingBoxesOnly) {
        float tb;
        if (bvh.IntersectBox(lo, ld, tb)) hits.push_back({tb, ~0u});
      } else {
        bvh.Intersect(lo, ld, (flags & PickFlags::NearestPrimitiveOnly) != 0, hits);
      }
      for (std::uint32_t k = 0; k < hits.size(); ++k) found(Found{hits[k].t, i, k, hits[k].face});
    });
  }

  void fill(const Frame& self, const Found& f, const Affine& refInv, Vec3 worldOrigin,
                  Vec3 worldDir, Vec3 origin, PickRecord& r) const {
    const auto& e = entries[f.entry];
    r.visual = Ref<MeshBuilder>(const_cast<MeshBuilder*>(e.mesh));
    r.frames.clear();
    for (const Frame* p = self.GetParent(); p; p = p->GetParent()) r.frames.push_back(Ref<Frame>(const_cast<Frame*>(p)));
    std::reverse(r.frames.begin(), r.frames.end());
    const size_t base = r.frames.size();
    for (int n = e.node; n >= 0; n = nodes[n].parent)
      r.frames.push_back(Ref<Frame>(const_cast<Frame*>(nodes[n].frame)));
    std::reverse(r.frames.begin() + static_cast<std::ptrdiff_t>(base), r.frames.end());
    r.faceIndex = f.face == ~0u ? -1 : static_cast<int>(f.face);
    r.position = refInv.Apply(worldOrigin + worldDir * f.t);
    r.distance = Length(r.position - origin);
  }
};

const Frame::PickCache& Frame::pickCache() const {
  const std::uint64_t now = pickgeneration::Current();
  if (!pickCache_) pickCache_ = std::make_unique<PickCache>();
  else if (pickCache_->generation == now && now != 0) return *pickCache_;
  pickCache_->build(*this);
  pickCache_->generation = now;
  return *pickCache_;
}

std::vector<PickRecord> Frame::RayPick(const Frame* reference, Vec3 origin, Vec3 direction, int flags) const {
  Vec3 dir = Normalize(direction);
  if (dir == Vec3{}) ThrowError(ErrorNumber::InvalidArgument, "ray pick: the direction is zero");
  const Affine ref = worldOf(reference);
  const Vec3 wo = ref.Apply(origin), wd = ref.ApplyVector(dir);
  const PickCache& cache = pickCache();
  std::vector<Found> found;
  std::vector<MeshBvh::Hit> hits;
  cache.collect(wo, wd, flags, {}, hits, [&](const Found& f) { found.push_back(f); });
  // Nearest first; equal distances keep the order of a walk down the tree.
  std::sort(found.begin(), found.end());
  const Affine refInv = ref.Inverse();
  std::vector<PickRecord> result(found.size());
  for (size_t i = 0; i < found.size(); ++i) cache.fill(*this, found[i], refInv, wo, wd, origin, result[i]);
  return result;
}

bool Frame::RayPickNearest(const Frame* reference, Vec3 origin, Vec3 direction, int flags, PickRecord& out,
                           PickSkip skip) const {
  Vec3 dir = Normalize(direction);
  if (dir == Vec3{}) ThrowError(ErrorNumber::InvalidArgument, "ray pick: the direction is zero");
  const Affine ref = worldOf(reference);
  const Vec3 wo = ref.Apply(origin), wd = ref.ApplyVector(dir);
  const PickCache& cache = pickCache();
  thread_local std::vector<MeshBvh::Hit> hits;
  std::optional<Found> best;
  cache.collect(wo, wd, flags, skip, hits, [&](const Found& f) {
    if (!best || f < *best) best = f;
  });
  if (!best) return false;
  cache.fill(*this, *best, ref.Inverse(), wo, wd, origin, out);
  return true;
}


}  // namespace kvx::scene
