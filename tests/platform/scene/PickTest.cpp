// Ray picking: order, misses, shared meshes, face indexes and positions, the box-only and
// nearest-primitive modes, and the per-mesh structure against a brute-force check.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "SceneTestSupport.h"
#include "platform/scene/MeshBvh.h"

namespace kvx::scene::test {
namespace {

struct PickScene {
  Root root;
  Ref<Frame> universe = root.CreateFrame({});
  Ref<MeshBuilder> box = MakeBox(root, {-1, -1, -1}, {1, 1, 1});
  Ref<Frame> near = root.CreateFrame(universe), far = root.CreateFrame(universe);
  Ref<Frame> nested = root.CreateFrame(far);
  PickScene() {
    near->SetPosition(universe.Get(), {0, 0, 5});
    far->SetPosition(universe.Get(), {0, 0, 20});
    nested->SetPosition(far.Get(), {0, 0, 0});
    near->AddVisual(box);
    nested->AddVisual(box);  // the same mesh in two places
  }
};

TEST(RayPick, HitsComeNearestFirstWithTheirFramePath) {
  PickScene s;
  auto picks = s.universe->RayPick(s.universe.Get(), {0, 0, 0}, {0, 0, 1}, PickFlags::NearestPrimitiveOnly);
  ASSERT_EQ(picks.size(), 2u);
  EXPECT_EQ(picks[0].visual, s.box);
  EXPECT_NEAR(picks[0].distance, 4, 1e-5f);
  EXPECT_NEAR(picks[0].position.z, 4, 1e-5f);
  ASSERT_EQ(picks[0].frames.size(), 2u);
  EXPECT_EQ(picks[0].frames[0], s.universe);
  EXPECT_EQ(picks[0].frames[1], s.near);
  EXPECT_NEAR(picks[1].distance, 19, 1e-4f);
  ASSERT_EQ(picks[1].frames.size(), 3u);
  EXPECT_EQ(picks[1].frames[1], s.far);
  EXPECT_EQ(picks[1].frames[2], s.nested);
  // The face hit is the box's -z side (index 0 of MakeBox) and its plane holds the position.
  EXPECT_EQ(picks[0].faceIndex, 0);
  Vec3 n = s.box->GetFace(picks[0].faceIndex)->GetNormal();
  EXPECT_NEAR(n.z, -1, 1e-6f);
}

TEST(RayPick, WithoutTheNearestOnlyFlagEveryFaceCrossedIsReported) {
  PickScene s;
  auto picks = s.universe->RayPick(s.universe.Get(), {0.3f, 0.2f, 0}, {0, 0, 1}, 0);
  ASSERT_EQ(picks.size(), 4u);  // in and out of both boxes
  for (size_t i = 1; i < picks.size(); ++i) EXPECT_LE(picks[i - 1].distance, picks[i].distance);
  EXPECT_NEAR(picks[1].distance, 6, 1e-5f);  // leaving the near box through its +z side
  EXPECT_EQ(picks[1].faceIndex, 1);
}

TEST(RayPick, MissesAndRaysPointingAwayFindNothing) {
  PickScene s;
  EXPECT_TRUE(s.universe->RayPick(s.universe.Get(), {5, 0, 0}, {0, 0, 1}, 2).empty());
  EXPECT_TRUE(s.universe->RayPick(s.universe.Get(), {0, 0, 0}, {0, 0, -1}, 2).empty());
  EXPECT_THROW(s.universe->RayPick(s.universe.Get(), {0, 0, 0}, {0, 0, 0}, 2), Error);
}

TEST(RayPick, BoundingBoxOnlyModeReportsTheBoxEntry) {
  PickScene s;
  // Through the corner region: inside the box's bounds at the entry.
  auto picks = s.universe->RayPick(s.universe.Get(), {0.9f, 0.9f, 0}, {0, 0, 1},
                                   PickFlags::BoundingBoxesOnly | PickFlags::NearestPrimitiveOnly);
  ASSERT_EQ(picks.size(), 2u);
  EXPECT_EQ(picks[0].faceIndex, -1);
  EXPECT_NEAR(picks[0].position.z, 4, 1e-5f);
}

TEST(RayPick, RayAndResultsAreRelativeToTheReferenceFrame) {
  PickScene s;
  auto ref = s.root.CreateFrame(s.universe);
  ref->SetPosition(s.universe.Get(), {0, 0, 10});
  ref->SetOrientation(s.universe.Get(), {0, 0, -1}, {0, 1, 0});  // looking back at the near box
  auto picks = s.universe->RayPick(ref.Get(), {0, 0, 0}, {0, 0, 1}, 2);
  ASSERT_EQ(picks.size(), 1u);  // the far box is behind the reference
  EXPECT_EQ(picks[0].frames.back(), s.near);
  EXPECT_NEAR(picks[0].position.z, 4, 1e-5f);  // 10 - 6 along ref's z
  EXPECT_EQ(picks[0].faceIndex, 1);            // the +z side
  // Picking under one frame sees only that subtree, with the full path from the root.
  auto sub = s.far->RayPick(s.universe.Get(), {0, 0, 0}, {0, 0, 1}, 2);
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_EQ(sub[0].frames.front(), s.universe);
  EXPECT_EQ(sub[0].frames.back(), s.nested);
}

TEST(RayPick, RotatedFramesAndMeshEditsAreSeen) {
  PickScene s;
  s.near->AddRotation(Combine::Before, {0, 1, 0}, 0.7853982f);  // corner towards the ray
  auto picks = s.universe->RayPick(s.universe.Get(), {0, 0, 0}, {0, 0, 1}, 2);
  ASSERT_FALSE(picks.empty());
  EXPECT_NEAR(picks[0].distance, 5 - std::sqrt(2.0f), 1e-4f);
  s.box->Translate(0, 10, 0);  // both boxes move out of the ray
  EXPECT_TRUE(s.universe->RayPick(s.universe.Get(), {0, 0, 0}, {0, 0, 1}, 2).empty());
}

// A mesh of 100,000 random triangles: the structure finds what testing every triangle finds.
TEST(RayPick, AccelerationStructureAgreesWithBruteForce) {
  Root root;
  auto mesh = root.CreateMeshBuilder();
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-100, 100), off(-3, 3);
  for (int i = 0; i < 100000; ++i) {
    Vec3 c{pos(rng), pos(rng), pos(rng)};
    AddFace(*mesh, {c, c + Vec3{off(rng), off(rng), off(rng)}, c + Vec3{off(rng), off(rng), off(rng)}});
  }
  const MeshData& d = mesh->Data();
  const MeshBvh& bvh = mesh->Bvh();
  int hitsSeen = 0;
  for (int r = 0; r < 200; ++r) {
    Vec3 o{pos(rng), pos(rng), -150};
    Vec3 dir = Normalize(Vec3{off(rng) * 0.05f, off(rng) * 0.05f, 1});
    float best = 1e30f;
    std::uint32_t bestFace = ~0u;
    for (const auto& t : d.tris) {
      Vec3 p0 = d.pos[t.a], e1 = d.pos[t.b] - p0, e2 = d.pos[t.c] - p0;
      Vec3 p = Cross(dir, e2);
      float det = Dot(e1, p);
      if (det == 0) continue;
      Vec3 sv = o - p0;
      float u = Dot(sv, p) / det, v = Dot(dir, Cross(sv, e1)) / det;
      float tt = Dot(e2, Cross(sv, e1)) / det;
      if (u >= 0 && v >= 0 && u + v <= 1 && tt >= 0 && tt < best) best = tt, bestFace = t.face;
    }
    std::vector<MeshBvh::Hit> hits;
    bvh.Intersect(o, dir, true, hits);
    if (bestFace == ~0u) {
      EXPECT_TRUE(hits.empty());
    } else {
      ASSERT_EQ(hits.size(), 1u);
      EXPECT_NEAR(hits[0].t, best, 1e-3f);
      ++hitsSeen;
    }
  }
  EXPECT_GT(hitsSeen, 20);
}

}  // namespace
}  // namespace kvx::scene::test
