/*
 * Checks how primary surfaces reach a window, both windowed and full screen. The order of calls
 * matters: the cooperative level comes first, full screen then needs a display mode, and only
 * after that can a flipping primary be created. A windowed primary shows its picture on Blt and a
 * flipping one on Flip; the tests read the result back from the window's client area.
 */
#include "platform/surface/SurfacePlatform.h"

#include <gtest/gtest.h>

#include "core/Error.h"
#include "platform/surface/Surface.h"
#include "platform/surface/SurfaceClipper.h"
#include "platform/window/Window.h"

namespace kvx {
namespace {

Ref<Surface> pattern(Long w, Long h) {
  Ref<Surface> s = Surface::CreateOffscreen(w, h);
  // The column sets the high bits and the row the low ones, so a shifted or swapped copy shows up:
  // pixel (7, 3) is 0x0800 * 3 + 3 + 1 = 0x1804. Adding 1 keeps every pixel of these small
  // pictures different from a blank 0.
  for (Long y = 0; y < h; ++y)
    for (Long x = 0; x < w; ++x) s->Row(y)[x] = static_cast<Surface::Pixel>(0x0800 * (x % 4) + y + 1);
  return s;
}

TEST(SurfacePlatform, CooperativeLevelsAreNormalOrExclusiveFullScreenWithAWindow) {
  Ref<SurfacePlatform> dd = SurfacePlatform::Create();
  Ref<Window> w = Window::Create();
  dd->SetCooperativeLevel(w, CooperativeLevel::Normal);
  dd->SetCooperativeLevel(nullptr, CooperativeLevel::Normal);
  EXPECT_THROW(dd->SetCooperativeLevel(nullptr, CooperativeLevel::Exclusive | CooperativeLevel::Fullscreen), Error);
  // Exclusive is refused without Fullscreen, even with a window.
  EXPECT_THROW(dd->SetCooperativeLevel(w, CooperativeLevel::Exclusive), Error);
  EXPECT_THROW(dd->SetDisplayMode(640, 480, 16), Error);  // not exclusive
  dd->SetCooperativeLevel(w, CooperativeLevel::Exclusive | CooperativeLevel::Fullscreen);
  EXPECT_THROW(dd->SetDisplayMode(640, 480, 12), Error);
  dd->SetDisplayMode(640, 480, 16);
  EXPECT_TRUE(w->IsFullscreen());
  EXPECT_EQ(w->ClientWidth(), 640);
  dd->SetCooperativeLevel(nullptr, CooperativeLevel::Normal);  // leaving restores the mode
  EXPECT_FALSE(w->IsFullscreen());
  // A width of 0 means that no display mode is set.
  EXPECT_EQ(dd->ModeWidth(), 0);
}

TEST(SurfacePlatform, WindowedPrimaryPresentsTheBackBufferThroughItsClipper) {
  Ref<SurfacePlatform> dd = SurfacePlatform::Create();
  Ref<Window> w = Window::Create();
  w->SetClientSize(16, 8);
  dd->SetCooperativeLevel(w, CooperativeLevel::Normal);
  Ref<Surface> primary = dd->CreatePrimarySurface(0);
  EXPECT_EQ(primary->Kind(), SurfaceKind::WindowedPrimary);
  Ref<SurfaceClipper> clipper = dd->CreateClipper();
  // The clipper ties the primary to the window whose client area it presents to.
  clipper->SetHWnd(w);
  primary->SetClipper(clipper);
  Ref<Surface> back = pattern(8, 4);
  // The back buffer onto the client area in screen pixels: stretched 2 x.
  const PixelRect onScreen = w->ClientRectOnScreen();
  primary->Blt(&onScreen, *back, nullptr, BltFlags::Wait);
  EXPECT_EQ(w->PresentCount(), 1);
  Ref<Surface> shown = w->ReadClientArea();
  for (Long y = 0; y < 8; ++y)
    for (Long x = 0; x < 16; ++x) ASSERT_EQ(shown->Row(y)[x], back->Row(y / 2)[x / 2]) << x << "," << y;
  // The primary holds the frame at the size it was drawn.
  EXPECT_EQ(primary->Width(), 8);
  // The primary stays 8 wide while the window shows 16, so the stretching happens on the way to
  // the window.
  EXPECT_EQ(primary->Row(3)[7], back->Row(3)[7]);
}

TEST(SurfacePlatform, FlippingPrimaryExchangesBuffersAndShowsTheFront) {
  Ref<SurfacePlatform> dd = SurfacePlatform::Create();
  Ref<Window> w = Window::Create();
  EXPECT_THROW(dd->CreatePrimarySurface(1), Error);  // needs exclusive mode and a display mode
  dd->SetCooperativeLevel(w, CooperativeLevel::Exclusive | CooperativeLevel::Fullscreen);
  dd->SetDisplayMode(8, 4, 16);
  Ref<Surface> primary = dd->CreatePrimarySurface(1);
  Ref<Surface> back = primary->GetAttachedSurface();
  EXPECT_EQ(back->Kind(), SurfaceKind::BackBuffer);
  EXPECT_EQ(back->Width(), 8);
  back->Fill(0x1234);
  primary->Flip();
  EXPECT_EQ(primary->Row(0)[0], 0x1234);
  // Flip exchanges the pixels but not the roles: both references stay usable, and back now holds
  // what was in front.
  EXPECT_EQ(back->Row(0)[0], 0);  // the old front
  EXPECT_EQ(w->ReadClientArea()->Row(3)[7], 0x1234);
  // A locked back buffer blocks the flip.
  back->Lock();
  EXPECT_THROW(primary->Flip(), Error);
  back->Unlock();
  // One back buffer worked in this same mode, so it is the count of two that is refused.
  EXPECT_THROW(dd->CreatePrimarySurface(2), Error);
}

}  // namespace
}  // namespace kvx
