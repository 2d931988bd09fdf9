/*
 * Checks images by painting known pixels into their surfaces, blitting them and reading the back
 * buffer pixel by pixel. The tests cover clipping, black as the transparent key, tiling, alpha,
 * and the round trip through saved records and bitmap files. They also follow how long surfaces
 * and textures live when the devices close. Failures are expected as numbered errors, and a
 * refused load must leave the image unchanged. Because lit means not black, tests that collect lit
 * pixels clear the back buffer to 0 first.
 */
#include "display/ImageClass.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "OpenDevices.h"
#include "archive/PCKLibraryClass.h"
#include "core/Error.h"
#include "core/Variant.h"
#include "display/SurfaceRoutines.h"
#include "display/ViewportClass.h"
#include "geometry/ColorClass.h"
#include "geometry/RectClass.h"
#include "platform/DeviceGroupBase.h"
#include "platform/scene/Texture.h"
#include "storage/PCKFileClass.h"

namespace kvx {
namespace {

// Packed colours carry red in the lowest byte and green in the next. Channels are either 0 or 255,
// so they survive the trip through 565 pixels exactly and can be compared for equality.
constexpr Long kRed = 0x0000FF, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

// Helpers for building images and viewports and for finding what a blit has left on the 320 x 200
// back buffer.
class Image : public test::OpenDevices {
 protected:
  // An image whose pixel (x, y) is paint(x, y).
  Ref<ImageClass> Painted(Long w, Long h, const std::function<Long(Long, Long)>& paint) {
    auto img = MakeRef<ImageClass>();
    img->CreateBlank(w, h);
    // Pixels go straight into the surface rows, so the source picture does not depend on the blits
    // being tested. CreateBlank must come first, as it provides the surface.
    for (Long y = 0; y < h; ++y)
      for (Long x = 0; x < w; ++x) img->DXSurface->Row(y)[x] = Color565::FromPacked(paint(x, y));
    return img;
  }
  // Takes left, top, right, bottom and reorders them for SetProperties, which wants top, bottom,
  // left, right.
  Ref<ViewportClass> View(Long left, Long top, Long right, Long bottom) {
    auto v = MakeRef<ViewportClass>();
    v->ViewportRect->SetProperties(top, bottom, left, right);
    return v;
  }
  // Coordinates are those of the screen, not of a viewport. A pixel drawn in black cannot be told
  // from one never drawn.
  std::set<std::pair<Long, Long>> Lit() {
    std::set<std::pair<Long, Long>> p;
    for (Long y = 0; y < 200; ++y)
      for (Long x = 0; x < 320; ++x)
        if (At(x, y) != 0) p.insert({x, y});
    return p;
  }
  // The rectangle of lit pixels as (left, top, right, bottom), right and bottom exclusive.
  PixelRect LitBounds() {
    // The bounds start inside out, so the first lit pixel sets all four edges. With nothing lit
    // they are returned unchanged, and the clipping cases use that value to mean that nothing was
    // shown.
    PixelRect r{1 << 20, 1 << 20, -1, -1};
    for (auto [x, y] : Lit()) {
      r.left = std::min(r.left, x);
      r.top = std::min(r.top, y);
      r.right = std::max(r.right, x + 1);
      r.bottom = std::max(r.bottom, y + 1);
    }
    return r;
  }
};

// At viewport x -10 the image would cover screen x 40..59. The viewport begins at 50, so only its
// columns 10..19, the green half, may appear.
TEST_F(Image, HalfOffTheLeftEdgeShowsOnlyTheRightHalfFromTheViewportEdge) {
  auto img = Painted(20, 10, [](Long x, Long) { return x < 10 ? kRed : kGreen; });
  auto v = View(50, 20, 150, 120);
  Back().Fill(0);
  img->OutBlt(v, -10, 5, kFalse);
  EXPECT_EQ(LitBounds(), (PixelRect{50, 25, 60, 35}));
  EXPECT_EQ(ColorAt(50, 25), kGreen);
  EXPECT_EQ(ColorAt(59, 34), kGreen);
}

// Covers each edge, two corners, and positions that just miss the viewport. At (-15, -8) the image
// spans screen x 35..54 and y 12..21, which leaves 50..54 and 20..21.
TEST_F(Image, BlitsAreClippedAtEveryEdgeOfTheViewport) {
  auto img = Painted(20, 10, [](Long, Long) { return kWhite; });
  auto v = View(50, 20, 150, 120);  // 100 x 100
  const struct {
    Long x, y;
    bool origin;
    PixelRect shown;
  } cases[] = {
      {-10, 5, false, {50, 25, 60, 35}},
      {90, 5, false, {140, 25, 150, 35}},
      {10, -5, false, {60, 20, 80, 25}},
      {10, 95, false, {60, 115, 80, 120}},
      {-15, -8, false, {50, 20, 55, 22}},
      {95, 98, false, {145, 118, 150, 120}},
      {0, 0, true, {50, 20, 65, 28}},  // origin (5, 2) moves the picture up and left
      {-20, 0, false, {1 << 20, 1 << 20, -1, -1}},
      {100, 0, false, {1 << 20, 1 << 20, -1, -1}},
      {0, -10, false, {1 << 20, 1 << 20, -1, -1}},
      {0, 100, false, {1 << 20, 1 << 20, -1, -1}},
  };
  // Set for every case, though a single one asks for the origin; the others show that it is
  // ignored when the flag is false.
  img->OriginX = 5;
  img->OriginY = 2;
  for (const auto& c : cases) {
    Back().Fill(0);
    img->OutBlt(v, c.x, c.y, ToBoolean(c.origin));
    EXPECT_EQ(LitBounds(), c.shown) << c.x << "," << c.y;
  }
}

TEST_F(Image, BlackIsTransparentAndABlankWithoutColourIsInvisible) {
  Back().Fill(Color565::FromPacked(kRed));
  auto blank = MakeRef<ImageClass>();
  blank->CreateBlank(30, 30);
  blank->OutBlt(Display().ScreenViewport, 5, 5, kFalse);
  EXPECT_EQ(ColorAt(10, 10), kRed);
  auto green = MakeRef<ImageClass>();
  green->CreateBlank(4, 4, MakeRef<ColorClass>(0, 255, 0));
  EXPECT_EQ(green->Width, 4);
  EXPECT_EQ(green->Height, 4);
  // A black pixel inside the green picture must let the red background through, which shows that
  // the key works per pixel.
  green->DXSurface->Row(1)[1] = 0;
  green->OutBlt(Display().ScreenViewport, 100, 100, kFalse);
  EXPECT_EQ(ColorAt(100, 100), kGreen);
  EXPECT_EQ(ColorAt(101, 101), kRed);
}

TEST_F(Image, TileBltStartsOneTileAboveAndLeftShiftedByTheOffsets) {
  // One white column and one white row at the tile's top-left corner mark where each tile starts.
  auto tile = Painted(64, 32, [](Long x, Long y) { return x == 0 || y == 0 ? kWhite : 0; });
  // Tiles start at minus the tile size minus the offset, the offset being reduced to less than one
  // tile. For x offset 10 the starts are -74, -10 and 54, so 54 is the first visible one. Offset
  // -10 gives -54 and then 10. Offset 74 acts like 10, and a y offset of 37 acts like 5 with
  // 32-pixel rows, giving 27.
  const struct {
    Long ox, oy, firstX, firstY;
  } cases[] = {{0, 0, 0, 0}, {10, 0, 54, 0}, {0, 5, 0, 27}, {-10, 0, 10, 0}, {74, 37, 54, 27}};
  for (const auto& c : cases) {
    Back().Fill(0);
    tile->TileBlt(Display().ScreenViewport, c.ox, c.oy);
    std::vector<Long> cols;
    for (Long x = 0; x < 320; ++x)
      if (At(x, 199 - (199 % 32) + 1 < 200 ? 1 : 1) != 0 &&
          At(x, (c.firstY + 1) % 32 == 0 ? 2 : (c.firstY + 1) % 200) != 0)
        cols.push_back(x);
    ASSERT_FALSE(cols.empty()) << c.ox;
    EXPECT_EQ(cols.front(), c.firstX) << c.ox;
    for (std::size_t i = 1; i < cols.size(); ++i) EXPECT_EQ(cols[i] - cols[i - 1], 64);
  }
}

TEST_F(Image, TileBltWithOffsetTenBeginsAtMinusSeventyFour) {
  // A tile whose only mark is its last column: the tile starting at x = -74 ends at -11
  // (off the viewport), the next one (starting at -10) ends at 53.
  auto tile = Painted(64, 64, [](Long x, Long) { return x == 63 ? kWhite : 0; });
  Back().Fill(0);
  tile->TileBlt(Display().ScreenViewport, 10, 0);
  std::vector<Long> cols;
  // The mark is a full column, so one row is enough to find every tile: 53 and then steps of 64 up
  // to 309.
  for (Long x = 0; x < 320; ++x)
    if (At(x, 100) != 0) cols.push_back(x);
  EXPECT_EQ(cols, (std::vector<Long>{53, 117, 181, 245, 309}));
  // Every row is covered: the tiles reach past the bottom.
  EXPECT_NE(At(53, 0), 0);
  EXPECT_NE(At(53, 199), 0);
  // An image that was never given a picture has no tile size to step by, and is refused with error
  // 5.
  auto empty = MakeRef<ImageClass>();
  try {
    empty->TileBlt(Display().ScreenViewport, 0, 0);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 5);
  }
}

// Right and bottom are exclusive, so the section is 4 x 4. Its pixel (0, 0) is (1, 2) of the
// source, an odd sum and therefore red; its neighbour (1, 0) is (2, 2) and black. Origin and name
// are not carried over.
TEST_F(Image, GetSectionCopiesBlackAsBlackIntoAKeyedImage) {
  auto img = Painted(10, 10, [](Long x, Long y) { return (x + y) % 2 ? kRed : 0; });
  img->OriginX = 3;
  img->Name = u"checker";
  auto r = MakeRef<RectClass>();
  r->SetProperties(2, 6, 1, 5);  // top 2, bottom 6, left 1, right 5
  Ref<ImageClass> s = img->GetSection(r);
  EXPECT_EQ(s->Width, 4);
  EXPECT_EQ(s->Height, 4);
  EXPECT_EQ(s->OriginX, 0);
  EXPECT_TRUE(s->Name.empty());
  for (Long y = 0; y < 4; ++y)
    for (Long x = 0; x < 4; ++x) EXPECT_EQ(s->DXSurface->Row(y)[x], img->DXSurface->Row(y + 2)[x + 1]);
  Back().Fill(Color565::FromPacked(kWhite));
  s->OutBlt(Display().ScreenViewport, 0, 0, kFalse);
  EXPECT_EQ(ColorAt(0, 0), kRed);
  EXPECT_EQ(ColorAt(1, 0), kWhite);  // black of the section is transparent
}

TEST_F(Image, OutBltToImageIsAClippedKeyedCopy) {
  auto dest = Painted(8, 8, [](Long, Long) { return kGreen; });
  auto src = Painted(4, 4, [](Long x, Long) { return x == 0 ? 0 : kRed; });
  // At (6, -2) the source rows 2 and 3 land on rows 0 and 1, and its columns 0 and 1 on columns 6
  // and 7. Column 0 is black, so the green at column 6 stays.
  src->OutBltToImage(dest, 6, -2, kFalse);
  EXPECT_EQ(Color565::ToPacked(dest->DXSurface->Row(0)[6]), kGreen);  // the keyed column
  EXPECT_EQ(Color565::ToPacked(dest->DXSurface->Row(0)[7]), kRed);
  EXPECT_EQ(Color565::ToPacked(dest->DXSurface->Row(1)[7]), kRed);
  EXPECT_EQ(Color565::ToPacked(dest->DXSurface->Row(2)[7]), kGreen);
  src->OutBltToImage(dest, 8, 0, kFalse);  // wholly outside
  src->OriginX = 2;
  // The origin moves the copy from x 2 to x 0. The keyed column then falls on 0 and the first red
  // one on 1.
  src->OutBltToImage(dest, 2, 4, kTrue);
  EXPECT_EQ(Color565::ToPacked(dest->DXSurface->Row(4)[1]), kRed);
  EXPECT_EQ(Color565::ToPacked(dest->DXSurface->Row(4)[0]), kGreen);
}

// Alpha measures transparency, not opacity: 0 gives the full picture and 255 leaves little more
// than the background.
TEST_F(Image, AlphaBlendsTowardsWhatLiesBeneath) {
  auto img = Painted(2, 2, [](Long, Long) { return kWhite; });
  Back().Fill(0x0000);
  img->Alpha = 255;  // level 31: green and blue end 31/32 of the way to black, red 31/256
  img->OutBlt(Display().ScreenViewport, 10, 10, kFalse);
  const Surface::Pixel p = At(10, 10);
  EXPECT_EQ(Color565::Red5(p), 31 - 4);  // nearest(31 - 31 * 31 / 256)
  EXPECT_EQ(Color565::Green6(p), 2);     // nearest(63 - 63 * 31 / 32)
  EXPECT_EQ(Color565::Blue5(p), 1);
  // Effects with nothing in them and no alpha are the plain keyed copy.
  img->Alpha = 0;
  img->OutBlt(Display().ScreenViewport, 20, 10, kFalse, MakeRef<ColorClass>());
  EXPECT_EQ(ColorAt(20, 10), kWhite);
  // The fourth component of the effect colour dims the picture just as the image's own Alpha did,
  // although that is 0 here.
  img->OutBlt(Display().ScreenViewport, 30, 10, kFalse, MakeRef<ColorClass>(0, 0, 0, 255));
  EXPECT_EQ(Color565::Green6(At(30, 10)), 2);
}

TEST_F(Image, SaveAndLoadKeepOriginAlphaNameAndPixels) {
  // Red grows with x and green with y, so each pixel differs from the rest and swapped rows or
  // columns would be noticed.
  auto img = Painted(5, 3, [](Long x, Long y) { return x * 40 + y * 0x5000; });
  img->OriginX = 2;
  img->OriginY = -1;
  img->Alpha = 77;
  img->Name = u"Rock.Bmp";
  Ref<PCKFileClass> saved = img->Save();
  auto copy = MakeRef<ImageClass>();
  // A wrong width set beforehand shows that Load replaces it with the width of the picture.
  copy->Width = 99;
  copy->Load(saved);
  EXPECT_EQ(copy->OriginX, 2);
  EXPECT_EQ(copy->OriginY, -1);
  EXPECT_EQ(copy->Alpha, 77);
  EXPECT_EQ(copy->Name, u"Rock.Bmp");
  EXPECT_EQ(copy->Width, 5);
  EXPECT_EQ(copy->Height, 3);
  for (Long y = 0; y < 3; ++y)
    for (Long x = 0; x < 5; ++x) EXPECT_EQ(copy->DXSurface->Row(y)[x], img->DXSurface->Row(y)[x]);
}

// Packs the files in the order given. An image record here is a file of values followed by a
// bitmap file, so a case can damage one part and keep the other intact.
Ref<PCKFileClass> libraryOf(std::vector<Ref<PCKFileClass>> files) {
  auto lib = MakeRef<PCKLibraryClass>();
  for (auto& f : files) lib->LibraryFilesGroup->Add(f);
  return lib->ExportToPCKFile();
}

// Writes the values one after another between the write lock and the unlock. The file holds just
// these values, which allows records that are too short or have the wrong type in a place.
Ref<PCKFileClass> valuesOf(std::vector<Variant> values) {
  auto f = MakeRef<PCKFileClass>();
  f->LockFile(LM_WRITE);
  for (auto& v : values) f->PutVariable(v);
  f->UnlockFile();
  return f;
}

// Load has to read and check the whole record before it changes the image. Each case breaks a
// different stage, from the library itself through the values to the bitmap, and all end in the
// same error.
TEST_F(Image, DamagedRecordsAreRefusedWithError321AndLeaveTheImageAsItWas) {
  auto good = Painted(4, 4, [](Long, Long) { return kRed; });
  const Ref<PCKFileClass> bitmap = good->ExportBitmapFile();
  // The values of a well-formed record, the name being the last. One case puts a huge number in
  // place of the name.
  const std::vector<Variant> values{Variant(Long{1}), Variant(Long{2}), Variant(Long{4}),
                                    Variant(Long{4}), Variant(Long{0}), Variant(String(u"n"))};
  // The width in a BMP header is four little-endian bytes from offset 18. Changing the lowest and
  // the highest turns 4 into 0x7F0000FF, which is still positive as a signed number.
  std::vector<Byte> hugeBitmap(bitmap->Bytes().begin(), bitmap->Bytes().end());
  hugeBitmap[18] = 0xFF;  // width 0x7FFFxxxx: a size no picture may declare
  hugeBitmap[21] = 0x7F;
  const Ref<PCKFileClass> whole = good->Save();
  std::vector<Byte> truncated(whole->Bytes().begin(), whole->Bytes().end());
  truncated.resize(truncated.size() / 2);
  const struct {
    const char* what;
    Ref<PCKFileClass> file;
  } cases[] = {
      {"not a library", MakeRef<PCKFileClass>(String(u"x"), std::vector<Byte>{1, 2, 3})},
      {"truncated library", MakeRef<PCKFileClass>(String(u"x"), std::move(truncated))},
      {"one file", libraryOf({valuesOf(values)})},
      {"values cut short", libraryOf({valuesOf({values.begin(), values.begin() + 3}), bitmap})},
      {"a name longer than the record",
       libraryOf(
           {valuesOf({values[0], values[1], values[2], values[3], values[4], Variant(Long{0x7FFFFFF0})}), bitmap})},
      {"damaged bitmap",
       libraryOf({valuesOf(values), MakeRef<PCKFileClass>(String(u"b"), std::vector<Byte>{'B', 'M'})})},
      {"huge bitmap", libraryOf({valuesOf(values), MakeRef<PCKFileClass>(String(u"b"), std::move(hugeBitmap))})},
  };
  for (const auto& c : cases) {
    auto img = Painted(3, 2, [](Long, Long) { return kGreen; });
    img->OriginX = 9;
    img->Name = u"kept";
    // Holding the old surface keeps its address from being reused, so the equal pointer below
    // proves that the surface was never replaced.
    const Ref<Surface> before = img->DXSurface;
    try {
      img->Load(c.file);
      ADD_FAILURE() << c.what;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 321) << c.what;
      EXPECT_NE(e.Description().find(u"ImageClass"), String::npos) << c.what;
    }
    EXPECT_EQ(img->OriginX, 9) << c.what;
    EXPECT_EQ(img->Name, u"kept") << c.what;
    EXPECT_EQ(img->Width, 3) << c.what;
    EXPECT_EQ(img->DXSurface.Get(), before.Get()) << c.what;
  }
}

// The name comes from the file, not from the bitmap data. An exported file is called NONAME until
// it is given a name, and a failed import keeps the earlier name and size.
TEST_F(Image, ImportTakesTheFilesNameAndPicture) {
  auto src = Painted(6, 5, [](Long x, Long) { return x == 2 ? kRed : kGreen; });
  Ref<PCKFileClass> file = src->ExportBitmapFile();
  EXPECT_EQ(file->Filename, u"NONAME");
  file->Filename = u"Grass.Bmp";
  auto img = MakeRef<ImageClass>();
  img->ImportBitmapFile(file);
  EXPECT_EQ(img->Name, u"Grass.Bmp");
  EXPECT_EQ(img->Width, 6);
  EXPECT_EQ(img->Height, 5);
  EXPECT_EQ(Color565::ToPacked(img->DXSurface->Row(4)[2]), kRed);
  EXPECT_TRUE(img->DXSurface->HasColorKey());
  auto damaged = MakeRef<PCKFileClass>(String(u"bad.bmp"), std::vector<Byte>{'B', 'M', 0, 0});
  try {
    img->ImportBitmapFile(damaged);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 321);
  }
  EXPECT_EQ(img->Name, u"Grass.Bmp");
  EXPECT_EQ(img->Width, 6);
}

// The texture takes its size, origin and name from the image, and black becomes its transparent
// colour. Unlocking drops the image's reference to it.
TEST_F(Image, LockTextureMakesADecalOfTheSurface) {
  auto img = Painted(8, 4, [](Long x, Long) { return x < 4 ? kRed : 0; });
  img->OriginX = 3;
  img->OriginY = 1;
  img->Name = u"Tree";
  img->LockTexture();
  ASSERT_TRUE(img->D3DTexture);
  const scene::Texture& t = *img->D3DTexture;
  EXPECT_EQ(t.Width(), 8);
  EXPECT_EQ(t.Height(), 4);
  EXPECT_EQ(t.GetDecalOriginX(), 3);
  EXPECT_EQ(t.GetDecalOriginY(), 1);
  EXPECT_EQ(t.GetDecalWidth(), 8.0f);
  EXPECT_EQ(t.GetDecalHeight(), 4.0f);
  EXPECT_EQ(t.GetDecalTransparentColor(), 0);
  EXPECT_TRUE(t.GetDecalTransparency());
  EXPECT_EQ(t.GetName(), "Tree");
  EXPECT_EQ(t.Pixels()[0], Color565::FromPacked(kRed));
  img->UnlockTexture();
  EXPECT_FALSE(img->D3DTexture);
}

// Positions outside the picture raise no error: a write is ignored and a read gives white.
TEST_F(Image, PixelsReadAndWriteThroughColours) {
  auto img = Painted(3, 3, [](Long, Long) { return 0; });
  img->SetImagePixel(1, 2, MakeRef<ColorClass>(255, 0, 255));
  EXPECT_EQ(img->GetImagePixel(1, 2)->GetRGBValue(), 0xFF00FF);
  img->SetImagePixel(5, 5, MakeRef<ColorClass>(255, 0, 255));  // outside: nothing
  EXPECT_EQ(img->GetImagePixel(5, 5)->GetRGBValue(), 0xFFFFFF);
}

// The display holds the cursor image, so an image holding the group in return would form a cycle,
// and dropping the last outside reference would not free the group.
TEST_F(Image, ACursorImageDoesNotKeepItsDeviceGroupAlive) {
  SetCurrentDeviceGroupBase(group.Get());
  auto cursor = Painted(2, 2, [](Long, Long) { return kWhite; });
  Display().MouseCursor = cursor;
  WeakRef<DeviceGroupClass> watch(group);
  // Held separately so that the display can still be examined once its group is gone.
  Ref<OutputDeviceClass_Display> display = group->Display;
  group = nullptr;
  EXPECT_TRUE(watch.Expired());
  EXPECT_FALSE(display->IsOpen());
  EXPECT_FALSE(cursor->DXSurface);  // it heard the shutdown
  // The group no longer exists, so the current one is reset before a later test could use it.
  SetCurrentDeviceGroupBase(nullptr);
}

// Covers both ways of closing: CloseDevices must clear the surface and the texture, and Shutdown
// must clear a surface made after the devices were opened again.
TEST_F(Image, ImagesLetGoOfTheirSurfacesWhenTheDevicesClose) {
  SetCurrentDeviceGroupBase(group.Get());
  auto img = Painted(3, 3, [](Long, Long) { return kRed; });
  img->LockTexture();
  auto other = Painted(2, 2, [](Long, Long) { return kRed; });
  group->CloseDevices();
  EXPECT_FALSE(img->DXSurface);
  EXPECT_FALSE(img->D3DTexture);
  Open(320, 200);
  // The first closing took this image's surface as well. A new one shows that the image still
  // hears of the next shutdown.
  other->CreateBlank(2, 2);
  group->Shutdown();
  EXPECT_FALSE(other->DXSurface);
  SetCurrentDeviceGroupBase(nullptr);
  // A blit without surface or display says what is missing.
  try {
    img->OutBlt(View(0, 0, 50, 50), 0, 0, kFalse);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 91);
  }
}

}  // namespace
}  // namespace kvx

namespace kvx {
namespace {

// Coordinates far beyond the screen cost no more than the screen and wrap nothing round.
TEST_F(Image, HugeViewportsAndPositionsDrawOnlyWhatReachesTheScreen) {
  // A single white pixel as the tile lights the whole screen, so the count must be exactly 320 *
  // 200 whatever the offsets.
  auto dot = Painted(1, 1, [](Long, Long) { return kWhite; });
  auto huge = View(-1000000000, -1000000000, 1000000000, 1000000000);
  Back().Fill(0);
  dot->TileBlt(huge, 3, 5);
  EXPECT_EQ(Lit().size(), 320u * 200u);
  Back().Fill(0);
  // The left edge plus 2000 is greater than 2147483647, the largest Long. Wrapped to 32 bits it
  // would come out negative.
  dot->OutBlt(View(2147483000, 0, 2147483647, 10), 2000, 0, kFalse);  // beyond Long: nothing
  // Subtracting this origin from x 2147483647 gives 4294967294, which would wrap to -2 in 32 bits.
  dot->OriginX = -2147483647;
  dot->OutBlt(Display().ScreenViewport, 2147483647, 0, kTrue);
  EXPECT_TRUE(Lit().empty());
  auto viewport = MakeRef<ViewportClass>();
  auto r = MakeRef<RectClass>();
  r->SetProperties(-2147483647, 2147483647, -2147483647, 2147483647);
  viewport->DrawRect(r, kTrue, MakeRef<ColorClass>(255, 255, 255));  // every edge outside
  EXPECT_TRUE(Lit().empty());
  // Left and bottom lie far outside, so just the top and right edges can show. Lit holds each
  // pixel once, so the sum of 18 and 189 also means that the two edges share no pixel.
  r->SetProperties(10, 2147483647, -2147483647, 20);
  viewport->DrawRect(r, kFalse, MakeRef<ColorClass>(255, 255, 255));
  EXPECT_EQ(Lit().size(), (19u - 2u + 1u) + (198u - 10u + 1u));  // top edge x 2..19, right edge y 10..198
}

}  // namespace
}  // namespace kvx
