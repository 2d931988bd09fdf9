/*
 * Drives an opened display and checks what comes out of it: pixels on the surfaces, window
 * geometry, mouse and keyboard state, raised events and error numbers. Input is simulated by
 * posting events to the window, which the message pump delivers, while the pointer position and a
 * pending window move are picked up by Flip, so a test has to pump or flip before it checks.
 * Drawing goes to the back buffer, and Flip carries it to the primary surface and the window.
 * Opening again makes a new display object, so a reference to the display taken before Open must
 * not be used for the one opened after it.
 */
#include "display/OutputDeviceClass_Display.h"
#include "display/internal/DisplayControl.h"

#include <gtest/gtest.h>

#include <vector>

#include "OpenDevices.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/MessagePump.h"
#include "core/StringUtil.h"
#include "core/Variant.h"
#include "display/ImageClass.h"
#include "display/ViewportClass.h"
#include "geometry/ColorClass.h"
#include "geometry/RectClass.h"
#include "input/InputDeviceClass_Keyboard.h"
#include "input/InputDeviceClass_Mouse.h"
#include "platform/scene/Device.h"
#include "platform/scene/Frame.h"
#include "platform/scene/Viewport.h"
#include "platform/surface/DrawingContext.h"
#include "platform/window/DragDropData.h"
#include "platform/window/Window.h"
#include "support/ErrorOf.h"

namespace kvx {
namespace {

using DisplayDevice = test::OpenDevices;

// The fixture has already opened a 320 by 200 window when a test body starts, so these checks need
// no Open of their own.
TEST_F(DisplayDevice, WindowedOpenCentresAClientAreaOfExactlyTheResolution) {
  Window& w = *DisplayControl::FormWindow(Display());
  EXPECT_EQ(w.ClientWidth(), 320);
  EXPECT_EQ(w.ClientHeight(), 200);
  // Left * 2 + Width equals the screen width only when the margins on both sides are the same, so
  // this states the centring without a division that could hide a leftover pixel.
  EXPECT_EQ(w.Left() * 2 + w.Width(), w.ScreenWidth());
  EXPECT_EQ(w.Top() * 2 + w.Height(), w.ScreenHeight());
  const RectClass& iwr = *Display().InterfaceWindowRect;
  // The interface rectangle is in screen coordinates and excludes title bar and borders, whereas
  // the viewport rectangle below starts at 0, 0 in resolution pixels.
  const PixelRect client = w.ClientRectOnScreen();
  EXPECT_EQ(iwr.Left, client.left);
  EXPECT_EQ(iwr.Top, client.top);
  EXPECT_EQ(iwr.Right, client.right);
  EXPECT_EQ(iwr.Bottom, client.bottom);
  EXPECT_EQ(Display().ResolutionMidX, 160);
  EXPECT_EQ(Display().ResolutionMidY, 100);
  const RectClass& v = *Display().ScreenViewport->ViewportRect;
  EXPECT_EQ(v.Left, 0);
  EXPECT_EQ(v.Top, 0);
  EXPECT_EQ(v.Right, 320);
  EXPECT_EQ(v.Bottom, 200);
}

TEST_F(DisplayDevice, HalfResolutionRoundsHalvesToEven) {
  // Each row is width, height and expected middle X. 321 gives 160.5 and goes down to 160, 323
  // gives 161.5 and goes up to 162, and 1 gives 0.5 and goes to 0; plain truncation would fail on
  // 323 and rounding halves up would fail on 321.
  const Long cases[][3] = {{321, 201, 160}, {323, 203, 162}, {2, 1, 1}, {1, 3, 0}};
  for (const auto& c : cases) {
    Open(c[0], c[1]);
    EXPECT_EQ(Display().ResolutionMidX, c[2]) << c[0];
  }
  Open(323, 203);
  EXPECT_EQ(Display().ResolutionMidY, 102);  // 101.5 goes to the even 102
}

TEST_F(DisplayDevice, OpenMakesTheSceneObjectsAndFlatShading) {
  OutputDeviceClass_Display& d = Display();
  ASSERT_TRUE(d.Device3D());
  ASSERT_TRUE(d.UniverseFrame());
  ASSERT_TRUE(d.RayFrame());
  // The ray frame hangs below the universe frame, which is the root and so has no parent.
  EXPECT_EQ(d.RayFrame()->GetParent(), d.UniverseFrame().Get());
  EXPECT_EQ(d.UniverseFrame()->GetParent(), nullptr);
  EXPECT_EQ(d.Device3D()->GetWidth(), 320);
  EXPECT_EQ(d.Device3D()->GetShade(), scene::ShadeMode::Flat);
  EXPECT_TRUE(d.Device3D()->GetSolidFill());
  EXPECT_TRUE(d.Device3D()->GetLightsOn());
  EXPECT_FALSE(d.Device3D()->GetDither());
  Ref<scene::Frame> universe;
  d.GetUniverseD3DFrame(universe);
  EXPECT_EQ(universe.Get(), d.UniverseFrame().Get());
  // The background starts black.
  ASSERT_TRUE(d.BackgroundSurface());
  // Row 199, column 319 is the last pixel of a 320 by 200 surface, so the read also depends on the
  // surface having the full resolution.
  EXPECT_EQ(d.BackgroundSurface()->Row(199)[319], 0);
}

TEST_F(DisplayDevice, EveryRenderModeMapsToItsShadingAndOthersAreRefused) {
  const struct {
    kvxRenderModeConstants mode;
    int shade;
  } cases[] = {{kvxRenderModeConstants::RM_FLAT, scene::ShadeMode::Flat},
               {kvxRenderModeConstants::RM_GOURAUD, scene::ShadeMode::Gouraud},
               {kvxRenderModeConstants::RM_PHONG, scene::ShadeMode::Best}};
  // The order of the rows matters to the second half of the test: the last one leaves the device
  // at Best, which is the value the refused modes must not disturb.
  for (const auto& c : cases) {
    Display().SetRender3DMode(c.mode);
    EXPECT_EQ(Display().Device3D()->GetShade(), c.shade);
  }
  // The values 0, 4 and -1 match none of the three constants. A call that returns normally reaches
  // ADD_FAILURE, so a silently accepted mode is reported as well as a wrong error number.
  for (Long bad : {0, 4, -1}) {
    try {
      Display().SetRender3DMode(static_cast<kvxRenderModeConstants>(bad));
      ADD_FAILURE() << bad;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 5);
    }
    EXPECT_EQ(Display().Device3D()->GetShade(), scene::ShadeMode::Best);  // unchanged
  }
}

TEST_F(DisplayDevice, FramesPerSecondCountsTheFlipsOfTheLastWholeSecond) {
  double now = 1000;
  // The fake clock is installed before Open because the flips made while opening already take part
  // in the count. The lambda reads the local variable by reference, so each later assignment to it
  // moves the time.
  Clock::SetSourceForTesting([&] { return now; });
  Open(320, 200);
  // The first flip inside the open already counts a completed second.
  EXPECT_EQ(Display().FramesPerSecond, 1);
  // Nine steps of 0.05 bring the clock to 1000.45, less than a second after the opening, so the
  // published rate stays as it was while the counter goes up.
  for (int i = 0; i < 9; ++i) {
    now += 0.05;
    Display().Flip();
  }
  EXPECT_EQ(Display().FramesPerSecond, 1);  // the second is not over yet
  now = 1001.5;
  Display().Flip();
  // The counter restarts at 1 with the flip that ends a second and counts on to the flip
  // that ends the next: open's two, the nine above and this one.
  EXPECT_EQ(Display().FramesPerSecond, 12);
  now = 1002.6;
  Display().Flip();
  // The flip at 1001.5 restarted the counter at 1 and the flip at 1002.6, 1.1 seconds later, makes
  // it 2 and publishes it.
  EXPECT_EQ(Display().FramesPerSecond, 2);
  // The installed source refers to a local variable of this test, so it has to be removed before
  // the test returns; a later clock reading would otherwise use a dead variable.
  Clock::SetSourceForTesting({});
}

TEST_F(DisplayDevice, FlipPresentsTheBackBufferAndClearsItOnlyWhenAsked) {
  // Packed colours keep red in the low byte, so 0x00FF00 is the green background and 0x0000FF the
  // red picture. Channels of 0 or 255 survive the trip through 16-bit pixels unchanged, which is
  // why exact comparison works.
  Display().SetBackgroundColor(0x00FF00);
  Back().Fill(Color565::FromPacked(0x0000FF));
  // With kFalse the picture is presented and also stays in the back buffer; with kTrue further
  // down, the back buffer is filled with the background colour, checked in the middle and at two
  // opposite corners.
  Display().Flip(kFalse);
  Ref<Surface> shown = DisplayControl::FormWindow(Display())->ReadClientArea();
  EXPECT_EQ(Color565::ToPacked(shown->Row(100)[160]), 0x0000FF);
  EXPECT_EQ(ColorAt(160, 100), 0x0000FF);
  Display().Flip(kTrue);
  EXPECT_EQ(ColorAt(160, 100), 0x00FF00);
  EXPECT_EQ(ColorAt(0, 0), 0x00FF00);
  EXPECT_EQ(ColorAt(319, 199), 0x00FF00);
}

TEST_F(DisplayDevice, FullScreenFlipsThePrimaryWithItsAttachedBackBuffer) {
  Open(320, 200, kTrue);
  OutputDeviceClass_Display& d = Display();
  EXPECT_EQ(d.Primarybuffer->Kind(), SurfaceKind::FlippingPrimary);
  // In full screen the back buffer is not a separate surface: it is the very object attached to
  // the primary, so both references must point to the same address.
  EXPECT_EQ(d.BackBuffer.Get(), d.Primarybuffer->GetAttachedSurface().Get());
  EXPECT_TRUE(DisplayControl::FormWindow(d)->IsFullscreen());
  const RectClass& iwr = *d.InterfaceWindowRect;
  // A full screen client area begins at the screen's corner, so the interface rectangle runs from
  // 0 to the resolution instead of following a centred window.
  EXPECT_EQ(iwr.Left, 0);
  EXPECT_EQ(iwr.Right, 320);
  Back().Fill(Color565::FromPacked(0xFF0000));
  d.Flip();
  EXPECT_EQ(Color565::ToPacked(d.Primarybuffer->Row(5)[5]), 0xFF0000);
  // Back to a window: the old style returns and the window is no longer full screen.
  Open(320, 200, kFalse);
  EXPECT_FALSE(DisplayControl::FormWindow(Display())->IsFullscreen());
  EXPECT_EQ(Display().Primarybuffer->Kind(), SurfaceKind::WindowedPrimary);
}

TEST_F(DisplayDevice, FullScreenShowsEveryFrameThe3DDeviceRenders) {
  Open(320, 200, kTrue);
  OutputDeviceClass_Display& d = Display();
  auto view = MakeRef<scene::Viewport>(d.Device3D(), d.RayFrame(), 0, 0, 320, 200);
  // Scene backgrounds as 0xRRGGBB, read back as packed R + 256 G + 65536 B.
  const struct {
    std::uint32_t rgb;
    Long packed;
  } frames[] = {{0xFF0000, 0x0000FF}, {0x00FF00, 0x00FF00}, {0x0000FF, 0xFF0000}, {0xFFFFFF, 0xFFFFFF}};
  // The scene takes red in the high byte and the packed form has it in the low byte, so the red
  // and blue rows would expose swapped channels; green and white look the same in both orders.
  for (const auto& f : frames) {
    d.UniverseFrame()->SetSceneBackground(f.rgb);
    view->Clear();
    view->Render(*d.UniverseFrame());
    // The picture is read from the primary and from the window after this flip, since the kTrue
    // argument wipes the rendered frame from the back buffer.
    d.Flip(kTrue);
    EXPECT_EQ(Color565::ToPacked(d.Primarybuffer->Row(100)[160]), f.packed) << std::hex << f.rgb;
    EXPECT_EQ(Color565::ToPacked(DisplayControl::FormWindow(d)->ReadClientArea()->Row(100)[160]), f.packed);
    EXPECT_EQ(ColorAt(160, 100), 0);  // the back buffer, cleared from the black background
  }
}

TEST_F(DisplayDevice, PointerSamplingClampsToTheResolution) {
  Window& w = *DisplayControl::FormWindow(Display());
  const PixelRect c = w.ClientRectOnScreen();
  // Each row gives a screen position and the resolution pixel expected for it. The lower limit is
  // 1, not 0, and the upper limit is the resolution minus 1, so client offset 0 becomes 1 and
  // offset 320 becomes 319. The axes are clamped separately: offset (900, 5) gives (319, 5).
  const struct {
    Long cx, cy, x, y;
  } cases[] = {
      {c.left + 100, c.top + 50, 100, 50},   {c.left, c.top, 1, 1},
      {c.left - 30, c.top - 9, 1, 1},        {c.left + 319, c.top + 199, 319, 199},
      {c.left + 320, c.top + 200, 319, 199}, {c.left + 900, c.top + 5, 319, 5},
  };
  for (const auto& k : cases) {
    w.SetCursorPos(k.cx, k.cy);
    // Moving the cursor alone does not change the mouse object; the position is sampled, converted
    // and clamped during Flip.
    Display().Flip();
    EXPECT_EQ(group->Mouse->X, k.x) << k.cx - c.left;
    EXPECT_EQ(group->Mouse->Y, k.y) << k.cy - c.top;
  }
}

TEST_F(DisplayDevice, DragStartsOnlyOutsideTheThresholdSquareWhileTheButtonIsHeld) {
  Window& w = *DisplayControl::FormWindow(Display());
  const PixelRect c = w.ClientRectOnScreen();
  InputDeviceClass_Mouse& m = *group->Mouse;
  // A drag needs more than 5 pixels on at least one axis. The axes are judged separately and not
  // as a distance: (5, -5) is about 7 pixels away in a straight line and still starts nothing,
  // while (6, 0) does.
  const struct {
    Long dx, dy;
    bool drags;
  } cases[] = {{4, 0, false}, {5, 0, false}, {6, 0, true},  {-6, 0, true},
               {0, 5, false}, {0, 6, true},  {0, -6, true}, {5, -5, false}};
  for (const auto& k : cases) {
    // The mouse object is shared by all rows, so its drag fields are reset first; otherwise a drag
    // begun in an earlier row could pass for one begun in this row.
    m.DragState = kvxDragStates::DragState_NoDrag;
    m.DragButton = kvxMouseButtonConstants::MouseButton_None;
    Post(WindowEvent::Type::MouseDown, 1, 100, 100);
    w.SetCursorPos(c.left + 100 + k.dx, c.top + 100 + k.dy);
    Display().Flip();
    EXPECT_EQ(m.DragState == kvxDragStates::DragState_Dragging, k.drags) << k.dx << "," << k.dy;
    EXPECT_EQ(m.DragButton == kvxMouseButtonConstants::MouseButton_Left, k.drags);
    Post(WindowEvent::Type::MouseUp, 1);
  }
  // A released button starts no drag however far the pointer goes.
  m.DragState = kvxDragStates::DragState_NoDrag;
  // The pointer is now 100 pixels right of and 50 below the last press, far over the threshold, so
  // only the released button can keep the drag from starting.
  w.SetCursorPos(c.left + 200, c.top + 150);
  Display().Flip();
  EXPECT_EQ(m.DragState, kvxDragStates::DragState_NoDrag);
}

TEST_F(DisplayDevice, ASizeableWindowStretchesThePictureAndScalesTheMouseBack) {
  Open(320, 200, kFalse, kTrue);
  Window& w = *DisplayControl::FormWindow(Display());
  EXPECT_TRUE((w.Style() & WindowStyle::ThickFrame) != 0);
  int resizes = 0;
  Subscription s = Display().Resize.Subscribe([&] { ++resizes; });
  // Doubling both sides gives a scale of exactly 2, so client positions halve into resolution
  // pixels: 300 becomes 150 and 101 becomes 50.5.
  WindowEvent resize = WindowEvent::Of(WindowEvent::Type::Resize);
  resize.width = 640;
  resize.height = 400;
  w.PostEvent(resize);
  MessagePump::ProcessPendingMessages();
  EXPECT_EQ(resizes, 1);
  EXPECT_EQ(w.ClientWidth(), 640);
  // The client corner is read after the resize has been delivered, since every position below is
  // an offset from where the client area lies now.
  const PixelRect c = w.ClientRectOnScreen();
  EXPECT_EQ(Display().InterfaceWindowRect->Right - Display().InterfaceWindowRect->Left, 640);
  w.SetCursorPos(c.left + 300, c.top + 101);
  Back().Fill(0);
  Back().Row(50)[150] = Color565::FromPacked(0xFFFFFF);
  Display().Flip();
  EXPECT_EQ(group->Mouse->X, 150);
  EXPECT_EQ(group->Mouse->Y, 50);  // 50.5 rounds to the even 50
  // The picture fills the larger client area: pixel (150, 50) covers client (300..301, 100..101).
  Ref<Surface> shown = w.ReadClientArea();
  EXPECT_EQ(Color565::ToPacked(shown->Row(101)[301]), 0xFFFFFF);
  // Client row 99 belongs to picture row 49, which is black, so this pins the upper edge of the
  // stretched pixel.
  EXPECT_EQ(Color565::ToPacked(shown->Row(99)[301]), 0);
  // A press is scaled too: the drag rectangle's anchor is in resolution pixels.
  Post(WindowEvent::Type::MouseDown, 1, 200, 100);
  // The press at client X 200 lies at resolution X 100 and the pointer at 214 lies at 107.
  w.SetCursorPos(c.left + 200 + 14, c.top + 100);
  Display().Flip();
  EXPECT_EQ(group->Mouse->DragState, kvxDragStates::DragState_Dragging);  // 7 resolution pixels
}

TEST_F(DisplayDevice, WindowClicksAndButtonsReachTheMouse) {
  Window& w = *DisplayControl::FormWindow(Display());
  InputDeviceClass_Mouse& m = *group->Mouse;
  // The window's button number is not always the mouse object's: a reported 4 is stored as button
  // 3, while 1 to 3 keep their value.
  const struct { Long reported, button; } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 3}};
  for (const auto& k : cases) {
    Post(WindowEvent::Type::MouseDown, k.reported);
    EXPECT_EQ(m.GetButtonState(k.button), kTrue);
    EXPECT_EQ(static_cast<Long>(m.LastDown), k.button);
    // Click and DblClick are posted with no button number, yet Clicked and DoubleClicked must name
    // the button pressed just before, so the sequence of press, click and release matters here.
    w.PostEvent(WindowEvent::Of(WindowEvent::Type::Click));
    w.PostEvent(WindowEvent::Of(WindowEvent::Type::DblClick));
    Post(WindowEvent::Type::MouseUp, k.reported);
    EXPECT_EQ(m.GetButtonState(k.button), kFalse);
    EXPECT_EQ(static_cast<Long>(m.Clicked), k.button);
    EXPECT_EQ(static_cast<Long>(m.DoubleClicked), k.button);
  }
}

TEST_F(DisplayDevice, TheCursorImageIsDrawnWithItsOriginAtThePointer) {
  Window& w = *DisplayControl::FormWindow(Display());
  const PixelRect c = w.ClientRectOnScreen();
  auto cursor = MakeRef<ImageClass>();
  cursor->CreateBlank(3, 3, MakeRef<ColorClass>(255, 255, 255));
  // The origin is the pixel of the picture that lands on the pointer. With origin (1, 1) and the
  // pointer at (50, 60), the 3 by 3 picture covers X 49 to 51 and Y 59 to 61.
  cursor->OriginX = 1;
  cursor->OriginY = 1;
  Display().MouseCursor = cursor;
  w.SetCursorPos(c.left + 50, c.top + 60);
  Display().Flip();
  // The scan covers 5 by 5 pixels, one more on each side than the picture, so a cursor drawn too
  // large or shifted by one pixel fails too. The cursor can be read from the back buffer because a
  // Flip without an argument does not clear it.
  for (Long y = 58; y <= 62; ++y)
    for (Long x = 48; x <= 52; ++x) {
      const bool inside = x >= 49 && x <= 51 && y >= 59 && y <= 61;
      EXPECT_EQ(ColorAt(x, y), inside ? 0xFFFFFF : 0) << x << "," << y;
    }
}

// Every operation of the display, by name, as a game reaches it.
struct DisplayOperation {
  // Points to a string literal, so copies of the struct may share it without owning it.
  const char16_t* member;
  enum Kind { Call, Get, Let } kind;
  std::vector<Variant> args;  // the value for a let
};

// Each call builds a new list with its own rectangle and source surface, so one pass over the
// operations cannot hand changed arguments to the next.
std::vector<DisplayOperation> EveryDisplayOperation() {
  auto rect = MakeRef<RectClass>();
  rect->SetProperties(0, 4, 0, 4);
  Ref<Surface> source = Surface::CreateOffscreen(4, 4);
  using K = DisplayOperation;
  // The order counts when the list is run on an open display: CloseDraw comes after OpenDraw, so
  // the drawing context is given back before GetScreenshot and FXBlt work with the back buffer.
  // Flip appears twice to cover the call with and without its optional argument.
  return {
      {u"SetRender3DMode", K::Call, {Long{1}}},
      {u"Clear", K::Call, {}},
      {u"Flip", K::Call, {}},
      {u"Flip", K::Call, {kTrue}},
      {u"SetBackgroundColor", K::Call, {Long{0x00FF00}}},
      {u"OpenDraw", K::Call, {}},
      {u"CloseDraw", K::Call, {}},
      {u"CenterWindow", K::Call, {}},
      {u"LoadIcon", K::Call, {String(u"")}},
      {u"GetScreenshot", K::Call, {rect}},
      {u"CopyScreenshotToDC", K::Call, {Long{0}}},
      {u"Show", K::Call, {}},
      {u"Hide", K::Call, {}},
      {u"SetWindowDimensions", K::Call, {Long{64}, Long{48}}},
      {u"FXBlt", K::Call, {Long{0}, Long{0}, source, rect}},
      {u"GetUniverseD3DFrame", K::Call, {Variant(nullptr)}},
      {u"MousePointer", K::Get, {}},
      {u"MousePointer", K::Let, {Long{2}}},
      {u"Sizeable", K::Get, {}},
      {u"Sizeable", K::Let, {kTrue}},
      {u"Caption", K::Get, {}},
      {u"Caption", K::Let, {String(u"Old")}},
      {u"hdc", K::Get, {}},
      {u"hWnd", K::Get, {}},
      {u"CursorVisible", K::Get, {}},
      {u"CursorVisible", K::Let, {kFalse}},
  };
}

// Goes through the by-name entry points rather than the C++ methods, so the name lookup is tested
// along with the operation. Values returned by a call or a get are dropped, as callers only look
// at the error. A let entry must carry its value as the first argument.
void Perform(OutputDeviceClass_Display& d, DisplayOperation& op) {
  switch (op.kind) {
    case DisplayOperation::Call:
      d.Invoke(op.member, op.args);
      break;
    case DisplayOperation::Get:
      d.GetProperty(op.member);
      break;
    case DisplayOperation::Let:
      d.LetProperty(op.member, op.args[0]);
      break;
  }
}

TEST_F(DisplayDevice, EveryOperationOfADisplayThatIsNotOpenFailsWithError91) {
  // A display closed with its group, one kept from an earlier opening while the group is
  // open again (the group makes a new display at each opening), and one never opened.
  Ref<OutputDeviceClass_Display> closed = group->Display;
  // The reference taken above keeps the display object alive after the group lets go of it, which
  // is what makes calls on a closed display possible at all.
  group->CloseDevices();
  Ref<OutputDeviceClass_Display> earlier = closed;
  Open(320, 200);
  Ref<OutputDeviceClass_Display> current = group->Display;
  ASSERT_NE(current.Get(), earlier.Get());
  // The count is compared with its value at this point and not with a fixed number, because it
  // belongs to the whole process.
  const Long cursorCount = Window::CursorShowCount();
  const struct {
    const char* what;
    Ref<OutputDeviceClass_Display> display;
  } displays[] = {{"kept from an earlier opening", earlier}, {"never opened", MakeRef<OutputDeviceClass_Display>()}};
  for (const auto& k : displays) {
    for (DisplayOperation& op : EveryDisplayOperation()) {
      // ErrorOf gives the number of the error raised, or 0 when there is none, so one failing
      // operation is reported by name and the loop goes on with the next.
      EXPECT_EQ(test::ErrorOf([&] { Perform(*k.display, op); }), 91)
          << k.what << ": " << ToUtf8(op.member) << (op.kind == DisplayOperation::Let ? " let" : "");
    }
  }
  // None of it reached the open display, its window or the process's cursor.
  EXPECT_EQ(Window::CursorShowCount(), cursorCount);
  // These checks mirror the list: a leaked Clear after SetBackgroundColor would leave a green
  // pixel here, the caption let would leave "Old", Hide would make the window invisible and
  // OpenDraw would leave a context handle other than 0.
  EXPECT_EQ(current->BackgroundSurface()->Row(0)[0], 0);
  EXPECT_EQ(DisplayControl::FormWindow(*current)->Caption(), u"Environment");
  EXPECT_TRUE(DisplayControl::FormWindow(*current)->IsVisible());
  EXPECT_EQ(current->BackbufferDC, 0);
  // The open display itself takes every one of them.
  for (DisplayOperation& op : EveryDisplayOperation()) {
    // Wrapping the names in string views compares their characters; comparing the pointers would
    // only compare addresses.
    if (std::u16string_view(op.member) == u"CopyScreenshotToDC" || std::u16string_view(op.member) == u"LoadIcon")
      continue;  // they need a real context and file
    EXPECT_EQ(test::ErrorOf([&] { Perform(*current, op); }), 0) << ToUtf8(op.member);
  }
}

TEST_F(DisplayDevice, AHandlerThatClosesTheDevicesEndsTheStepThatRaisedItsEvent) {
  const struct {
    const char* what;
    // A plain function pointer that picks the event from a display. The lambdas below capture
    // nothing, so they convert to it, and their explicit reference return type avoids copying the
    // event.
    Event<>& (*event)(OutputDeviceClass_Display&);
    WindowEvent::Type cause;
  } cases[] = {
      // The window moved: the next Flip raises Move before it presents.
      {"Move", [](OutputDeviceClass_Display& d) -> Event<>& { return d.Move; }, WindowEvent::Type::Move},
      // The window was resized: raised from the message pump, before the mouse scale is kept.
      {"Resize", [](OutputDeviceClass_Display& d) -> Event<>& { return d.Resize; }, WindowEvent::Type::Resize},
  };
  for (const auto& k : cases) {
    // The handler of the preceding row has closed the devices, so each row opens them again and
    // works on a new display.
    Open(320, 200);
    // This reference must outlive the handler: CloseDevices drops the group's own one, and the
    // display is still in the middle of its step and is examined afterwards.
    Ref<OutputDeviceClass_Display> d = group->Display;
    auto cursor = MakeRef<ImageClass>();
    cursor->CreateBlank(3, 3, MakeRef<ColorClass>(255, 255, 255));
    d->MouseCursor = cursor;
    int raised = 0;
    Subscription s = k.event(*d).Subscribe([&] {
      ++raised;
      group->CloseDevices();
    });
    // One event serves both rows: a move uses x and y, a resize uses width and height.
    WindowEvent e = WindowEvent::Of(k.cause);
    e.x = 40;
    e.y = 30;
    e.width = 400;
    e.height = 300;
    DisplayControl::FormWindow(*d)->PostEvent(e);
    MessagePump::ProcessPendingMessages();
    // Resize has been raised by the pump already, and a Flip on the closed display would then end
    // in error 91. Move is still pending at this point and needs the Flip to raise it.
    if (raised == 0) d->Flip(kTrue);
    EXPECT_EQ(raised, 1) << k.what;
    EXPECT_EQ(group->DeviceGroupOpen, kFalse) << k.what;
    EXPECT_FALSE(d->IsOpen()) << k.what;
    EXPECT_EQ(test::ErrorOf([&] { d->Flip(); }), 91) << k.what;
  }
}

TEST_F(DisplayDevice, OpenDrawHandsOutTheBackBufferContextUntilCloseDraw) {
  EXPECT_EQ(Display().BackbufferDC, 0);
  Display().OpenDraw();
  ASSERT_NE(Display().BackbufferDC, 0);
  auto red = MakeRef<ColorClass>(255, 0, 0);
  red->DrawToPixel(7, 8, Display().BackbufferDC);
  EXPECT_EQ(ColorAt(7, 8), 0x0000FF);
  // The handle is saved because CloseDraw sets BackbufferDC to 0; drawing with the saved value
  // must then fail, which shows that the context itself has ended and not just the field.
  const Long handle = Display().BackbufferDC;
  Display().CloseDraw();
  EXPECT_EQ(Display().BackbufferDC, 0);
  EXPECT_THROW(red->DrawToPixel(7, 8, handle), Error);
}

TEST_F(DisplayDevice, ScreenshotIsACopyOfASectionOfTheBackBuffer) {
  Back().Row(20)[30] = Color565::FromPacked(0x00FFFF);
  auto r = MakeRef<RectClass>();
  // The arguments are top, bottom, left and right, with bottom and right exclusive. The section is
  // therefore 40 - 30 = 10 wide and 30 - 20 = 10 high, and back buffer pixel (30, 20) becomes
  // pixel (0, 0) of the picture.
  r->SetProperties(20, 30, 30, 40);
  Ref<ImageClass> shot = Display().GetScreenshot(r);
  EXPECT_EQ(shot->Width, 10);
  EXPECT_EQ(shot->Height, 10);
  EXPECT_EQ(Color565::ToPacked(shot->DXSurface->Row(0)[0]), 0x00FFFF);
  // Wiping the source pixel tells a real copy from a picture that merely shares the back buffer's
  // memory.
  Back().Row(20)[30] = 0;
  EXPECT_EQ(Color565::ToPacked(shot->DXSurface->Row(0)[0]), 0x00FFFF);
}

}  // namespace
}  // namespace kvx

namespace kvx {
namespace {

TEST_F(DisplayDevice, KeysReachTheKeyboardOncePerPressWithShiftAsAModifier) {
  InputDeviceClass_Keyboard& k = *group->Keyboard;
  std::vector<Long> downs, ups;
  Subscription sd = k.KeyDown.Subscribe([&](Long& key) { downs.push_back(key); });
  Subscription su = k.KeyUp.Subscribe([&](Long& key) { ups.push_back(key); });
  // Code 16 is the Shift key. It sets the modifier flag and still raises KeyDown and KeyUp like an
  // ordinary key, so it appears in both lists below.
  Post(WindowEvent::Type::KeyDown, 16);
  EXPECT_EQ(k.ControlKey_ShiftDown(), kTrue);
  for (int repeat = 0; repeat < 5; ++repeat) Post(WindowEvent::Type::KeyDown, 65);  // held: the window repeats
  Post(WindowEvent::Type::KeyPress, 'A');
  EXPECT_EQ(k.CharacterPressed, u"A");
  EXPECT_EQ(k.GetKeyState(65), kTrue);
  Post(WindowEvent::Type::KeyUp, 65);
  Post(WindowEvent::Type::KeyUp, 16);
  // Six presses were delivered, one of Shift and five repeats of 65, but a key that is already
  // down raises nothing more, which leaves two entries.
  EXPECT_EQ(downs, (std::vector<Long>{16, 65}));
  EXPECT_EQ(ups, (std::vector<Long>{65, 16}));
  EXPECT_EQ(k.ControlKey_ShiftDown(), kFalse);
  EXPECT_EQ(k.GetKeyState(65), kFalse);
}

TEST_F(DisplayDevice, DragRectangleFollowsThePointerFromThePress) {
  Window& w = *DisplayControl::FormWindow(Display());
  const PixelRect c = w.ClientRectOnScreen();
  InputDeviceClass_Mouse& m = *group->Mouse;
  Post(WindowEvent::Type::MouseDown, 1, 100, 100);
  w.SetCursorPos(c.left + 106, c.top + 100);
  Display().Flip();
  EXPECT_EQ(m.DragState, kvxDragStates::DragState_Dragging);
  // The anchor is the press at (100, 100), not the place where the threshold was passed. The
  // pointer has moved along X alone, so the rectangle has no height yet.
  EXPECT_EQ(m.DragRect->Left, 100);
  EXPECT_EQ(m.DragRect->Right, 106);
  EXPECT_EQ(m.DragRect->Top, 100);
  EXPECT_EQ(m.DragRect->Bottom, 100);
  // The pointer crosses to the other side of the anchor in the same drag. The edges are kept in
  // order, so the pointer now supplies Left and Top, and the anchor supplies Right and Bottom.
  w.SetCursorPos(c.left + 40, c.top + 30);
  Display().Flip();
  EXPECT_EQ(m.DragRect->Left, 40);
  EXPECT_EQ(m.DragRect->Right, 100);
  EXPECT_EQ(m.DragRect->Top, 30);
  EXPECT_EQ(m.DragRect->Bottom, 100);
  EXPECT_EQ(m.MousePosition->X, 40);
  EXPECT_EQ(m.MousePosition->Y, 30);
}

}  // namespace
}  // namespace kvx

namespace kvx {
namespace {

TEST_F(DisplayDevice, MovesAndDropsAreRaisedByTheDisplay) {
  Window& w = *DisplayControl::FormWindow(Display());
  int moves = 0;
  std::vector<std::vector<Boolean>> drops;
  Subscription m = Display().Move.Subscribe([&] { ++moves; });
  Subscription d = Display().OLEDragDrop.Subscribe([&](const Ref<DragDropData>& data, Boolean s, Boolean c, Boolean a) {
    EXPECT_TRUE(data);
    drops.push_back({s, c, a});
  });
  // A Flip with no move pending raises nothing, which gives the later count of 1 its meaning.
  Display().Flip();
  EXPECT_EQ(moves, 0);
  WindowEvent move = WindowEvent::Of(WindowEvent::Type::Move);
  move.x = 40;
  move.y = 30;
  w.PostEvent(move);
  MessagePump::ProcessPendingMessages();
  // Delivering the window's move event only marks the change; the display raises Move from the
  // next Flip, and the interface rectangle then holds the new client corner.
  Display().Flip();
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(Display().InterfaceWindowRect->Left, w.ClientRectOnScreen().left);
  Display().Flip();
  EXPECT_EQ(moves, 1);  // raised once per change
  WindowEvent drop = WindowEvent::Of(WindowEvent::Type::DragDrop);
  // The mask is unpacked into three separate flags for the handler. Shift and Alt set the first
  // and the third and leave the second false. Unlike a move, a drop is raised straight from the
  // pump and needs no Flip.
  drop.shift = ShiftMask::Shift | ShiftMask::Alt;
  drop.files = {u"/tmp/a.x"};
  w.PostEvent(drop);
  MessagePump::ProcessPendingMessages();
  // This has to be an ASSERT, because the next line reads the first element and an empty list
  // would make that invalid.
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0], (std::vector<Boolean>{kTrue, kFalse, kTrue}));
}

TEST_F(DisplayDevice, TheCloseButtonRaisesCloseRequestedWithACancelThatLaterHandlersSee) {
  std::vector<Boolean> seen;
  // The handlers share one cancel value by reference and run in the order they subscribed: the
  // first sees kFalse and sets kTrue, and the second then sees kTrue. One request therefore adds
  // the pair kFalse, kTrue.
  Subscription keeps = Display().CloseRequested.Subscribe([&](Boolean& cancel) {
    seen.push_back(cancel);
    cancel = kTrue;
  });
  Subscription ends = Display().CloseRequested.Subscribe([&](Boolean& cancel) { seen.push_back(cancel); });
  Post(WindowEvent::Type::Close);
  EXPECT_EQ(seen, (std::vector<Boolean>{kFalse, kTrue}));
  Post(WindowEvent::Type::Close);  // each request starts uncancelled
  EXPECT_EQ(seen, (std::vector<Boolean>{kFalse, kTrue, kFalse, kTrue}));
  // The display closes nothing itself, cancelled or not.
  keeps.Reset();
  Post(WindowEvent::Type::Close);
  // With the cancelling handler gone, the remaining one sees the untouched kFalse, so this request
  // ends uncancelled.
  EXPECT_EQ(seen.back(), kFalse);
  EXPECT_TRUE(Display().IsOpen());
  EXPECT_TRUE(DisplayControl::FormWindow(Display())->IsVisible());
}

TEST_F(DisplayDevice, CursorVisibleChangesTheShowCountByOneEachTime) {
  const Long start = Window::CursorShowCount();
  Display().LetCursorVisible(kFalse);
  // Hiding takes one from the count and showing adds one, so each hide has to be balanced by a
  // show for the count to return to where it began.
  EXPECT_EQ(Window::CursorShowCount(), start - 1);
  Display().LetCursorVisible(kTrue);
  EXPECT_EQ(Window::CursorShowCount(), start);
  Display().LetCursorVisible(kFalse);
  // Closing shows the cursor again.
  group->CloseDevices();
  EXPECT_EQ(Window::CursorShowCount(), start);
}

}  // namespace
}  // namespace kvx

namespace kvx {
namespace {

TEST_F(DisplayDevice, WindowOperationsReachTheWindow) {
  // The dimensions are those of the client area; the frame and title bar come on top of them.
  Display().SetWindowDimensions(400, 300);
  EXPECT_EQ(DisplayControl::FormWindow(Display())->ClientWidth(), 400);
  EXPECT_EQ(DisplayControl::FormWindow(Display())->ClientHeight(), 300);
  Display().LetCaption(u"Race");
  EXPECT_EQ(Display().GetCaption(), u"Race");
  EXPECT_EQ(Display().hWnd(), DisplayControl::FormWindow(Display())->Handle());
  Display().LetMousePointer(2);
  EXPECT_EQ(Display().GetMousePointer(), 2);
  Display().Hide();
  EXPECT_FALSE(DisplayControl::FormWindow(Display())->IsVisible());
  Display().Show();
  EXPECT_TRUE(DisplayControl::FormWindow(Display())->IsVisible());
  Display().LoadIcon(u"");  // nothing to load
  EXPECT_EQ(DisplayControl::FormWindow(Display())->IconWidth(), 0);
  try {
    // A path that names no file is an error, while the empty path above is accepted and leaves the
    // window without an icon.
    Display().LoadIcon(u"/nonexistent/kvx-icon.ico");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 53);
  }
}

TEST_F(DisplayDevice, ScreenshotsCopyThePrimaryIntoAnotherContext) {
  Back().Fill(Color565::FromPacked(0x00FF00));
  Back().Row(3)[4] = Color565::FromPacked(0xFF0000);
  // The screenshot is taken from the primary surface, so the drawing has to be flipped there
  // first; until then it exists only in the back buffer.
  Display().Flip();
  Ref<Surface> target = Surface::CreateOffscreen(320, 200);
  Ref<DrawingContext> dc = target->GetDC();
  Display().CopyScreenshotToDC(dc->Handle());
  // The context is given back before the target's pixels are read directly.
  target->ReleaseDC();
  EXPECT_EQ(Color565::ToPacked(target->Row(3)[4]), 0xFF0000);
  EXPECT_EQ(Color565::ToPacked(target->Row(100)[100]), 0x00FF00);
}

TEST_F(DisplayDevice, FXBltBlendsASurfaceOntoTheBackBuffer) {
  Ref<Surface> src = Surface::CreateOffscreen(4, 4);
  src->Fill(Color565::FromFields(10, 20, 10));
  auto rect = MakeRef<RectClass>();
  rect->SetProperties(0, 4, 0, 4);
  Back().Fill(0);
  // The 4 by 4 destination covers X 316 to 319 and so ends exactly at the right edge of the 320
  // pixel buffer. Red goes from 10 to 20 in 5-bit units, while green keeps its 20 because its
  // effect value is 0.
  Display().FXBlt(316, 10, src, rect, MakeRef<ColorClass>(80, 0, 0, 0));  // red + 80 \ 8 = 10
  EXPECT_EQ(Color565::Red5(At(317, 11)), 20);
  EXPECT_EQ(Color565::Green6(At(317, 11)), 20);
  EXPECT_EQ(At(315, 11), 0);         // left of the destination
  Display().FXBlt(0, 0, src, rect);  // no effects: a keyed copy
  EXPECT_EQ(At(0, 0), Color565::FromFields(10, 20, 10));
}

}  // namespace
}  // namespace kvx
