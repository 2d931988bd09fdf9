// The device group's display in a real SDL window on an X server of its own: keys, a drag
// and a double click sent by xdotool reach the keyboard and the mouse through the display
// window, a capture of the X screen shows the frame Flip presented, and a sizeable window
// resized by xdotool scales the pointer back to resolution pixels, and a click on a
// hotspot sets its Clicked. Skips when Xvfb, xdotool
// or ImageMagick's import is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "containers/ObjectGroupClass.h"
#include "core/MessagePump.h"
#include "devices/DeviceGroupClass.h"
#include "display/HotSpotClass.h"
#include "display/HotSpotDeviceClass.h"
#include "display/OutputDeviceClass_Display.h"
#include "display/ViewportClass.h"
#include "display/internal/DisplayControl.h"
#include "geometry/RectClass.h"
#include "input/InputDeviceClass_Keyboard.h"
#include "input/InputDeviceClass_Mouse.h"
#include "platform/surface/Color565.h"
#include "platform/surface/Picture.h"
#include "platform/surface/Surface.h"
#include "platform/window/Window.h"
#include "support/XvfbServer.h"

namespace kvx {
namespace {

class DeviceGroupWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    x_.Start();
    setenv("KVX_WINDOW", "sdl", 1);
    setenv("KVX_AUDIO", "null", 0);
  }
  static void TearDownTestSuite() { x_.Stop(); }

  void SetUp() override {
    if (x_.ToolsMissing()) GTEST_SKIP() << "Xvfb, xdotool or ImageMagick's import is not installed";
    ASSERT_TRUE(x_.Started()) << "Xvfb did not start";
  }
  void TearDown() override {
    subs_.clear();
    if (group_) group_->Shutdown();
  }

  void Open(Boolean sizeable) {
    group_ = MakeRef<DeviceGroupClass>();
    group_->OpenDevices(u"Environment", 320, 200, 16, kFalse, sizeable);
    ASSERT_EQ(DisplayControl::FormWindow(*group_->Display)->BackendKind(), WindowBackendKind::Sdl);
    // Let the window be mapped and shown before input is aimed at it.
    for (int i = 0; i < 10; ++i) {
      MessagePump::ProcessPendingMessages();
      group_->Display->Flip();
    }
    // A click into the window gives it the focus and shows that input reaches it.
    ASSERT_TRUE(Xdo("mousemove --sync " + At(30, 40) + " click 1"));
    ASSERT_TRUE(CycleUntil([&] { return group_->Mouse->Clicked == kvxMouseButtonConstants::MouseButton_Left; }));
    group_->Update();
  }
  OutputDeviceClass_Display& Display() { return *group_->Display; }
  PixelRect Client() { return DisplayControl::FormWindow(Display())->ClientRectOnScreen(); }
  std::string At(Long x, Long y) {
    const PixelRect c = Client();
    return std::to_string(c.left + x) + " " + std::to_string(c.top + y);
  }
  // Pumps and flips (which samples the pointer) until done() or 10 s have passed.
  bool CycleUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      MessagePump::ProcessPendingMessages();
      Display().Flip();
      if (perCycle_) perCycle_();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  Picture Capture() {
    const std::vector<Byte> bytes = x_.Capture(std::string(KVX_TEST_OUTPUT_DIR) + "/device_group_capture.png");
    EXPECT_FALSE(bytes.empty());
    return Picture::Decode(bytes);
  }
  bool Xdo(const std::string& args) { return x_.Xdotool(args); }

  static inline test::XvfbSession x_;
  Ref<DeviceGroupClass> group_;
  std::vector<Subscription> subs_;
  std::function<void()> perCycle_;  // what the game's cycle does besides pumping and flipping
};

TEST_F(DeviceGroupWindow, KeysArriveOncePerPressWithShiftAsAModifier) {
  Open(kFalse);
  InputDeviceClass_Keyboard& k = *group_->Keyboard;
  std::vector<Long> downs, ups;
  subs_.push_back(k.KeyDown.Subscribe([&](Long& key) { downs.push_back(key); }));
  subs_.push_back(k.KeyUp.Subscribe([&](Long& key) { ups.push_back(key); }));
  // A key held over many cycles raises one KeyDown. The hold stays under the X server's
  // autorepeat delay (660 ms): X reports repeats as release-press pairs, which SDL folds
  // into repeats only by their timestamps, and that folding is not what this test is about
  // (the headless suite covers repeats).
  ASSERT_TRUE(Xdo("keydown a"));
  ASSERT_TRUE(CycleUntil([&] { return k.GetKeyState(65) != kFalse; }));
  const auto hold = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  while (std::chrono::steady_clock::now() < hold) CycleUntil([] { return true; });
  ASSERT_TRUE(Xdo("keyup a"));
  ASSERT_TRUE(CycleUntil([&] { return k.GetKeyState(65) == kFalse; }));
  EXPECT_EQ(downs, (std::vector<Long>{65}));
  EXPECT_EQ(ups, (std::vector<Long>{65}));
  // Shift held while b is typed.
  bool shiftSeen = false;
  subs_.push_back(k.KeyDown.Subscribe([&](Long& key) {
    if (key == 66) shiftSeen = k.ControlKey_ShiftDown() != kFalse;
  }));
  ASSERT_TRUE(Xdo("key --delay 20 shift+b"));
  ASSERT_TRUE(CycleUntil([&] { return ups.size() >= 3; }));
  EXPECT_EQ(downs, (std::vector<Long>{65, 16, 66}));
  EXPECT_TRUE(shiftSeen);
  EXPECT_EQ(k.ControlKey_ShiftDown(), kFalse);
  EXPECT_EQ(k.CharacterPressed, u"B");
}

TEST_F(DeviceGroupWindow, ADragWithButtonOneGivesItsRectangleAndADoubleClickArrives) {
  Open(kFalse);
  InputDeviceClass_Mouse& m = *group_->Mouse;
  ASSERT_TRUE(Xdo("mousemove --sync " + At(50, 60) + " mousedown 1"));
  ASSERT_TRUE(CycleUntil([&] { return m.GetButtonState(1) != kFalse; }));
  ASSERT_TRUE(Xdo("mousemove --sync " + At(150, 120)));
  ASSERT_TRUE(CycleUntil([&] { return m.X == 150 && m.Y == 120; }))
      << m.X << ", " << m.Y << " iwr " << Display().InterfaceWindowRect->Left << ", "
      << Display().InterfaceWindowRect->Top << " client " << Client().left << ", " << Client().top;
  EXPECT_EQ(m.DragState, kvxDragStates::DragState_Dragging);
  EXPECT_EQ(m.DragButton, kvxMouseButtonConstants::MouseButton_Left);
  EXPECT_EQ(m.DragRect->Left, 50);
  EXPECT_EQ(m.DragRect->Top, 60);
  EXPECT_EQ(m.DragRect->Right, 150);
  EXPECT_EQ(m.DragRect->Bottom, 120);
  ASSERT_TRUE(Xdo("mouseup 1"));
  ASSERT_TRUE(CycleUntil([&] { return m.GetButtonState(1) == kFalse; }));
  ASSERT_TRUE(Xdo("mousemove --sync " + At(200, 100) + " click --repeat 2 --delay 40 1"));
  EXPECT_TRUE(CycleUntil([&] { return m.DoubleClicked == kvxMouseButtonConstants::MouseButton_Left; }));
}

TEST_F(DeviceGroupWindow, TheScreenShowsTheFrameFlipPresented) {
  Open(kFalse);
  Surface& back = *Display().BackBuffer;
  const Long bars[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
  auto paint = [&] {
    for (Long y = 0; y < 200; ++y)
      for (Long x = 0; x < 320; ++x) back.Row(y)[x] = Color565::FromPacked(bars[x / 80]);
  };
  bool ok = false;
  Picture shot;
  const PixelRect c = Client();
  for (int attempt = 0; attempt < 20 && !ok; ++attempt) {
    paint();
    Display().Flip(kTrue);  // presented, then cleared: the screen keeps what was presented
    MessagePump::ProcessPendingMessages();
    shot = Capture();
    ok = true;
    for (Long y = 5; y < 200 && ok; y += 20)
      for (Long x = 5; x < 320 && ok; x += 20)
        ok = test::NearScreenColour(shot.At(c.left + x, c.top + y), bars[x / 80]);
  }
  EXPECT_TRUE(ok) << "the capture does not show the presented bars at (" << c.left << ", " << c.top << ")";
  EXPECT_EQ(back.Row(100)[100], 0);  // the back buffer was cleared after presenting
}

TEST_F(DeviceGroupWindow, AResizedSizeableWindowScalesThePointerBackToResolutionPixels) {
  Open(kTrue);
  Window& w = *DisplayControl::FormWindow(Display());
  ASSERT_TRUE(Xdo("search --sync --name '^Environment$' windowsize --sync 640 400"));
  ASSERT_TRUE(CycleUntil([&] { return w.ClientWidth() == 640 && w.ClientHeight() == 400; }))
      << w.ClientWidth() << " x " << w.ClientHeight();
  InputDeviceClass_Mouse& m = *group_->Mouse;
  ASSERT_TRUE(Xdo("mousemove --sync " + At(300, 200)));
  EXPECT_TRUE(CycleUntil([&] { return m.X == 150 && m.Y == 100; })) << m.X << ", " << m.Y;
  ASSERT_TRUE(Xdo("mousemove --sync " + At(638, 398)));
  EXPECT_TRUE(CycleUntil([&] { return m.X == 319 && m.Y == 199; })) << m.X << ", " << m.Y;
}

TEST_F(DeviceGroupWindow, AClickOnAHotspotSetsItsClicked) {
  Open(kFalse);
  auto viewport = MakeRef<ViewportClass>();
  viewport->ViewportRect->SetProperties(50, 150, 100, 250);
  auto hotspot = MakeRef<HotSpotClass>();
  hotspot->HotspotRect->SetProperties(10, 40, 10, 60);  // screen (110, 60) to (160, 90)
  viewport->HotspotDevice->HotspotGroup->Add(hotspot);
  auto other = MakeRef<HotSpotClass>();
  other->HotspotRect->SetProperties(70, 90, 100, 140);
  viewport->HotspotDevice->HotspotGroup->Add(other);
  perCycle_ = [&] { viewport->HotspotDevice->Run(); };
  ASSERT_TRUE(Xdo("mousemove --sync " + At(130, 75)));
  ASSERT_TRUE(CycleUntil([&] { return hotspot->MouseOver != kFalse; }));
  // Hotspots read the buttons once a cycle: a press and its release must fall in different
  // cycles for the hotspot to see the button held over it.
  ASSERT_TRUE(Xdo("mousedown 1"));
  ASSERT_TRUE(CycleUntil([&] { return hotspot->MouseDown != kFalse; }));
  EXPECT_EQ(hotspot->Clicked, kFalse);
  ASSERT_TRUE(Xdo("mouseup 1"));
  EXPECT_TRUE(CycleUntil([&] { return hotspot->Clicked != kFalse; }));
  EXPECT_EQ(other->Clicked, kFalse);
  EXPECT_EQ(viewport->HotspotDevice->HotspotInFocus.Get(), hotspot.Get());
  perCycle_ = nullptr;
}

}  // namespace
}  // namespace kvx
