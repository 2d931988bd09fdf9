// Cameras in the environment's cycle: run every cycle, rendered only while on, destroyed
// through their release step.
#include <gtest/gtest.h>

#include "EngineWorld.h"
#include "platform/scene/Frame.h"
#include "world/CameraClass.h"

namespace kvx::test {
namespace {

using CameraWorld = EngineWorld;

TEST_F(CameraWorld, CameraThatIsOffIsRunButNotRendered) {
  Display().Device3D()->SetQuality(true, false, 1);
  auto car = Place(BoxTemplate(20, 1, 0, 0), 0, -200, 0);
  auto camera = RefCast<CameraClass>(env->CreateCamera());
  camera->FollowBody = car->Body;
  camera->FollowRelativePosition->SetProperties(0, -200, 0);  // 200 behind it, facing the same way
  camera->IsOn = kFalse;
  Display().BackBuffer->Fill(0x001F);
  env->Run();
  env->UpdateScene();
  env->RenderAllCameras();
  EXPECT_NEAR(camera->Body->Position->Y, 0, 1e-3);  // it followed
  EXPECT_EQ(Pixel(80, 60), 0x001F);                // and drew nothing
  camera->IsOn = kTrue;
  env->RenderAllCameras();
  EXPECT_EQ(Pixel(80, 60), 0xF800);  // on, it shows the car ahead
}

TEST_F(CameraWorld, DestroyCameraReleasesIt) {
  auto camera = RefCast<CameraClass>(env->CreateCamera());
  scene::Frame* universe = Display().UniverseFrame().Get();
  const size_t withCamera = universe->GetChildren().size();
  env->DestroyCamera(camera);
  EXPECT_TRUE(camera->IsReleased());
  EXPECT_EQ(universe->GetChildren().size(), withCamera - 1);
  EXPECT_EQ(env->CameraGroup->Count, 0);
}

}  // namespace
}  // namespace kvx::test
