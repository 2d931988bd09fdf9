// Colours read from and drawn to the pixels of a drawing context (an off-screen 5-6-5
// surface, so no display is needed).
#include "GeometryFixtures.h"
#include "core/Error.h"
#include "platform/surface/Color565.h"
#include "platform/surface/DrawingContext.h"
#include "platform/surface/Surface.h"

namespace kvx {
namespace {

// Colours whose channels survive the surface's 5-6-5 round trip exactly.
constexpr Long kPixelRed = 132;
constexpr Long kPixelGreen = 130;
constexpr Long kPixelBlue = 66;

class ColorPixel : public ::testing::Test {
 protected:
  void SetUp() override {
    surface_ = Surface::CreateOffscreen(4, 3);
    dc_ = surface_->GetDC();
    paintBase();
  }
  void paintBase() { dc_->SetPixelV(1, 1, ColorClass::Pack(kPixelRed, kPixelGreen, kPixelBlue)); }
  void TearDown() override {
    // The test gives up its reference to the context before the surface releases it.
    dc_.Reset();
    surface_->ReleaseDC();
  }
  Long hdc() const { return dc_->Handle(); }
  // What the surface keeps of a packed colour.
  static Long stored(Long packed) { return Color565::ToPacked(Color565::FromPacked(packed)); }

  Ref<Surface> surface_;
  Ref<DrawingContext> dc_;
};

TEST_F(ColorPixel, ReadFromPixelStoresThroughTheRGBValueLet) {
  auto c = MakeRef<ColorClass>(0x100, 0, 0, 9);
  // The bits above the low byte survive a read: red 0x100 becomes 256 + 132 = 388. Alpha is not
  // read from the pixel.
  c->ReadFromPixel(1, 1, hdc());
  EXPECT_EQ(c->Red, 0x100 | kPixelRed);
  EXPECT_EQ(c->Green, kPixelGreen);
  EXPECT_EQ(c->Blue, kPixelBlue);
  EXPECT_EQ(c->Alpha, 9);

  auto outside = MakeRef<ColorClass>();
  // The point (10, 10) lies outside the 4 by 3 surface. Reading there raises no error and gives
  // white.
  outside->ReadFromPixel(10, 10, hdc());
  EXPECT_EQ(outside->GetRGBValue(), 0xFFFFFF);
}

TEST_F(ColorPixel, DrawToPixelBlendsByAlpha) {
  struct Case {
    Long red, green, blue, alpha;
    Long expected;  // packed, before the surface's 5-6-5 rounding
  };
  // At alpha 128 half of the colour is added to the pixel: green 130 + 8 - 4 = 134 and blue 66 +
  // 100 - 50 = 116. Red comes to about 260 and packs as 255.
  const Case cases[] = {
      {255, 0, 255, 0, ColorClass::Pack(255, 0, 255)},
      {255, 0, 255, -3, ColorClass::Pack(255, 0, 255)},
      {255, 0, 255, 256, ColorClass::Pack(kPixelRed, kPixelGreen, kPixelBlue)},
      {255, 8, 100, 128, ColorClass::Pack(255, kPixelGreen + 4, kPixelBlue + 50)},
      {300, 0, 0, 0, ColorClass::Pack(255, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alpha);
    // Drawing mixes with what is already there, so each case needs the base colour painted again.
    paintBase();
    MakeRef<ColorClass>(c.red, c.green, c.blue, c.alpha)->DrawToPixel(1, 1, hdc());
    // The surface keeps fewer bits than a packed colour, so the expected value goes through the
    // same rounding before the comparison.
    EXPECT_EQ(dc_->GetPixel(1, 1), stored(c.expected));
    EXPECT_EQ(dc_->GetPixel(0, 0), 0);  // the neighbours are untouched
  }
}

TEST_F(ColorPixel, ErrorsReachTheCaller) {
  try {
    MakeRef<ColorClass>(-1, 0, 0)->DrawToPixel(1, 1, hdc());
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), ErrorNumber::InvalidArgument);
  }
  // The error comes before the pixel is written. The base colour needs no rounding here because
  // its channels survive the surface exactly.
  EXPECT_EQ(dc_->GetPixel(1, 1), ColorClass::Pack(kPixelRed, kPixelGreen, kPixelBlue));
  // A handle that belongs to no context raises an error, and so does a handle of 0.
  EXPECT_THROW(MakeRef<ColorClass>()->ReadFromPixel(0, 0, hdc() + 12345), Error);
  EXPECT_THROW(MakeRef<ColorClass>()->DrawToPixel(0, 0, 0), Error);
}

}  // namespace
}  // namespace kvx
