#include "display/OutputDeviceClass_Display.h"

#include <gtest/gtest.h>

#include <vector>

#include "OpenDevices.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/MessagePump.h"
#include "display/ImageClass.h"
#include "display/ViewportClass.h"
#include "geometry/ColorClass.h"
#include "geometry/RectClass.h"
#include "input/InputDeviceClass_Keyboard.h"
#include "input/InputDeviceClass_Mouse.h"
#include "platform/scene/Device.h"
#include "platform/scene/Frame.h"
#include "platform/surface/DrawingContext.h"
#include "platform/window/DragDropData.h"
#include "platform/window/Window.h"

namespace kvx {
namespace {

using DisplayDevice = test::OpenDevices;

TEST_F(DisplayDevice, WindowedOpenCentresAClientAreaOfExactlyTheResolution) {
  Window& w = *Display().FormWindow();
  EXPECT_EQ(w.ClientWidth(), 320);
  EXPECT_EQ(w.ClientHeight(), 200);
  EXPECT_EQ(w.Left() * 2 + w.Width(), w.ScreenWidth());
  EXPECT_EQ(w.Top() * 2 + w.Height(), w.ScreenHeight());
  const RectClass& iwr = *Display().InterfaceWindowRect;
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
  EXPECT_EQ(d.BackgroundSurface()->Row(199)[319], 0);
}

TEST_F(DisplayDevice, EveryRenderModeMapsToItsShadingAndOthersAreRefused) {
  const struct {
    kvxRenderModeConstants mode;
    int shade;
  } cases[] = {{kvxRenderModeConstants::RM_FLAT, scene::ShadeMode::Flat},
               {kvxRenderModeConstants::RM_GOURAUD, scene::ShadeMode::Gouraud},
               {kvxRenderModeConstants::RM_PHONG, scene::ShadeMode::Best}};
  for (const auto& c : cases) {
    Display().SetRender3DMode(c.mode);
    EXPECT_EQ(Display().Device3D()->GetShade(), c.shade);
  }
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
  Clock::SetSourceForTesting([&] { return now; });
  Open(320, 200);
  // The first flip inside the open already counts a completed second.
  EXPECT_EQ(Display().FramesPerSecond, 1);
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
  EXPECT_EQ(Display().FramesPerSecond, 2);
  Clock::SetSourceForTesting({});
}

TEST_F(DisplayDevice, FlipPresentsTheBackBufferAndClearsItOnlyWhenAsked) {
  Display().SetBackgroundColor(0x00FF00);
  Back().Fill(Color565::FromPacked(0x0000FF));
  Display().Flip(kFalse);
  Ref<Surface> shown = Display().FormWindow()->ReadClientArea();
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
  EXPECT_EQ(d.BackBuffer.Get(), d.Primarybuffer->GetAttachedSurface().Get());
  EXPECT_TRUE(d.FormWindow()->IsFullscreen());
  const RectClass& iwr = *d.InterfaceWindowRect;
  EXPECT_EQ(iwr.Left, 0);
  EXPECT_EQ(iwr.Right, 320);
  Back().Fill(Color565::FromPacked(0xFF0000));
  d.Flip();
  EXPECT_EQ(Color565::ToPacked(d.Primarybuffer->Row(5)[5]), 0xFF0000);
  // Back to a window: the old style returns and the window is no longer full screen.
  Open(320, 200, kFalse);
  EXPECT_FALSE(Display().FormWindow()->IsFullscreen());
  EXPECT_EQ(Display().Primarybuffer->Kind(), SurfaceKind::WindowedPrimary);
}

TEST_F(DisplayDevice, PointerSamplingClampsToTheResolution) {
  Window& w = *Display().FormWindow();
  const PixelRect c = w.ClientRectOnScreen();
  const struct {
    Long cx, cy, x, y;
  } cases[] = {
      {c.left + 100, c.top + 50, 100, 50},   {c.left, c.top, 1, 1},
      {c.left - 30, c.top - 9, 1, 1},        {c.left + 319, c.top + 199, 319, 199},
      {c.left + 320, c.top + 200, 319, 199}, {c.left + 900, c.top + 5, 319, 5},
  };
  for (const auto& k : cases) {
    w.SetCursorPos(k.cx, k.cy);
    Display().Flip();
    EXPECT_EQ(group->Mouse->X, k.x) << k.cx - c.left;
    EXPECT_EQ(group->Mouse->Y, k.y) << k.cy - c.top;
  }
}

TEST_F(DisplayDevice, DragStartsOnlyOutsideTheThresholdSquareWhileTheButtonIsHeld) {
  Window& w = *Display().FormWindow();
  const PixelRect c = w.ClientRectOnScreen();
  InputDeviceClass_Mouse& m = *group->Mouse;
  const struct {
    Long dx, dy;
    bool drags;
  } cases[] = {{4, 0, false}, {5, 0, false}, {6, 0, true},  {-6, 0, true},
               {0, 5, false}, {0, 6, true},  {0, -6, true}, {5, -5, false}};
  for (const auto& k : cases) {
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
  w.SetCursorPos(c.left + 200, c.top + 150);
  Display().Flip();
  EXPECT_EQ(m.DragState, kvxDragStates::DragState_NoDrag);
}

TEST_F(DisplayDevice, ASizeableWindowStretchesThePictureAndScalesTheMouseBack) {
  Open(320, 200, kFalse, kTrue);
  Window& w = *Display().FormWindow();
  EXPECT_TRUE((w.Style() & WindowStyle::ThickFrame) != 0);
  int resizes = 0;
  Subscription s = Display().Resize.Subscribe([&] { ++resizes; });
  WindowEvent resize = WindowEvent::Of(WindowEvent::Type::Resize);
  resize.width = 640;
  resize.height = 400;
  w.PostEvent(resize);
  MessagePump::ProcessPendingMessages();
  EXPECT_EQ(resizes, 1);
  EXPECT_EQ(w.ClientWidth(), 640);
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
  EXPECT_EQ(Color565::ToPacked(shown->Row(99)[301]), 0);
  // A press is scaled too: the drag rectangle's anchor is in resolution pixels.
  Post(WindowEvent::Type::MouseDown, 1, 200, 100);
  w.SetCursorPos(c.left + 200 + 14, c.top + 100);
  Display().Flip();
  EXPECT_EQ(group->Mouse->DragState, kvxDragStates::DragState_Dragging);  // 7 resolution pixels
}

TEST_F(DisplayDevice, WindowClicksAndButtonsReachTheMouse) {
  Window& w = *Display().FormWindow();
  InputDeviceClass_Mouse& m = *group->Mouse;
  const struct { Long reported, button; } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 3}};
  for (const auto& k : cases) {
    Post(WindowEvent::Type::MouseDown, k.reported);
    EXPECT_EQ(m.GetButtonState(k.button), kTrue);
    EXPECT_EQ(static_cast<Long>(m.LastDown), k.button);
    w.PostEvent(WindowEvent::Of(WindowEvent::Type::Click));
    w.PostEvent(WindowEvent::Of(WindowEvent::Type::DblClick));
    Post(WindowEvent::Type::MouseUp, k.reported);
    EXPECT_EQ(m.GetButtonState(k.button), kFalse);
    EXPECT_EQ(static_cast<Long>(m.Clicked), k.button);
    EXPECT_EQ(static_cast<Long>(m.DoubleClicked), k.button);
  }
}

TEST_F(DisplayDevice, TheCursorImageIsDrawnWithItsOriginAtThePointer) {
  Window& w = *Display().FormWindow();
  const PixelRect c = w.ClientRectOnScreen();
  auto cursor = MakeRef<ImageClass>();
  cursor->CreateBlank(3, 3, MakeRef<ColorClass>(255, 255, 255));
  cursor->OriginX = 1;
  cursor->OriginY = 1;
  Display().MouseCursor = cursor;
  w.SetCursorPos(c.left + 50, c.top + 60);
  Display().Flip();
  for (Long y = 58; y <= 62; ++y)
    for (Long x = 48; x <= 52; ++x) {
      const bool inside = x >= 49 && x <= 51 && y >= 59 && y <= 61;
      EXPECT_EQ(ColorAt(x, y), inside ? 0xFFFFFF : 0) << x << "," << y;
    }
}

TEST_F(DisplayDevice, OperationsNeedingAnOpenDisplayFailWithError91AfterClose) {
  Ref<OutputDeviceClass_Display> d = group->Display;
  group->CloseDevices();
  for (auto call :
       {+[](OutputDeviceClass_Display& x) { x.Flip(); }, +[](OutputDeviceClass_Display& x) { x.OpenDraw(); },
        +[](OutputDeviceClass_Display& x) { x.SetBackgroundColor(0); },
        +[](OutputDeviceClass_Display& x) { x.SetRender3DMode(kvxRenderModeConstants::RM_FLAT); }}) {
    try {
      call(*d);
      ADD_FAILURE();
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 91);
    }
  }
}

TEST_F(DisplayDevice, OpenDrawHandsOutTheBackBufferContextUntilCloseDraw) {
  EXPECT_EQ(Display().BackbufferDC, 0);
  Display().OpenDraw();
  ASSERT_NE(Display().BackbufferDC, 0);
  auto red = MakeRef<ColorClass>(255, 0, 0);
  red->DrawToPixel(7, 8, Display().BackbufferDC);
  EXPECT_EQ(ColorAt(7, 8), 0x0000FF);
  const Long handle = Display().BackbufferDC;
  Display().CloseDraw();
  EXPECT_EQ(Display().BackbufferDC, 0);
  EXPECT_THROW(red->DrawToPixel(7, 8, handle), Error);
}

TEST_F(DisplayDevice, ScreenshotIsACopyOfASectionOfTheBackBuffer) {
  Back().Row(20)[30] = Color565::FromPacked(0x00FFFF);
  auto r = MakeRef<RectClass>();
  r->SetProperties(20, 30, 30, 40);
  Ref<ImageClass> shot = Display().GetScreenshot(r);
  EXPECT_EQ(shot->Width, 10);
  EXPECT_EQ(shot->Height, 10);
  EXPECT_EQ(Color565::ToPacked(shot->DXSurface->Row(0)[0]), 0x00FFFF);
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
  Post(WindowEvent::Type::KeyDown, 16);
  EXPECT_EQ(k.ControlKey_ShiftDown(), kTrue);
  for (int repeat = 0; repeat < 5; ++repeat) Post(WindowEvent::Type::KeyDown, 65);  // held: the window repeats
  Post(WindowEvent::Type::KeyPress, 'A');
  EXPECT_EQ(k.CharacterPressed, u"A");
  EXPECT_EQ(k.GetKeyState(65), kTrue);
  Post(WindowEvent::Type::KeyUp, 65);
  Post(WindowEvent::Type::KeyUp, 16);
  EXPECT_EQ(downs, (std::vector<Long>{16, 65}));
  EXPECT_EQ(ups, (std::vector<Long>{65, 16}));
  EXPECT_EQ(k.ControlKey_ShiftDown(), kFalse);
  EXPECT_EQ(k.GetKeyState(65), kFalse);
}

TEST_F(DisplayDevice, DragRectangleFollowsThePointerFromThePress) {
  Window& w = *Display().FormWindow();
  const PixelRect c = w.ClientRectOnScreen();
  InputDeviceClass_Mouse& m = *group->Mouse;
  Post(WindowEvent::Type::MouseDown, 1, 100, 100);
  w.SetCursorPos(c.left + 106, c.top + 100);
  Display().Flip();
  EXPECT_EQ(m.DragState, kvxDragStates::DragState_Dragging);
  EXPECT_EQ(m.DragRect->Left, 100);
  EXPECT_EQ(m.DragRect->Right, 106);
  EXPECT_EQ(m.DragRect->Top, 100);
  EXPECT_EQ(m.DragRect->Bottom, 100);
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
  Window& w = *Display().FormWindow();
  int moves = 0;
  std::vector<std::vector<Boolean>> drops;
  Subscription m = Display().Move.Subscribe([&] { ++moves; });
  Subscription d = Display().OLEDragDrop.Subscribe([&](const Ref<DragDropData>& data, Boolean s, Boolean c, Boolean a) {
    EXPECT_TRUE(data);
    drops.push_back({s, c, a});
  });
  Display().Flip();
  EXPECT_EQ(moves, 0);
  WindowEvent move = WindowEvent::Of(WindowEvent::Type::Move);
  move.x = 40;
  move.y = 30;
  w.PostEvent(move);
  MessagePump::ProcessPendingMessages();
  Display().Flip();
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(Display().InterfaceWindowRect->Left, w.ClientRectOnScreen().left);
  Display().Flip();
  EXPECT_EQ(moves, 1);  // raised once per change
  WindowEvent drop = WindowEvent::Of(WindowEvent::Type::DragDrop);
  drop.shift = ShiftMask::Shift | ShiftMask::Alt;
  drop.files = {u"/tmp/a.x"};
  w.PostEvent(drop);
  MessagePump::ProcessPendingMessages();
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0], (std::vector<Boolean>{kTrue, kFalse, kTrue}));
}

TEST_F(DisplayDevice, CursorVisibleChangesTheShowCountByOneEachTime) {
  const Long start = Window::CursorShowCount();
  Display().LetCursorVisible(kFalse);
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
  Display().SetWindowDimensions(400, 300);
  EXPECT_EQ(Display().FormWindow()->ClientWidth(), 400);
  EXPECT_EQ(Display().FormWindow()->ClientHeight(), 300);
  Display().LetCaption(u"Race");
  EXPECT_EQ(Display().GetCaption(), u"Race");
  EXPECT_EQ(Display().hWnd(), Display().FormWindow()->Handle());
  Display().LetMousePointer(2);
  EXPECT_EQ(Display().GetMousePointer(), 2);
  Display().Hide();
  EXPECT_FALSE(Display().FormWindow()->IsVisible());
  Display().Show();
  EXPECT_TRUE(Display().FormWindow()->IsVisible());
  Display().LoadIcon(u"");  // nothing to load
  EXPECT_EQ(Display().FormWindow()->IconWidth(), 0);
  try {
    Display().LoadIcon(u"/nonexistent/kvx-icon.ico");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 53);
  }
}

TEST_F(DisplayDevice, ScreenshotsCopyThePrimaryIntoAnotherContext) {
  Back().Fill(Color565::FromPacked(0x00FF00));
  Back().Row(3)[4] = Color565::FromPacked(0xFF0000);
  Display().Flip();
  Ref<Surface> target = Surface::CreateOffscreen(320, 200);
  Ref<DrawingContext> dc = target->GetDC();
  Display().CopyScreenshotToDC(dc->Handle());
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
  Display().FXBlt(316, 10, src, rect, MakeRef<ColorClass>(80, 0, 0, 0));  // red + 80 \ 8 = 10
  EXPECT_EQ(Color565::Red5(At(317, 11)), 20);
  EXPECT_EQ(Color565::Green6(At(317, 11)), 20);
  EXPECT_EQ(At(315, 11), 0);         // left of the destination
  Display().FXBlt(0, 0, src, rect);  // no effects: a keyed copy
  EXPECT_EQ(At(0, 0), Color565::FromFields(10, 20, 10));
}

}  // namespace
}  // namespace kvx
