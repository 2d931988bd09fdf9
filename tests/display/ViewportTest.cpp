/*
 * Draws through viewports on a headless 320 by 200 display and compares the back buffer with the
 * exact pixels expected. Shapes are given in viewport coordinates and read back in screen
 * coordinates, so expected values carry the viewport's left and top as an offset. Cases that share
 * a buffer fill it with black first, because whatever is not black counts as drawn. Other tests
 * cover the links between a viewport and its helpers, coordinate translation, tile counts, and the
 * errors raised on overflow or a closed display.
 */
#include "display/ViewportClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>

#include "OpenDevices.h"
#include "core/Error.h"
#include "display/HotSpotDeviceClass.h"
#include "display/ViewportUserInterfaceClass.h"
#include "geometry/ColorClass.h"
#include "geometry/Line3DClass.h"
#include "geometry/Point3DClass.h"
#include "geometry/RectClass.h"
#include "support/ErrorOf.h"

namespace kvx {
namespace {

using Pixels = std::set<std::pair<Long, Long>>;

// The base fixture's SetUp opens the 320 by 200 display that the loops in Lit assume, so a test
// that reopened it at another size could not rely on Lit.
class Viewport : public test::OpenDevices {
 protected:
  // The screen pixels that are not black.
  Pixels Lit() {
    // Positions are relative to the screen, not to a viewport. A colour so dark that it becomes 0
    // in 16 bits is not counted.
    Pixels p;
    for (Long y = 0; y < 200; ++y)
      for (Long x = 0; x < 320; ++x)
        if (At(x, y) != 0) p.insert({x, y});
    return p;
  }
  // Takes the sides as left, top, right, bottom and reorders them for SetProperties, which wants
  // top, bottom, left, right. This overload would hide the base fixture's pixel reader of the same
  // name, which is why that one is brought back with a using declaration.
  Ref<ViewportClass> At(Long left, Long top, Long right, Long bottom) {
    auto v = MakeRef<ViewportClass>();
    v->ViewportRect->SetProperties(top, bottom, left, right);
    return v;
  }
  using test::OpenDevices::At;
  Ref<ColorClass> white = MakeRef<ColorClass>(255, 255, 255);
};

TEST_F(Viewport, ANewViewportCoversTheOpenDisplayAndOwnsItsHotspotsAndInterface) {
  auto v = MakeRef<ViewportClass>();
  EXPECT_EQ(v->ViewportRect->Right, 320);
  EXPECT_EQ(v->ViewportRect->Bottom, 200);
  EXPECT_EQ(v->ViewportRect->Left, 0);
  ASSERT_TRUE(v->HotspotDevice);
  ASSERT_TRUE(v->Interface);
  EXPECT_EQ(v->HotspotDevice->ParentViewport.Get().Get(), v.Get());
  // These references keep the device and the interface alive past the shutdown, so that their cut
  // links can be examined.
  Ref<HotSpotDeviceClass> device = v->HotspotDevice;
  Ref<ViewportUserInterfaceClass> ui = v->Interface;
  v->Shutdown();
  EXPECT_FALSE(device->ParentViewport.Get());
  EXPECT_THROW(ui->GetMousePosition(), Error);
  v->Shutdown();  // a second shutdown finds nothing linked
  // Dropping the last reference unlinks as Shutdown does.
  auto w = MakeRef<ViewportClass>();
  device = w->HotspotDevice;
  // This was the only outside reference. The device's link to its parent must not keep the
  // viewport alive, or the unlinking would never happen.
  w = nullptr;
  EXPECT_FALSE(device->ParentViewport.Get());
}

TEST_F(Viewport, DrawPixelKeepsItsMarginWithAndWithoutAura) {
  auto v = At(100, 50, 140, 80);  // 40 x 30
  // A plain pixel needs 1 < x < 39 and 1 < y < 29, so two columns are lost on the left but only
  // one on the right. An aura narrows this by one more on each side: at x = 38 the plain pixel is
  // drawn, but with an aura nothing is, not even the centre.
  const struct {
    Long x, y;
    bool aura, drawn;
  } cases[] = {
      {1, 10, false, false},  {2, 10, false, true}, {2, 10, true, false},  {3, 10, true, true},   {38, 10, false, true},
      {39, 10, false, false}, {37, 10, true, true}, {38, 10, true, false}, {10, 1, false, false}, {10, 28, false, true},
      {10, 29, false, false}, {10, 27, true, true}, {10, 28, true, false},
  };
  for (const auto& c : cases) {
    Back().Fill(0);
    v->DrawPixel(c.x, c.y, ToBoolean(c.aura), white);
    Pixels expected;
    if (c.drawn) {
      expected.insert({100 + c.x, 50 + c.y});
      if (c.aura) {
        // The aura is the four direct neighbours; the diagonal ones stay black.
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
          expected.insert({100 + c.x + dx, 50 + c.y + dy});
      }
    }
    EXPECT_EQ(Lit(), expected) << c.x << "," << c.y << (c.aura ? " aura" : "");
  }
}

TEST_F(Viewport, AuraIsTheColourHalfAsOpaque) {
  auto v = MakeRef<ViewportClass>();
  Back().Fill(0);
  // The fourth argument is a transparency: 0 is fully opaque, which is why the centre keeps its
  // full colour.
  v->DrawPixel(10, 10, kTrue, MakeRef<ColorClass>(200, 100, 40, 0));
  // A 16-bit pixel keeps five bits of red, so only the upper five bits are compared.
  EXPECT_EQ(ColorAt(10, 10) & 0xF8, 200 & 0xF8);
  // Alpha 255 - 255 \ 2 = 128: about half of the colour over black.
  const Long aura = ColorAt(11, 10);
  // Half of red 200 is 100 and half of green 100 is 50; the tolerance of 8 is one step of a
  // five-bit channel.
  EXPECT_NEAR(aura & 0xFF, 100, 8);
  EXPECT_NEAR((aura >> 8) & 0xFF, 50, 8);
}

TEST_F(Viewport, DrawRectSetsEachEdgePixelExactlyOnce) {
  auto v = MakeRef<ViewportClass>();
  auto r = MakeRef<RectClass>();
  r->SetProperties(10, 15, 10, 20);
  Back().Fill(0);
  // Half transparent: a pixel drawn twice would come out brighter than one drawn once.
  auto half = MakeRef<ColorClass>(255, 255, 255, 128);
  v->DrawRect(r, kFalse, half);
  // Right and bottom are drawn, not excluded. Each edge leaves out one of its ends, so every
  // corner belongs to one edge: (10, 10) to the top, (20, 10) to the right, (20, 15) to the bottom
  // and (10, 15) to the left. That makes 10 + 10 + 5 + 5 = 30 pixels.
  Pixels expected;
  for (Long x = 10; x <= 19; ++x) expected.insert({x, 10});
  for (Long x = 11; x <= 20; ++x) expected.insert({x, 15});
  for (Long y = 11; y <= 15; ++y) expected.insert({10, y});
  for (Long y = 10; y <= 14; ++y) expected.insert({20, y});
  EXPECT_EQ(Lit(), expected);
  const Surface::Pixel once = At(12, 10);
  for (auto [x, y] : expected) EXPECT_EQ(At(x, y), once) << x << "," << y;
}

TEST_F(Viewport, DrawRectWithAuraLinesBothSidesOfEachEdge) {
  auto v = MakeRef<ViewportClass>();
  auto r = MakeRef<RectClass>();
  r->SetProperties(10, 15, 10, 20);
  Back().Fill(0);
  v->DrawRect(r, kTrue, white);
  const Pixels lit = Lit();
  for (auto p : {std::pair<Long, Long>{12, 9}, {12, 11}, {9, 12}, {11, 12}, {21, 12}, {15, 16}}) {
    EXPECT_TRUE(lit.count(p)) << p.first << "," << p.second;
  }
  // The auras of its neighbours along the edge also fall on this pixel, yet it must stay full
  // white.
  EXPECT_EQ(ColorAt(12, 10), 0xFFFFFF);
  EXPECT_LT(ColorAt(12, 9) & 0xFF, 0xFF);  // the aura is fainter
}

TEST_F(Viewport, LinesStepAlongTheirLongerAxis) {
  auto v = At(10, 10, 110, 110);
  // Points are offset by 10 on screen. In the slanted case x runs from 5 to 8 while y has already
  // moved to 6 at the first pixel, so the line starts at (15, 16) and finishes at (18, 19), one
  // below its end point.
  const struct {
    Single x0, y0, x1, y1;
    Pixels expected;
  } cases[] = {
      // One step along the minor axis comes first: the start pixel itself is not drawn on
      // the minor axis' start when the line slants.
      {5, 5, 9, 5, {{15, 15}, {16, 15}, {17, 15}, {18, 15}, {19, 15}}},
      {5, 9, 5, 5, {{15, 19}, {15, 18}, {15, 17}, {15, 16}, {15, 15}}},
      {5, 5, 8, 8, {{15, 16}, {16, 17}, {17, 18}, {18, 19}}},
      {20, 20, 20, 20, {{30, 30}}},  // coinciding ends: the one pixel
  };
  for (const auto& c : cases) {
    Back().Fill(0);
    auto line = MakeRef<Line3DClass>();
    line->StartPoint->SetProperties(c.x0, c.y0, 0);
    line->EndPoint->SetProperties(c.x1, c.y1, 0);
    v->DrawLine(line, white);
    EXPECT_EQ(Lit(), c.expected) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
}

TEST_F(Viewport, LinesAreClippedToTheViewportMargins) {
  auto v = At(10, 10, 30, 30);
  auto line = MakeRef<Line3DClass>();
  line->StartPoint->SetProperties(-50, 5, 0);
  line->EndPoint->SetProperties(90, 5, 0);
  Back().Fill(0);
  v->DrawLine(line, white);
  Pixels expected;
  // The margins are those of DrawPixel: in a viewport 20 wide, 1 < x < 19 leaves columns 2 to 18.
  for (Long x = 2; x <= 18; ++x) expected.insert({10 + x, 15});
  EXPECT_EQ(Lit(), expected);
}

// The pixels a line drew before it was clipped: every step from end to end, the minor
// coordinate accumulated in single precision, each pixel kept one clear of the viewport's
// edges. The clipped line must draw exactly these.
Pixels steppedLine(Long left, Long top, Long lengthX, Long lengthY, const Line3DClass& line) {
  // Rounds to the nearest whole number, ties going to the even one under the default rounding
  // mode, so 50.5 becomes 50. NaN becomes 0 and the rest is held to the 32-bit range; the 64-bit
  // result lets the difference of two extremes be taken without overflow.
  const auto nearest = [](double v) -> std::int64_t {
    if (!(v == v)) return 0;
    return static_cast<std::int64_t>(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
  };
  Single sx = 0, sy = 0;
  line.GetSlope(sx, sy);
  const Point3DClass& a = *line.StartPoint;
  const Point3DClass& b = *line.EndPoint;
  Pixels out;
  const auto put = [&](std::int64_t x, std::int64_t y) {
    if (1 < x && x < lengthX - 1 && 1 < y && y < lengthY - 1) out.insert({left + x, top + y});
  };
  // The longer axis is the one whose slope is 1 or -1. On an exact diagonal both are, and x wins.
  const bool yMajor = sx != 1.0f && sx != -1.0f;
  const std::int64_t from = nearest(yMajor ? a.Y : a.X), to = nearest(yMajor ? b.Y : b.X);
  const std::int64_t step = nearest(yMajor ? sy : sx);
  // Coinciding ends have no direction: the single point is drawn, and the division by the step
  // below is avoided.
  if (step == 0) {
    put(nearest(a.X), nearest(a.Y));
    return out;
  }
  // Both ends count: from 5 to 9 in steps of 1 gives 4 / 1 + 1 = 5 pixels.
  const std::int64_t count = std::llabs(to - from) / std::llabs(step) + 1;
  double minor = yMajor ? a.X : a.Y;
  const double minorStep = yMajor ? sx : sy;
  std::int64_t major = from;
  for (std::int64_t i = 0; i < count; ++i, major += step) {
    // The step is added before the pixel is placed, which shifts slanted lines by one minor step.
    // Casting each sum to Single is essential: over millions of steps the rounding moves the line
    // visibly off the exact one, and a closed formula in double would give other pixels.
    minor = static_cast<Single>(minor + minorStep);
    if (yMajor) {
      put(nearest(minor), major);
    } else {
      put(major, nearest(minor));
    }
  }
  return out;
}

TEST_F(Viewport, AClippedLineDrawsExactlyThePixelsOfEveryStep) {
  auto v = At(10, 10, 110, 90);
  // The case from (-1e8, 50.5) to (1e8, 60.25) has a minor step of about 5e-8, too small to change
  // 50.5 in single precision, so y stays at 50 throughout. The reference walks all 200,000,001
  // steps of such a line, so the far cases cost the most time here.
  const struct {
    Single x0, y0, x1, y1;
  } cases[] = {
      {5, 5, 95, 70},         {95, 70, 5, 5},          {-50, 30, 150, 31},    {30, -50, 31, 150},
      {-1e8f, 40, 1e8f, 40},  {40, 1e8f, 41, -1e8f},   // the far ends of the slow case
      {-1e8f, 50.5f, 1e8f, 60.25f},                    // a minor step too small for the sum to move
      {-3e6f, -1234567, 3e6f, 1234567},                // rounded steps that drift off the exact line
      {-2e6f, -1e6f, 2e6f, 1e6f},   {1e6f, -3e6f, -1e6f, 3e6f},   {-5e6f, -1.7e6f, 50, 37.25f},
      {-7e6f, 7e6f, 7e6f, -7e6f},   {-2e7f, 3, 2e7f, 2e7f},       {0.3f, 1e7f, 77.7f, -1e7f},
      {-1e7f, 1e-30f, 1e7f, 80},    {-5e5f, 12345.678f, 5e5f, -9876.5f},
      {-3e6f, -1e6f, 100, 40},      {-1e7f, 5e5f, 60, 50},        {-3e7f, 1e7f, 95, 70},
      // Far starts whose drifting minor coordinate still comes into view.
      {-25118.8652f, 70259.7031f, 29, 63},  {-15308.2998f, -199526.234f, 72, 91}, {-31622.7773f, -25635.5f, 43, 59},
      {-79432.8203f, -90779.8984f, 71, 13}, {-99130.2969f, -25118.8652f, 28, 53}, {-199526.234f, 78563.5f, 29, 26},
      {-46719.6992f, -15848.9316f, 63, 81}, {30673.0996f, -15848.9316f, 1, 85},   {-50118.7227f, -23960.4004f, 63, 30},
      {-64297, -100000, 28, 78},            {-49509.1992f, -158489.312f, 65, 82},
      {200, 200, 300, 300},         {-10, -10, -300, -50},        {50, 40, 50, 40},
  };
  for (const auto& c : cases) {
    auto line = MakeRef<Line3DClass>();
    line->StartPoint->SetProperties(c.x0, c.y0, 0);
    line->EndPoint->SetProperties(c.x1, c.y1, 0);
    Back().Fill(0);
    v->DrawLine(line, white);
    // Left, top, width and height of the viewport above; they must change together with its
    // corners.
    const Pixels expected = steppedLine(10, 10, 100, 80, *line);
    EXPECT_EQ(Lit(), expected) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
}

TEST_F(Viewport, TilesNeededCoverTheAreaWithASpareEachWay) {
  // The count is the whole-number quotient plus 2: 480 / 64 gives 7, so 9 rows, and an area
  // smaller than a tile still gets 0 + 2.
  const struct {
    Long w, h, tw, th, nx, ny;
  } cases[] = {{640, 480, 64, 64, 12, 9}, {320, 200, 64, 64, 7, 5}, {64, 64, 64, 64, 3, 3}, {10, 10, 64, 64, 2, 2}};
  for (const auto& c : cases) {
    auto v = At(0, 0, c.w, c.h);
    Long nx = 0, ny = 0;
    v->GetTilesNeededToCoverViewportArea(c.tw, c.th, nx, ny);
    EXPECT_EQ(nx, c.nx);
    EXPECT_EQ(ny, c.ny);
  }
  Long nx = 0, ny = 0;
  try {
    At(0, 0, 10, 10)->GetTilesNeededToCoverViewportArea(0, 5, nx, ny);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 11);
  }
}

// Values a game passes in at the ends of the Long range: a count that does not fit is error
// 6 (INT_MIN / -1 used to trap), and text placed past the range draws nothing.
TEST_F(Viewport, ExtremeIntegersNeitherOverflowNorTrap) {
  constexpr Long kMin = std::numeric_limits<Long>::min(), kMax = std::numeric_limits<Long>::max();
  // The result is again the quotient plus 2, and negative widths are counted the same way: the
  // minimum divided by itself gives 1 + 2 = 3. The maximum over 1 still fits, but adding 2 does
  // not. An error of 0 means that the call succeeds.
  const struct {
    Long left, right, tile;
    long error;
    Long tiles;
  } tiles[] = {
      {0, kMin, -1, 6, 0},          // LengthX INT_MIN over -1
      {0, kMax, 1, 6, 0},           // INT_MAX tiles plus the spares
      {0, kMin, 1, 0, kMin + 2},    {0, kMin, kMin, 0, 3},
      {0, kMax, kMax, 0, 3},        {0, kMax, -1, 0, -kMax + 2},
  };
  for (const auto& c : tiles) {
    auto v = At(c.left, 0, c.right, 10);
    // No case yields -7, so finding it afterwards proves that the refused call did not write nx.
    Long nx = -7, ny = -7;
    EXPECT_EQ(test::ErrorOf([&] { v->GetTilesNeededToCoverViewportArea(c.tile, 5, nx, ny); }), c.error)
        << c.right << " / " << c.tile;
    EXPECT_EQ(nx, c.error == 0 ? c.tiles : -7) << c.right << " / " << c.tile;  // a refusal leaves it
  }
  auto v = At(10, 10, 100, 100);
  // With the viewport's left at 10, kMax overflows as soon as the offset is added, while kMax - 20
  // still gives a valid start and passes the range only across the width of the text.
  const struct {
    Long x, y;
  } text[] = {{kMax, 2}, {kMax - 20, 2}, {kMin, 2}, {2, kMax}, {2, kMin}, {kMin, kMin}};
  for (const auto& c : text) {
    Back().Fill(0);
    v->DrawTextString(c.x, c.y, u"WWWWWWWW", white);
    EXPECT_TRUE(Lit().empty()) << c.x << ", " << c.y;
  }
}

TEST_F(Viewport, TranslationsShiftByTheTopLeftCornerBothWays) {
  auto v = At(100, 50, 200, 150);
  auto p = MakeRef<Point3DClass>(130, 70, 9);
  Ref<Point3DClass> inView = v->TranslateScreenPointToViewport(p);
  EXPECT_EQ(inView->X, 30);
  EXPECT_EQ(inView->Y, 20);
  // Depth is not carried over: the 9 passed in comes back as 0.
  EXPECT_EQ(inView->Z, 0);
  Ref<Point3DClass> back = v->TranslateViewportPointToScreen(inView);
  EXPECT_EQ(back->X, 130);
  EXPECT_EQ(back->Y, 70);
  auto r = MakeRef<RectClass>();
  r->SetProperties(10, 30, 10, 50, -4, 4);
  Ref<RectClass> onScreen = v->TranslateViewportRectToScreen(r);
  EXPECT_EQ(onScreen->Top, 60);
  EXPECT_EQ(onScreen->Bottom, 80);
  EXPECT_EQ(onScreen->Left, 110);
  EXPECT_EQ(onScreen->Right, 150);
  EXPECT_EQ(onScreen->Floor, 0);
  EXPECT_EQ(onScreen->Ceiling, 0);
  Ref<RectClass> again = v->TranslateScreenRectToViewport(onScreen);
  // A side pushed past the 32-bit range is the overflow error, not a wrapped number.
  r->Right = 2147483600;
  try {
    // 2147483600 + 100 exceeds the largest 32-bit value, 2147483647, by 53.
    v->TranslateViewportRectToScreen(r);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 6);
  }
  EXPECT_EQ(again->Top, 10);
  EXPECT_EQ(again->Left, 10);
  EXPECT_EQ(again->Right, 50);
  EXPECT_EQ(again->Bottom, 30);
}

TEST_F(Viewport, ClearCopiesTheBackgroundIntoTheViewportOnly) {
  Display().SetBackgroundColor(0x0000FF);
  Back().Fill(0);
  At(10, 20, 30, 25)->Clear();
  Pixels expected;
  // Here right and bottom are excluded, unlike the edges of DrawRect: 20 columns by 5 rows are
  // cleared.
  for (Long y = 20; y < 25; ++y)
    for (Long x = 10; x < 30; ++x) expected.insert({x, y});
  EXPECT_EQ(Lit(), expected);
  EXPECT_EQ(ColorAt(10, 20), 0x0000FF);
  // The background's top-left corner lands at the viewport's, and a viewport reaching past
  // the back buffer clears what overlaps.
  At(300, 190, 400, 300)->Clear();
  EXPECT_EQ(ColorAt(319, 199), 0x0000FF);
}

TEST_F(Viewport, TextIsDrawnInTheColourClippedToTheViewport) {
  auto v = At(40, 40, 80, 60);
  Back().Fill(0);
  v->DrawTextString(2, 2, u"WWWWWWWWWWWW", MakeRef<ColorClass>(0, 255, 0));
  const Pixels lit = Lit();
  ASSERT_FALSE(lit.empty());
  for (auto [x, y] : lit) {
    // Text placed at 2 starts no further left than 40 + 2, and it is cut at the viewport's own
    // edges, without the margin that pixels and lines keep.
    EXPECT_GE(x, 42);
    EXPECT_LT(x, 80);
    EXPECT_GE(y, 42);
    EXPECT_LT(y, 60);
    // Exact equality also rules out blended glyph edges: a pixel has the full colour or is
    // untouched.
    EXPECT_EQ(ColorAt(x, y), 0x00FF00);
  }
  // Without a colour the fore colour draws.
  Back().Fill(0);
  v->ForeColor->SetProperties(255, 0, 0, 0);
  v->DrawTextString(2, 2, u"W");
  // The set is ordered by x and then y, so its first entry is a leftmost pixel of the first
  // letter, which the single W drawn at the same place must light again.
  EXPECT_EQ(ColorAt(lit.begin()->first, lit.begin()->second), 0x0000FF);
}

TEST_F(Viewport, DrawingNeedsAnOpenDisplay) {
  auto v = MakeRef<ViewportClass>();
  // The viewport has to be made before this, since it takes its size from the open display; the
  // calls below must then fail on their own.
  group->CloseDevices();
  auto line = MakeRef<Line3DClass>();
  // The unary plus turns each lambda into a plain function pointer, giving the list one common
  // element type.
  for (auto call : {+[](ViewportClass& x) { x.Clear(); }, +[](ViewportClass& x) { x.DrawPixel(5, 5, kFalse); },
                    +[](ViewportClass& x) { x.DrawTextString(0, 0, u"a"); }}) {
    try {
      call(*v);
      ADD_FAILURE();
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 91);
    }
  }
}

TEST_F(Viewport, OptionalColoursMayBeLeftOutByName) {
  auto v = MakeRef<ViewportClass>();
  v->ForeColor->SetProperties(0, 0, 255, 0);
  Back().Fill(0);
  // Three arguments stop short of the colour, so the blue fore colour set above is used; in packed
  // form blue is 0xFF0000.
  std::vector<Variant> args{Variant(Long{5}), Variant(Long{6}), Variant(kFalse)};
  v->Invoke(u"DrawPixel", args);
  EXPECT_EQ(ColorAt(5, 6), 0xFF0000);
  std::vector<Variant> withColor{Variant(Long{7}), Variant(Long{6}), Variant(kFalse), Variant(white)};
  v->Invoke(u"DrawPixel", withColor);
  EXPECT_EQ(ColorAt(7, 6), 0xFFFFFF);
  // Only the trailing colour is optional. Leaving out the aura flag as well must be refused.
  std::vector<Variant> tooFew{Variant(Long{7}), Variant(Long{6})};
  EXPECT_THROW(v->Invoke(u"DrawPixel", tooFew), Error);
}

}  // namespace
}  // namespace kvx
