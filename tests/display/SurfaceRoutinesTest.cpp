#include "display/SurfaceRoutines.h"

#include <gtest/gtest.h>

#include "BitmapBuilder.h"
#include "core/Error.h"
#include "display/surface/Color565.h"
#include "display/surface/Picture.h"
#include "display/surface/Surface.h"

namespace kvx {
namespace {

TEST(SurfaceRoutines, MakeSurfaceFillsAndKeysBlackAtEverySize) {
  const Long sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {33, 17}};
  for (const auto& s : sizes) {
    Ref<Surface> surface = SurfaceRoutines::MakeSurface(s[0], s[1], 0x3366CC);
    EXPECT_TRUE(surface->HasColorKey());
    EXPECT_EQ(surface->ColorKeyLow(), 0);
    EXPECT_EQ(surface->ColorKeyHigh(), 0);
    for (Long y = 0; y < s[1]; ++y)
      for (Long x = 0; x < s[0]; ++x) ASSERT_EQ(surface->Row(y)[x], Color565::FromPacked(0x3366CC));
  }
  EXPECT_THROW(SurfaceRoutines::MakeSurface(0, 3, 0), Error);
}

TEST(SurfaceRoutines, PictureFileBecomesAKeyedSurfaceOfItsSize) {
  const std::uint32_t red = 0x0000FF, blue = 0xFF0000;
  const test::Bytes file = test::BuildBitmap({3, 2, 24, 0, {}, {}, {
      0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0,  // bottom row: blue, black, red
      0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}});  // top row: red, black, black
  Ref<Surface> s;
  Long w = 0, h = 0;
  SurfaceRoutines::SurfaceFromPictureFile(file, s, w, h);
  ASSERT_TRUE(s);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_TRUE(s->HasColorKey());
  EXPECT_EQ(s->Row(0)[0], Color565::FromPacked(red));
  EXPECT_EQ(s->Row(1)[0], Color565::FromPacked(blue));
  EXPECT_EQ(s->Row(1)[2], Color565::FromPacked(red));
  EXPECT_EQ(s->Row(1)[1], 0);

  Ref<Surface> untouched;
  EXPECT_THROW(SurfaceRoutines::SurfaceFromPictureFile(test::Bytes{'B', 'M', 0}, untouched, w, h), Error);
  EXPECT_FALSE(untouched);
  EXPECT_EQ(w, 3);  // a failed load leaves the outputs alone
}

TEST(SurfaceRoutines, SurfaceToBitmapFileAndBackKeepsEveryPixel) {
  Ref<Surface> s = Surface::CreateOffscreen(5, 3);
  for (Long y = 0; y < 3; ++y)
    for (Long x = 0; x < 5; ++x) s->Row(y)[x] = static_cast<Surface::Pixel>(0x1357 * (x + 1) + 0x0911 * y);
  const std::vector<Byte> file = SurfaceRoutines::BitmapFileBytesFromSurface(*s, 5, 3);
  Ref<Surface> back;
  Long w = 0, h = 0;
  SurfaceRoutines::SurfaceFromPictureFile(file, back, w, h);
  ASSERT_EQ(w, 5);
  ASSERT_EQ(h, 3);
  for (Long y = 0; y < 3; ++y)
    for (Long x = 0; x < 5; ++x) EXPECT_EQ(back->Row(y)[x], s->Row(y)[x]);
  // A requested size beyond the surface is black there.
  const Picture bigger = Picture::Decode(SurfaceRoutines::BitmapFileBytesFromSurface(*s, 7, 4));
  EXPECT_EQ(bigger.Width(), 7);
  EXPECT_EQ(bigger.At(6, 3), 0u);
  EXPECT_EQ(bigger.At(4, 2), static_cast<std::uint32_t>(Color565::ToPacked(s->Row(2)[4])));
}

}  // namespace
}  // namespace kvx
