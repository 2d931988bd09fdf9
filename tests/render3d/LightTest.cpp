// Lights: creation defaults, the colour rule, types, following the body, and release.
#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "ModelTestSupport.h"
#include "display/ImageClass.h"
#include "geometry/ColorClass.h"
#include "render3d/LightClass.h"
#include "render3d/ModelClass.h"

namespace kvx::test {
namespace {

using Light = DevicesOpen;

TEST_F(Light, NewLightIsAParallelPointLightInItsOwnFrame) {
  auto light = MakeRef<LightClass>();
  EXPECT_EQ(light->LightType(), LT_PARALLELPOINT);
  EXPECT_EQ(light->Brightness(), 1.0f);
  EXPECT_EQ(light->Red(), 150.0f);
  ASSERT_TRUE(light->SceneLight());
  EXPECT_EQ(light->SceneLight()->GetType(), scene::LightType::ParallelPoint);
  // The default red of 150 at brightness 1 reaches the scene light as 150 / 256 = 0.5859375.
  EXPECT_FLOAT_EQ(light->SceneLight()->GetColor().x, 0.5859375f);
  // The cone angles are in radians: pi/4 (45 degrees) for the umbra and pi/3 (60 degrees) for the
  // penumbra.
  EXPECT_FLOAT_EQ(light->SceneLight()->GetUmbra(), 0.7853982f);
  EXPECT_FLOAT_EQ(light->SceneLight()->GetPenumbra(), 1.0471976f);
  // The body carries the light's frame, a child of the universe frame.
  const Ref<scene::Frame>& frame = light->Body->D3DFrame;
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->GetParent(), &Universe());
  // Asserted rather than expected, because the next line indexes the first element.
  ASSERT_EQ(frame->GetLights().size(), 1u);
  EXPECT_EQ(frame->GetLights()[0], light->SceneLight());
}

TEST_F(Light, ColourIsEachComponentOver256TimesBrightness) {
  struct Case {
    Single red, green, blue, brightness;
    float r, g, b;
  };
  // Each expected value is component / 256 * brightness: in the first row green is 150 / 256 * 2 =
  // 1.171875.
  const Case cases[] = {
      {128, 150, 150, 2, 1.0f, 1.171875f, 1.171875f},  // brightness 2 with red 128 is full red
      {256, 0, 64, 1, 1.0f, 0.0f, 0.25f},              // 256 is exactly full strength
      {512, 300, 0, 1, 2.0f, 1.171875f, 0.0f},         // past full is passed on unclamped
      {100, 100, 100, 0, 0, 0, 0},                     // brightness 0 is dark
      {255, 255, 255, 1, 255 / 256.0f, 255 / 256.0f, 255 / 256.0f},
  };
  for (const Case& c : cases) {
    auto light = MakeRef<LightClass>();
    light->LetBrightness(c.brightness);
    light->LetRed(c.red);
    light->LetGreen(c.green);
    light->LetBlue(c.blue);
    const scene::Vec3 color = light->SceneLight()->GetColor();
    EXPECT_FLOAT_EQ(color.x, c.r) << c.red;
    EXPECT_FLOAT_EQ(color.y, c.g) << c.green;
    EXPECT_FLOAT_EQ(color.z, c.b) << c.blue;
    // The properties hand back the numbers that were set; the scaling and the brightness show only
    // in the scene light's colour.
    EXPECT_EQ(light->Red(), c.red);
    EXPECT_EQ(light->Brightness(), c.brightness);
  }
  // By name, through the property procedures.
  auto light = MakeRef<LightClass>();
  light->LetProperty(u"Red", Variant(64.0f));
  EXPECT_FLOAT_EQ(light->SceneLight()->GetColor().x, 0.25f);
  EXPECT_EQ(light->GetProperty(u"Red").ToSingle(), 64.0f);
}

TEST_F(Light, TypeFollowsTheSameNumbering) {
  auto light = MakeRef<LightClass>();
  // LT_PARALLELPOINT comes last on purpose: it is the type the light must still have after the
  // refused value below.
  for (auto t : {LT_AMBIENT, LT_POINT, LT_SPOT, LT_DIRECTIONAL, LT_PARALLELPOINT}) {
    light->LetLightType(t);
    EXPECT_EQ(light->LightType(), t);
    EXPECT_EQ(static_cast<int>(light->SceneLight()->GetType()), static_cast<int>(t));
  }
  // 5 lies outside the five types, so the setter must raise error 9 and leave the type as it was.
  EXPECT_EQ(ErrorOf([&] { light->LetLightType(static_cast<kvxLightTypeConstants>(5)); }), 9);
  EXPECT_EQ(light->LightType(), LT_PARALLELPOINT);
}

TEST_F(Light, FrameFollowsTheBody) {
  auto light = MakeRef<LightClass>();
  light->Body->Position->SetProperties(10, 20, 30);
  light->Body->Orientation->SetProperties(180, 0, 0);  // straight down
  light->Body->UpdateD3DFrame();
  const scene::Frame& frame = *light->Body->D3DFrame;
  // The axes are permuted between body and scene: the body's (x, y, z) arrives as the frame's (y,
  // z, x), so (10, 20, 30) becomes (20, 30, 10).
  EXPECT_EQ(frame.GetPosition(&Universe()), (scene::Vec3{20, 30, 10}));
  scene::Vec3 dir, up;
  frame.GetOrientation(&Universe(), dir, up);
  EXPECT_NEAR(dir.y, -1, 1e-5f);  // a directional or spot light shines along it
}

TEST_F(Light, DeviceGroupShutdownReleasesTheLightAndItsFrame) {
  auto light = MakeRef<LightClass>();
  // A counted reference of the test's own, not an alias of the body's member: it keeps the frame
  // alive once the body lets go, so its light list can still be read.
  Ref<scene::Frame> frame = light->Body->D3DFrame;
  // The fixture's TearDown calls Shutdown again on the same group, so a second call has to be
  // harmless.
  group->Shutdown();
  EXPECT_FALSE(light->SceneLight());
  EXPECT_FALSE(light->Body->D3DFrame);
  EXPECT_TRUE(frame->GetLights().empty());
  light->LetRed(10);  // a released light keeps its values
  EXPECT_EQ(light->Red(), 10.0f);
}

TEST_F(Light, LastReferenceTakesTheFrameOutOfTheScene) {
  // Counted relative to the start, so the test doesn't depend on what else the universe frame
  // holds.
  size_t before = Universe().GetChildren().size();
  {
    auto light = MakeRef<LightClass>();
    EXPECT_EQ(Universe().GetChildren().size(), before + 1);
  }
  EXPECT_EQ(Universe().GetChildren().size(), before);
}

TEST_F(Light, NeedsAnOpenDisplay) {
  // Only the devices close; the group stays the current one, so creating a light fails for want of
  // a display, with error 91.
  group->CloseDevices();
  EXPECT_TRUE(RaisesNaming(91, u"display", [] { MakeRef<LightClass>(); }));
}

}  // namespace
}  // namespace kvx::test

namespace kvx::test {
namespace {

using ModelWithDevices = DevicesOpen;

TEST_F(ModelWithDevices, DeviceGroupShutdownReleasesTheModel) {
  auto model = MakeRef<ModelClass>();
  auto image = MakeRef<ImageClass>();
  image->CreateBlank(4, 4);
  image->LockTexture();
  // The group and the test both hold the image, so it outlives the emptying of the group and its
  // texture can be checked afterwards.
  model->TextureGroup->Add(image);
  group->Shutdown();
  EXPECT_FALSE(model->MeshBuilder);
  EXPECT_EQ(model->TextureGroup->Count, 0);
  EXPECT_FALSE(image->D3DTexture);
  // With the mesh builder gone, asking for the polygon count must raise error 91 rather than
  // return a number.
  EXPECT_EQ(ErrorOf([&] { model->PolygonCount(); }), 91);
}

}  // namespace
}  // namespace kvx::test
