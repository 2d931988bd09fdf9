// Pictures of the 2D drawing compared with reviewed references: a viewport with pixels,
// auras, lines, boxes and text over a tiled background; a keyed image clipped at every edge
// of a viewport; bitmap-font text wrapped in a box.
#include <gtest/gtest.h>

#include "BackBufferGolden.h"
#include "OpenDevices.h"
#include "containers/ObjectGroupClass.h"
#include "display/FontCharacterClass.h"
#include "display/FontClass.h"
#include "display/ImageClass.h"
#include "display/ViewportClass.h"
#include "geometry/ColorClass.h"
#include "geometry/Line3DClass.h"
#include "geometry/RectClass.h"

namespace kvx {
namespace {

class Golden : public test::OpenDevices {
 protected:
  static Ref<ColorClass> Rgb(Long r, Long g, Long b, Long a = 0) { return MakeRef<ColorClass>(r, g, b, a); }
  static Ref<RectClass> Box(Long left, Long top, Long right, Long bottom) {
    auto r = MakeRef<RectClass>();
    r->SetProperties(top, bottom, left, right);
    return r;
  }
  static Ref<ViewportClass> View(Long left, Long top, Long right, Long bottom) {
    auto v = MakeRef<ViewportClass>();
    v->ViewportRect->SetProperties(top, bottom, left, right);
    return v;
  }
  // A 16 x 16 tile: dark blue with a lighter diagonal, so the tiling shows its offsets.
  static Ref<ImageClass> Tile() {
    auto t = MakeRef<ImageClass>();
    t->CreateBlank(16, 16, Rgb(0, 0, 96));
    for (Long i = 0; i < 16; ++i) t->SetImagePixel(i, i, Rgb(40, 40, 160));
    return t;
  }
  // A 24 x 24 ring: orange around a black (transparent) middle and black corners.
  static Ref<ImageClass> Ring() {
    auto img = MakeRef<ImageClass>();
    img->CreateBlank(24, 24);
    for (Long y = 0; y < 24; ++y)
      for (Long x = 0; x < 24; ++x) {
        const Long dx = 2 * x - 23, dy = 2 * y - 23, d = dx * dx + dy * dy;
        if (d <= 23 * 23 && d >= 11 * 11) img->SetImagePixel(x, y, Rgb(255, 128 + x * 4, 0));
      }
    img->OriginX = 12;
    img->OriginY = 12;
    return img;
  }
};

TEST_F(Golden, ViewportWithPixelsAurasLinesBoxesAndText) {
  Tile()->TileBlt(Display().ScreenViewport, 5, 3);
  auto v = View(40, 30, 280, 170);
  v->Clear();  // the black background
  Display().OpenDraw();
  for (Long i = 0; i < 8; ++i) {
    v->DrawPixel(10 + 6 * i, 10, kFalse, Rgb(255, 255, 255));
    v->DrawPixel(10 + 6 * i, 20, kTrue, Rgb(255, 64 + 24 * i, 0));
  }
  v->DrawPixel(1, 1, kFalse, Rgb(255, 0, 0));  // inside the margin: not drawn
  auto line = [&](Single x0, Single y0, Single x1, Single y1, Ref<ColorClass> c) {
    auto l = MakeRef<Line3DClass>();
    l->StartPoint->SetProperties(x0, y0, 0);
    l->EndPoint->SetProperties(x1, y1, 0);
    v->DrawLine(l, c);
  };
  line(10, 40, 110, 40, Rgb(0, 255, 0));
  line(10, 45, 110, 75, Rgb(0, 255, 255));
  line(120, 30, 130, 130, Rgb(255, 0, 255));
  line(200, 130, 140, 35, Rgb(255, 255, 0));
  line(-30, 135, 300, 100, Rgb(255, 255, 255));  // clipped at both ends
  v->DrawRect(Box(10, 85, 60, 115), kFalse, Rgb(255, 0, 0));
  v->DrawRect(Box(70, 85, 110, 115), kTrue, Rgb(0, 128, 255));
  v->DrawRect(Box(150, 10, 230, 60), kFalse, Rgb(255, 255, 255, 128));
  v->DrawTextString(150, 70, u"KVX viewport", Rgb(255, 255, 255));
  v->DrawTextString(200, 120, u"clipped at the edge", Rgb(255, 200, 0));
  Display().CloseDraw();
  EXPECT_EQ(test::CompareWithGolden("viewport_drawing", Back()), "");
}

TEST_F(Golden, KeyedImageClippedAtEveryEdgeOfAViewport) {
  Back().Fill(Color565::FromPacked(0x202020));
  auto v = View(60, 40, 260, 160);
  v->Clear();
  auto ring = Ring();
  const Long spots[][2] = {{0, 0}, {100, 0}, {200, 0}, {0, 60}, {200, 60}, {0, 120}, {100, 120}, {200, 120}, {100, 60}};
  for (const auto& s : spots) ring->OutBlt(v, s[0], s[1], kTrue);  // origin at the ring's centre
  // Outside the viewport nothing lands, even where the back buffer has room.
  ring->OutBlt(v, -40, 60, kTrue);
  auto tinted = MakeRef<ColorClass>(0, -255, 255, 128);
  ring->OutBlt(v, 50, 30, kTrue, tinted);
  EXPECT_EQ(test::CompareWithGolden("viewport_images", Back()), "");
}

TEST_F(Golden, BitmapFontTextWrappedInABox) {
  Back().Fill(0);
  // Blocky 4 x 6 letters from a tiny pattern table, each its own colour.
  const struct {
    char16_t c;
    const char* rows[6];
  } glyphs[] = {
      {u'K', {"1001", "1010", "1100", "1010", "1001", "1001"}},
      {u'V', {"1001", "1001", "1001", "1001", "0110", "0110"}},
      {u'X', {"1001", "1001", "0110", "0110", "1001", "1001"}},
      {u'O', {"0110", "1001", "1001", "1001", "1001", "0110"}},
      {u'N', {"1001", "1101", "1101", "1011", "1011", "1001"}},
      {u'T', {"1111", "0110", "0110", "0110", "0110", "0110"}},
      {u'F', {"1111", "1000", "1110", "1000", "1000", "1000"}},
      {u' ', {"0000", "0000", "0000", "0000", "0000", "0000"}},
  };
  auto font = MakeRef<FontClass>();
  Long hue = 0;
  for (const auto& g : glyphs) {
    auto fc = MakeRef<FontCharacterClass>();
    fc->Name = String(1, g.c);
    ImageClass& img = *fc->CharacterImage;
    img.CreateBlank(8, 12);
    for (Long y = 0; y < 12; ++y)
      for (Long x = 0; x < 8; ++x)
        if (g.rows[y / 2][x / 2] == '1') img.SetImagePixel(x, y, Rgb(255 - hue, 120 + hue, 60 + 2 * hue));
    hue += 25;
    font->CharacterGroup->Add(fc);
  }
  font->SpacingX = 2;
  font->SpacingY = 3;
  auto v = View(20, 20, 300, 180);
  auto box = Box(10, 10, 110, 150);
  Display().OpenDraw();
  v->DrawRect(Box(9, 9, 110, 120), kFalse, Rgb(90, 90, 90));
  Display().CloseDraw();
  font->BltText_InRect(v, u"KVX FONT TO FOX NOT TOO FONT\rOX ON TOK", box);
  font->BltText_AtPosition(v, u"KNOT\nVX", 150, 20);  // a line feed is no break: it is skipped
  font->BltText_AtPosition(v, u"FOX", 150, 60, MakeRef<ColorClass>(0, 0, 0, 160));
  EXPECT_EQ(test::CompareWithGolden("font_text_in_box", Back()), "");
}

}  // namespace
}  // namespace kvx
