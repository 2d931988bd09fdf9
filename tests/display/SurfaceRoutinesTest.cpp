/*
 * Checks how 16-bit surfaces are made, loaded from picture bytes and written back as bitmaps,
 * either as plain bytes or wrapped in a PCKFileClass. Most tests go out and back, so a swapped
 * colour channel or a flipped row order shows up as a wrong pixel. Failing inputs must raise
 * Error.
 */
#include "display/SurfaceRoutines.h"

#include <gtest/gtest.h>

#include "core/Error.h"
#include "platform/surface/BitmapBuilder.h"
#include "platform/surface/Color565.h"
#include "platform/surface/Picture.h"
#include "platform/surface/Surface.h"
#include "storage/PCKFileClass.h"

namespace kvx {
namespace {

TEST(SurfaceRoutines, MakeSurfaceFillsAndKeysBlackAtEverySize) {
  const Long sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {33, 17}};
  for (const auto& s : sizes) {
    Ref<Surface> surface = SurfaceRoutines::MakeSurface(s[0], s[1], 0x3366CC);
    // The key range runs from 0 to 0, so black alone is keyed, whatever the fill colour.
    EXPECT_TRUE(surface->HasColorKey());
    EXPECT_EQ(surface->ColorKeyLow(), 0);
    EXPECT_EQ(surface->ColorKeyHigh(), 0);
    for (Long y = 0; y < s[1]; ++y)
      for (Long x = 0; x < s[0]; ++x) ASSERT_EQ(surface->Row(y)[x], Color565::FromPacked(0x3366CC));
  }
  EXPECT_THROW(SurfaceRoutines::MakeSurface(0, 3, 0), Error);
}

TEST(SurfaceRoutines, PictureFileBecomesAKeyedSurfaceOfItsSize) {
  // Packed colours keep red in the low byte, while 24-bit bitmap pixels are stored blue first: the
  // file bytes FF 00 00 are packed 0xFF0000.
  const std::uint32_t red = 0x0000FF, blue = 0xFF0000;
  // Three pixels take 9 bytes, padded to 12 per row. Rows are stored bottom up, so the first
  // twelve bytes must end up in Row(1).
  const test::Bytes file = test::BuildBitmap(
      {3, 2, 24, 0, {}, {}, {0xFF, 0, 0,    0, 0, 0, 0, 0, 0xFF, 0, 0, 0,     // bottom row: blue, black, red
                             0,    0, 0xFF, 0, 0, 0, 0, 0, 0,    0, 0, 0}});  // top row: red, black, black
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
  // The largest value, 0x1357 * 5 + 0x0911 * 2 = 29397, fits 16 bits, and the fifteen values all
  // differ, so a misplaced pixel cannot go unnoticed.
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
  // (4, 2) is the last pixel the surface really has, right beside the black filling.
  EXPECT_EQ(bigger.At(4, 2), static_cast<std::uint32_t>(Color565::ToPacked(s->Row(2)[4])));
}

TEST(SurfaceRoutines, BitmapPckFilesCarryTheSurfaceBothWays) {
  Ref<Surface> s = SurfaceRoutines::MakeSurface(6, 4, 0x204080);
  s->Row(1)[2] = 0;
  Ref<PCKFileClass> file = SurfaceRoutines::BitmapFileFromSurface(*s, 6, 4);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Filename, u"NONAME");
  EXPECT_EQ(file->FilePosition, 1);
  EXPECT_EQ(file->Size, 14 + 40 + 4 * 20);  // 6 pixels of 3 bytes padded to 20
  Ref<Surface> back;
  Long w = 0, h = 0;
  SurfaceRoutines::SurfaceFromBitmapFile(file.Get(), back, w, h);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 4);
  EXPECT_TRUE(back->HasColorKey());
  EXPECT_EQ(back->Row(0)[0], Color565::FromPacked(0x204080));
  EXPECT_EQ(back->Row(1)[2], 0);
  EXPECT_THROW(SurfaceRoutines::SurfaceFromBitmapFile(nullptr, back, w, h), Error);
  // The signature is right but five bytes cannot hold the 14-byte file header, so the failure has
  // to come from decoding.
  Ref<PCKFileClass> damaged = MakeRef<PCKFileClass>(String(u"x.bmp"), std::vector<Byte>{'B', 'M', 1, 2, 3});
  try {
    SurfaceRoutines::SurfaceFromBitmapFile(damaged.Get(), back, w, h);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), ErrorNumber::InvalidFileFormat);
  }
}

}  // namespace
}  // namespace kvx
