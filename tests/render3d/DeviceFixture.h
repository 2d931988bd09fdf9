// Devices opened on the headless window for the tests of the engine's 3D classes: the device
// group is the current one, so cameras, lights and models hear it close.
#pragma once

#include <gtest/gtest.h>

#include "devices/DeviceGroupClass.h"
#include "display/OutputDeviceClass_Display.h"
#include "platform/DeviceGroupBase.h"
#include "platform/scene/Device.h"
#include "platform/scene/Frame.h"
#include "platform/surface/Surface.h"

namespace kvx::test {

class DevicesOpen : public ::testing::Test {
 protected:
  void SetUp() override { Open(160, 120); }
  void TearDown() override {
    if (group) group->Shutdown();
    SetCurrentDeviceGroupBase(nullptr);
  }
  void Open(Long w, Long h) {
    if (!group) group = MakeRef<DeviceGroupClass>();
    SetCurrentDeviceGroupBase(group.Get());
    group->OpenDevices(u"KVX", w, h, 16, kFalse, kFalse);
    group->Display->Device3D()->SetThreadCount(1);
  }

 public:
  OutputDeviceClass_Display& Display() { return *group->Display; }
  scene::Frame& Universe() { return *Display().UniverseFrame(); }
  std::uint16_t Pixel(int x, int y) { return Display().BackBuffer->Row(y)[x]; }

  Ref<DeviceGroupClass> group;
};

}  // namespace kvx::test
