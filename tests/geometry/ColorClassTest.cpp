/*
 * Tests how a colour converts between separate channel numbers and one packed value, and how it
 * mixes with another colour or a pixel. Channels are plain numbers that may lie outside 0 to 255
 * until they are packed. Alpha weakens the colour: 0 leaves it at full strength, 256 removes it,
 * and the packed value does not contain it.
 */
#include "GeometryFixtures.h"
#include "core/Error.h"

namespace kvx {
namespace {

Ref<ColorClass> C(Long r, Long g, Long b, Long a = 0) { return MakeRef<ColorClass>(r, g, b, a); }

void ExpectChannels(const ColorClass& c, Long r, Long g, Long b, Long a) {
  EXPECT_EQ(c.Red, r);
  EXPECT_EQ(c.Green, g);
  EXPECT_EQ(c.Blue, b);
  EXPECT_EQ(c.Alpha, a);
}

TEST(ColorClass, NewIsOpaqueBlackAndPropertiesRoundTrip) {
  auto c = MakeRef<ColorClass>();
  ExpectChannels(*c, 0, 0, 0, 0);
  EXPECT_EQ(c->GetRGBValue(), 0);
  c->SetProperties(1, 2, 3, 4);
  Long r = 0, g = 0, b = 0, a = 0;
  c->GetProperties(r, g, b, a);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g, 2);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(a, 4);
  auto d = c->CreateDuplicate();
  ExpectChannels(*d, 1, 2, 3, 4);
  auto e = MakeRef<ColorClass>();
  e->Equal(c);
  ExpectChannels(*e, 1, 2, 3, 4);
}

TEST(ColorClass, PackingPutsRedLowestAndClampsAt255) {
  struct Case {
    Long r, g, b, packed;
  };
  // Each channel is limited before it is shifted into place, so 1000 in green becomes 255 and does
  // not spill into blue.
  const Case cases[] = {
      {255, 128, 1, 255 + 128 * 256 + 1 * 65536},
      {300, 0, 0, 255},
      {0, 1000, 256, 255 * 256 + 255 * 65536},
      {0x12, 0x34, 0x56, 0x563412},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(C(c.r, c.g, c.b)->GetRGBValue(), c.packed);
  }
  // A negative channel raises an error; it is not raised to 0 the way a large one is lowered to
  // 255.
  for (auto bad : {C(-1, 0, 0), C(0, -1, 0), C(0, 0, -1)}) {
    try {
      (void)bad->GetRGBValue();
      ADD_FAILURE() << "a negative channel packed";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), ErrorNumber::InvalidArgument);
    }
  }
}

TEST(ColorClass, RGBValueLetReplacesOnlyTheLowBytes) {
  auto c = C(0x100, 0, 0, 77);
  // Only the low byte of each channel is replaced: 0x100 with 0x11 gives 0x111. The top byte 0x7F
  // is dropped and Alpha stays 77.
  c->LetRGBValue(0x7F332211);
  ExpectChannels(*c, 0x111, 0x22, 0x33, 77);
  auto d = C(0xAB, 0x1FF, -1);
  // Clearing the low byte of 0x1FF leaves 0x100, and clearing that of -1, which has all bits set,
  // leaves -256.
  d->LetRGBValue(0);
  ExpectChannels(*d, 0, 0x100, -256, 0);
}

TEST(ColorClass, BlendAddsThisColourWeakenedByAlpha) {
  struct Case {
    Long alpha;
    Long r, g, b;
  };
  // The result is the other colour plus this one times (256 - alpha) / 256. For alpha 64, red is 1
  // + 7.5 = 8.5, rounded to the even 8, and green is 2 + 15 = 17.
  const Case cases[] = {{0, 11, 22, 33}, {128, 6, 12, 18}, {256, 1, 2, 3}, {64, 8, 17, 26}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alpha);
    auto own = C(10, 20, 30, c.alpha);
    // The other colour's alpha of 99 plays no part, and this colour keeps its own.
    own->Blend(C(1, 2, 3, 99));
    ExpectChannels(*own, c.r, c.g, c.b, c.alpha);
  }
  // Halves go to even: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2.
  auto halves = C(1, 3, 5, 128);
  halves->Blend(C(0, 0, 0));
  ExpectChannels(*halves, 0, 2, 2, 128);
}

TEST(ColorClass, DrawingOverAPixelWeakensTheColourByAlpha) {
  const Long pixel = ColorClass::Pack(100, 50, 0);
  // With alpha 0 or below the colour replaces the pixel: red becomes 10, not the sum 110.
  EXPECT_EQ(C(10, 20, 255, 0)->packedOver(pixel), ColorClass::Pack(10, 20, 255));
  EXPECT_EQ(C(10, 20, 255, -5)->packedOver(pixel), ColorClass::Pack(10, 20, 255));
  EXPECT_EQ(C(10, 20, 255, 256)->packedOver(pixel), pixel);
  // 100 + 10 - 5, 50 + 20 - 10, 0 + 255 - 127.5 (half to even: 128).
  EXPECT_EQ(C(10, 20, 255, 128)->packedOver(pixel), ColorClass::Pack(105, 60, 128));
  // A sum above 255 packs as 255.
  EXPECT_EQ(C(100, 0, 0, 128)->packedOver(ColorClass::Pack(250, 0, 0)), ColorClass::Pack(255, 0, 0));
  // Bits above the three colour bytes of the pixel are not a channel.
  EXPECT_EQ(C(0, 0, 0, 128)->packedOver(static_cast<Long>(0x7F000000u | 0x010203u)), 0x010203);
}

TEST(ColorClass, BlendWithNothingRaises91) {
  auto c = C(1, 2, 3);
  EXPECT_THROW(c->Blend(Ref<ColorClass>()), Error);
  EXPECT_THROW(c->Equal(Ref<ColorClass>()), Error);
  // Both calls raise before they change a channel.
  ExpectChannels(*c, 1, 2, 3, 0);
}

}  // namespace
}  // namespace kvx
