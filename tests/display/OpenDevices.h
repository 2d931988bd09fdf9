// A device group opened on the headless window for the tests of the display classes, and
// small readers of the back buffer.
#pragma once

#include <gtest/gtest.h>

#include "core/MessagePump.h"
#include "devices/DeviceGroupClass.h"
#include "display/OutputDeviceClass_Display.h"
#include "display/internal/DisplayControl.h"
#include "platform/surface/Color565.h"
#include "platform/surface/Surface.h"
#include "platform/window/Window.h"
#include "platform/window/WindowEvent.h"

namespace kvx::test {

class OpenDevices : public ::testing::Test {
 protected:
  void SetUp() override { Open(320, 200); }
  void TearDown() override {
    if (group) group->Shutdown();
  }
  void Open(Long w, Long h, Boolean fullscreen = kFalse, Boolean sizeable = kFalse) {
    if (!group) group = MakeRef<DeviceGroupClass>();
    group->OpenDevices(u"Environment", w, h, 16, fullscreen, sizeable);
  }
  OutputDeviceClass_Display& Display() { return *group->Display; }
  Surface& Back() { return *group->Display->BackBuffer; }
  Surface::Pixel At(Long x, Long y) { return Back().Row(y)[x]; }
  // Packed colour of a back-buffer pixel.
  Long ColorAt(Long x, Long y) { return Color565::ToPacked(At(x, y)); }

  // An event of the display's window as the user would cause it, delivered at once.
  void Post(WindowEvent::Type type, Long code = 0, Single x = 0, Single y = 0) {
    WindowEvent e = WindowEvent::Of(type);
    e.code = code;
    e.x = x;
    e.y = y;
    DisplayControl::FormWindow(*group->Display)->PostEvent(e);
    MessagePump::ProcessPendingMessages();
  }

  Ref<DeviceGroupClass> group;
};

}  // namespace kvx::test
