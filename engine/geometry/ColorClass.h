// ColorClass: red, green and blue channels (nominally 0..255) and an Alpha that weakens
// the colour's own channels before they are added to what lies beneath: a = Alpha / 256,
// and Alpha 0 (or less) draws the colour unchanged. The packed form is
// R + 256 * G + 65536 * B, the order of the drawing contexts' colour values.
#pragma once

#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class PCKFileClass;
class ColorClass : public Object {
  KVX_OBJECT(ColorClass)

 public:
  Long Red = 0;
  Long Green = 0;
  Long Blue = 0;
  Long Alpha = 0;

  ColorClass() = default;
  ColorClass(Long red, Long green, Long blue, Long alpha = 0) : Red(red), Green(green), Blue(blue), Alpha(alpha) {}

  // Channels above 255 pack as 255; a negative channel is an invalid argument (error 5).
  Long GetRGBValue() const;
  // Replaces only the low byte of each channel with bytes 0, 1 and 2 of the value; the
  // higher bits of the channels and Alpha are kept.
  void LetRGBValue(Long value);
  // Each channel becomes the other colour's channel plus this one weakened by Alpha,
  // rounded half to even: Alpha 0 gives the sum, Alpha 256 the other colour.
  void Blend(const Ref<ColorClass>& TColor);
  void Equal(const Ref<ColorClass>& TColor);
  // hdc is a drawing context's handle (error 5 for one that names no context). Reading
  // stores the pixel through the RGBValue let; a pixel outside the context reads as the
  // invalid colour, whose three colour bytes are 255.
  void ReadFromPixel(Long X, Long Y, Long hdc);
  // Writes the colour over the pixel as packedOver describes.
  void DrawToPixel(Long X, Long Y, Long hdc);
  void SetProperties(Long nRed, Long nGreen, Long nBlue, Long nAlpha);
  void GetProperties(Long& nRed, Long& nGreen, Long& nBlue, Long& nAlpha) const;
  Ref<ColorClass> CreateDuplicate() const;
  // A new PCK file holding the record; Load reads one back (raw, no checks of its own).
  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File);

  // The packed value that drawing this colour over a pixel of packed value pixelValue
  // leaves there: the colour itself when Alpha <= 0, otherwise each channel
  // pixel + colour - colour * a, rounded half to even and packed.
  Long packedOver(Long pixelValue) const;

  // Packs three channels, each above 255 counting as 255; a negative one is error 5.
  static Long Pack(Long red, Long green, Long blue);
};

}  // namespace kvx
