#include "platform/scene/Frame.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/Error.h"
#include "platform/scene/MeshBvh.h"
#include "platform/scene/internal/WideBoxTree.h"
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

// Rays and cameras placed again and again under the same parent invert the same transform
// each time: the last inverse is kept, and found again by comparing the transform bit for bit.
struct LastInverse {
  Affine of, inverse;
  bool set = false;
};

// The thread's copy, looked up once per call (used in place, the look-up is repeated at each use).
[[gnu::noinline]] LastInverse& lastInverse() {
  thread_local LastInverse last;
  return last;
}

Affine inverseOf(const Affine& a) {
  LastInverse& last = lastInverse();
  if (!last.set || std::memcmp(&last.of, &a, sizeof a) != 0) {
    last.of = a;
    last.inverse = a.Inverse();
    last.set = true;
  }
  return last.inverse;
}

// Whether f's world transform (the identity for none) is bit for bit the kept one; a scene
// root's is its own placement, compared where it lies instead of copied out first.
bool worldIs(const Frame* f, const Affine& kept) {
  if (!f) {
    const Affine identity;
    return std::memcmp(&identity, &kept, sizeof kept) == 0;
  }
  if (!f->GetParent()) return std::memcmp(&f->GetTransform(), &kept, sizeof kept) == 0;
  const Affine world = f->WorldTransform();
  return std::memcmp(&world, &kept, sizeof kept) == 0;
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
  ++child->placements_;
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
  local_.origin = inverseOf(worldOf(parent_)).Apply(world);
  placementChanged();
}

Vec3 Frame::GetPosition(const Frame* reference) const {
  return inverseOf(worldOf(reference)).Apply(WorldTransform().origin);
}

void Frame::SetOrientation(const Frame* reference, Vec3 direction, Vec3 up) {
  Vec3 x, y, z;
  orthonormal(direction, up, x, y, z);
  Affine ref = worldOf(reference);
  Affine parentInv = inverseOf(worldOf(parent_));
  Vec3 axes[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) local_.row[i] = parentInv.ApplyVector(ref.ApplyVector(axes[i]));
  placementChanged();
}

void Frame::GetOrientation(const Frame* reference, Vec3& direction, Vec3& up) const {
  Affine w = WorldTransform();
  Affine refInv = inverseOf(worldOf(reference));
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

// The last turn placed on a thread. Compared bit for bit: -0 and 0 turn the axes' zero
// components to different signs. The axes placed in the parent depend on the turn and the two
// world transforms only, not on the position, so they are kept with the transforms they were
// placed through; so is the orientation read back in the reference, for a frame whose parent
// is a scene root (whose world transform is its own placement, so the kept one is it).
struct Frame::Turn {
  std::uint32_t pitch, yaw, roll;
  Vec3 row[3];
  bool placed;  // whether the rest is set
  Affine reference, parent, parentInverse;
  Vec3 local[3];    // row[] through reference and then parentInverse
  bool oriented;    // whether direction and up are set
  Vec3 direction, up;  // local[2] and local[1] through parent and then the reference's inverse
};

// The thread's copy, looked up once per placement (used in place, the look-up is repeated at
// each use).
[[gnu::noinline]] std::optional<Frame::Turn>& Frame::lastTurn() {
  thread_local std::optional<Turn> last;
  return last;
}

Frame::Turn& Frame::place(const Frame* reference, float pitch, float yaw, float roll, float worldX, float worldY,
                          float worldZ) {
  // Rays and cameras are placed again and again at the same angles: the last turn is kept so
  // the trigonometry runs only when they change.
  const std::uint32_t bp = std::bit_cast<std::uint32_t>(pitch), by = std::bit_cast<std::uint32_t>(yaw),
                      br = std::bit_cast<std::uint32_t>(roll);
  std::optional<Turn>& last = lastTurn();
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
    Turn turn{};
    turn.pitch = bp, turn.yaw = by, turn.roll = br;
    turn.row[0] = scene(rr);
    turn.row[1] = scene(ur);
    turn.row[2] = scene(f);
    turn.placed = false;
    last = turn;
  }
  // placed.Then(reference world).Then(inverse parent world), as two steps would give it.
  Turn& t = *last;
  if (!t.placed || !worldIs(reference, t.reference) || !worldIs(parent_, t.parent)) {
    const Affine ref = worldOf(reference), parentWorld = worldOf(parent_);
    t.reference = ref;
    t.parent = parentWorld;
    t.parentInverse = inverseOf(parentWorld);
    for (int i = 0; i < 3; ++i) t.local[i] = t.parentInverse.ApplyVector(ref.ApplyVector(t.row[i]));
    t.placed = true;
    t.oriented = false;
  }
  for (int i = 0; i < 3; ++i) local_.row[i] = t.local[i];
  local_.origin = t.parentInverse.Apply(t.reference.Apply({worldY, worldZ, worldX}));
  placementChanged();
  return t;
}

void Frame::PlaceFromOrientation(const Frame* reference, float pitch, float yaw, float roll, float worldX, float worldY,
                                 float worldZ) {
  // Under a root placed relative to it, the placement depends on the values and the root's
  // own transform only; a frame whose parent went is no longer under it, and a frame added to
  // a parent counts that as a change.
  const bool underRoot = parent_ && reference == parent_ && !parent_->parent_;
  const std::uint32_t values[6] = {std::bit_cast<std::uint32_t>(pitch),  std::bit_cast<std::uint32_t>(yaw),
                                   std::bit_cast<std::uint32_t>(roll),   std::bit_cast<std::uint32_t>(worldX),
                                   std::bit_cast<std::uint32_t>(worldY), std::bit_cast<std::uint32_t>(worldZ)};
  if (underRoot && placedAt_ == placements_ && placedParentAt_ == parent_->placements_ &&
      std::memcmp(values, placedValues_, sizeof values) == 0)
    return;
  place(reference, pitch, yaw, roll, worldX, worldY, worldZ);
  if (!underRoot) return;
  placedAt_ = placements_;
  placedParentAt_ = parent_->placements_;
  std::memcpy(placedValues_, values, sizeof values);
}

void Frame::PlaceFromOrientation(const Frame* reference, float pitch, float yaw, float roll, float worldX, float worldY,
                                 float worldZ, Vec3& direction, Vec3& up) {
  Turn& t = place(reference, pitch, yaw, roll, worldX, worldY, worldZ);
  // A reference at or below this frame has moved with it since the kept transforms were read.
  bool kept = parent_ && !parent_->parent_;
  for (const Frame* f = reference; f && kept; f = f->parent_) kept = f != this;
  if (!kept) return GetOrientation(reference, direction, up);
  if (!t.oriented) {
    // As GetOrientation composes it: the world axes are the parent's placement (t.parent, the
    // parent being a root) applied to the local ones.
    const Affine refInv = inverseOf(t.reference);
    t.direction = refInv.ApplyVector(t.parent.ApplyVector(t.local[2]));
    t.up = refInv.ApplyVector(t.parent.ApplyVector(t.local[1]));
    t.oriented = true;
  }
  direction = t.direction;
  up = t.up;
}

void Frame::placementChanged() {
  ++placements_;
  if (!visuals_.empty() || !children_.empty()) pickgeneration::Moved();
}

namespace {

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

// The world box of a mesh's box placed by world, grown so rounding in the mesh's own test
// (made in its axes, through the inverse placement) never finds a hit outside it.
Box3 placedBox(const Box3& b, const Affine& world) {
  Box3 out;
  for (int c = 0; c < 8; ++c)
    out.Add(world.Apply({c & 1 ? b.max.x : b.min.x, c & 2 ? b.max.y : b.min.y, c & 4 ? b.max.z : b.min.z}));
  const Vec3 size = out.max - out.min;
  const float m = std::max({std::fabs(out.min.x), std::fabs(out.min.y), std::fabs(out.min.z), std::fabs(out.max.x),
                            std::fabs(out.max.y), std::fabs(out.max.z), size.x, size.y, size.z}) *
                      1e-5f +
                  1e-5f;
  const Vec3 grow{m, m, m};
  return {out.min - grow, out.max + grow};
}

}  // namespace

// Every mesh visual of a frame's tree, in the order a walk from the frame down meets them
// (frames before their children, a frame's visuals in order), with its world placement, and a
// bounding volume hierarchy over their world boxes so a ray visits only the few visuals near
// it, nearest first, instead of every frame.
struct Frame::PickCache {
  struct Node {  // a frame of the tree, for the path of a record
    const Frame* frame;
    std::uint32_t path, depth;  // the frames from the scene's root down to this one, in paths
  };
  // What a ray reads of every visual it tries comes first, on a cache-line boundary.
  struct alignas(64) Entry {
    const MeshBuilder* mesh;
    const MeshBvh* bvh;
    const Object* visual;  // the same object, as a skip names it
    int node;
    int occurrence;  // index of this visual among the frame's occurrences of it
    Affine inverse;  // of the world placement the walk composes, from the root down
    // The frame's WorldTransform, which composes the other way round and so may differ from
    // that one in the last bits: records give this one, as the frame itself would.
    Affine placement;
  };

  bool built = false;
  std::uint64_t generation = 0, placements = 0;  // the counts it was built or refitted at
  // The world placement of the frame the cache belongs to and its inverse: any change to them
  // (the frame or one of its parents placed, the frame added or removed) rebuilds the cache,
  // since the frame has visuals or children whenever the cache holds anything.
  Affine world, worldInverse;
  std::vector<Node> nodes;
  std::vector<Entry> entries;
  std::vector<Box3> boxes;  // of each entry, in the world
  WideBoxTree tree;         // over boxes, one entry per leaf
  // Each node's path laid out whole, so a record copies it without walking the tree.
  std::vector<const Frame*> paths;

  void build(const Frame& root) {
    nodes.clear();
    entries.clear();
    boxes.clear();
    paths.clear();
    world = root.WorldTransform();
    worldInverse = world.Inverse();
    std::vector<const Frame*> chain;
    for (const Frame* p = root.parent_; p; p = p->parent_) chain.push_back(p);
    std::reverse(chain.begin(), chain.end());
    add(root, root.parent_ ? root.parent_->WorldTransform() : Affine{}, chain);
    tree.Build(boxes, 1);
  }

  // After placements alone (a car driven, a door opened) the frames, visuals and paths are the
  // ones built: each entry's placement and box are worked out again, by the same operations
  // as a build, and the tree keeps its shape with its boxes refitted. What a ray finds does
  // not depend on the shape (hits are ordered by distance and entry), only how fast it is.
  void refit(const Frame& root) {
    world = root.WorldTransform();
    worldInverse = world.Inverse();
    std::size_t next = 0;
    place(root, root.parent_ ? root.parent_->WorldTransform() : Affine{}, next);
    if (!tree.Refit(boxes)) tree.Build(boxes, 1);
  }

  void place(const Frame& f, const Affine& parentWorld, std::size_t& next) {
    const Affine world = f.GetTransform().Then(parentWorld);
    bool inverted = false;
    Affine inverse;
    // Entries of a frame come in the order of its visuals, as add made them.
    for (; next < entries.size() && nodes[static_cast<std::size_t>(entries[next].node)].frame == &f; ++next) {
      if (!inverted) inverse = world.Inverse(), inverted = true;
      Entry& e = entries[next];
      e.inverse = inverse;
      e.placement = f.WorldTransform();
      boxes[next] = placedBox(e.bvh->Bounds(), world);
    }
    for (const auto& c : f.GetChildren()) place(*c, world, next);
  }

  void add(const Frame& f, const Affine& parentWorld, std::vector<const Frame*>& chain) {
    const Affine world = f.GetTransform().Then(parentWorld);
    const int node = static_cast<int>(nodes.size());
    chain.push_back(&f);
    nodes.push_back({&f, static_cast<std::uint32_t>(paths.size()), static_cast<std::uint32_t>(chain.size())});
    paths.insert(paths.end(), chain.begin(), chain.end());
    bool inverted = false;
    Affine inverse;
    const auto& visuals = f.GetVisuals();
    for (size_t i = 0; i < visuals.size(); ++i) {
      const MeshBuilder* mesh = visuals[i].mesh.Get();
      if (!mesh) continue;
      const MeshBvh& bvh = mesh->Bvh();
      const Box3& b = bvh.Bounds();
      if (b.Empty()) continue;  // a mesh without triangles is never near a ray
      if (!inverted) inverse = world.Inverse(), inverted = true;
      int occurrence = 0;
      for (size_t j = 0; j < i; ++j) occurrence += visuals[j].mesh.Get() == mesh;
      entries.push_back({mesh, &bvh, mesh, node, occurrence, inverse, f.WorldTransform()});
      boxes.push_back(placedBox(b, world));
    }
    for (const auto& c : f.GetChildren()) add(*c, world, chain);
    chain.pop_back();
  }

  // The hits of the ray (in world axes, dir a unit vector) on the cached visuals, passed to
  // found as they come. Visuals are visited nearest box first; with nearest, only the nearest
  // hit of each visual is wanted, and visuals whose box starts beyond bound() are passed over.
  template <class Bound, class F>
  void collect(Vec3 origin, Vec3 dir, int flags, bool nearest, const PickSkip& skip, std::vector<MeshBvh::Hit>& hits,
               Bound&& bound, F&& found) const {
    const WideBoxTree::Ray ray(origin, dir);
    const auto& order = tree.Order();
    const auto& leaves = tree.Leaves();
    tree.Traverse(ray, bound, [&](std::uint32_t leaf) {
      const std::uint32_t i = order[leaves[leaf].first];
      const auto& e = entries[i];
      if (skip.visual && skipped(skip, nodes[e.node].frame, e.visual, e.occurrence)) return;
      const Vec3 lo = e.inverse.Apply(origin), ld = e.inverse.ApplyVector(dir);
      MeshBvh::Hit one{0, 0};
      if (flags & PickFlags::BoundingBoxesOnly) {
        if (e.bvh->IntersectBox(lo, ld, one.t)) found(Found{one.t, i, 0, ~0u});
      } else if (nearest) {
        if (e.bvh->Nearest(lo, ld, one, bound())) found(Found{one.t, i, 0, one.face});
      } else {
        hits.clear();
        e.bvh->Intersect(lo, ld, false, hits);
        for (std::uint32_t k = 0; k < hits.size(); ++k) found(Found{hits[k].t, i, k, hits[k].face});
      }
    });
  }

  void fill(const Found& f, const Affine& refInv, Vec3 worldOrigin, Vec3 worldDir, Vec3 origin,
            PickRecord& r) const {
    const auto& e = entries[f.entry];
    if (r.visual.Get() != e.mesh) r.visual = Ref<MeshBuilder>(const_cast<MeshBuilder*>(e.mesh));
    r.frames.clear();
    const Node& n = nodes[static_cast<size_t>(e.node)];
    for (std::uint32_t k = 0; k < n.depth; ++k) r.frames.emplace_back(const_cast<Frame*>(paths[n.path + k]));
    r.placement = e.placement;
    r.faceIndex = f.face == ~0u ? -1 : static_cast<int>(f.face);
    r.position = refInv.Apply(worldOrigin + worldDir * f.t);
    r.distance = Length(r.position - origin);
  }
};

const Frame::PickCache& Frame::pickCache() const {
  const std::uint64_t now = pickgeneration::Current(), placed = pickgeneration::CurrentPlacements();
  if (!pickCache_) pickCache_ = std::make_unique<PickCache>();
  PickCache& c = *pickCache_;
  if (c.built && c.generation == now) {
    if (c.placements == placed) return c;
    c.refit(*this);
  } else {
    c.build(*this);
  }
  c.built = true;
  c.generation = now;
  c.placements = placed;
  return c;
}

std::vector<PickRecord> Frame::RayPick(const Frame* reference, Vec3 origin, Vec3 direction, int flags) const {
  Vec3 dir = Normalize(direction);
  if (dir == Vec3{}) ThrowError(ErrorNumber::InvalidArgument, "ray pick: the direction is zero");
  const Affine ref = worldOf(reference);
  const Vec3 wo = ref.Apply(origin), wd = ref.ApplyVector(dir);
  const PickCache& cache = pickCache();
  std::vector<Found> found;
  std::vector<MeshBvh::Hit> hits;
  const bool nearest = (flags & PickFlags::NearestPrimitiveOnly) != 0;
  cache.collect(wo, wd, flags, nearest, {}, hits, [] { return std::numeric_limits<float>::infinity(); },
                [&](const Found& f) { found.push_back(f); });
  // Nearest first; equal distances keep the order of a walk down the tree.
  std::sort(found.begin(), found.end());
  const Affine refInv = inverseOf(ref);
  std::vector<PickRecord> result(found.size());
  for (size_t i = 0; i < found.size(); ++i) cache.fill(found[i], refInv, wo, wd, origin, result[i]);
  return result;
}

bool Frame::RayPickNearest(const Frame* reference, Vec3 origin, Vec3 direction, int flags, PickRecord& out,
                           PickSkip skip) const {
  Vec3 dir = Normalize(direction);
  if (dir == Vec3{}) ThrowError(ErrorNumber::InvalidArgument, "ray pick: the direction is zero");
  const PickCache& cache = pickCache();
  // A ray from the frame's own axes, as a ray frame's scene picks: its placement is the kept one.
  const bool own = reference == this;
  const Affine ref = own ? cache.world : worldOf(reference);
  const Vec3 wo = ref.Apply(origin), wd = ref.ApplyVector(dir);
  std::vector<MeshBvh::Hit> hits;  // stays empty: only nearest hits are asked for
  std::optional<Found> best;
  // The first record of a full pick is the nearest hit of some visual, so each visual's
  // nearest alone is looked for, and none beyond the best so far.
  float bound = std::numeric_limits<float>::infinity();
  cache.collect(
      wo, wd, flags, true, skip, hits, [&] { return bound; },
      [&](const Found& f) {
        if (!best || f < *best) {
          best = f;
          bound = MeshBvh::Slack(f.t);
        }
      });
  if (!best) return false;
  cache.fill(*best, own ? cache.worldInverse : inverseOf(ref), wo, wd, origin, out);
  return true;
}


}  // namespace kvx::scene
