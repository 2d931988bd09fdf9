// Picks through a scene that changes between rays: moved, turned and deleted frames, visuals
// added and removed, meshes edited, and a visual left out for one ray only. Each answer is
// checked against a pick that walks every frame and tests every triangle, so a pick structure
// kept from before a change shows up as a wrong answer.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SceneTestSupport.h"

namespace kvx::scene::test {
namespace {

struct Brute {
  float t;
  const Frame* frame;
  const MeshBuilder* mesh;
  int face;
};

// The nearest face the ray crosses among every visual under frame, from scratch.
void bruteWalk(const Frame& f, const Affine& parentWorld, Vec3 o, Vec3 d, const PickSkip& skip,
               std::optional<Brute>& best) {
  const Affine world = f.GetTransform().Then(parentWorld);
  bool skipping = &f == skip.frame;
  for (const auto& v : f.GetVisuals()) {
    if (skipping && static_cast<const Object*>(v.mesh.Get()) == skip.visual) {
      skipping = false;
      continue;
    }
    if (!v.mesh) continue;
    for (int i = 0; i < v.mesh->GetFaceCount(); ++i) {
      const Face& face = *v.mesh->GetFace(i);
      const Vec3 p0 = world.Apply(face.GetVertex(0));
      for (int k = 1; k + 1 < face.GetVertexCount(); ++k) {
        const Vec3 e1 = world.Apply(face.GetVertex(k)) - p0, e2 = world.Apply(face.GetVertex(k + 1)) - p0;
        const Vec3 p = Cross(d, e2);
        const float det = Dot(e1, p);
        if (det == 0) continue;
        const Vec3 s = o - p0, q = Cross(s, e1);
        const float u = Dot(s, p) / det, w = Dot(d, q) / det, t = Dot(e2, q) / det;
        if (u < 0 || w < 0 || u + w > 1 || t < 0) continue;
        if (!best || t < best->t - 1e-4f) best = Brute{t, &f, v.mesh.Get(), i};
      }
    }
  }
  for (const auto& c : f.GetChildren()) bruteWalk(*c, world, o, d, skip, best);
}

std::optional<Brute> brutePick(const Frame& scene, Vec3 o, Vec3 d, PickSkip skip = {}) {
  std::optional<Brute> best;
  // The ray is given in the scene frame's own axes, which may be placed in the world.
  const Affine world = scene.WorldTransform();
  bruteWalk(scene, Affine{}, world.Apply(o), Normalize(world.ApplyVector(d)), skip, best);
  return best;
}

// A row of boxes along x, one nested under a turned parent, all seen by rays going down -y.
struct ChangingScene {
  Root root;
  Ref<Frame> universe = root.CreateFrame({});
  Ref<MeshBuilder> box = MakeBox(root, {-1, -1, -1}, {1, 1, 1});
  Ref<MeshBuilder> slab = MakeBox(root, {-3, -0.5f, -3}, {3, 0.5f, 3});
  Ref<Frame> a = root.CreateFrame(universe), b = root.CreateFrame(universe), parent = root.CreateFrame(universe);
  Ref<Frame> child = root.CreateFrame(parent), empty = root.CreateFrame(universe);
  ChangingScene() {
    a->SetPosition(universe.Get(), {-4, 0, 0});
    b->SetPosition(universe.Get(), {0, 2, 0});
    parent->SetPosition(universe.Get(), {4, 0, 0});
    child->SetPosition(parent.Get(), {0, 1, 0});
    a->AddVisual(box);
    b->AddVisual(box);
    child->AddVisual(box);
    universe->AddVisual(slab);  // the ground under everything
    slab->Translate(0, -5, 0);
  }

  // Every ray of a grid over the row: the cached pick agrees with the brute-force one.
  void expectAgreement(const std::string& step, PickSkip skip = {}) const {
    int hits = 0;
    // Off the boxes' edges: a ray along an edge may meet either face, by rounding.
    for (float x = -6.13f; x <= 6; x += 0.37f) {
      for (float z = -2.41f; z <= 2.5f; z += 0.61f) {
        SCOPED_TRACE(step + " at x " + std::to_string(x) + " z " + std::to_string(z));
        const Vec3 o{x, 50, z}, d{0, -1, 0.05f};
        const auto expected = brutePick(*universe, o, d, skip);
        PickRecord got;
        const bool hit = universe->RayPickNearest(universe.Get(), o, d, PickFlags::NearestPrimitiveOnly, got, skip);
        ASSERT_EQ(hit, expected.has_value());
        if (!hit) continue;
        ++hits;
        EXPECT_EQ(got.frames.back().Get(), expected->frame);
        EXPECT_EQ(got.visual.Get(), expected->mesh);
        EXPECT_EQ(got.faceIndex, expected->face);
        EXPECT_NEAR(got.distance, expected->t, 1e-3f);
        if (!skip.visual) {
          // The full pick's first record is the same one.
          const auto all = universe->RayPick(universe.Get(), o, d, PickFlags::NearestPrimitiveOnly);
          ASSERT_FALSE(all.empty());
          EXPECT_EQ(all[0].frames.back().Get(), got.frames.back().Get());
          EXPECT_EQ(all[0].faceIndex, got.faceIndex);
          EXPECT_EQ(all[0].distance, got.distance);
          EXPECT_EQ(all[0].position, got.position);
        }
      }
    }
    EXPECT_GT(hits, 0) << step;
  }
};

TEST(PickCache, EveryChangeBetweenRaysIsSeen) {
  ChangingScene s;
  const std::vector<std::pair<std::string, std::function<void(ChangingScene&)>>> steps = {
      {"as built", [](ChangingScene&) {}},
      {"a frame moved", [](ChangingScene& c) { c.a->SetPosition(c.universe.Get(), {-1, 3, 0}); }},
      {"a parent turned",
       [](ChangingScene& c) { c.parent->AddRotation(Combine::Before, {0, 0, 1}, 0.7f); }},
      {"a transform set",
       [](ChangingScene& c) {
         Affine t = c.b->GetTransform();
         t.origin = {2, 4, 0};
         c.b->SetTransform(t);
       }},
      {"a visual added to an empty frame",
       [](ChangingScene& c) {
         c.empty->SetPosition(c.universe.Get(), {-5, 6, 1});
         c.empty->AddVisual(c.box);
       }},
      {"a visual removed", [](ChangingScene& c) { ASSERT_TRUE(c.b->DeleteVisual(c.box.Get())); }},
      {"a mesh edited", [](ChangingScene& c) { c.box->Translate(0.5f, 1, 0); }},
      {"a face deleted", [](ChangingScene& c) { c.box->DeleteFace(2); }},
      {"a frame with its child deleted", [](ChangingScene& c) { ASSERT_TRUE(c.universe->DeleteChild(c.parent.Get())); }},
      {"a frame moved under another", [](ChangingScene& c) { c.a->AddChild(c.child); }},
      {"the picking frame itself turned and moved",
       [](ChangingScene& c) {
         c.universe->AddRotation(Combine::Before, {0.3f, 1, 0.2f}, 0.4f);
         c.universe->SetPosition(nullptr, {1, -2, 3});
       }},
      {"the ground removed", [](ChangingScene& c) { ASSERT_TRUE(c.universe->DeleteVisual(c.slab.Get())); }},
  };
  for (const auto& [name, change] : steps) {
    change(s);
    s.expectAgreement(name);
  }
}

TEST(PickCache, AFrameEndingWhileCachedIsNotVisited) {
  ChangingScene s;
  s.expectAgreement("before");
  Ref<Frame> gone = s.root.CreateFrame(s.universe);
  gone->AddVisual(s.box);
  gone->SetPosition(s.universe.Get(), {0, 10, 0});
  s.expectAgreement("with a new frame");
  s.universe->DeleteChild(gone.Get());
  gone = nullptr;  // the frame ends; a structure still holding it would read freed memory
  s.expectAgreement("after it ended");
}

TEST(PickCache, ASkippedVisualIsLeftOutForThatRayOnly) {
  ChangingScene s;
  // The same mesh twice on one frame: the skip takes out one of them, the other still shows.
  s.b->AddVisual(s.slab);
  const Vec3 o{0, 50, 0}, d{0, -1, 0};
  const PickSkip skipB{s.b.Get(), s.box.Get()};
  s.expectAgreement("skipping b's box", skipB);
  PickRecord got;
  ASSERT_TRUE(s.universe->RayPickNearest(s.universe.Get(), o, d, PickFlags::NearestPrimitiveOnly, got, skipB));
  EXPECT_EQ(got.frames.back().Get(), s.b.Get());
  EXPECT_EQ(got.visual.Get(), s.slab.Get()) << "b's box is skipped, its slab is not";
  // The scene is as it was: the next ray without a skip meets b's box again.
  EXPECT_EQ(s.b->GetVisuals().size(), 2u);
  ASSERT_TRUE(s.universe->RayPickNearest(s.universe.Get(), o, d, PickFlags::NearestPrimitiveOnly, got));
  EXPECT_EQ(got.visual.Get(), s.box.Get());
  s.expectAgreement("no skip");
  // Skipping on a frame that does not show the visual changes nothing.
  s.expectAgreement("skip elsewhere", PickSkip{s.empty.Get(), s.box.Get()});
  // Two occurrences of one mesh: a skip leaves out only the first.
  s.b->AddVisual(s.box);
  ASSERT_TRUE(s.universe->RayPickNearest(s.universe.Get(), o, d, PickFlags::NearestPrimitiveOnly, got, skipB));
  EXPECT_EQ(got.visual.Get(), s.box.Get());
  s.expectAgreement("skipping one of two", skipB);
}

}  // namespace
}  // namespace kvx::scene::test
