// Rays: what Update reports for hits and misses on the ground, on slopes, on turned frames and
// on decals, in both pick modes, and without a display.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "SceneWorld.h"
#include "display/ImageClass.h"
#include "geometry/Vector3DClass.h"
#include "platform/scene/Frame.h"
#include "world/RayClass.h"

namespace kvx::test {
namespace {

using Ray = SceneWorld;

Ref<RayClass> rayAt(Single x, Single y, Single z, Single pitch, Single yaw) {
  auto ray = MakeRef<RayClass>();
  ray->Body->Position->SetProperties(x, y, z);
  ray->Body->Orientation->SetProperties(pitch, yaw, 0);
  return ray;
}

struct Angles {
  Single pitch, yaw, roll;
};
Angles anglesOf(const Orientation3DClass& o) { return {o.GetPitch(), o.GetYaw(), o.GetRoll()}; }
Angles orientationOfVector(Single x, Single y, Single z) { return anglesOf(*Vector3DClass(x, y, z).GetOrientation()); }

#define EXPECT_ANGLES(actual, p, y)          \
  do {                                       \
    const Angles a_ = (actual);              \
    EXPECT_FLOAT_EQ(a_.pitch, p) << "pitch"; \
    EXPECT_FLOAT_EQ(a_.yaw, y) << "yaw";     \
    EXPECT_FLOAT_EQ(a_.roll, 0) << "roll";   \
  } while (0)

TEST_F(Ray, StraightDownOntoFlatGround) {
  Ground(1000, 5);
  auto ray = rayAt(10, 20, 500, 180, 90);  // the sample game's ground ray
  ray->Update(kTrue);
  const IntersectionDetailsClass& hit = *ray->Intersected;
  EXPECT_EQ(hit.IntersectsAnything, kTrue);
  EXPECT_FALSE(hit.EntityIntersected);  // the map belongs to no entity
  EXPECT_NEAR(hit.IntersectionPoint->X, 10, 1e-3);
  EXPECT_NEAR(hit.IntersectionPoint->Y, 20, 1e-3);
  EXPECT_NEAR(hit.IntersectionPoint->Z, 5, 1e-3);
  EXPECT_NEAR(hit.DistanceToIntersection, 495, 1e-2);
  // Flat ground faces straight up: GetOrientation of (0, 0, 1) is pitch 180, yaw 0.
  EXPECT_ANGLES(anglesOf(*hit.IntersectionOrientation), 180, 0);
  EXPECT_ANGLES(anglesOf(*hit.IntersectionOrientation), orientationOfVector(0, 0, 1).pitch, 0);
}

// The sample game turns its entities by the ground's orientation under them: the ray
// reports GetOrientation of the face's normal. A face's front is the side from which its
// corners run counter-clockwise, so ground seen from above lists them that way.
TEST_F(Ray, StraightDownOntoSlopesGivesTheOrientationOfTheFaceNormal) {
  struct Case {
    const char* what;
    std::array<std::array<Single, 3>, 4> corners;  // through the origin; from above: NW, SW, SE, NE
    Single nx, ny, nz;                             // the face normal
    Single pitch, yaw;                             // GetOrientation of that normal
  };
  const Case cases[] = {
      {"rising 30.25 degrees to the east",
       {{{-100, -100, -58.3183f}, {-100, 100, -58.3183f}, {100, 100, 58.3183f}, {100, -100, 58.3183f}}},
       -0.503774f,
       0,
       0.863836f,
       150,
       270},
      {"rising 45 degrees to the south",
       {{{-100, -100, -100}, {-100, 100, 100}, {100, 100, 100}, {100, -100, -100}}},
       0,
       -0.70710678f,
       0.70710678f,
       135,
       0},
      {"rising 45 degrees to the north",
       {{{-100, -100, 100}, {-100, 100, -100}, {100, 100, -100}, {100, -100, 100}}},
       0,
       0.70710678f,
       0.70710678f,
       135,
       180},
      {"corners clockwise from above: the face looks down",
       {{{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}}},
       0,
       0,
       -1,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();  // a fresh scene for each slope
    const auto& k = c.corners;
    Show({k[0], k[1], k[2], k[3]});
    auto ray = rayAt(0, 0, 500, 180, 90);
    ray->Update(kTrue);
    ASSERT_EQ(ray->Intersected->IntersectsAnything, kTrue);
    EXPECT_NEAR(ray->Intersected->IntersectionPoint->Z, 0, 1e-2);
    const Angles got = anglesOf(*ray->Intersected->IntersectionOrientation);
    EXPECT_ANGLES(got, c.pitch, c.yaw);
    const Angles normal = orientationOfVector(c.nx, c.ny, c.nz);
    EXPECT_ANGLES(got, normal.pitch, normal.yaw);
    TearDown();
  }
}

// A turned ground of thousands of faces, each at its own slope: more normals than the ray keeps
// the angles of, so kept angles are given up and found again. Every hit reports exactly what
// GetOrientation of its face's normal, turned by the frame's world placement, gives.
TEST_F(Ray, EveryFaceOfAManyFacedGroundReportsItsOwnOrientation) {
  constexpr int kCells = 64;
  constexpr Single kCell = 10;
  std::mt19937 rng(11);
  std::uniform_real_distribution<Single> height(-6, 6);
  std::vector<Single> z((kCells + 1) * (kCells + 1));
  for (Single& h : z) h = height(rng);
  auto at = [&](int i, int j) {
    return MakeRef<VertexClass>(i * kCell, j * kCell, z[static_cast<size_t>(j * (kCells + 1) + i)]);
  };
  auto model = MakeRef<ModelClass>();
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i)
      for (int half = 0; half < 2; ++half) {
        auto p = MakeRef<PolygonClass>();
        p->VertexGroup->Add(at(i, j));
        p->VertexGroup->Add(half ? at(i + 1, j + 1) : at(i, j + 1));
        p->VertexGroup->Add(half ? at(i + 1, j) : at(i + 1, j + 1));
        p->Color->SetProperties(1, 1, 1, 0);
        model->AddPolygon(p);
      }
  auto frame = ShowModel(model);
  frame->AddRotation(scene::Combine::After, {0.2f, 1, 0.1f}, 0.05f);
  scene::Frame& universe = Universe();
  auto ray = rayAt(0, 0, 5000, 180, 90);
  std::uniform_real_distribution<Single> spot(kCell, (kCells - 1) * kCell);
  std::vector<std::pair<Single, Single>> spots(6000);
  for (auto& s : spots) s = {spot(rng), spot(rng)};
  int hits = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& [x, y] : spots) {
      ray->Body->Position->X = x;
      ray->Body->Position->Y = y;
      ray->Update(kTrue);
      // The same ray through the scene, and the face's orientation worked out from scratch.
      scene::Vec3 dir, up;
      Display().RayFrame()->GetOrientation(&universe, dir, up);
      scene::PickRecord pick;
      const bool hit = universe.RayPickNearest(&universe, {y, 5000, x}, dir, scene::PickFlags::NearestPrimitiveOnly, pick);
      ASSERT_EQ(ray->Intersected->IntersectsAnything, hit ? kTrue : kFalse);
      if (!hit) continue;
      ++hits;
      const scene::Vec3 local = pick.visual->Data().faces[static_cast<size_t>(pick.faceIndex)].normal;
      const scene::Vec3 n = scene::Normalize(pick.frames.back()->WorldTransform().ApplyVector(local));
      const Angles want = orientationOfVector(n.z, n.x, n.y);
      const Angles got = anglesOf(*ray->Intersected->IntersectionOrientation);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got.pitch), std::bit_cast<std::uint32_t>(want.pitch)) << x << ", " << y;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got.yaw), std::bit_cast<std::uint32_t>(want.yaw)) << x << ", " << y;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got.roll), std::bit_cast<std::uint32_t>(want.roll)) << x << ", " << y;
    }
  EXPECT_GT(hits, 10000);
}

TEST_F(Ray, AMissKeepsThePreviousHit) {
  Ground(100, 0);
  auto ray = rayAt(10, 10, 50, 180, 0);
  ray->Update(kTrue);
  ASSERT_EQ(ray->Intersected->IntersectsAnything, kTrue);
  ray->Body->Position->SetProperties(5000, 5000, 50);  // beyond the ground
  ray->Update(kTrue);
  const IntersectionDetailsClass& hit = *ray->Intersected;
  EXPECT_EQ(hit.IntersectsAnything, kFalse);
  EXPECT_FALSE(hit.EntityIntersected);
  EXPECT_NEAR(hit.IntersectionPoint->X, 10, 1e-3);
  EXPECT_NEAR(hit.DistanceToIntersection, 50, 1e-3);
  EXPECT_ANGLES(anglesOf(*hit.IntersectionOrientation), 180, 0);
  // Pointing up from below, the ground is found from its underside.
  ray->Body->Position->SetProperties(10, 10, -50);
  ray->Body->Orientation->SetProperties(0, 0, 0);
  ray->Update(kTrue);
  EXPECT_EQ(hit.IntersectsAnything, kTrue);
  EXPECT_NEAR(hit.DistanceToIntersection, 50, 1e-3);
}

TEST_F(Ray, TheNormalOfATurnedFrameIsTurnedWithIt) {
  // A face that looks up in its own frame, shown by a frame turned to look north.
  auto model = Show({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}});
  const Ref<scene::Frame>& frame = Universe().GetChildren().back();
  // Facing down, the frame's up is north: the face now stands upright, facing north.
  frame->PlaceFromOrientation(&Universe(), 180, 0, 0, 0, -100, 0);
  auto ray = rayAt(0, -300, 0, 90, 180);  // from the north, looking south
  ray->Update(kTrue);
  ASSERT_EQ(ray->Intersected->IntersectsAnything, kTrue);
  // The face's world normal lies along the Y axis, so the orientation is level.
  EXPECT_FLOAT_EQ(ray->Intersected->IntersectionOrientation->GetPitch(), 90);
  EXPECT_NEAR(ray->Intersected->IntersectionPoint->Y, -100, 1e-2);
}

TEST_F(Ray, BoundingBoxPickReportsTheReverseRayDirection) {
  Show({{-100, -100, -50}, {100, -100, 50}, {100, 100, 50}, {-100, 100, -50}});
  auto ray = rayAt(0, 0, 500, 180, 0);
  ray->Update(kFalse);
  const IntersectionDetailsClass& hit = *ray->Intersected;
  ASSERT_EQ(hit.IntersectsAnything, kTrue);
  EXPECT_NEAR(hit.IntersectionPoint->Z, 50, 1e-2);                // where the ray enters the box
  EXPECT_ANGLES(anglesOf(*hit.IntersectionOrientation), 180, 0);  // back up the ray
}

// A decal of 16 x 16 texels, 20 units square, with a transparent hole in its middle.
Ref<scene::Frame> showDecal(Ray& t, Single worldY, bool hole) {
  auto image = MakeRef<ImageClass>();
  image->CreateBlank(16, 16, MakeRef<ColorClass>(255, 255, 0));
  if (hole) image->SetImagePixel(8, 8, MakeRef<ColorClass>(0, 0, 0));
  image->OriginX = 8;
  image->OriginY = 8;
  image->LockTexture();
  image->D3DTexture->SetDecalSize(20, 20);
  auto frame = MakeRef<scene::Frame>();
  t.Universe().AddChild(frame);
  frame->AddVisual(image->D3DTexture);
  frame->PlaceFromOrientation(&t.Universe(), 90, 0, 0, 0, worldY, 0);
  return frame;
}

TEST_F(Ray, DecalHitReportsPointDistanceAndTheReverseDirection) {
  showDecal(*this, -100, false);
  auto ray = rayAt(0, 0, 0, 90, 0);  // north, towards the decal
  ray->Update(kTrue);
  const IntersectionDetailsClass& hit = *ray->Intersected;
  ASSERT_EQ(hit.IntersectsAnything, kTrue);
  EXPECT_NEAR(hit.IntersectionPoint->Y, -100, 1e-3);
  EXPECT_NEAR(hit.DistanceToIntersection, 100, 1e-3);
  EXPECT_ANGLES(anglesOf(*hit.IntersectionOrientation), 90, 180);  // facing back south
  // Past the decal's edge, or away from it, nothing is hit.
  ray->Body->Position->X = 11;
  ray->Update(kTrue);
  EXPECT_EQ(hit.IntersectsAnything, kFalse);
  ray->Body->Position->X = 9;
  ray->Update(kTrue);
  EXPECT_EQ(hit.IntersectsAnything, kTrue);
  ray->Body->Orientation->SetProperties(90, 180, 0);
  ray->Update(kTrue);
  EXPECT_EQ(hit.IntersectsAnything, kFalse);
}

TEST_F(Ray, TransparentDecalTexelsAndNearerFacesWin) {
  showDecal(*this, -100, true);
  auto ray = rayAt(0.5f, 0, -0.5f, 90, 0);  // through the transparent middle texel
  ray->Update(kTrue);
  EXPECT_EQ(ray->Intersected->IntersectsAnything, kFalse);
  // A wall behind the decal: the decal, nearer, is what a ray beside the hole meets.
  Show({{-50, -150, -50}, {50, -150, -50}, {50, -150, 50}, {-50, -150, 50}});
  Show({{-50, -150, 50}, {50, -150, 50}, {50, -150, -50}, {-50, -150, -50}});
  ray->Body->Position->X = 5;
  ray->Update(kTrue);
  EXPECT_NEAR(ray->Intersected->DistanceToIntersection, 100, 1e-3);
  ray->Body->Position->X = 0.5f;  // through the hole: the wall behind
  ray->Update(kTrue);
  EXPECT_NEAR(ray->Intersected->DistanceToIntersection, 150, 1e-3);
  // A wall in front hides the decal.
  Show({{-50, -50, -50}, {50, -50, -50}, {50, -50, 50}, {-50, -50, 50}});
  Show({{-50, -50, 50}, {50, -50, 50}, {50, -50, -50}, {-50, -50, -50}});
  ray->Body->Position->X = 5;
  ray->Update(kTrue);
  EXPECT_NEAR(ray->Intersected->DistanceToIntersection, 50, 1e-3);
}

TEST_F(Ray, NeedsAnOpenDisplay) {
  group->CloseDevices();
  auto ray = rayAt(0, 0, 10, 180, 0);
  EXPECT_TRUE(RaisesNaming(91, u"display", [&] { ray->Update(kTrue); }));
  EXPECT_EQ(ray->Intersected->IntersectsAnything, kFalse);
}

}  // namespace
}  // namespace kvx::test
