/*
 * Draws through a context onto a 64 x 40 offscreen surface of 16-bit pixels and checks what
 * arrives there. Tests write with dc_ and mostly read the rows of surface_ directly, so the checks
 * do not lean on GetPixel alone. Colours go in packed with red in the low byte and are stored as
 * 5-6-5 pixels, so expected values pass through Color565. The fixture makes a new surface for each
 * test, and the tests count on its pixels starting at 0, the value inked(0) takes as undrawn.
 */
#include "platform/surface/DrawingContext.h"

#include <gtest/gtest.h>

#include "core/Error.h"
#include "core/Variant.h"
#include "platform/surface/Color565.h"
#include "platform/surface/Surface.h"
#include "platform/surface/TextRasterizer.h"

namespace kvx {
namespace {

class DrawingContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    surface_ = Surface::CreateOffscreen(64, 40);
    dc_ = surface_->GetDC();
  }
  // Pixels of the surface that are not the background value.
  std::vector<std::pair<Long, Long>> inked(Surface::Pixel background) const {
    // Pixels are gathered row by row from the top, so two drawings with the same pixels give equal
    // lists and can be compared with ==.
    std::vector<std::pair<Long, Long>> out;
    for (Long y = 0; y < surface_->Height(); ++y)
      for (Long x = 0; x < surface_->Width(); ++x)
        if (surface_->Row(y)[x] != background) out.emplace_back(x, y);
    return out;
  }
  Ref<Surface> surface_;
  Ref<DrawingContext> dc_;
};

TEST_F(DrawingContextTest, SetPixelVWritesAndGetPixelReadsWidenedColours) {
  dc_->SetPixelV(3, 4, 0x00FFFFFF);
  // This colour does not fit 5-6-5 exactly: 0x123456 is stored as 0x51A2 and reads back as
  // 0x103452, while white above survives unchanged.
  dc_->SetPixelV(5, 6, 0x123456);
  EXPECT_EQ(dc_->GetPixel(3, 4), 0xFFFFFF);
  EXPECT_EQ(surface_->Row(6)[5], Color565::FromPacked(0x123456));
  EXPECT_EQ(dc_->GetPixel(5, 6), Color565::ToPacked(Color565::FromPacked(0x123456)));
}

TEST_F(DrawingContextTest, OutsideTheSurfaceGetPixelIsInvalidAndSetPixelVWritesNothing) {
  // The first four points lie one pixel beyond each edge, since the last valid x is 63 and the
  // last valid y is 39.
  const Long outside[][2] = {{-1, 0}, {0, -1}, {64, 0}, {0, 40}, {1000000, -1000000}};
  for (const auto& p : outside) {
    const Long v = dc_->GetPixel(p[0], p[1]);
    EXPECT_EQ(v, DrawingContext::kInvalidColor);
    EXPECT_EQ(v & 0xFFFFFF, 0xFFFFFF);  // low three bytes 255
    dc_->SetPixelV(p[0], p[1], 0xFFFFFF);
  }
  EXPECT_TRUE(inked(0).empty());
}

TEST_F(DrawingContextTest, FillIdiomOfOnePixelStretchedOverTheSurfaceWorks) {
  dc_->SetPixelV(1, 1, 0x00FF00);
  // Source and destination are the same surface and the source pixel lies inside the destination,
  // so its value must survive until the whole copy is done.
  dc_->StretchBlt(0, 0, surface_->Width(), surface_->Height(), *dc_, 1, 1, 1, 1, RasterOp::SrcCopy);
  EXPECT_TRUE(inked(Color565::FromPacked(0x00FF00)).empty());
}

TEST_F(DrawingContextTest, StretchBltCopiesScalesAndMirrorsBetweenContexts) {
  Ref<Surface> src = Surface::CreateOffscreen(2, 1);
  src->Row(0)[0] = 0x1111;
  src->Row(0)[1] = 0x2222;
  Ref<DrawingContext> sdc = src->GetDC();
  // Each source pixel becomes a 2 x 2 block: columns 10 and 11 take 0x1111, columns 12 and 13 take
  // 0x2222. Row 12 and column 14 are the first ones outside and must stay 0.
  dc_->StretchBlt(10, 10, 4, 2, *sdc, 0, 0, 2, 1, RasterOp::SrcCopy);
  EXPECT_EQ(surface_->Row(10)[10], 0x1111);
  EXPECT_EQ(surface_->Row(11)[11], 0x1111);
  EXPECT_EQ(surface_->Row(10)[12], 0x2222);
  EXPECT_EQ(surface_->Row(11)[13], 0x2222);
  EXPECT_EQ(surface_->Row(12)[10], 0);
  EXPECT_EQ(surface_->Row(10)[14], 0);
  // A negative destination width mirrors: the picture is drawn right to left from x = 20.
  dc_->StretchBlt(20, 0, -2, 1, *sdc, 0, 0, 2, 1, RasterOp::SrcCopy);
  // Width -2 from x = 20 covers columns 18 and 19, and the first source pixel lands in the
  // rightmost.
  EXPECT_EQ(surface_->Row(0)[18], 0x2222);
  EXPECT_EQ(surface_->Row(0)[19], 0x1111);
  EXPECT_THROW(dc_->StretchBlt(0, 0, 1, 1, *sdc, 0, 0, 1, 1, 0x00EE0086), Error);
}

TEST_F(DrawingContextTest, TransparentTextDrawsOnlyTheTextColourInsideItsRectangle) {
  // Without a background fill, every pixel that is not 0 belongs to a glyph, which lets inked(0)
  // stand for the text.
  dc_->SetBkMode(BackgroundMode::Transparent);
  dc_->SetTextColor(0x0000FF);  // red
  PixelRect r{5, 3, 40, 20};
  const Long height = dc_->DrawText(u"Hg", r, TextFormat::Left);
  EXPECT_EQ(height, TextRasterizer::Default().LineHeight());
  const auto pixels = inked(0);
  // The loop below would pass on an empty list, so a minimum is required first.
  ASSERT_GT(pixels.size(), 20u);  // "Hg" covers a good number of pixels
  Long minX = 1000, minY = 1000;
  for (auto [x, y] : pixels) {
    EXPECT_TRUE(r.Contains(x, y)) << x << "," << y;
    EXPECT_EQ(surface_->Row(y)[x], Color565::FromPacked(0x0000FF));
    minX = std::min(minX, x);
    minY = std::min(minY, y);
  }
  // Top-left aligned: the H's stem starts within two pixels of the corner.
  EXPECT_LE(minX - r.left, 2);
  EXPECT_LE(minY - r.top, 4);
}

TEST_F(DrawingContextTest, TextIsClippedToItsRectangleUnlessNoClip) {
  dc_->SetBkMode(BackgroundMode::Transparent);
  dc_->SetTextColor(0xFFFFFF);
  PixelRect r{0, 0, 12, 6};  // cuts through the first letters
  dc_->DrawText(u"WWWW", r, 0);
  const auto clipped = inked(0);
  ASSERT_FALSE(clipped.empty());
  for (auto [x, y] : clipped) EXPECT_TRUE(r.Contains(x, y)) << x << "," << y;
  // Clearing keeps the pixels of the clipped drawing out of the second count.
  surface_->Fill(0);
  dc_->DrawText(u"WWWW", r, TextFormat::NoClip);
  EXPECT_GT(inked(0).size(), clipped.size());
}

TEST_F(DrawingContextTest, LineBreaksAtReturnsAndFeedsAndMeasuresWithCalcRect) {
  const Long line = TextRasterizer::Default().LineHeight();
  // A return followed by a feed is one break, but two feeds are two, and the empty line between
  // them still counts towards the height.
  const struct {
    const char16_t* text;
    Long lines;
  } cases[] = {{u"a", 1}, {u"a\rb", 2}, {u"a\nb", 2}, {u"a\r\nb", 2}, {u"a\n\nb", 3}};
  for (const auto& c : cases) {
    // Measuring overwrites the rectangle with the text's size, so each case starts from a new one.
    PixelRect r{0, 0, 10, 10};
    EXPECT_EQ(dc_->DrawText(c.text, r, TextFormat::CalcRect), c.lines * line) << c.lines;
    EXPECT_EQ(r.bottom, c.lines * line);
    EXPECT_GT(r.right, 0);
  }
  PixelRect r{0, 0, 10, 10};
  EXPECT_EQ(dc_->DrawText(u"a\rb", r, TextFormat::CalcRect | TextFormat::SingleLine), line);
  EXPECT_TRUE(inked(0).empty());  // measuring draws nothing
}

TEST_F(DrawingContextTest, AmpersandUnderlinesTheNextCharacterUnlessNoPrefix) {
  dc_->SetBkMode(BackgroundMode::Transparent);
  dc_->SetTextColor(0xFFFFFF);
  PixelRect a{0, 0, 64, 40};
  dc_->DrawText(u"&&", a, 0);  // one literal ampersand
  const auto single = inked(0);
  surface_->Fill(0);
  // With NoPrefix a lone ampersand is an ordinary character, so it must give the same pixels as
  // the escaped pair.
  dc_->DrawText(u"&", a, TextFormat::NoPrefix);
  EXPECT_EQ(inked(0), single);
  surface_->Fill(0);
  PixelRect w1{0, 0, 64, 40};
  dc_->DrawText(u"x&y", w1, TextFormat::CalcRect);
  PixelRect w2{0, 0, 64, 40};
  dc_->DrawText(u"xy", w2, TextFormat::CalcRect);
  // The marker itself takes no width.
  EXPECT_EQ(w1.right, w2.right);
  // The underline is a run of pixels one row below the baseline.
  dc_->DrawText(u"&o", a, 0);
  // The two measuring calls drew nothing, so the surface is still clear from the last Fill and
  // this row holds only what "&o" put there.
  const Long underline = TextRasterizer::Default().Ascent() + 1;
  Long run = 0;
  for (Long x = 0; x < 10; ++x) run += surface_->Row(underline)[x] != 0;
  EXPECT_GE(run, 4);
}

TEST_F(DrawingContextTest, OpaqueTextFillsItsLineWithTheBackgroundColour) {
  dc_->SetBkMode(BackgroundMode::Opaque);
  dc_->SetBkColor(0x00FF00);
  dc_->SetTextColor(0x0000FF);
  PixelRect r{0, 0, 64, 40};
  dc_->DrawText(u"i", r, 0);
  EXPECT_EQ(surface_->Row(0)[0], Color565::FromPacked(0x00FF00));
  // The rectangle reaches down to row 40, but the fill stops with the line of text: the first row
  // below it is untouched.
  EXPECT_EQ(surface_->Row(TextRasterizer::Default().LineHeight())[0], 0);
  EXPECT_THROW(dc_->SetBkMode(3), Error);
  EXPECT_THROW(dc_->DrawText(u"i", r, 0x10), Error);  // word breaking is not offered
}

TEST_F(DrawingContextTest, HandlesFindTheirContextByNumber) {
  EXPECT_EQ(&DrawingContext::FromHandle(dc_->Handle()), dc_.Get());
  // Column 70 is past the width of 64, so the call by name must give the same invalid colour as a
  // direct call.
  std::vector<Variant> args{Variant(Long{70}), Variant(Long{0})};
  EXPECT_EQ(dc_->Invoke(u"GetPixel", args).ToLong(), DrawingContext::kInvalidColor);
}

}  // namespace
}  // namespace kvx
