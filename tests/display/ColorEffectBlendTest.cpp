/*
 * Checks how ColorEffectBlend draws one 16-bit surface onto another. A black source pixel is left
 * out; any other has its channels offset and clamped, then moves towards the destination by a
 * level from 0 to 31. Small hand-worked cases come first, for the copy, the offsets, the level,
 * the rounding, the clipping and the source rectangle. The last test compares whole surfaces with
 * the same formula written out in double precision.
 */
#include "display/ColorEffectBlend.h"

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cmath>

#include "geometry/ColorClass.h"
#include "platform/surface/Color565.h"
#include "platform/surface/Surface.h"

namespace kvx {
namespace {

using Pixel = Surface::Pixel;

// Blends one source pixel onto one destination pixel and returns the result.
Pixel blendOne(Pixel src, Pixel dst, const ColorEffects* fx, Long alpha) {
  // Fresh surfaces of one pixel each leave clipping and neighbouring pixels out of the result, so
  // it depends only on the two pixels, the effects and the alpha.
  Ref<Surface> s = Surface::CreateOffscreen(1, 1);
  Ref<Surface> d = Surface::CreateOffscreen(1, 1);
  s->Row(0)[0] = src;
  d->Row(0)[0] = dst;
  ColorEffectBlend::Apply(*d, 0, 0, *s, s->Bounds(), fx, alpha);
  return d->Row(0)[0];
}

TEST(ColorEffectBlend, WithoutEffectsAndAlphaZeroCopiesNonBlackAndLeavesBlackOut) {
  Ref<Surface> s = Surface::CreateOffscreen(3, 1);
  s->Row(0)[0] = Color565::FromFields(3, 40, 17);
  // A source pixel of 0 counts as see-through, so the 0x1234 already in the destination must show
  // there.
  s->Row(0)[1] = 0;
  s->Row(0)[2] = 0xFFFF;
  Ref<Surface> d = Surface::CreateOffscreen(3, 1);
  d->Fill(0x1234);
  ColorEffectBlend::Apply(*d, 0, 0, *s, s->Bounds(), nullptr, 0);
  EXPECT_EQ(d->Row(0)[0], Color565::FromFields(3, 40, 17));
  EXPECT_EQ(d->Row(0)[1], 0x1234);
  EXPECT_EQ(d->Row(0)[2], 0xFFFF);
}

TEST(ColorEffectBlend, AlphaOf255GivesLevel31AndRedMovesOnlyBy31Over256) {
  // The level is the alpha divided by 8 with the remainder dropped: 255 / 8 gives 31. It never
  // reaches 32, so even the highest alpha leaves a trace of the source.
  EXPECT_EQ(ColorEffectBlend::Level(nullptr, 255), 31);
  // Source white, destination black: green and blue go 31/32 of the way to 0, red 31/256.
  const Pixel p = blendOne(0xFFFF, 0x0000, nullptr, 255);
  EXPECT_EQ(Color565::Blue5(p), 1);   // nearest(31 - 31 * 31/32) = nearest(0.97)
  EXPECT_EQ(Color565::Green6(p), 2);  // nearest(63 - 63 * 31/32) = nearest(1.97)
  EXPECT_EQ(Color565::Red5(p), 27);   // nearest(31 - 31 * 31/256) = nearest(27.25)
  // Source one step of blue over a white destination.
  const Pixel q = blendOne(Color565::FromFields(0, 0, 1), 0xFFFF, nullptr, 255);
  EXPECT_EQ(Color565::Blue5(q), 30);  // nearest(1 + 30 * 31/32) = nearest(30.06)
  EXPECT_EQ(Color565::Red5(q), 4);    // nearest(0 + 31 * 31/256) = nearest(3.75)
}

TEST(ColorEffectBlend, RedOffsetOf255SaturatesRedAlone) {
  // 255 / 8 is 31, and 20 + 31 = 51 is clamped to 31. The other offsets are 0, and at level 0 the
  // destination adds nothing, so green and blue come through unchanged.
  const ColorEffects fx{255, 0, 0, 0};
  const Pixel p = blendOne(Color565::FromFields(20, 33, 7), 0x0000, &fx, 0);
  EXPECT_EQ(Color565::Red5(p), 31);
  EXPECT_EQ(Color565::Green6(p), 33);
  EXPECT_EQ(Color565::Blue5(p), 7);
  // The same through a colour object.
  Ref<ColorClass> c = MakeRef<ColorClass>();
  // Only Red is set. Getting the same pixel as with {255, 0, 0, 0} shows that the colour object's
  // other fields act as 0.
  c->Red = 255;
  Ref<Surface> s = Surface::CreateOffscreen(1, 1);
  Ref<Surface> d = Surface::CreateOffscreen(1, 1);
  s->Row(0)[0] = Color565::FromFields(20, 33, 7);
  ColorEffectBlend::Apply(*d, 0, 0, *s, s->Bounds(), c.Get(), 0);
  EXPECT_EQ(d->Row(0)[0], p);
  // The null pointer is typed so that the call goes through the form that takes a colour object.
  // Null means no effects: red falls from the 31 drawn before back to the source's 20.
  const ColorClass* none = nullptr;
  ColorEffectBlend::Apply(*d, 0, 0, *s, s->Bounds(), none, 0);
  EXPECT_EQ(d->Row(0)[0], Color565::FromFields(20, 33, 7));
}

TEST(ColorEffectBlend, OffsetsTruncateTowardZeroAndClampEachChannel) {
  // Red and blue offsets are divided by 8 and green by 4, as green has 6 bits instead of 5. In the
  // last case green is 20 + 63 = 83, clamped to 63, and blue is 5 + 31 = 36, clamped to 31.
  const struct {
    ColorEffects fx;
    Long r, g, b;
  } cases[] = {
      {{-15, -3, 15, 0}, 10 - 1, 20, 5 + 1},  // -15 \ 8 = -1, -3 \ 4 = 0, 15 \ 8 = 1
      {{-255, -255, -255, 0}, 0, 0, 0},       // clamped at 0: the pixel becomes black
      {{0, 255, 255, 0}, 10, 63, 31},
  };
  for (const auto& c : cases) {
    const Pixel p = blendOne(Color565::FromFields(10, 20, 5), 0x0000, &c.fx, 0);
    EXPECT_EQ(Color565::Red5(p), c.r);
    EXPECT_EQ(Color565::Green6(p), c.g);
    EXPECT_EQ(Color565::Blue5(p), c.b);
  }
}

TEST(ColorEffectBlend, LevelTable) {
  const ColorEffects minus{0, 0, 0, -100};
  const ColorEffects plus{0, 0, 0, 200};
  const ColorEffects most{0, 0, 0, std::numeric_limits<Long>::max()};
  const ColorEffects least{0, 0, 0, std::numeric_limits<Long>::min()};
  // The level is the image alpha plus the effects' fourth value, clamped to 0..255 and divided by
  // 8. So 7 gives 0 and 8 gives 1, -100 + 50 = -50 gives 0, and 200 + 100 = 300 is clamped to 255
  // and gives 31.
  const struct {
    const ColorEffects* fx;
    Long a;
    Long level;
  } cases[] = {
      {nullptr, 0, 0},    {nullptr, 7, 0},     {nullptr, 8, 1},
      {nullptr, 255, 31}, {&minus, 50, 0},      // a negative sum gives level 0
      {&plus, 100, 31},                         // the sum is clamped at 255
      {&plus, -200, 0},   {nullptr, 1000, 31},  // an image alpha past 255 still stays within the levels
      {nullptr, -9, 0},
      // The sum is taken without wrapping round: the most transparent stays so, and back.
      {&most, 10, 31},    {&most, std::numeric_limits<Long>::max(), 31},
      {&least, -10, 0},   {&least, std::numeric_limits<Long>::max(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ColorEffectBlend::Level(c.fx, c.a), c.level) << c.a;
}

TEST(ColorEffectBlend, NearestRoundsHalvesToEven) {
  // Blue: 0 -> 31 at level 16 is exactly 15.5, which rounds to 16; 1 -> 0 at 16 is 0.5 -> 0.
  EXPECT_EQ(Color565::Blue5(blendOne(Color565::FromFields(0, 0, 31), 0, nullptr, 16 * 8)), 16);
  // Alpha 16 * 8 gives level 16, halfway for blue and green. Rounding halves up would give 1 here
  // instead of 0; the cases on either side go up because their even neighbour is the higher one.
  EXPECT_EQ(Color565::Blue5(blendOne(Color565::FromFields(1, 0, 1), 0, nullptr, 16 * 8)), 0);
  // Blue 3 -> 0 at level 16 is 1.5 -> 2.
  EXPECT_EQ(Color565::Blue5(blendOne(Color565::FromFields(0, 0, 3), 0, nullptr, 16 * 8)), 2);
}

TEST(ColorEffectBlend, DestinationIsClippedToTheBackBuffer) {
  Ref<Surface> s = Surface::CreateOffscreen(4, 4);
  s->Fill(0xFFFF);
  Ref<Surface> d = Surface::CreateOffscreen(6, 6);
  // Placed at (-2, 4), the 4 by 4 source covers columns -2 to 1 and rows 4 to 7. Only columns 0
  // and 1 of rows 4 and 5 lie inside the 6 by 6 destination, so four pixels change.
  ColorEffectBlend::Apply(*d, -2, 4, *s, s->Bounds(), nullptr, 0);
  for (Long y = 0; y < 6; ++y)
    for (Long x = 0; x < 6; ++x) EXPECT_EQ(d->Row(y)[x], (x < 2 && y >= 4) ? 0xFFFF : 0) << x << "," << y;
  ColorEffectBlend::Apply(*d, 100, 100, *s, s->Bounds(), nullptr, 0);  // wholly outside: nothing
  // Neither surface may stay locked after a call, even one that had nothing to draw.
  EXPECT_FALSE(d->IsLocked());
  EXPECT_FALSE(s->IsLocked());
}

TEST(ColorEffectBlend, SourceRectangleSelectsThePixels) {
  Ref<Surface> s = Surface::CreateOffscreen(4, 1);
  // The values run from 1 to 4, so each pixel tells where it came from and none is 0, which would
  // be skipped as black.
  for (Long x = 0; x < 4; ++x) s->Row(0)[x] = static_cast<Pixel>(x + 1);
  Ref<Surface> d = Surface::CreateOffscreen(4, 1);
  // The right edge is exclusive: columns 1 and 2 are taken, with values 2 and 3, and they land at
  // the destination's corner. The third destination pixel stays 0.
  const PixelRect part{1, 0, 3, 1};
  ColorEffectBlend::Apply(*d, 0, 0, *s, part, nullptr, 0);
  EXPECT_EQ(d->Row(0)[0], 2);
  EXPECT_EQ(d->Row(0)[1], 3);
  EXPECT_EQ(d->Row(0)[2], 0);
}

}  // namespace
}  // namespace kvx

namespace kvx {
namespace {

// The blend against the formula computed the plain way in double precision, with the
// platform's nearest rounding, over a spread of pixels, offsets and levels.
TEST(ColorEffectBlend, MatchesTheFormulaInDoublePrecision) {
  const ColorEffects effects[] = {{0, 0, 0, 0}, {40, -20, 9, 64}, {-255, 255, -7, 200}, {7, 3, -9, -5}};
  for (const ColorEffects& fx : effects)
    for (Long alpha : {0L, 8L, 100L, 255L}) {
      // The level comes from the tested code itself, so this test checks only the blending;
      // LevelTable covers the level. With the effect of 64 and alpha 100 the sum is 164, which
      // gives level 20.
      const Long a = ColorEffectBlend::Level(&fx, alpha);
      Ref<Surface> s = Surface::CreateOffscreen(64, 64);
      Ref<Surface> d = Surface::CreateOffscreen(64, 64);
      // Apply overwrites the destination in place, so a copy of the old pixels is needed to work
      // out the expected ones.
      Ref<Surface> before = Surface::CreateOffscreen(64, 64);
      for (Long y = 0; y < 64; ++y)
        for (Long x = 0; x < 64; ++x) {
          // The factors spread the values over the 16-bit range, and the mask wraps those that go
          // past it. The pixel at (0, 0) is 0, so the see-through case is covered too.
          s->Row(y)[x] = static_cast<Pixel>((x * 1021 + y * 77) & 0xFFFF);
          d->Row(y)[x] = before->Row(y)[x] = static_cast<Pixel>((x * 389 + y * 2111 + 5) & 0xFFFF);
        }
      ColorEffectBlend::Apply(*d, 0, 0, *s, s->Bounds(), &fx, alpha);
      for (Long y = 0; y < 64; ++y)
        for (Long x = 0; x < 64; ++x) {
          const Pixel p = s->Row(y)[x], q = before->Row(y)[x];
          Pixel want = q;
          // The test for black looks at the source pixel before the offsets. A pixel that the
          // offsets darken to black is still blended; only a source of 0 leaves the destination as
          // it was.
          if (p != 0) {
            // Integer division drops the remainder towards zero, so the second effect's 40, -20
            // and 9 become +5, -5 and +1. Clamping before the blend keeps each channel within its
            // field.
            const double r1 = std::clamp<Long>(Color565::Red5(p) + fx.red / 8, 0, 31);
            const double g1 = std::clamp<Long>(Color565::Green6(p) + fx.green / 4, 0, 63);
            const double b1 = std::clamp<Long>(Color565::Blue5(p) + fx.blue / 8, 0, 31);
            // 0.00390625 is 1/256 and 0.03125 is 1/32, so red moves an eighth as far as the other
            // channels at the same level. nearbyint follows the current rounding mode, which by
            // default takes halves to the even neighbour.
            const auto r2 = static_cast<Long>(std::nearbyint((Color565::Red5(q) - r1) * 0.00390625 * a + r1));
            const auto g2 = static_cast<Long>(std::nearbyint((Color565::Green6(q) - g1) * 0.03125 * a + g1));
            const auto b2 = static_cast<Long>(std::nearbyint((Color565::Blue5(q) - b1) * 0.03125 * a + b1));
            want = Color565::FromFields(r2, g2, b2);
          }
          // Stops at the first mismatch; without that, one wrong formula could report thousands of
          // pixels.
          ASSERT_EQ(d->Row(y)[x], want) << x << "," << y << " level " << a;
        }
    }
}

}  // namespace
}  // namespace kvx
