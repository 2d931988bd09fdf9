// Frames: the engine's placement routine over a grid of orientations, relative placement in a
// hierarchy, rotations, and the visual and light lists.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/Error.h"
#include "platform/scene/Root.h"
#include "platform/scene/internal/PickGeneration.h"

namespace kvx::scene {
namespace {

constexpr double kDeg = 0.0174532925199444;

void expectNear(Vec3 a, Vec3 b, float eps, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
  EXPECT_NEAR(a.z, b.z, eps) << what;
}

// World (X east, Y south, Z up) to scene axes.
Vec3 scene(double x, double y, double z) { return {float(y), float(z), float(x)}; }

TEST(FramePlacement, GridOfOrientationsGivesTheCoherentFrame) {
  Root root;
  auto universe = root.CreateFrame({});
  auto f = root.CreateFrame(universe);
  for (int p = 0; p < 360; p += 15)
    for (int y = 0; y < 360; y += 15)
      for (int r = 0; r < 360; r += 15) {
        f->PlaceFromOrientation(universe.Get(), float(p), float(y), float(r), 1, 2, 3);
        const std::string at =
            "pitch " + std::to_string(p) + " yaw " + std::to_string(y) + " roll " + std::to_string(r);
        const double sp = std::sin(p * kDeg), cp = std::cos(p * kDeg), sy = std::sin(y * kDeg), cy = std::cos(y * kDeg);
        // Forward is the orientation's unit vector; up is world +Z when level, tilting back
        // with the pitch; roll turns it to the left about forward.
        const Vec3 fwd = scene(sy * sp, -cy * sp, cp);
        const Vec3 up0 = scene(-cp * sy, cp * cy, sp);
        const Vec3 right0 = Cross(up0, fwd);
        const float c = float(std::cos(r * kDeg)), s = float(std::sin(r * kDeg));
        const Vec3 up = up0 * c - right0 * s;
        Vec3 dir, u;
        f->GetOrientation(universe.Get(), dir, u);
        expectNear(dir, fwd, 1e-5f, at);
        expectNear(u, up, 1e-5f, at);
        // A proper rotation: unit, perpendicular axes with x = y cross z.
        const Affine& t = f->GetTransform();
        EXPECT_NEAR(Dot(t.row[0], t.row[1]), 0, 1e-5f) << at;
        expectNear(t.row[0], Cross(t.row[1], t.row[2]), 1e-5f, at);
        expectNear(f->GetPosition(universe.Get()), {2, 3, 1}, 1e-4f, at);
      }
}

TEST(FramePlacement, LandmarkOrientations) {
  Root root;
  auto universe = root.CreateFrame({});
  auto f = root.CreateFrame(universe);
  Vec3 dir, up;
  // Level, facing north: forward is world -Y, up world +Z, right (x axis) world +X (east).
  f->PlaceFromOrientation(universe.Get(), 90, 0, 0, 0, 0, 0);
  f->GetOrientation(universe.Get(), dir, up);
  expectNear(dir, scene(0, -1, 0), 1e-6f, "north");
  expectNear(up, scene(0, 0, 1), 1e-6f, "north up");
  expectNear(f->GetTransform().row[0], scene(1, 0, 0), 1e-6f, "north right");
  // Yaw 90 faces east.
  f->PlaceFromOrientation(universe.Get(), 90, 90, 0, 0, 0, 0);
  f->GetOrientation(universe.Get(), dir, up);
  expectNear(dir, scene(1, 0, 0), 1e-6f, "east");
  // Pitch 180 points straight down, pitch 0 straight up.
  f->PlaceFromOrientation(universe.Get(), 180, 0, 0, 0, 0, 0);
  f->GetOrientation(universe.Get(), dir, up);
  expectNear(dir, scene(0, 0, -1), 1e-6f, "down");
  f->PlaceFromOrientation(universe.Get(), 0, 0, 0, 0, 0, 0);
  f->GetOrientation(universe.Get(), dir, up);
  expectNear(dir, scene(0, 0, 1), 1e-6f, "up");
  // Roll 90 banks left: up turns to the west when facing north.
  f->PlaceFromOrientation(universe.Get(), 90, 0, 90, 0, 0, 0);
  f->GetOrientation(universe.Get(), dir, up);
  expectNear(up, scene(-1, 0, 0), 1e-6f, "banked");
}

TEST(FramePlacement, RelativeToAMovedParent) {
  Root root;
  auto universe = root.CreateFrame({});
  auto parent = root.CreateFrame(universe);
  parent->SetPosition(universe.Get(), {10, 0, 0});
  parent->AddRotation(Combine::After, {0, 1, 0}, 1.0f);
  auto f = root.CreateFrame(parent);
  f->PlaceFromOrientation(universe.Get(), 45, 30, 10, 5, 6, 7);
  auto g = root.CreateFrame(universe);
  g->PlaceFromOrientation(universe.Get(), 45, 30, 10, 5, 6, 7);
  Vec3 d1, u1, d2, u2;
  f->GetOrientation(universe.Get(), d1, u1);
  g->GetOrientation(universe.Get(), d2, u2);
  expectNear(d1, d2, 1e-5f, "direction");
  expectNear(u1, u2, 1e-5f, "up");
  expectNear(f->GetPosition(universe.Get()), g->GetPosition(universe.Get()), 1e-4f, "position");
}

// Placing again at the same angles reuses the axes turned last time; after the parent or the
// reference frame moves, or for another frame, the placement must still be bit for bit the one
// computed afresh (the angles changed in between, so nothing is reused there).
TEST(FramePlacement, PlacingAgainGivesWhatAFreshPlacementGives) {
  Root root;
  auto universe = root.CreateFrame({});
  auto parentA = root.CreateFrame(universe), parentB = root.CreateFrame(universe);
  auto nested = root.CreateFrame(parentA);
  auto f = root.CreateFrame(parentA), g = root.CreateFrame(nested);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> angle(-400, 400), pos(-50, 50), unit(-1, 1);
  const Frame* references[] = {nullptr, universe.Get(), parentA.Get(), parentB.Get(), nested.Get()};
  auto bits = [](const Affine& a) {
    std::vector<std::uint32_t> out;
    for (const Vec3& v : {a.row[0], a.row[1], a.row[2], a.origin})
      for (float c : {v.x, v.y, v.z}) out.push_back(std::bit_cast<std::uint32_t>(c));
    return out;
  };
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // Something moves between placements: a parent, the universe, or nothing.
    switch (step % 4) {
      case 0:
        parentA->AddRotation(Combine::After, {unit(rng), unit(rng), unit(rng)}, unit(rng));
        break;
      case 1:
        nested->SetPosition(universe.Get(), {pos(rng), pos(rng), pos(rng)});
        break;
      case 2:
        universe->AddRotation(Combine::Before, {unit(rng), unit(rng), unit(rng)}, unit(rng));
        break;
      default:
        break;
    }
    Frame& frame = step % 3 ? *f : *g;
    const Frame* reference = references[static_cast<size_t>(step) % 5];
    const float p = angle(rng), y = angle(rng), r = step % 7 ? angle(rng) : -0.0f;
    const float x = pos(rng), yy = pos(rng), z = pos(rng);
    frame.PlaceFromOrientation(reference, p, y, r, x, yy, z);  // turns afresh: new angles
    const auto fresh = bits(frame.GetTransform());
    frame.PlaceFromOrientation(reference, p, y, r, x, yy, z);  // the kept axes
    EXPECT_EQ(bits(frame.GetTransform()), fresh);
    // The same angles at another position, through the other frame after a move.
    parentB->SetPosition(universe.Get(), {pos(rng), pos(rng), pos(rng)});
    Frame& other = step % 3 ? *g : *f;
    other.PlaceFromOrientation(reference, p, y, r, z, x, yy);
    const auto kept = bits(other.GetTransform());
    other.PlaceFromOrientation(reference, p + 1, y, r, z, x, yy);
    other.PlaceFromOrientation(reference, p, y, r, z, x, yy);  // turned afresh again
    EXPECT_EQ(bits(other.GetTransform()), kept);
  }
}

// A frame under a scene root placed again with the same values is left as it is: it counts no
// placement (so pick structures are not refitted), and whatever moved it or its root in
// between is undone exactly as a fresh placement would, bit for bit.
TEST(FramePlacement, TheSamePlacementAgainUnderARootChangesNothingUnlessSomethingMoved) {
  Root root;
  auto universe = root.CreateFrame({}), elsewhere = root.CreateFrame({});
  auto f = root.CreateFrame(universe);
  f->AddVisual(root.CreateMeshBuilder());  // so a placement counts for picks
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> angle(-400, 400), pos(-50, 50), unit(-1, 1);
  auto bits = [](const Affine& a) {
    std::vector<std::uint32_t> out;
    for (const Vec3& v : {a.row[0], a.row[1], a.row[2], a.origin})
      for (float c : {v.x, v.y, v.z}) out.push_back(std::bit_cast<std::uint32_t>(c));
    return out;
  };
  struct Move {
    const char* what;
    std::function<void()> run;
  };
  const Move moves[] = {
      {"nothing", [] {}},
      {"the frame positioned", [&] { f->SetPosition(universe.Get(), {pos(rng), pos(rng), pos(rng)}); }},
      {"the frame oriented", [&] { f->SetOrientation(nullptr, {unit(rng), unit(rng), 1}, {0, 1, 0}); }},
      {"the frame turned", [&] { f->AddRotation(Combine::Before, {unit(rng), 1, unit(rng)}, unit(rng)); }},
      {"the frame's transform set", [&] { f->SetTransform(RotationAbout({1, unit(rng), 0}, unit(rng))); }},
      {"the root turned", [&] { universe->AddRotation(Combine::After, {unit(rng), unit(rng), 1}, unit(rng)); }},
      {"the root positioned", [&] { universe->SetPosition(nullptr, {pos(rng), pos(rng), pos(rng)}); }},
      {"the frame to another root and back", [&] {
         elsewhere->AddRotation(Combine::After, {0, 1, 0}, unit(rng));
         elsewhere->AddChild(f);
         universe->AddChild(f);
       }},
  };
  for (int step = 0; step < 160; ++step) {
    const Move& move = moves[static_cast<size_t>(step) % std::size(moves)];
    SCOPED_TRACE(std::string(move.what) + ", step " + std::to_string(step));
    const float p = angle(rng), y = angle(rng), r = angle(rng), x = pos(rng), yy = pos(rng), z = pos(rng);
    f->PlaceFromOrientation(universe.Get(), p, y, r, x, yy, z);
    const auto placed = bits(f->GetTransform());
    const std::uint64_t counted = pickgeneration::CurrentPlacements();
    f->PlaceFromOrientation(universe.Get(), p, y, r, x, yy, z);
    EXPECT_EQ(pickgeneration::CurrentPlacements(), counted) << "a placement that changes nothing was counted";
    EXPECT_EQ(bits(f->GetTransform()), placed);
    move.run();
    f->PlaceFromOrientation(universe.Get(), p, y, r, x, yy, z);
    auto fresh = root.CreateFrame(universe);
    fresh->PlaceFromOrientation(universe.Get(), p, y, r, x, yy, z);
    EXPECT_EQ(bits(f->GetTransform()), bits(fresh->GetTransform()));
    universe->DeleteChild(fresh.Get());
  }
  // Relative to another frame than its root, or without a root above, it is placed every time.
  auto child = root.CreateFrame(f);
  child->AddVisual(root.CreateMeshBuilder());
  auto alone = root.CreateFrame({});
  alone->AddVisual(root.CreateMeshBuilder());
  for (auto [frame, reference] : {std::pair{f.Get(), elsewhere.Get()}, std::pair{child.Get(), universe.Get()},
                                  std::pair{alone.Get(), universe.Get()}}) {
    frame->PlaceFromOrientation(reference, 10, 20, 30, 1, 2, 3);
    const std::uint64_t counted = pickgeneration::CurrentPlacements();
    frame->PlaceFromOrientation(reference, 10, 20, 30, 1, 2, 3);
    EXPECT_EQ(pickgeneration::CurrentPlacements(), counted + 1);
  }
}

// The placement that also reads the orientation back must give what GetOrientation gives
// right after the plain placement, bit for bit: for a frame under a scene root (read from the
// kept turn), under a deeper parent and without a parent (composed afresh), relative to frames
// elsewhere, to itself and to a frame below it (whose world the placement moves), with the
// parents and references moving between placements and the same angles placed again and again.
TEST(FramePlacement, OrientationReadBackWithThePlacementIsGetOrientations) {
  Root root;
  auto universe = root.CreateFrame({}), other = root.CreateFrame({});
  auto parent = root.CreateFrame(universe);
  auto underRoot = root.CreateFrame(universe), underOther = root.CreateFrame(other), deeper = root.CreateFrame(parent);
  auto alone = root.CreateFrame({}), below = root.CreateFrame(underRoot);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> angle(-400, 400), pos(-50, 50), unit(-1, 1);
  Frame* frames[] = {underRoot.Get(), underOther.Get(), deeper.Get(), alone.Get()};
  const Frame* references[] = {nullptr, universe.Get(), other.Get(), parent.Get(), underRoot.Get(), below.Get()};
  auto bits = [](Vec3 v) {
    return std::vector<std::uint32_t>{std::bit_cast<std::uint32_t>(v.x), std::bit_cast<std::uint32_t>(v.y),
                                      std::bit_cast<std::uint32_t>(v.z)};
  };
  // What moves between placements: a scene root turned, another placed, a parent turned.
  const std::function<void()> moves[] = {
      [&] { universe->AddRotation(Combine::Before, {unit(rng), unit(rng), unit(rng)}, unit(rng)); },
      [&] { other->SetPosition(nullptr, {pos(rng), pos(rng), pos(rng)}); },
      [&] { parent->AddRotation(Combine::After, {unit(rng), unit(rng), unit(rng)}, unit(rng)); },
  };
  float p = 0, y = 0, r = 0;
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // New angles only now and then, so most placements find the kept turn.
    if (step % 5 == 0) p = angle(rng), y = angle(rng), r = step % 3 ? angle(rng) : -0.0f;
    if (step % 7 < 3) moves[step % 7]();  // and on the other steps nothing moves
    Frame& frame = *frames[static_cast<size_t>(step) % 4];
    const Frame* reference = references[static_cast<size_t>(step / 4) % 6];
    const float x = pos(rng), yy = pos(rng), z = pos(rng);
    // Each placement starts from the same one: a frame placed relative to itself or to a
    // frame below it places relative to where it was.
    const Affine before = frame.GetTransform();
    frame.PlaceFromOrientation(reference, p, y, r, x, yy, z);
    const Affine plain = frame.GetTransform();
    Vec3 wantDir, wantUp;
    frame.GetOrientation(reference, wantDir, wantUp);
    for (int again = 0; again < 2; ++again) {
      frame.SetTransform(before);
      Vec3 dir, up;
      frame.PlaceFromOrientation(reference, p, y, r, x, yy, z, dir, up);
      EXPECT_EQ(bits(dir), bits(wantDir));
      EXPECT_EQ(bits(up), bits(wantUp));
      EXPECT_EQ(std::memcmp(&frame.GetTransform(), &plain, sizeof plain), 0);
    }
  }
}

TEST(Frame, PositionsAndOrientationsRelativeToAnyFrame) {
  Root root;
  auto world = root.CreateFrame({});
  auto a = root.CreateFrame(world), b = root.CreateFrame(world);
  a->SetPosition(world.Get(), {1, 2, 3});
  a->SetOrientation(world.Get(), {1, 0, 0}, {0, 1, 0});  // a's z axis is world x
  b->SetPosition(a.Get(), {0, 0, 5});                    // 5 along a's z: world x + 5
  expectNear(b->GetPosition(world.Get()), {6, 2, 3}, 1e-5f, "b in world");
  expectNear(b->GetPosition(a.Get()), {0, 0, 5}, 1e-5f, "b in a");
  b->SetOrientation(a.Get(), {0, 0, 1}, {0, 1, 0});
  Vec3 d, u;
  b->GetOrientation(world.Get(), d, u);
  expectNear(d, {1, 0, 0}, 1e-6f, "b direction");
  // A zero direction and an up along the direction still give a proper frame.
  b->SetOrientation(world.Get(), {0, 0, 0}, {0, 0, 1});
  b->GetOrientation(world.Get(), d, u);
  EXPECT_NEAR(Length(d), 1, 1e-6f);
  EXPECT_NEAR(Dot(d, u), 0, 1e-6f);
  EXPECT_NEAR(Length(u), 1, 1e-6f);
}

TEST(Frame, AddRotationCombineModes) {
  Root root;
  auto world = root.CreateFrame({});
  auto f = root.CreateFrame(world);
  const float quarter = 1.5707963f;
  f->SetPosition(world.Get(), {1, 0, 0});
  // After: about the parent's axis, the position turns too (x towards y about z).
  f->AddRotation(Combine::After, {0, 0, 1}, quarter);
  expectNear(f->GetPosition(world.Get()), {0, 1, 0}, 1e-6f, "after");
  // Before: about the frame's own axis, position kept.
  f->AddRotation(Combine::Before, {0, 1, 0}, quarter);
  expectNear(f->GetPosition(world.Get()), {0, 1, 0}, 1e-6f, "before");
  Vec3 d, u;
  f->GetOrientation(world.Get(), d, u);
  // Own z turned about own y by a quarter goes to own x, which After had turned to world y.
  expectNear(d, {0, 1, 0}, 1e-6f, "before direction");
  f->AddRotation(Combine::Replace, {1, 0, 0}, 0);
  expectNear(f->GetPosition(world.Get()), {0, 0, 0}, 1e-6f, "replace");
}

TEST(Frame, HierarchyMovesKeepWorldPlacementAndRefuseCycles) {
  Root root;
  auto world = root.CreateFrame({});
  auto a = root.CreateFrame(world), b = root.CreateFrame(world);
  a->SetPosition(world.Get(), {5, 0, 0});
  b->SetPosition(world.Get(), {1, 1, 1});
  a->AddChild(b);
  EXPECT_EQ(b->GetParent(), a.Get());
  EXPECT_EQ(world->GetChildren().size(), 1u);
  expectNear(b->GetPosition(world.Get()), {1, 1, 1}, 1e-6f, "kept");
  try {
    b->AddChild(a);
    ADD_FAILURE() << "a cycle was accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 5);
  }
  EXPECT_FALSE(world->DeleteChild(b.Get()));  // not a direct child
  EXPECT_TRUE(a->DeleteChild(b.Get()));
  EXPECT_EQ(b->GetParent(), nullptr);
  EXPECT_FALSE(a->DeleteChild(b.Get()));
  EXPECT_EQ(b->GetScene(), b.Get());
}

TEST(Frame, VisualListsAndLights) {
  Root root;
  auto f = root.CreateFrame({});
  auto mesh = root.CreateMeshBuilder(), other = root.CreateMeshBuilder();
  std::vector<std::uint16_t> px(4, 1);
  auto tex = root.CreateTextureFromSurface({px.data(), 2, 2, 2});
  f->AddVisual(mesh);
  f->AddVisual(Ref<Object>(tex));
  f->AddVisual(mesh);  // twice is allowed
  EXPECT_EQ(f->GetVisuals().size(), 3u);
  EXPECT_FALSE(f->DeleteVisual(other.Get()));  // absent: nothing changes
  EXPECT_EQ(f->GetVisuals().size(), 3u);
  EXPECT_TRUE(f->DeleteVisual(mesh.Get()));
  EXPECT_EQ(f->GetVisuals().size(), 2u);
  EXPECT_TRUE(f->GetVisuals()[0].decal);
  try {
    f->AddVisual(Ref<Object>(root.CreateLightRGB(0, 1, 1, 1)));
    ADD_FAILURE() << "a light was taken as a visual";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 13);
  }
  auto light = root.CreateLightRGB(1, 1, 1, 1);
  f->AddLight(light);
  EXPECT_FALSE(f->DeleteLight(nullptr));
  EXPECT_TRUE(f->DeleteLight(light.Get()));
  EXPECT_TRUE(f->GetLights().empty());
}

TEST(Frame, SceneBackgroundComesFromTheNearestFrameThatHasOne) {
  Root root;
  auto world = root.CreateFrame({});
  auto cam = root.CreateFrame(world);
  EXPECT_EQ(cam->GetSceneBackground(), 0u);
  world->SetSceneBackground(0xFF123456);
  EXPECT_EQ(cam->GetSceneBackground(), 0x123456u);
  world->SetSceneBackgroundRGB(1, 0.5f, 0);
  EXPECT_EQ(cam->GetSceneBackground(), 0xFF8000u);
}

}  // namespace
}  // namespace kvx::scene
