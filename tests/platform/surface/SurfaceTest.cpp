/*
 * Checks copies between 16-bit surfaces, mostly by comparing each destination pixel with a value
 * worked out beforehand. The helpers build a source whose pixels tell where they came from and a
 * destination of one background value, so a wrong offset, a missed clip or a stray write shows up
 * as a wrong number. The copies go from plain through keyed to stretched, and the remaining tests
 * cover size limits, lock counting and how long a surface's drawing context lives.
 */
#include "platform/surface/Surface.h"

#include <gtest/gtest.h>

#include "core/Error.h"
#include "platform/surface/DrawingContext.h"

namespace kvx {
namespace {

using Pixel = Surface::Pixel;

// A surface whose pixel (x, y) is 1 + x + 16 y: every pixel distinct and none black.
Ref<Surface> numbered(Long w, Long h) {
  Ref<Surface> s = Surface::CreateOffscreen(w, h);
  // The values stay distinct only while w is at most 16: at w = 17 the pixels (16, 0) and (0, 1)
  // would both be 17. Keep sources made here within that width.
  for (Long y = 0; y < h; ++y)
    for (Long x = 0; x < w; ++x) s->Row(y)[x] = static_cast<Pixel>(1 + x + 16 * y);
  return s;
}

Ref<Surface> filled(Long w, Long h, Pixel v) {
  Ref<Surface> s = Surface::CreateOffscreen(w, h);
  s->Fill(v);
  return s;
}

TEST(Surface, NewSurfaceIsBlackWithAPitchOfAtLeastItsWidth) {
  Ref<Surface> s = Surface::CreateOffscreen(13, 5);
  EXPECT_EQ(s->Width(), 13);
  EXPECT_EQ(s->Height(), 5);
  // Pitch is in bytes, not pixels: 13 pixels of two bytes need at least 26, and a row may be
  // padded beyond that.
  EXPECT_GE(s->Pitch(), 26);
  EXPECT_FALSE(s->HasColorKey());
  for (Long y = 0; y < 5; ++y)
    for (Long x = 0; x < 13; ++x) EXPECT_EQ(s->Row(y)[x], 0);
}

TEST(Surface, RefusesSizesOutsideTheLimits) {
  // The last pair keeps each side within kMaxSide and must still be refused, so the size as a
  // whole is limited as well as each side.
  const Long sizes[][2] = {{0, 5}, {5, 0}, {-1, 5}, {Surface::kMaxSide + 1, 1}, {Surface::kMaxSide, Surface::kMaxSide}};
  for (const auto& s : sizes) {
    try {
      Surface::CreateOffscreen(s[0], s[1]);
      ADD_FAILURE() << s[0] << " x " << s[1];
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), ErrorNumber::InvalidArgument);
    }
  }
}

TEST(Surface, LockHandsOutRowsByPitchAndCounts) {
  Ref<Surface> s = numbered(9, 3);
  SurfaceLock lock = s->Lock();
  EXPECT_EQ(lock.pitch, s->Pitch());
  EXPECT_EQ(lock.Row(2)[4], 1 + 4 + 32);
  lock.Row(1)[0] = 0xABCD;
  EXPECT_EQ(s->Row(1)[0], 0xABCD);
  // Locks are counted on the surface. The SurfaceLock thrown away here does not unlock by itself:
  // the count goes to 2, one Unlock leaves 1, the next leaves 0 and a third throws.
  s->Lock();
  s->Unlock();
  EXPECT_TRUE(s->IsLocked());
  s->Unlock();
  EXPECT_FALSE(s->IsLocked());
  EXPECT_THROW(s->Unlock(), Error);
}

struct BltCase {
  const char* what;
  Long x, y;
  PixelRect src;
  // Expected destination rectangle written and the source pixel landing at its top-left.
  PixelRect written;
  Long srcX, srcY;
};

TEST(Surface, PlainBltFastCopiesAndClipsBothSurfaces) {
  // Clipping one surface must move the other by the same amount. In the second case x = -2 and y =
  // -1 cut two columns and one row, so destination (0, 0) gets source (2, 1), which is 1 + 2 + 16
  // = 19. In the last case the source loses two columns on its left, so writing starts at x = 7
  // instead of 5.
  const BltCase cases[] = {
      {"inside", 2, 3, {1, 1, 4, 3}, {2, 3, 5, 5}, 1, 1},
      {"off the left and top", -2, -1, {0, 0, 5, 4}, {0, 0, 3, 3}, 2, 1},
      {"off the right and bottom", 8, 6, {0, 0, 5, 4}, {8, 6, 10, 8}, 0, 0},
      {"source rectangle beyond the source", 0, 0, {4, 2, 12, 9}, {0, 0, 2, 2}, 4, 2},
      {"source starting left of the source", 5, 5, {-2, 0, 2, 1}, {7, 5, 9, 6}, 0, 0},
  };
  for (const BltCase& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Surface> src = numbered(6, 4);
    // The background must not occur in the source, whose highest value is 1 + 5 + 48 = 54, or an
    // unwanted copy could pass unnoticed.
    Ref<Surface> dst = filled(10, 8, 0x7777);
    dst->BltFast(c.x, c.y, *src, &c.src, BltFastFlags::Wait);
    for (Long y = 0; y < 8; ++y)
      for (Long x = 0; x < 10; ++x) {
        const Pixel want =
            c.written.Contains(x, y)
                ? static_cast<Pixel>(1 + (c.srcX + x - c.written.left) + 16 * (c.srcY + y - c.written.top))
                : 0x7777;
        ASSERT_EQ(dst->Row(y)[x], want) << x << "," << y;
      }
  }
}

TEST(Surface, BltFastWhollyOutsideDoesNothing) {
  Ref<Surface> src = numbered(4, 4);
  Ref<Surface> dst = filled(8, 8, 5);
  // Right and bottom edges are exclusive, so the first four places only touch the destination: a 4
  // wide source at x = -4 ends at 0, and one at x = 8 starts just past the last column.
  const Long places[][2] = {{8, 0}, {0, 8}, {-4, 0}, {0, -4}, {-100000, 100000}};
  for (const auto& p : places) dst->BltFast(p[0], p[1], *src, nullptr, 0);
  for (Long y = 0; y < 8; ++y)
    for (Long x = 0; x < 8; ++x) ASSERT_EQ(dst->Row(y)[x], 5);
}

TEST(Surface, KeyedBltFastLeavesBlackTransparent) {
  Ref<Surface> src = Surface::CreateOffscreen(3, 1);
  src->Row(0)[0] = 0xF800;
  src->Row(0)[1] = 0;  // black: the key
  src->Row(0)[2] = 0x0001;
  src->SetColorKey(0, 0);
  Ref<Surface> dst = filled(3, 1, 0x1234);
  dst->BltFast(0, 0, *src, nullptr, BltFastFlags::SrcColorKey | BltFastFlags::Wait);
  EXPECT_EQ(dst->Row(0)[0], 0xF800);
  EXPECT_EQ(dst->Row(0)[1], 0x1234);
  EXPECT_EQ(dst->Row(0)[2], 0x0001);
  // Without the key flag black is copied like any colour.
  dst->BltFast(0, 0, *src, nullptr, BltFastFlags::NoColorKey);
  EXPECT_EQ(dst->Row(0)[1], 0);
}

TEST(Surface, KeyRangeCoversEveryValueFromLowToHigh) {
  Ref<Surface> src = Surface::CreateOffscreen(4, 1);
  const Pixel values[] = {9, 10, 20, 21};
  for (Long x = 0; x < 4; ++x) src->Row(0)[x] = values[x];
  // Both ends belong to the key: 10 and 20 are skipped and leave the background 7, while their
  // neighbours 9 and 21 are copied.
  src->SetColorKey(10, 20);
  Ref<Surface> dst = filled(4, 1, 7);
  dst->BltFast(0, 0, *src, nullptr, BltFastFlags::SrcColorKey);
  EXPECT_EQ(dst->Row(0)[0], 9);
  EXPECT_EQ(dst->Row(0)[1], 7);
  EXPECT_EQ(dst->Row(0)[2], 7);
  EXPECT_EQ(dst->Row(0)[3], 21);
}

TEST(Surface, KeyedBlitFromASurfaceWithoutKeyAndUnknownFlagsAreErrors) {
  Ref<Surface> src = numbered(2, 2);
  Ref<Surface> dst = filled(2, 2, 0);
  EXPECT_THROW(dst->BltFast(0, 0, *src, nullptr, BltFastFlags::SrcColorKey), Error);
  EXPECT_THROW(dst->BltFast(0, 0, *src, nullptr, 2), Error);
  EXPECT_THROW(dst->Blt(nullptr, *src, nullptr, BltFlags::KeySrc), Error);
}

TEST(Surface, OverlappingCopiesWithinOneSurfaceMatchACopyFromElsewhere) {
  // The moves go in opposing directions because an overlapping copy in one fixed order reads
  // pixels it has already overwritten for some of them. With {1, 1}, going down from the top row
  // would overwrite row 2 before reading it.
  const Long moves[][2] = {{1, 1}, {-1, -1}, {2, 0}, {0, -2}};
  for (const auto& m : moves) {
    Ref<Surface> s = numbered(6, 6);
    Ref<Surface> expect = numbered(6, 6);
    Ref<Surface> original = numbered(6, 6);
    const PixelRect r{1, 1, 5, 5};
    s->BltFast(1 + m[0], 1 + m[1], *s, &r, 0);
    expect->BltFast(1 + m[0], 1 + m[1], *original, &r, 0);
    for (Long y = 0; y < 6; ++y)
      for (Long x = 0; x < 6; ++x) ASSERT_EQ(s->Row(y)[x], expect->Row(y)[x]) << m[0] << "," << m[1];
  }
}

TEST(Surface, StretchedBltSamplesNearestPixelCentres) {
  Ref<Surface> src = numbered(2, 2);
  Ref<Surface> dst = filled(4, 4, 0);
  dst->Blt(nullptr, *src, nullptr, BltFlags::Wait);
  for (Long y = 0; y < 4; ++y)
    for (Long x = 0; x < 4; ++x) EXPECT_EQ(dst->Row(y)[x], 1 + x / 2 + 16 * (y / 2));
  // Shrinking 4 -> 2 takes the pixel under each destination centre: columns 1 and 3.
  Ref<Surface> wide = numbered(4, 1);
  Ref<Surface> small = filled(2, 1, 0);
  small->Blt(nullptr, *wide, nullptr, 0);
  EXPECT_EQ(small->Row(0)[0], 2);
  EXPECT_EQ(small->Row(0)[1], 4);
}

TEST(Surface, StretchedBltClipsToTheDestinationWithoutShiftingThePicture) {
  Ref<Surface> src = numbered(2, 1);
  Ref<Surface> dst = filled(3, 1, 0);
  // The scale must come from the whole 4 wide rectangle, not from its visible half. Destination
  // column 0 is then the third of four, its centre falls at 2.5 * 2 / 4 = 1.25, and source column
  // 1 with value 2 is taken.
  const PixelRect dest{-2, 0, 2, 1};  // 2 -> 4 wide, half of it off the left edge
  dst->Blt(&dest, *src, nullptr, 0);
  EXPECT_EQ(dst->Row(0)[0], 2);
  EXPECT_EQ(dst->Row(0)[1], 2);
  EXPECT_EQ(dst->Row(0)[2], 0);
}

TEST(Surface, KeyedStretchedBltSkipsKeyPixels) {
  Ref<Surface> src = Surface::CreateOffscreen(2, 1);
  src->Row(0)[0] = 0;
  src->Row(0)[1] = 0x0F0F;
  src->SetColorKey(0, 0);
  Ref<Surface> dst = filled(4, 1, 3);
  dst->Blt(nullptr, *src, nullptr, BltFlags::KeySrc);
  EXPECT_EQ(dst->Row(0)[0], 3);
  EXPECT_EQ(dst->Row(0)[1], 3);
  EXPECT_EQ(dst->Row(0)[2], 0x0F0F);
  EXPECT_EQ(dst->Row(0)[3], 0x0F0F);
}

TEST(Surface, FlipNeedsAFlippingPrimary) {
  Ref<Surface> s = numbered(2, 2);
  EXPECT_THROW(s->Flip(), Error);
  EXPECT_THROW(s->GetAttachedSurface(), Error);
}

TEST(Surface, DrawingContextIsSharedUntilReleasedAndEndsWithTheSurface) {
  Ref<Surface> s = numbered(2, 2);
  Ref<DrawingContext> dc = s->GetDC();
  // A second GetDC gives the same context and adds no count: the single ReleaseDC below ends it
  // for both callers.
  EXPECT_EQ(s->GetDC(), dc);
  const Long handle = dc->Handle();
  EXPECT_EQ(DrawingContext::Find(handle), dc.Get());
  s->ReleaseDC();
  EXPECT_EQ(DrawingContext::Find(handle), nullptr);
  EXPECT_THROW(dc->GetPixel(0, 0), Error);
  Ref<DrawingContext> again = s->GetDC();
  EXPECT_NE(again->Handle(), handle);  // a stale handle never names a later context
  const Long h2 = again->Handle();
  // The context is still referenced by again, yet its handle stops resolving, so holding a context
  // does not keep its surface alive.
  s = nullptr;
  EXPECT_EQ(DrawingContext::Find(h2), nullptr);
  EXPECT_THROW(DrawingContext::FromHandle(h2), Error);
}

}  // namespace
}  // namespace kvx
