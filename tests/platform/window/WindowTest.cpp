/*
 * Checks a window's geometry, event delivery and picture output, largely on the headless back end,
 * where sizes and borders are known numbers. The fixture makes a new window for each test; a test
 * subscribes handlers, posts events and runs the message pump, which is where the handlers are
 * called. Pixels travel from a Surface through Present and come back through ReadClientArea for
 * comparison. The later tests cover the translation of SDL keys, a round trip through the SDL
 * renderer and the rule that refuses a video driver that shows nothing.
 */
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <SDL2/SDL_keycode.h>

#include "core/Error.h"
#include "core/MessagePump.h"
#include "core/StringUtil.h"
#include "platform/surface/Color565.h"
#include "platform/surface/DrawingContext.h"
#include "platform/surface/Surface.h"
#include "platform/window/VirtualKeyMap.h"
#include "platform/window/internal/HeadlessWindowBackend.h"
#include "platform/window/internal/SdlWindowBackend.h"

#define KVX_WIDEN2(x) u##x
// Two steps are needed because ## pastes its argument unexpanded: used directly, KVX_WIDEN2 would
// give the name uKVX_TEST_DATA_DIR rather than the path literal with a u in front.
#define KVX_WIDEN(x) KVX_WIDEN2(x)
#define KVX_TEST_DATA_DIR_U KVX_WIDEN(KVX_TEST_DATA_DIR)

namespace kvx {
namespace {

using H = HeadlessWindowBackend;

// Members are destroyed in reverse order, so the subscriptions go before the window reference.
// Handlers capture locals of the test body by reference; do not run the pump after the body has
// ended, for instance in TearDown.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { window_ = Window::Create(); }
  Ref<Window> window_;
  std::vector<Subscription> subs_;
};

TEST_F(WindowTest, TheTestEnvironmentChoosesTheHeadlessBackEnd) {
  EXPECT_EQ(Window::DefaultBackend(), WindowBackendKind::Headless);
  EXPECT_EQ(window_->BackendKind(), WindowBackendKind::Headless);
}

TEST_F(WindowTest, StartsHiddenCentredWithA320By200ClientAreaAndAFixedBorder) {
  EXPECT_FALSE(window_->IsVisible());
  EXPECT_EQ(window_->ClientWidth(), 320);
  EXPECT_EQ(window_->ClientHeight(), 200);
  // Width and Height are the outer size: the client area plus a border on both sides, with the
  // caption added once, at the top. ClientRectOnScreen therefore starts one border in and one
  // border plus caption down.
  EXPECT_EQ(window_->Width(), 320 + 2 * H::kFixedBorder);
  EXPECT_EQ(window_->Height(), 200 + 2 * H::kFixedBorder + H::kCaption);
  // The headless screen is 1024 by 768. Each half is taken before subtracting, which matters for
  // an odd size: a height of 5 gives 384 - 2 = 382, while (768 - 5) / 2 would give 381.
  EXPECT_EQ(window_->Left(), 1024 / 2 - window_->Width() / 2);
  EXPECT_EQ(window_->Top(), 768 / 2 - window_->Height() / 2);
  const PixelRect client = window_->ClientRectOnScreen();
  EXPECT_EQ(client.left, window_->Left() + H::kFixedBorder);
  EXPECT_EQ(client.top, window_->Top() + H::kFixedBorder + H::kCaption);
  EXPECT_EQ(client.Width(), 320);
}

TEST_F(WindowTest, StylesChooseTheBorderAndVisibility) {
  // The client size is what stays fixed when the style changes; the outer size is worked out again
  // from the new border, down to exactly 100 by 50 for a popup.
  window_->SetClientSize(100, 50);
  window_->SetStyle(WindowStyle::Sizeable | WindowStyle::Visible);
  EXPECT_TRUE(window_->IsVisible());
  EXPECT_EQ(window_->Width(), 100 + 2 * H::kSizeableBorder);
  window_->SetStyle(WindowStyle::Popup | WindowStyle::Visible);
  EXPECT_EQ(window_->Width(), 100);
  EXPECT_EQ(window_->Height(), 50);
  EXPECT_EQ(window_->Style(), WindowStyle::Popup | WindowStyle::Visible);
  // Visibility is one bit of the style, so Hide must also clear it there and leave the other bits
  // as they were.
  window_->Hide();
  EXPECT_FALSE(window_->IsVisible());
  EXPECT_EQ(window_->Style(), WindowStyle::Popup);
  window_->SetTopmost(true);
  EXPECT_TRUE(window_->IsTopmost());
}

TEST_F(WindowTest, FullScreenTakesTheModeAndWindowedRestoresSizeAndPlace) {
  // Moving away from the centre first makes the last two checks meaningful: a return to windowed
  // mode that merely centred the window would not give 40 and 30.
  window_->Move(40, 30);
  window_->SetFullscreen(640, 480);
  EXPECT_TRUE(window_->IsFullscreen());
  EXPECT_EQ(window_->ClientWidth(), 640);
  EXPECT_EQ(window_->ScreenWidth(), 640);
  EXPECT_EQ(window_->ClientRectOnScreen(), (PixelRect{0, 0, 640, 480}));
  window_->SetWindowed();
  EXPECT_FALSE(window_->IsFullscreen());
  EXPECT_EQ(window_->ClientWidth(), 320);
  EXPECT_EQ(window_->Left(), 40);
  EXPECT_EQ(window_->Top(), 30);
}

TEST_F(WindowTest, IconComesFromAPictureFileOfAnyFormat) {
  // The leading u"" and the widened path join the plain literal after them into one UTF-16 string.
  window_->SetIconFromFile(String(u"" KVX_TEST_DATA_DIR_U "/pattern.ico"));
  EXPECT_EQ(window_->IconWidth(), 4);
  EXPECT_EQ(window_->IconHeight(), 3);
  try {
    window_->SetIconFromFile(u"/no/such\\icon.ico");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), ErrorNumber::FileNotFound);
  }
  EXPECT_THROW(window_->SetIconFromFile(String(u"" KVX_TEST_DATA_DIR_U "/../SurfaceTest.cpp")), Error);
  // Both failed loads must leave the earlier icon in place, so a new picture has to be decoded
  // before the old one is given up.
  EXPECT_EQ(window_->IconWidth(), 4);
}

TEST_F(WindowTest, CursorShowCountChangesByOnePerCall) {
  // The count belongs to the program, not to a window, so the test measures from whatever it
  // finds. The two calls with true bring it back to start for the tests that follow.
  const Long start = Window::CursorShowCount();
  EXPECT_EQ(Window::ShowCursor(false), start - 1);
  EXPECT_EQ(Window::ShowCursor(false), start - 2);
  EXPECT_EQ(Window::ShowCursor(true), start - 1);
  EXPECT_EQ(Window::ShowCursor(true), start);
}

TEST_F(WindowTest, PointerShapesOfTheStandardSetOnly) {
  // Accepted shapes are 0 to 15 and 99; the second loop tries the values just outside both.
  for (Long shape : {0, 1, 7, 11, 15, 99}) {
    window_->SetMousePointer(shape);
    EXPECT_EQ(window_->MousePointer(), shape);
  }
  for (Long shape : {-1, 16, 98, 100}) {
    try {
      window_->SetMousePointer(shape);
      ADD_FAILURE() << shape;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), Window::kInvalidPropertyValue);
    }
  }
  // A refused shape leaves the last accepted one in force.
  EXPECT_EQ(window_->MousePointer(), 99);
}

TEST_F(WindowTest, EventsArriveThroughTheMessagePumpInOrder) {
  std::vector<std::string> seen;
  subs_.push_back(window_->KeyDown.Subscribe(
      [&](Long k, Long s) { seen.push_back("down " + std::to_string(k) + "/" + std::to_string(s)); }));
  subs_.push_back(window_->KeyUp.Subscribe([&](Long k, Long) { seen.push_back("up " + std::to_string(k)); }));
  subs_.push_back(window_->KeyPress.Subscribe([&](Long c) { seen.push_back("press " + std::to_string(c)); }));
  // The coordinates are cast to int because std::to_string on a floating-point value would add
  // decimals, as in 12.000000.
  subs_.push_back(window_->MouseDown.Subscribe([&](Long b, Long, Single x, Single y) {
    seen.push_back("mdown " + std::to_string(b) + " " + std::to_string(static_cast<int>(x)) + "," +
                   std::to_string(static_cast<int>(y)));
  }));
  subs_.push_back(
      window_->MouseUp.Subscribe([&](Long b, Long, Single, Single) { seen.push_back("mup " + std::to_string(b)); }));
  subs_.push_back(window_->Click.Subscribe([&] { seen.push_back("click"); }));
  subs_.push_back(window_->DblClick.Subscribe([&] { seen.push_back("dblclick"); }));

  WindowEvent key = WindowEvent::Of(WindowEvent::Type::KeyDown);
  key.code = 65;
  key.shift = ShiftMask::Shift;
  window_->PostEvent(key);
  WindowEvent press = WindowEvent::Of(WindowEvent::Type::KeyPress);
  press.code = 'A';
  window_->PostEvent(press);
  // The event just posted is altered and posted again. The expected list still begins with "down
  // 65/1", which holds only if PostEvent queues a copy.
  key.type = WindowEvent::Type::KeyUp;
  window_->PostEvent(key);
  WindowEvent down = WindowEvent::Of(WindowEvent::Type::MouseDown);
  down.code = MouseButton::Right;
  down.x = 12;
  down.y = 34;
  window_->PostEvent(down);
  WindowEvent up = down;
  up.type = WindowEvent::Type::MouseUp;
  window_->PostEvent(up);
  window_->PostEvent(WindowEvent::Of(WindowEvent::Type::Click));
  window_->PostEvent(WindowEvent::Of(WindowEvent::Type::DblClick));
  EXPECT_TRUE(seen.empty());  // nothing before the pump runs
  MessagePump::ProcessPendingMessages();
  const std::vector<std::string> want = {"down 65/1", "press 65", "up 65",   "mdown 2 12,34",
                                         "mup 2",     "click",    "dblclick"};
  EXPECT_EQ(seen, want);
  seen.clear();
  MessagePump::ProcessPendingMessages();
  EXPECT_TRUE(seen.empty());  // each event once
}

TEST_F(WindowTest, MouseEventsPutThePointerAtTheirClientPositionInScreenPixels) {
  WindowEvent move = WindowEvent::Of(WindowEvent::Type::MouseMove);
  move.x = 7;
  move.y = 9;
  window_->PostEvent(move);
  Long x = 0, y = 0;
  // The pump has not run yet: the pointer position changes when the event is posted, not when its
  // handlers are called.
  window_->GetCursorPos(x, y);
  const PixelRect client = window_->ClientRectOnScreen();
  EXPECT_EQ(x, client.left + 7);
  EXPECT_EQ(y, client.top + 9);
}

TEST_F(WindowTest, UserResizeAndMoveChangeTheWindowBeforeTheirEvents) {
  // Empties the queue of what creating the window reported, so that the handlers below see just
  // the two posted events.
  MessagePump::ProcessPendingMessages();
  Long resizedTo = 0;
  Long movedTo = 0;
  // The handlers read the window rather than the event, so 640 and 15 are seen only if the window
  // takes its new state before the event is raised.
  subs_.push_back(window_->Resize.Subscribe([&] { resizedTo = window_->ClientWidth(); }));
  subs_.push_back(window_->Moved.Subscribe([&] { movedTo = window_->Left(); }));
  WindowEvent r = WindowEvent::Of(WindowEvent::Type::Resize);
  r.width = 640;
  r.height = 400;
  window_->PostEvent(r);
  WindowEvent m = WindowEvent::Of(WindowEvent::Type::Move);
  m.x = 15;
  m.y = 25;
  window_->PostEvent(m);
  MessagePump::ProcessPendingMessages();
  EXPECT_EQ(resizedTo, 640);
  EXPECT_EQ(movedTo, 15);
  EXPECT_EQ(window_->Top(), 25);
}

TEST_F(WindowTest, ChangesTheProgramMakesAreReportedLikeTheUsers) {
  MessagePump::ProcessPendingMessages();  // what creation and centring reported
  int resizes = 0, moves = 0;
  subs_.push_back(window_->Resize.Subscribe([&] { ++resizes; }));
  subs_.push_back(window_->Moved.Subscribe([&] { ++moves; }));
  window_->SetClientSize(400, 300);
  window_->SetClientSize(400, 300);  // no change, no report
  window_->Move(10, 10);
  MessagePump::ProcessPendingMessages();
  EXPECT_EQ(resizes, 1);
  EXPECT_EQ(moves, 1);
}

TEST_F(WindowTest, DroppedFilesArriveAsDragDropData) {
  Ref<DragDropData> got;
  // Starts at a value that is no shift mask, so a handler that did not run cannot pass for one
  // that received no modifier.
  Long shift = -1;
  subs_.push_back(window_->OLEDragDrop.Subscribe([&](const Ref<DragDropData>& d, Long s, Single, Single) {
    got = d;
    shift = s;
  }));
  WindowEvent drop = WindowEvent::Of(WindowEvent::Type::DragDrop);
  drop.files = {u"/tmp/a.bmp", u"/tmp/b c.x"};
  drop.shift = ShiftMask::Control;
  window_->PostEvent(drop);
  MessagePump::ProcessPendingMessages();
  ASSERT_TRUE(got);
  EXPECT_EQ(shift, ShiftMask::Control);
  EXPECT_EQ(got->FileCount(), 2);
  // Files are numbered from 1, so with two files both 0 and 3 are out of range and throw.
  EXPECT_EQ(got->File(2), u"/tmp/b c.x");
  EXPECT_EQ(got->GetFormat(DragDropData::kFilesFormat), kTrue);
  EXPECT_EQ(got->GetFormat(1), kFalse);
  EXPECT_THROW(got->File(3), Error);
  EXPECT_THROW(got->File(0), Error);
}

TEST_F(WindowTest, AHandlerMayDropTheLastReferenceToTheWindow) {
  bool ran = false;
  // A plain pointer, because a Ref held here would keep the window alive and defeat the test. It
  // must not be used once the pump has run.
  Window* raw = window_.Get();
  // The handler gives up its own subscription and then the last reference while it is being
  // called. The code that raises Click must therefore keep both the handler and the window alive
  // until the call returns.
  subs_.push_back(raw->Click.Subscribe([&] {
    ran = true;
    subs_.clear();  // the subscription held a reference too
    window_ = nullptr;
  }));
  raw->PostEvent(WindowEvent::Of(WindowEvent::Type::Click));
  // This second click is still waiting when the first one's handler lets the window go, so the
  // pump also has to cope with events left over from an ended window.
  raw->PostEvent(WindowEvent::Of(WindowEvent::Type::Click));
  MessagePump::ProcessPendingMessages();
  EXPECT_TRUE(ran);
  MessagePump::ProcessPendingMessages();  // the ended window is no longer a source
}

TEST_F(WindowTest, PresentStretchesTheFrameOverTheDestinationAndReadsBack) {
  window_->SetClientSize(8, 4);
  Ref<Surface> frame = Surface::CreateOffscreen(4, 2);
  for (Long y = 0; y < 2; ++y)
    for (Long x = 0; x < 4; ++x) frame->Row(y)[x] = static_cast<Surface::Pixel>(1 + x + 4 * y);
  window_->Present(*frame, PixelRect{0, 0, 8, 4});
  EXPECT_EQ(window_->PresentCount(), 1);
  Ref<Surface> shown = window_->ReadClientArea();
  ASSERT_EQ(shown->Width(), 8);
  for (Long y = 0; y < 4; ++y)
    for (Long x = 0; x < 8; ++x) EXPECT_EQ(shown->Row(y)[x], 1 + x / 2 + 4 * (y / 2));
  // A destination smaller than the client area leaves the rest black.
  window_->Present(*frame, PixelRect{2, 1, 6, 3});
  shown = window_->ReadClientArea();
  // The previous frame left 1 in this corner, so 0 shows that Present clears what lies outside the
  // destination. The 4 by 2 destination is the frame's own size: (2, 1) shows frame pixel (0, 0),
  // value 1, and (5, 2) shows (3, 1), value 1 + 3 + 4 = 8.
  EXPECT_EQ(shown->Row(0)[0], 0);
  EXPECT_EQ(shown->Row(1)[2], 1);
  EXPECT_EQ(shown->Row(2)[5], 8);
  EXPECT_EQ(shown->Row(3)[7], 0);
}

TEST_F(WindowTest, WindowContextHoldsWhatIsShownAndRefreshShowsWhatWasDrawn) {
  window_->SetClientSize(4, 4);
  Ref<Surface> frame = Surface::CreateOffscreen(4, 4);
  frame->Fill(0x1111);
  window_->Present(*frame, frame->Bounds());
  // The context works in packed colours and the surface in 16-bit ones, hence ToPacked for the
  // comparison and 0xFFFFFF coming back as 0xFFFF below.
  DrawingContext& dc = DrawingContext::FromHandle(window_->Hdc());
  EXPECT_EQ(dc.GetPixel(1, 1), Color565::ToPacked(0x1111));
  dc.SetPixelV(2, 2, 0xFFFFFF);
  window_->Refresh();
  EXPECT_EQ(window_->ReadClientArea()->Row(2)[2], 0xFFFF);
}

TEST(VirtualKeyMap, MapsSdlKeysToVirtualKeyNumbers) {
  // SDL names letter keys by their lower-case character, so SDLK_a is 97 and must become 65. Left
  // and right modifiers share one number, as do both Enter keys, but keypad digits keep their own
  // range, 96 to 105. A key without a counterpart gives 0.
  const struct {
    std::int32_t sdl;
    Long vk;
  } cases[] = {
      {SDLK_a, 65},
      {SDLK_z, 90},
      {SDLK_0, 48},
      {SDLK_9, 57},
      {SDLK_LEFT, 37},
      {SDLK_UP, 38},
      {SDLK_RIGHT, 39},
      {SDLK_DOWN, 40},
      {SDLK_SPACE, 32},
      {SDLK_ESCAPE, 27},
      {SDLK_RETURN, 13},
      {SDLK_KP_ENTER, 13},
      {SDLK_LSHIFT, 16},
      {SDLK_RSHIFT, 16},
      {SDLK_LCTRL, 17},
      {SDLK_RCTRL, 17},
      {SDLK_LALT, 18},
      {SDLK_RALT, 18},
      {SDLK_F1, 112},
      {SDLK_F12, 123},
      {SDLK_BACKSPACE, 8},
      {SDLK_TAB, 9},
      {SDLK_INSERT, 45},
      {SDLK_DELETE, 46},
      {SDLK_HOME, 36},
      {SDLK_END, 35},
      {SDLK_PAGEUP, 33},
      {SDLK_PAGEDOWN, 34},
      {SDLK_KP_0, 96},
      {SDLK_KP_9, 105},
      {SDLK_KP_PLUS, 107},
      {SDLK_SEMICOLON, 186},
      {SDLK_MINUS, 189},
      {SDLK_QUOTE, 222},
      {SDLK_PAUSE, 19},
      {SDLK_CAPSLOCK, 20},
      {SDLK_NUMLOCKCLEAR, 144},
      {SDLK_F13, 124},
      {SDLK_UNKNOWN, 0},
      {SDLK_AUDIOPLAY, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(VirtualKeyMap::FromSdlKey(c.sdl), c.vk) << c.sdl;
}

// The result is the character to report, or 0 for none. Control with a letter gives its place in
// the alphabet, 65 - 64 = 1 up to 90 - 64 = 26, with or without Shift; adding Alt cancels this.
// Enter and Escape give their own codes without Control.
TEST(VirtualKeyMap, KeysThatTypeControlCharacters) {
  EXPECT_EQ(VirtualKeyMap::ControlCharacter(13, 0), 13);
  EXPECT_EQ(VirtualKeyMap::ControlCharacter(27, ShiftMask::Shift), 27);
  EXPECT_EQ(VirtualKeyMap::ControlCharacter(65, ShiftMask::Control), 1);
  EXPECT_EQ(VirtualKeyMap::ControlCharacter(90, ShiftMask::Control | ShiftMask::Shift), 26);
  EXPECT_EQ(VirtualKeyMap::ControlCharacter(65, 0), 0);  // letters come as text instead
  EXPECT_EQ(VirtualKeyMap::ControlCharacter(65, ShiftMask::Control | ShiftMask::Alt), 0);
  EXPECT_EQ(VirtualKeyMap::ControlCharacter(37, ShiftMask::Control), 0);
}

}  // namespace
}  // namespace kvx

namespace kvx {
namespace {

// The SDL back end on SDL's dummy video driver (the test environment's): the upload of a
// frame with a padded pitch and the renderer's stretch, read back from the renderer.
TEST(SdlWindowOnDummyDriver, PresentsAndReadsBackThroughTheRenderer) {
  // The back end is named outright because the test environment's default is the headless one.
  Ref<Window> w = Window::Create(WindowBackendKind::Sdl);
  ASSERT_EQ(w->BackendKind(), WindowBackendKind::Sdl);
  w->SetClientSize(10, 6);
  EXPECT_EQ(w->ClientWidth(), 10);
  // The colours below differ from pixel to pixel, so a row read at the wrong pitch cannot match by
  // chance. They also fit their fields: x * 6 reaches 24 of 31 and y * 20 reaches 40 of 63.
  Ref<Surface> frame = Surface::CreateOffscreen(5, 3);  // pitch wider than 5 pixels
  for (Long y = 0; y < 3; ++y)
    for (Long x = 0; x < 5; ++x) frame->Row(y)[x] = Color565::FromFields(x * 6, y * 20, 31 - x * 6);
  w->Present(*frame, PixelRect{0, 0, 10, 6});
  Ref<Surface> shown = w->ReadClientArea();
  for (Long y = 0; y < 6; ++y)
    for (Long x = 0; x < 10; ++x) EXPECT_EQ(shown->Row(y)[x], frame->Row(y / 2)[x / 2]) << x << "," << y;
  w->SetCaption(u"KVX \u00e9");
  EXPECT_EQ(w->Caption(), u"KVX \u00e9");
  w->SetIcon(*frame);
  EXPECT_EQ(w->IconWidth(), 5);
}

}  // namespace
}  // namespace kvx

namespace kvx {
namespace {

TEST(SdlWindowDriver, OnlyADriverThatShowsNothingAndWasNotAskedForIsRefused) {
  // Refusal needs a driver that shows nothing and is absent from the comma-separated list asked
  // for. Names are compared whole, so "off" does not ask for "offscreen", but without regard to
  // case, and an empty entry in the list is passed over. A driver that does show windows is
  // accepted even when another was asked for.
  const struct {
    const char* driver;
    const char* asked;
    bool refused;
  } cases[] = {
      {"offscreen", "", true},
      {"dummy", "", true},
      {"offscreen", "x11", true},
      {"offscreen", "off", true},
      {"offscreen", "offscreen", false},
      {"DUMMY", "dummy", false},
      {"offscreen", "x11,offscreen", false},
      {"dummy", "wayland,,dummy", false},
      {"x11", "", false},
      {"wayland", "", false},
      {"KMSDRM", "x11", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SdlWindowBackend::ShowsNothingUnasked(c.driver, c.asked), c.refused) << c.driver << " / " << c.asked;
  }
}

// A variable of the environment unset for a test, and put back as it was.
class UnsetVariable {
 public:
  explicit UnsetVariable(const char* name) : name_(name) {
    // The value is copied before unsetenv, since the pointer from getenv may no longer be valid
    // once the environment changes.
    if (const char* v = std::getenv(name)) value_ = v;
    unsetenv(name);
  }
  ~UnsetVariable() {
    if (value_) setenv(name_, value_->c_str(), 1);
  }
  // A copy would put the variable back a second time, possibly while another object still needs it
  // unset.
  UnsetVariable(const UnsetVariable&) = delete;
  UnsetVariable& operator=(const UnsetVariable&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  // Empty when the variable was not set at all, in which case the destructor leaves it unset. A
  // variable set to an empty string is held as such and restored.
  std::optional<std::string> value_;
};

TEST(SdlWindowDriver, WithNoDisplayAndNoDriverAskedForTheWindowIsRefusedNamingTheCause) {
  // These must exist before the window is created and last to the end of the test. As locals they
  // restore the environment on each way out, including the early return and the skip.
  UnsetVariable display("DISPLAY"), wayland("WAYLAND_DISPLAY"), driver("SDL_VIDEODRIVER");
  String why;
  try {
    Window::Create(WindowBackendKind::Sdl);
    ADD_FAILURE() << "a window that shows nothing was made";
    // Without a refusal there is no message, so the checks on its text are left out.
    return;
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 5);
    why = e.Description();
  }
  // Where SDL finds no driver at all it says so itself; there is no fallback to refuse.
  if (why.find(u"did not start") != String::npos) GTEST_SKIP() << ToUtf8(why);
  // The text has to give both the reason and the variable to look at, so that a user without a
  // display can tell what to set.
  EXPECT_NE(why.find(u"shows nothing"), String::npos) << ToUtf8(why);
  EXPECT_NE(why.find(u"DISPLAY"), String::npos) << ToUtf8(why);
}

}  // namespace
}  // namespace kvx
