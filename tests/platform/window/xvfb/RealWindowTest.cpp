// A real SDL window on an X server of its own (Xvfb): a known pattern presented and read back
// from a capture of the X screen, and keys and clicks sent by xdotool arriving through the
// message pump with their virtual-key numbers and client positions. The suite starts Xvfb on
// a display number it picks itself (-displayfd), waits for it within a bounded time, and ends
// it afterwards; it skips when Xvfb, xdotool or ImageMagick's import is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/MessagePump.h"
#include "platform/surface/Color565.h"
#include "platform/surface/Picture.h"
#include "platform/surface/Surface.h"
#include "platform/window/Window.h"
#include "support/XvfbServer.h"

namespace kvx {
namespace {

class RealWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { x_.Start(); }
  static void TearDownTestSuite() { x_.Stop(); }

  void SetUp() override {
    if (x_.ToolsMissing()) GTEST_SKIP() << "Xvfb, xdotool or ImageMagick's import is not installed";
    ASSERT_TRUE(x_.Started()) << "Xvfb did not start";
    window_ = Window::Create(WindowBackendKind::Sdl);
    window_->SetCaption(u"KVX real window test");
    window_->SetClientSize(320, 200);
    window_->Center();
    window_->Show();
  }

  // Pumps messages until done() or 10 s have passed.
  void pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) MessagePump::ProcessPendingMessages();
  }

  // The X screen as a picture, also kept as a PNG beside the test binary.
  Picture capture() {
    const std::vector<Byte> bytes = x_.Capture(std::string(KVX_TEST_OUTPUT_DIR) + "/xvfb_capture.png");
    EXPECT_FALSE(bytes.empty());
    return Picture::Decode(bytes);
  }

  static inline test::XvfbSession x_;
  Ref<Window> window_;
  std::vector<Subscription> subs_;
};

// Four vertical bars of pure colours over the frame, a white square marking its corner.
Ref<Surface> testPattern() {
  Ref<Surface> s = Surface::CreateOffscreen(320, 200);
  const Long bars[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
  for (Long y = 0; y < 200; ++y)
    for (Long x = 0; x < 320; ++x) s->Row(y)[x] = Color565::FromPacked((x < 20 && y < 20) ? 0xFFFFFF : bars[x / 80]);
  return s;
}

TEST_F(RealWindowTest, PresentedPatternAppearsOnTheXScreen) {
  Ref<Surface> pattern = testPattern();
  const PixelRect client = window_->ClientRectOnScreen();
  ASSERT_EQ(client.Width(), 320);
  ASSERT_EQ(client.Height(), 200);
  auto matches = [&](const Picture& shot) {
    for (Long y = 5; y < 200; y += 10)
      for (Long x = 5; x < 320; x += 10) {
        const Long sx = client.left + x, sy = client.top + y;
        if (sx < 0 || sy < 0 || sx >= shot.Width() || sy >= shot.Height()) return false;
        if (!test::NearScreenColour(shot.At(sx, sy), Color565::ToPacked(pattern->Row(y)[x]))) return false;
      }
    return true;
  };
  // The window may need a few passes of the pump before X shows it; a bounded number of tries.
  bool ok = false;
  Picture shot;
  for (int attempt = 0; attempt < 20 && !ok; ++attempt) {
    MessagePump::ProcessPendingMessages();
    window_->Present(*pattern, PixelRect::OfSize(320, 200));
    shot = capture();
    ok = matches(shot);
  }
  EXPECT_TRUE(ok) << "the captured screen does not show the pattern at the client area (" << client.left << ", "
                  << client.top << "): found " << std::hex << shot.At(client.left + 100, client.top + 100);
  // What the renderer made of the frame reads back the same.
  Ref<Surface> back = window_->ReadClientArea();
  EXPECT_EQ(back->Row(100)[100], pattern->Row(100)[100]);
  EXPECT_EQ(back->Row(10)[10], Color565::FromPacked(0xFFFFFF));
}

TEST_F(RealWindowTest, KeysAndClicksFromXdotoolArriveWithVirtualKeysAndClientPositions) {
  std::vector<Long> downs, ups, typed;
  std::vector<std::pair<Long, std::pair<int, int>>> presses;
  int clicks = 0, doubleClicks = 0;
  subs_.push_back(window_->DblClick.Subscribe([&] { ++doubleClicks; }));
  subs_.push_back(window_->KeyDown.Subscribe([&](Long k, Long) { downs.push_back(k); }));
  subs_.push_back(window_->KeyUp.Subscribe([&](Long k, Long) { ups.push_back(k); }));
  subs_.push_back(window_->KeyPress.Subscribe([&](Long c) { typed.push_back(c); }));
  subs_.push_back(window_->MouseDown.Subscribe([&](Long b, Long, Single x, Single y) {
    presses.push_back({b, {static_cast<int>(x), static_cast<int>(y)}});
  }));
  subs_.push_back(window_->Click.Subscribe([&] { ++clicks; }));
  // Let the window be mapped and shown before input is aimed at it.
  Ref<Surface> pattern = testPattern();
  for (int i = 0; i < 5; ++i) {
    MessagePump::ProcessPendingMessages();
    window_->Present(*pattern, PixelRect::OfSize(320, 200));
  }
  const PixelRect client = window_->ClientRectOnScreen();
  // Focus by clicking into the window, then type.
  ASSERT_TRUE(x_.Xdotool("mousemove --sync " + std::to_string(client.left + 30) + " " +
                         std::to_string(client.top + 40) + " click 1"));
  pumpUntil([&] { return clicks >= 1; });
  ASSERT_TRUE(x_.Xdotool("key --delay 5 a 5 space Escape Return F1 Left shift+b"));
  ASSERT_TRUE(x_.Xdotool("mousemove --sync " + std::to_string(client.left + 250) + " " +
                         std::to_string(client.top + 150) + " click 3"));
  pumpUntil([&] { return presses.size() >= 2 && ups.size() >= 9; });
  // Two quick presses of the left button: a double click.
  ASSERT_TRUE(x_.Xdotool("mousemove --sync " + std::to_string(client.left + 100) + " " +
                         std::to_string(client.top + 100) + " click --repeat 2 --delay 40 1"));
  pumpUntil([&] { return doubleClicks >= 1 && presses.size() >= 4; });
  EXPECT_EQ(doubleClicks, 1);
  ASSERT_EQ(presses.size(), 4u);
  EXPECT_EQ(presses[3].second, std::make_pair(100, 100));
  presses.resize(2);

  const std::vector<Long> wantDowns = {65, 53, 32, 27, 13, 112, 37, 16, 66};
  EXPECT_EQ(downs, wantDowns);
  EXPECT_EQ(ups.size(), wantDowns.size());
  ASSERT_EQ(presses.size(), 2u);
  EXPECT_EQ(presses[0].first, 1);
  EXPECT_EQ(presses[0].second, std::make_pair(30, 40));
  EXPECT_EQ(presses[1].first, 2);  // the right button
  EXPECT_EQ(presses[1].second, std::make_pair(250, 150));
  // Typed characters: 'a', '5', ' ', then Escape and Enter as control characters, 'B'.
  const std::vector<Long> wantTyped = {'a', '5', ' ', 27, 13, 'B'};
  EXPECT_EQ(typed, wantTyped);
  // The pointer position is in screen pixels.
  Long px = 0, py = 0;
  window_->GetCursorPos(px, py);
  EXPECT_EQ(px, client.left + 100);
  EXPECT_EQ(py, client.top + 100);
}

}  // namespace
}  // namespace kvx
