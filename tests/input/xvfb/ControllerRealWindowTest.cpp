// A controller driven by a real keyboard: the device group opens a real SDL window on an X
// server of the test's own (Xvfb), xdotool holds down the key a controller button watches,
// and the engine's cycles turn the held key into one ButtonTriggered and its release into one
// ButtonUnTriggered, however often X repeats the key while it is held. Skips when Xvfb or
// xdotool is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "devices/DeviceGroupClass.h"
#include "display/OutputDeviceClass_Display.h"
#include "input/ControllerButtonClass.h"
#include "input/ControllerClass.h"
#include "input/InputDeviceClass_Keyboard.h"
#include "input/InputDeviceClass_Mouse.h"
#include "runtime/EngineDeviceClass.h"
#include "runtime/GlobalsClass.h"
#include "support/XvfbServer.h"

namespace kvx {
namespace {

using test::findTool;
using test::run;
using test::XServer;

constexpr Long kSpace = 32;

class ControllerRealWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb_ = findTool("Xvfb");
    xdotool_ = findTool("xdotool");
    if (xvfb_.empty() || xdotool_.empty()) return;
    server_ = new XServer;
    if (!server_->Start(xvfb_)) return;
    setenv("DISPLAY", server_->Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("KVX_WINDOW", "sdl", 1);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    if (xvfb_.empty() || xdotool_.empty()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    ASSERT_TRUE(server_ && !server_->Display().empty()) << "Xvfb did not start";
    engine_ = Globals().CreateEngine();
    engine_->DeviceGroup->OpenDevices(u"Controller", 320, 200, 16, kFalse, kFalse);
  }
  void TearDown() override {
    if (engine_) engine_->Shutdown();
  }

  // Runs engine cycles (each presenting a frame) until done() or 10 s have passed; then
  // `extra` more cycles, so that events still on their way arrive.
  void cycleUntil(const std::function<bool()>& done, int extra) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) cycle();
    for (int i = 0; i < extra; ++i) cycle();
  }
  void cycle() {
    engine_->Run();
    engine_->DeviceGroup->Display->Flip(kTrue);
  }

  static inline std::string xvfb_, xdotool_;
  static inline XServer* server_ = nullptr;
  Ref<EngineDeviceClass> engine_;
};

TEST_F(ControllerRealWindowTest, HeldKeyTriggersItsButtonOnce) {
  Ref<ControllerClass> controller = MakeRef<ControllerClass>();
  controller->CreateButtons(2);
  controller->GetButtons(1)->Setup(kTrue, kSpace);  // once per press
  controller->GetButtons(2)->Setup(kTrue, 65);      // a key nobody presses
  int triggered = 0;
  int untriggered = 0;
  int others = 0;
  auto t = controller->ButtonTriggered.Subscribe(
      [&](Ref<ControllerButtonClass>& b) { (b.Get() == controller->GetButtons(1).Get() ? triggered : others) += 1; });
  auto u = controller->ButtonUnTriggered.Subscribe(
      [&](Ref<ControllerButtonClass>& b) { (b.Get() == controller->GetButtons(1).Get() ? untriggered : others) += 1; });
  Ref<InputDeviceClass_Keyboard> keyboard = engine_->DeviceGroup->Keyboard;
  Ref<InputDeviceClass_Mouse> mouse = engine_->DeviceGroup->Mouse;
  ASSERT_TRUE(keyboard && mouse);

  // Let the window be mapped, then focus it with a click into its client area.
  for (int i = 0; i < 5; ++i) cycle();
  const RectClass& client = *engine_->DeviceGroup->Display->InterfaceWindowRect;
  ASSERT_TRUE(run(xdotool_ + " mousemove --sync " + std::to_string(client.Left + 40) + " " +
                  std::to_string(client.Top + 30) + " click 1"));
  cycleUntil([&] { return mouse->Clicked != kvxMouseButtonConstants::MouseButton_None; }, 2);

  // Held across many cycles (and the X server's key repeats).
  ASSERT_TRUE(run(xdotool_ + " keydown space"));
  cycleUntil([&] { return keyboard->GetKeyState(kSpace) != kFalse; }, 0);
  ASSERT_EQ(keyboard->GetKeyState(kSpace), kTrue) << "the key press never arrived";
  const auto holdUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
  int heldCycles = 0;
  while (std::chrono::steady_clock::now() < holdUntil) {
    cycle();
    ++heldCycles;
  }
  EXPECT_GT(heldCycles, 10);
  EXPECT_EQ(triggered, 1);
  EXPECT_EQ(untriggered, 0);
  EXPECT_EQ(controller->GetButtons(1)->Pressed, kTrue);

  ASSERT_TRUE(run(xdotool_ + " keyup space"));
  cycleUntil([&] { return keyboard->GetKeyState(kSpace) == kFalse; }, 3);
  EXPECT_EQ(triggered, 1);
  EXPECT_EQ(untriggered, 1);
  EXPECT_EQ(others, 0);
  EXPECT_EQ(controller->GetButtons(1)->Pressed, kFalse);
}

}  // namespace
}  // namespace kvx
