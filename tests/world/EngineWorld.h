// A whole engine with its devices open on the headless window and entities made from
// templates whose visual sets show boxes: the world the cameras and rays of a game see.
#pragma once

#include <gtest/gtest.h>

#include "devices/DeviceGroupClass.h"
#include "display/ImageClass.h"
#include "geometry/ColorClass.h"
#include "display/OutputDeviceClass_Display.h"
#include "geometry/RectClass.h"
#include "platform/scene/Device.h"
#include "platform/surface/Surface.h"
#include "render3d/ModelClass.h"
#include "runtime/EngineDeviceClass.h"
#include "runtime/GlobalsClass.h"
#include "visuals/VisualSetBaseClass.h"
#include "visuals/VisualSetFrameClass.h"
#include "visuals/VisualSetStateClass.h"
#include "world/EntityBaseClass.h"
#include "world/PlayerClass.h"
#include "world/EntityInstanceClass.h"
#include "world/EnvironmentClass.h"

namespace kvx::test {

class EngineWorld : public ::testing::Test {
 public:
  void SetUp() override { OpenWorld(160, 120); }
  void TearDown() override {
    if (engine) engine->Shutdown();
    engine = nullptr;
  }
  void OpenWorld(Long w, Long h) {
    engine = Globals().CreateEngine();
    engine->DeviceGroup->OpenDevices(u"KVX", w, h, 16, kFalse, kFalse);
    Display().Device3D()->SetThreadCount(1);
    env = engine->Environment;
  }
  OutputDeviceClass_Display& Display() { return *engine->DeviceGroup->Display; }
  std::uint16_t Pixel(int x, int y) { return Display().BackBuffer->Row(y)[x]; }

  // A template whose one frame shows a box of the given half size, coloured (0..1 scale).
  Ref<EntityBaseClass> BoxTemplate(Long half, Long r, Long g, Long b) {
    auto base = MakeRef<EntityBaseClass>();
    auto set = base->VisualSet.Get();
    auto model = set->CreateNewState()->CreateNewFrame()->Model.Get();
    AddBox(*model, half, r, g, b);
    return base;
  }
  static void AddBox(ModelClass& model, Long half, Long r, Long g, Long b) {
    auto image = MakeRef<ImageClass>();  // MakeCube takes its texture size from the ceiling image
    image->CreateBlank(16, 16, MakeRef<ColorClass>(255, 255, 255));
    model.TextureGroup->Add(image);
    auto rect = MakeRef<RectClass>();
    rect->Left = rect->Top = rect->Floor = -half;
    rect->Right = rect->Bottom = rect->Ceiling = half;
    model.MakeCube(rect, 1, kFalse, 1, 0, 0, 0, 0, 0);
    for (Long i = 0; i < model.PolygonCount(); ++i)
      model.MeshBuilder->GetFace(i)->SetColorRGB(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
  }
  Ref<EntityInstanceClass> Place(const Ref<EntityBaseClass>& base, Single x, Single y, Single z) {
    auto e = env->CreateEntity(nullptr, base);
    e->Body->Position->SetProperties(x, y, z);
    e->Body->UpdateD3DFrame();
    return e;
  }

  Ref<EngineDeviceClass> engine;
  Ref<EnvironmentClass> env;
};

}  // namespace kvx::test
