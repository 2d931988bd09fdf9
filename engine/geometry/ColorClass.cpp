/*
 * Stores a colour as four Long channels and converts it to and from packed pixel values, with red
 * in the lowest byte, then green, then blue. The fields may hold values outside 0 to 255; the
 * range is enforced only on packing. Alpha weakens the colour: at 256 it adds nothing to what lies
 * beneath, and at 0 or less drawing simply overwrites the pixel. DrawToPixel reads the pixel when
 * needed, mixes it through packedOver and writes the packed result.
 */
#include "geometry/ColorClass.h"

#include "core/ClassRegistry.h"
#include "geometry/internal/Arguments.h"
#include "geometry/internal/NumberRules.h"
#include "geometry/internal/SaveRecord.h"
#include "platform/surface/DrawingContext.h"

namespace kvx {

namespace {

// A power of two, so scaling adds no rounding error: Alpha 64 gives exactly 0.25.
constexpr double kAlphaScale = 0.00390625;  // 1 / 256

// The two ends differ: 300 is quietly limited to 255, but -1 raises an error.
Long packChannel(Long c) {
  if (c < 0) ThrowError(ErrorNumber::InvalidArgument, "Invalid procedure call or argument: a negative colour channel");
  return c > 255 ? 255 : c;
}

// Only the low byte is replaced and the higher bits of the channel survive: a channel of 300 given
// the byte 16 becomes 256 + 16 = 272. Working on unsigned values keeps the shift free of sign
// extension.
Long withLowByte(Long channel, Long value, int shift) {
  const auto bits = static_cast<std::uint32_t>(channel);
  const auto byte = (static_cast<std::uint32_t>(value) >> shift) & 0xFFu;
  return static_cast<Long>((bits & ~0xFFu) | byte);
}

Long byteOf(Long value, int shift) { return static_cast<Long>((static_cast<std::uint32_t>(value) >> shift) & 0xFFu); }

}  // namespace

Long ColorClass::Pack(Long red, Long green, Long blue) {
  // Blue first: the same order in which the channels are blended over a pixel.
  const Long b = packChannel(blue);
  const Long g = packChannel(green);
  const Long r = packChannel(red);
  // Red 10, green 20 and blue 30 give 10 + 5120 + 1966080 = 1971210. With each channel limited to
  // 255, the sum stays within a Long.
  return r + 256 * g + 65536 * b;
}

Long ColorClass::GetRGBValue() const { return Pack(Red, Green, Blue); }

// Alpha is left alone, since the packed value carries only three channels. ReadFromPixel therefore
// keeps the alpha it had.
void ColorClass::LetRGBValue(Long value) {
  Red = withLowByte(Red, value, 0);
  Green = withLowByte(Green, value, 8);
  Blue = withLowByte(Blue, value, 16);
}

void ColorClass::Blend(const Ref<ColorClass>& TColor) {
  const ColorClass& t = Arguments::Use(TColor, "TColor");
  const double a = Alpha * kAlphaScale;
  // The other colour counts in full and this one is reduced by its own alpha: Red 100 with Alpha
  // 64 over 40 gives 40 - 25 + 100 = 115. The result is not limited here, so a channel can pass
  // 255 until it is packed, and Alpha itself does not change.
  auto mix = [a](Long& c, Long other) { c = NumberRules::RoundToLong(static_cast<double>(other) - c * a + c); };
  mix(Red, t.Red);
  mix(Green, t.Green);
  mix(Blue, t.Blue);
}

void ColorClass::Equal(const Ref<ColorClass>& TColor) {
  const ColorClass& t = Arguments::Use(TColor, "TColor");
  SetProperties(t.Red, t.Green, t.Blue, t.Alpha);
}

void ColorClass::ReadFromPixel(Long X, Long Y, Long hdc) {
  LetRGBValue(DrawingContext::FromHandle(hdc).GetPixel(X, Y));
}

void ColorClass::DrawToPixel(Long X, Long Y, Long hdc) {
  DrawingContext& dc = DrawingContext::FromHandle(hdc);
  // An opaque colour does not need the pixel beneath it.
  dc.SetPixelV(X, Y, Alpha <= 0 ? GetRGBValue() : packedOver(dc.GetPixel(X, Y)));
}

void ColorClass::SetProperties(Long nRed, Long nGreen, Long nBlue, Long nAlpha) {
  Red = nRed;
  Green = nGreen;
  Blue = nBlue;
  Alpha = nAlpha;
}

void ColorClass::GetProperties(Long& nRed, Long& nGreen, Long& nBlue, Long& nAlpha) const {
  nRed = Red;
  nGreen = Green;
  nBlue = Blue;
  nAlpha = Alpha;
}

Ref<ColorClass> ColorClass::CreateDuplicate() const { return MakeRef<ColorClass>(Red, Green, Blue, Alpha); }

Long ColorClass::packedOver(Long pixelValue) const {
  // Without this test an Alpha of 0 would add the full colour to the pixel instead of replacing
  // it.
  if (Alpha <= 0) return GetRGBValue();
  const double a = Alpha * kAlphaScale;
  // A pixel byte of 200 with a channel of 100 and Alpha 128 gives 200 + 100 - 50 = 250. With Alpha
  // 64 it gives 275, which Pack limits to 255.
  auto over = [a](Long pixel, Long c) { return NumberRules::RoundToLong(static_cast<double>(pixel) + c - c * a); };
  const Long b = over(byteOf(pixelValue, 16), Blue);
  const Long g = over(byteOf(pixelValue, 8), Green);
  const Long r = over(byteOf(pixelValue, 0), Red);
  return Pack(r, g, b);
}

Ref<PCKFileClass> ColorClass::Save() const { return SaveRecord::Write(std::array{Red, Green, Blue, Alpha}); }

// The channels must be listed in the order Save writes them, or saved colours would come back with
// their channels swapped.
void ColorClass::Load(const Ref<PCKFileClass>& File) {
  SaveRecord::Read(File, std::array{&Red, &Green, &Blue, &Alpha});
}

KVX_DEFINE_MEMBERS(ColorClass, Object) {
  using C = ColorClass;
  // RGBValue has no field behind it: reading packs the channels, and so raises an error if one is
  // negative, while writing spreads the value over them.
  return {
      Field<&C::Red>(u"Red"),
      Field<&C::Green>(u"Green"),
      Field<&C::Blue>(u"Blue"),
      Field<&C::Alpha>(u"Alpha"),
      Property<&C::GetRGBValue, &C::LetRGBValue>(u"RGBValue"),
      Method<&C::Blend>(u"Blend"),
      Method<&C::Equal>(u"Equal"),
      Method<&C::ReadFromPixel>(u"ReadFromPixel"),
      Method<&C::DrawToPixel>(u"DrawToPixel"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
      Method<&C::SetProperties>(u"SetProperties"),
      Method<&C::GetProperties>(u"GetProperties"),
      Method<&C::CreateDuplicate>(u"CreateDuplicate"),
  };
}

KVX_REGISTER_CLASS(ColorClass)

}  // namespace kvx
