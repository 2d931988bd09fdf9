// The ray picker's trees against a search that tests every triangle of every visual, bit for
// bit: the same hit distance, face, visual and frame, the same ties won, on random meshes,
// random scenes and random rays (axis-aligned ones among them, whose zero components make the
// box tests divide by zero). A tree that passes over a box it should have entered, or breaks a
// tie another way, shows up as a differing answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "SceneTestSupport.h"
#include "platform/scene/MeshBvh.h"

namespace kvx::scene::test {
namespace {

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

struct TriHit {
  float t;
  std::uint32_t face;
};

// The one-triangle test, written out as plainly as it reads: edges b - a and c - a, both sides.
std::optional<float> crossing(Vec3 o, Vec3 d, Vec3 a, Vec3 b, Vec3 c) {
  const Vec3 e1 = b - a, e2 = c - a;
  const Vec3 p = Cross(d, e2);
  const float det = Dot(e1, p);
  if (det == 0) return std::nullopt;
  const float invDet = 1 / det;
  const Vec3 s = o - a;
  const float u = Dot(s, p) * invDet;
  if (u < 0 || u > 1) return std::nullopt;
  const Vec3 q = Cross(s, e1);
  const float v = Dot(d, q) * invDet;
  if (v < 0 || u + v > 1) return std::nullopt;
  const float t = Dot(e2, q) * invDet;
  if (t < 0) return std::nullopt;
  return t;
}

// Every triangle of the mesh the ray crosses, by distance and then face.
std::vector<TriHit> everyCrossing(const MeshData& m, Vec3 o, Vec3 d) {
  std::vector<TriHit> out;
  for (const auto& t : m.tris)
    if (auto at = crossing(o, d, m.pos[t.a], m.pos[t.b], m.pos[t.c])) out.push_back({*at, t.face});
  std::sort(out.begin(), out.end(), [](const TriHit& a, const TriHit& b) { return a.t != b.t ? a.t < b.t : a.face < b.face; });
  return out;
}

// Meshes that stress the build: scattered triangles of every count around a leaf's size, a
// height field, fans whose triangles all share one centre, slivers of no area, and exact
// duplicates whose ties the lower face must win.
struct MeshCase {
  const char* name;
  int count;
  int kind;  // 0 scattered, 1 height field, 2 shared centre, 3 slivers, 4 duplicates
};

Ref<MeshBuilder> makeMesh(Root& root, const MeshCase& c, std::mt19937& rng) {
  auto mesh = root.CreateMeshBuilder();
  std::uniform_real_distribution<float> pos(-10, 10), off(-2, 2);
  auto grid = [](int i, int j) { return Vec3{i * 1.0f, std::sin(i * 0.7f) * std::cos(j * 0.4f) * 2, j * 1.0f}; };
  for (int i = 0; i < c.count; ++i) {
    const Vec3 centre{pos(rng), pos(rng), pos(rng)};
    switch (c.kind) {
      case 0:
        AddFace(*mesh, {centre, centre + Vec3{off(rng), off(rng), off(rng)}, centre + Vec3{off(rng), off(rng), off(rng)}});
        break;
      case 1: {
        const int n = static_cast<int>(std::sqrt(static_cast<float>(c.count))) + 1;
        const int x = i % n - n / 2, z = i / n - n / 2;
        AddFace(*mesh, {grid(x, z), grid(x, z + 1), grid(x + 1, z + 1)});
        AddFace(*mesh, {grid(x, z), grid(x + 1, z + 1), grid(x + 1, z)});
        break;
      }
      case 2: {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(c.count);
        const Vec3 r{std::cos(a) * 4, off(rng), std::sin(a) * 4};
        AddFace(*mesh, {Vec3{0, 0, 0} - r, Vec3{0, 0, 0} + r, Vec3{off(rng), 3, off(rng)} * (i % 2 ? 1.0f : -1.0f)});
        break;
      }
      case 3: {
        const Vec3 e{off(rng), off(rng), off(rng)};
        AddFace(*mesh, {centre, centre + e, centre + e * 2});
        AddFace(*mesh, {centre, centre + Vec3{off(rng), off(rng), off(rng)}, centre + Vec3{off(rng), 0, off(rng)}});
        break;
      }
      default: {
        const Vec3 a = centre, b = centre + Vec3{off(rng), off(rng), off(rng)}, d = centre + Vec3{off(rng), off(rng), off(rng)};
        AddFace(*mesh, {a, b, d});
        AddFace(*mesh, {a, b, d});
        break;
      }
    }
  }
  return mesh;
}

// Random rays: some along an axis or in an axis plane, half aimed near one of the targets so
// that most of those hit.
struct RayMaker {
  std::mt19937& rng;
  float reach;
  std::vector<Vec3> targets;
  std::pair<Vec3, Vec3> operator()() {
    std::uniform_real_distribution<float> pos(-reach, reach), dir(-1, 1), jitter(-0.3f, 0.3f);
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_int_distribution<size_t> target(0, targets.size() - 1);
    Vec3 o{pos(rng), pos(rng), pos(rng)};
    Vec3 d{dir(rng), dir(rng), dir(rng)};
    const Vec3 aim = targets[target(rng)] + Vec3{jitter(rng), jitter(rng), jitter(rng)};
    switch (kind(rng)) {
      case 0:
        o = {aim.x, reach, aim.z};
        d = {0, -1, 0};
        break;
      case 1:
        o.y = aim.y;
        d = aim - o;
        d.y = 0;
        break;
      case 2:
      case 3:
        d = aim - o;
        break;
      default:
        break;
    }
    if (d == Vec3{}) d = {0, 0, 1};
    return {o, Normalize(d)};
  }
};

std::vector<Vec3> centres(const MeshData& m) {
  std::vector<Vec3> out;
  for (const auto& t : m.tris) out.push_back((m.pos[t.a] + m.pos[t.b] + m.pos[t.c]) * (1.0f / 3.0f));
  return out;
}

TEST(PickOracle, MeshTreesFindWhatEveryTriangleFindsBitForBit) {
  const MeshCase cases[] = {
      {"one", 1, 0},          {"three", 3, 0},       {"five", 5, 0},          {"seventeen", 17, 0},
      {"scattered", 3000, 0}, {"height field", 900, 1}, {"shared centre", 64, 2}, {"slivers", 300, 3},
      {"duplicates", 400, 4},
  };
  std::mt19937 rng(2024);
  for (const MeshCase& c : cases) {
    SCOPED_TRACE(c.name);
    Root root;
    auto mesh = makeMesh(root, c, rng);
    const MeshData& data = mesh->Data();
    const MeshBvh& bvh = mesh->Bvh();
    RayMaker rays{rng, 14, centres(data)};
    int hits = 0;
    for (int r = 0; r < 1500; ++r) {
      const auto [o, d] = rays();
      const auto expected = everyCrossing(data, o, d);
      std::vector<MeshBvh::Hit> all;
      bvh.Intersect(o, d, false, all);
      ASSERT_EQ(all.size(), expected.size()) << "ray " << r;
      for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(bits(all[i].t), bits(expected[i].t)) << "ray " << r << " hit " << i;
        EXPECT_EQ(all[i].face, expected[i].face) << "ray " << r << " hit " << i;
      }
      MeshBvh::Hit nearest{0, 0};
      const bool hit = bvh.Nearest(o, d, nearest);
      ASSERT_EQ(hit, !expected.empty()) << "ray " << r;
      if (!hit) continue;
      ++hits;
      EXPECT_EQ(bits(nearest.t), bits(expected[0].t)) << "ray " << r;
      EXPECT_EQ(nearest.face, expected[0].face) << "ray " << r;
      // A caller's bound at the hit itself, or at any crossing, passes over nothing that wins.
      const TriHit& bound = expected[static_cast<size_t>(r) % expected.size()];
      MeshBvh::Hit bounded{0, 0};
      ASSERT_TRUE(bvh.Nearest(o, d, bounded, MeshBvh::Slack(bound.t))) << "ray " << r;
      EXPECT_EQ(bits(bounded.t), bits(expected[0].t)) << "ray " << r;
      EXPECT_EQ(bounded.face, expected[0].face) << "ray " << r;
    }
    EXPECT_GT(hits, 200);
  }
}

// Rays exactly through the corners and along the edges of an axis-aligned grid and of boxes:
// the hits that lie on a tree box's faces, where the box test's rounding decides.
TEST(PickOracle, RaysThroughCornersAndAlongEdgesFindWhatEveryTriangleFinds) {
  Root root;
  auto floor = MakeFloor(root, 8, 16, 0.5f);
  auto box = MakeBox(root, {-3, -2, -1}, {1, 4, 2});
  for (const auto& mesh : {floor, box}) {
    const MeshData& data = mesh->Data();
    const MeshBvh& bvh = mesh->Bvh();
    int hits = 0, rays = 0;
    const Vec3 dirs[] = {{0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, Normalize({1, -1, 0}), Normalize({1, -2, 1}),
                         Normalize({-1, -1, -1})};
    for (float x = -8; x <= 8; x += 0.5f)
      for (float z = -8; z <= 8; z += 0.5f)
        for (const Vec3& d : dirs) {
          const Vec3 o = Vec3{x, 0.5f, z} - d * 20.0f;  // through a grid point at the floor's height
          const auto expected = everyCrossing(data, o, d);
          MeshBvh::Hit got{0, 0};
          const bool hit = bvh.Nearest(o, d, got);
          ++rays;
          ASSERT_EQ(hit, !expected.empty()) << x << ", " << z << " ray " << rays;
          if (!hit) continue;
          ++hits;
          EXPECT_EQ(bits(got.t), bits(expected[0].t)) << x << ", " << z;
          EXPECT_EQ(got.face, expected[0].face) << x << ", " << z;
        }
    EXPECT_GT(hits, rays / 10);
  }
}

// A random tree of turned and moved frames sharing a few meshes, some shown twice by one frame.
struct RandomScene {
  Root root;
  Ref<Frame> universe = root.CreateFrame({});
  std::vector<Ref<Frame>> frames;
  std::vector<Ref<MeshBuilder>> meshes;

  RandomScene(std::mt19937& rng, int frameCount) {
    const MeshCase kinds[] = {{"", 40, 0}, {"", 100, 1}, {"", 30, 4}, {"", 20, 2}};
    for (const MeshCase& k : kinds) meshes.push_back(makeMesh(root, k, rng));
    meshes.push_back(MakeBox(root, {-1, -1, -1}, {1, 1, 1}));
    std::uniform_real_distribution<float> pos(-25, 25), unit(-1, 1), angle(-3.1f, 3.1f);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(meshes.size()) - 1), visuals(0, 2);
    universe->AddRotation(Combine::Replace, {unit(rng), unit(rng), unit(rng)}, angle(rng));
    universe->SetPosition(nullptr, {pos(rng), pos(rng), pos(rng)});
    frames.push_back(universe);
    for (int i = 0; i < frameCount; ++i) {
      std::uniform_int_distribution<size_t> parent(0, frames.size() - 1);
      auto f = root.CreateFrame(frames[parent(rng)]);
      f->AddRotation(Combine::Replace, {unit(rng), unit(rng), unit(rng)}, angle(rng));
      f->SetPosition(universe.Get(), {pos(rng), pos(rng), pos(rng)});
      const int n = visuals(rng);
      for (int v = 0; v < n; ++v) f->AddVisual(meshes[static_cast<size_t>(pick(rng))]);
      if (n == 2 && i % 3 == 0) f->AddVisual(f->GetVisuals()[0].mesh);  // one mesh twice
      frames.push_back(f);
    }
  }
};

struct SceneHit {
  float t;
  int entry;  // walk order of the visual
  std::uint32_t face;
  const Frame* frame;
  const MeshBuilder* mesh;
  bool operator<(const SceneHit& o) const { return std::tie(t, entry, face) < std::tie(o.t, o.entry, o.face); }
};

// Every visual from the root down, each tested triangle by triangle in its own axes, the ray
// taken there through the inverse of the frame's world placement.
void walk(const Frame& f, const Affine& parentWorld, Vec3 o, Vec3 d, const PickSkip& skip, bool nearestPerVisual,
          int& entry, std::vector<SceneHit>& out) {
  const Affine world = f.GetTransform().Then(parentWorld);
  const Affine inverse = world.Inverse();
  bool skipping = &f == skip.frame;
  for (const auto& v : f.GetVisuals()) {
    if (!v.mesh || v.mesh->Bvh().Bounds().Empty()) continue;
    const int at = entry++;
    if (skipping && static_cast<const Object*>(v.mesh.Get()) == skip.visual) {
      skipping = false;
      continue;
    }
    auto hits = everyCrossing(v.mesh->Data(), inverse.Apply(o), inverse.ApplyVector(d));
    if (nearestPerVisual && hits.size() > 1) hits.erase(hits.begin() + 1, hits.end());
    for (const TriHit& h : hits) out.push_back({h.t, at, h.face, &f, v.mesh.Get()});
  }
  for (const auto& c : f.GetChildren()) walk(*c, world, o, d, skip, nearestPerVisual, entry, out);
}

std::vector<SceneHit> everyHit(const Frame& scene, Vec3 wo, Vec3 wd, const PickSkip& skip, bool nearestPerVisual) {
  std::vector<SceneHit> out;
  int entry = 0;
  walk(scene, Affine{}, wo, wd, skip, nearestPerVisual, entry, out);
  std::sort(out.begin(), out.end());
  return out;
}

// What a pick record says of a hit: the point back in the reference frame's axes.
void expectRecord(const PickRecord& got, const SceneHit& want, const Affine& ref, Vec3 origin, Vec3 wo, Vec3 wd,
                  const std::string& where) {
  SCOPED_TRACE(where);
  ASSERT_FALSE(got.frames.empty());
  EXPECT_EQ(got.frames.back().Get(), want.frame);
  EXPECT_EQ(got.visual.Get(), want.mesh);
  EXPECT_EQ(got.faceIndex, static_cast<int>(want.face));
  const Vec3 position = ref.Inverse().Apply(wo + wd * want.t);
  EXPECT_EQ(bits(got.position.x), bits(position.x));
  EXPECT_EQ(bits(got.position.y), bits(position.y));
  EXPECT_EQ(bits(got.position.z), bits(position.z));
  EXPECT_EQ(bits(got.distance), bits(Length(position - origin)));
  // The path runs from the root down to the frame, each the parent of the next.
  EXPECT_EQ(got.frames.front()->GetParent(), nullptr);
  for (size_t i = 1; i < got.frames.size(); ++i) EXPECT_EQ(got.frames[i]->GetParent(), got.frames[i - 1].Get());
}

TEST(PickOracle, SceneTreesFindWhatEveryVisualFindsBitForBitAsFramesMove) {
  std::mt19937 rng(99);
  for (int scene = 0; scene < 12; ++scene) {
    RandomScene s(rng, 10 + 6 * scene);
    const Affine ref = s.universe->WorldTransform();
    std::vector<Vec3> places;
    for (const auto& f : s.frames) places.push_back(ref.Inverse().Apply(f->WorldTransform().origin));
    RayMaker rays{rng, 40, places};
    std::uniform_int_distribution<size_t> anyFrame(0, s.frames.size() - 1), movable(1, s.frames.size() - 1);
    std::mt19937 moves(scene);  // apart from the rays' draws, which stay those of a still scene
    std::uniform_real_distribution<float> nudge(-2, 2);
    std::vector<Vec3> home;
    for (const auto& f : s.frames) home.push_back(f->GetPosition(s.universe.Get()));
    std::size_t away = 0;  // the frame sent far off, brought back at the next move
    int hits = 0;
    for (int r = 0; r < 300; ++r) {
      const std::string where = "scene " + std::to_string(scene) + " ray " + std::to_string(r);
      // Frames move between rays, as a game's cars do: the scene's tree is refitted to them,
      // and built again once a frame has gone so far that refitting would serve rays badly.
      if (r % 5 == 4) {
        const std::size_t i = away ? away : movable(moves);
        away = r % 50 == 49 ? i : 0;
        const Vec3 offset = Vec3{nudge(moves), nudge(moves), nudge(moves)} * (away ? 200.0f : 1.0f);
        s.frames[i]->SetPosition(s.universe.Get(), home[i] + offset);
        for (std::size_t k = 0; k < s.frames.size(); ++k)
          rays.targets[k] = ref.Inverse().Apply(s.frames[k]->WorldTransform().origin);
      }
      const auto [o, d] = rays();
      const Vec3 wo = ref.Apply(o), wd = ref.ApplyVector(Normalize(d));
      // Every third ray leaves out the first visual of some frame, as a ray's source does.
      PickSkip skip;
      if (r % 3 == 0) {
        const Frame& f = *s.frames[anyFrame(rng)];
        if (!f.GetVisuals().empty()) skip = {&f, f.GetVisuals()[0].mesh.Get()};
      }
      const auto nearest = everyHit(*s.universe, wo, wd, skip, true);
      PickRecord got;
      const bool hit = s.universe->RayPickNearest(s.universe.Get(), o, d, PickFlags::NearestPrimitiveOnly, got, skip);
      ASSERT_EQ(hit, !nearest.empty()) << where;
      if (hit) {
        ++hits;
        expectRecord(got, nearest[0], ref, o, wo, wd, where);
      }
      // Without the nearest-only flag the nearest record is the same one.
      PickRecord anyFace;
      ASSERT_EQ(s.universe->RayPickNearest(s.universe.Get(), o, d, 0, anyFace, skip), hit) << where;
      if (hit) expectRecord(anyFace, nearest[0], ref, o, wo, wd, where + " all faces");
      if (skip.visual) continue;
      // The full picks: one record per visual, or every face crossed, nearest first.
      for (int flags : {PickFlags::NearestPrimitiveOnly, 0}) {
        const auto want = flags ? nearest : everyHit(*s.universe, wo, wd, {}, false);
        const auto all = s.universe->RayPick(s.universe.Get(), o, d, flags);
        ASSERT_EQ(all.size(), want.size()) << where << " flags " << flags;
        for (size_t i = 0; i < all.size(); ++i)
          expectRecord(all[i], want[i], ref, o, wo, wd, where + " flags " + std::to_string(flags) + " record " + std::to_string(i));
      }
    }
    EXPECT_GT(hits, 75) << "scene " << scene;
  }
}

}  // namespace
}  // namespace kvx::scene::test
