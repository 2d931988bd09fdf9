// Cameras: creation, following a body, rendering into the viewport (and the two-render rule
// for a moved viewport), rays through viewport points, and release.
#include <gtest/gtest.h>

#include "SceneWorld.h"
#include "geometry/RectClass.h"
#include "geometry/Vector3DClass.h"
#include "platform/scene/Viewport.h"
#include "world/CameraClass.h"
#include "world/RayClass.h"

namespace kvx::test {
namespace {

using Camera = SceneWorld;

// An extension that counts its Terminate calls.
class CountingExtension : public Object {
  KVX_OBJECT(CountingExtension)
 public:
  int terminated = 0;
  ObjectRef parent;
  void SetParent(const ObjectRef& p) { parent = p; }
  void Terminate() { ++terminated; }
};
KVX_DEFINE_MEMBERS(CountingExtension, Object) {
  using C = CountingExtension;
  return {Method<&C::SetParent>(u"SetParent"), Method<&C::Terminate>(u"Terminate")};
}

TEST_F(Camera, NewCameraCoversTheScreenFromItsOwnFrame) {
  auto camera = CameraClass::Create();
  EXPECT_EQ(camera->IsOn, kTrue);
  EXPECT_EQ(camera->FollowDivFactor, 1.0f);
  EXPECT_FALSE(camera->FollowBody);
  EXPECT_EQ(camera->FollowRelativeOrientation->GetPitch(), 0);
  EXPECT_EQ(camera->FollowRelativeOrientation->GetYaw(), 0);
  EXPECT_EQ(camera->FollowRelativePosition->Y, 0);
  EXPECT_EQ(camera->Extention->ParentObject(), camera.Get());
  ASSERT_TRUE(camera->CameraFrame());
  EXPECT_EQ(camera->CameraFrame()->GetParent(), &Universe());
  const scene::Viewport& vp = *camera->SceneViewport();
  EXPECT_EQ(vp.GetX(), 0);
  EXPECT_EQ(vp.GetY(), 0);
  EXPECT_EQ(vp.GetWidth(), 160);
  EXPECT_EQ(vp.GetHeight(), 120);
  EXPECT_EQ(vp.GetBack(), 99999.0f);
  camera->SetMaxDepth(500);
  EXPECT_EQ(vp.GetBack(), 500.0f);
  EXPECT_EQ(ErrorOf([&] { camera->SetMaxDepth(0.5f); }), 5);
}

TEST_F(Camera, FollowsItsBodyAtTheRotatedOffset) {
  struct Case {
    const char* what;
    Single yaw, factor;
    Single x, y, z;  // where the camera is after one Run from (0, 0, 0)
  };
  // The target at (100, 200, 50), offset (0, -200, 50): behind it and above.
  const Case cases[] = {
      {"facing north, factor 1", 0, 1, 100, 400, 100},
      {"facing east, factor 1", 90, 1, -100, 200, 100},
      {"facing north, factor 0.25", 0, 0.25f, 25, 100, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto camera = CameraClass::Create();
    auto target = MakeRef<BodyClass>();
    target->Position->SetProperties(100, 200, 50);
    target->Orientation->SetProperties(90, c.yaw, 0);
    camera->FollowBody = target;
    camera->FollowRelativePosition->SetProperties(0, -200, 50);
    camera->FollowRelativeOrientation->SetProperties(5, 0, 0);
    camera->FollowDivFactor = c.factor;
    camera->Body->Position->SetProperties(0, 0, 0);
    camera->Run();
    const Point3DClass& p = *camera->Body->Position;
    EXPECT_FLOAT_EQ(p.X, c.x);
    EXPECT_FLOAT_EQ(p.Y, c.y);
    EXPECT_FLOAT_EQ(p.Z, c.z);
    if (c.factor == 1) {
      EXPECT_FLOAT_EQ(camera->Body->Orientation->GetPitch(), 95);
      EXPECT_FLOAT_EQ(camera->Body->Orientation->GetYaw(), c.yaw);
    }
  }
}

TEST_F(Camera, RunWithoutFollowBodyRunsTheBodyOnly) {
  auto camera = CameraClass::Create();
  camera->Body->InertiaVector->X = 3;
  camera->Run();
  EXPECT_EQ(camera->Body->Position->X, 4);  // from (1, 1, 1)
}

// A red square ahead of a camera at the origin facing north (-Y).
struct RedAhead {
  explicit RedAhead(Camera& t) {
    t.Show({{-30, -100, -30}, {30, -100, -30}, {30, -100, 30}, {-30, -100, 30}}, 1, 0, 0);
    t.Show({{-30, -100, 30}, {30, -100, 30}, {30, -100, -30}, {-30, -100, -30}}, 1, 0, 0);  // both sides
  }
};

TEST_F(Camera, RendersWhatItFacesIntoItsViewport) {
  RedAhead scene(*this);
  Display().Device3D()->SetQuality(true, false, 1);  // lights off: faces in their own colour
  auto camera = CameraClass::Create();
  camera->Body->Position->SetProperties(0, 0, 0);
  camera->Render();
  EXPECT_EQ(Pixel(80, 60), 0xF800);  // the square, in the middle
  EXPECT_EQ(Pixel(2, 2), 0x0000);    // the background
  // Facing south, the square is behind.
  camera->Body->Orientation->SetProperties(90, 180, 0);
  camera->Render();
  EXPECT_EQ(Pixel(80, 60), 0x0000);
}

TEST_F(Camera, MovedViewportTakesEffectOnTheSecondRender) {
  RedAhead scene(*this);
  Display().Device3D()->SetQuality(true, false, 1);
  auto camera = CameraClass::Create();
  camera->Body->Position->SetProperties(0, 0, 0);
  camera->Render();
  ASSERT_EQ(Pixel(80, 60), 0xF800);
  // Move the viewport to the right half; clear the back buffer to see what each render draws.
  RectClass& r = *camera->Viewport->ViewportRect;
  r.Left = 80;
  Display().BackBuffer->Fill(0x001F);
  camera->Render();
  EXPECT_EQ(Pixel(80, 60), 0x001F);  // the first render only reconfigures: nothing drawn
  EXPECT_EQ(Pixel(120, 60), 0x001F);
  EXPECT_EQ(camera->SceneViewport()->GetX(), 80);
  EXPECT_EQ(camera->SceneViewport()->GetWidth(), 80);
  camera->Render();
  EXPECT_EQ(Pixel(120, 60), 0xF800);  // the second draws, centred in the new viewport
  EXPECT_EQ(Pixel(40, 60), 0x001F);   // and nothing outside it
}

TEST_F(Camera, ViewportPixelOfAWorldPointIsTheSceneTransform) {
  auto camera = CameraClass::Create();
  camera->Body->Position->SetProperties(0, 0, 0);
  camera->Render();
  auto p = MakeRef<Point3DClass>(0, 0, -100);  // taken as scene axes: 100 ahead of the camera
  auto pixel = camera->GetViewportPixelFromWorldPoint(p);
  const scene::Vec4 t = camera->SceneViewport()->Transform({0, 0, -100});
  EXPECT_EQ(pixel->X, t.x);
  EXPECT_EQ(pixel->Y, t.y);
  EXPECT_EQ(pixel->Z, t.z);
}

TEST_F(Camera, RayFromAViewportPointPicksWhatShowsThere) {
  RedAhead scene(*this);
  Display().Device3D()->SetQuality(true, false, 1);
  auto camera = CameraClass::Create();
  camera->Body->Position->SetProperties(0, 0, 0);
  camera->Render();
  // Each point: whether the square shows there, and whether the ray through it finds it.
  const std::pair<int, int> points[] = {{80, 60}, {60, 45}, {100, 75}, {5, 5}, {155, 110}, {80, 2}};
  for (auto [x, y] : points) {
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
    const bool shown = Pixel(x, y) != 0;
    auto point = MakeRef<Point3DClass>(static_cast<Single>(x), static_cast<Single>(y), 0);
    auto ray = camera->CreateRayFromViewportPoint(point);
    ASSERT_TRUE(ray);
    EXPECT_EQ(ray->Body->Position->X, 0);
    ray->Update(kTrue);
    EXPECT_EQ(ray->Intersected->IntersectsAnything != 0, shown);
    if (shown) {
      EXPECT_NEAR(ray->Intersected->IntersectionPoint->Y, -100, 1e-2);
    }
  }
}

TEST_F(Camera, RayFromTheViewportCentreFacesTheCameraAndTheGivenPointIsOverwritten) {
  auto camera = CameraClass::Create();
  camera->Body->Position->SetProperties(5, 6, 7);
  camera->Body->Orientation->SetProperties(120, 30, 0);
  camera->Render();
  auto point = MakeRef<Point3DClass>(79.5f, 59.5f, 0);  // the very centre of the viewport
  auto ray = camera->CreateRayFromViewportPoint(point);
  EXPECT_NEAR(ray->Body->Orientation->GetPitch(), 120, 1e-3);
  EXPECT_NEAR(ray->Body->Orientation->GetYaw(), 30, 1e-3);
  // The point holds the inverse transform of (Y, Z, X, 1) in world axes.
  const scene::Vec3 back = camera->SceneViewport()->InverseTransform({59.5f, 0, 79.5f, 1});
  EXPECT_EQ(point->X, back.y);
  EXPECT_EQ(point->Y, back.z);
  EXPECT_EQ(point->Z, back.x);
}

TEST_F(Camera, ClosingTheDevicesReleasesItAndTerminatesItsExtension) {
  auto camera = CameraClass::Create();
  auto extension = MakeRef<CountingExtension>();
  camera->Extention->AttachExtention(extension);
  EXPECT_EQ(extension->parent, ObjectRef(camera));
  Ref<scene::Frame> frame = camera->CameraFrame();
  group->CloseDevices();
  EXPECT_TRUE(camera->IsReleased());
  EXPECT_FALSE(camera->CameraFrame());
  EXPECT_EQ(extension->terminated, 1);
  EXPECT_FALSE(camera->Extention->ExtentionObject);
  EXPECT_EQ(ErrorOf([&] { camera->Render(); }), 91);
  camera->ReleaseStep();  // once only
  EXPECT_EQ(extension->terminated, 1);
  camera->Run();  // a released camera still follows and runs its body
}

TEST_F(Camera, ShutdownReleasesAndTheLastReferenceTakesTheFrameAway) {
  const size_t before = Universe().GetChildren().size();
  {
    auto camera = CameraClass::Create();
    EXPECT_EQ(Universe().GetChildren().size(), before + 1);
  }
  EXPECT_EQ(Universe().GetChildren().size(), before);
  auto camera = CameraClass::Create();
  group->Shutdown();
  EXPECT_TRUE(camera->IsReleased());
}

TEST_F(Camera, NeedsAnOpenDisplay) {
  group->CloseDevices();
  EXPECT_TRUE(RaisesNaming(91, u"display", [] { CameraClass::Create(); }));
}

}  // namespace
}  // namespace kvx::test
