// The platform's default GUI font: DejaVu Sans found through fontconfig, rendered by
// FreeType at 11 pixels to the em (the 8-point dialog font of a 96-dpi desktop). Glyphs are
// rendered one bit deep, so text is drawn only in its own colour, with no blended edge pixels
// over whatever lies beneath. One rasterizer serves the process; it loads the font on first use.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Types.h"

namespace kvx {

class TextRasterizer {
 public:
  struct Glyph {
    Long width = 0;  // bitmap size in pixels
    Long height = 0;
    Long left = 0;                   // bitmap offset from the pen, x right
    Long top = 0;                    // bitmap top above the baseline
    Long advance = 0;                // pen advance in pixels
    std::vector<std::uint8_t> bits;  // width * height, 1 where the glyph covers a pixel
  };

  // The shared rasterizer; error 53 when no usable font is installed.
  static TextRasterizer& Default();

  ~TextRasterizer();
  TextRasterizer(const TextRasterizer&) = delete;
  TextRasterizer& operator=(const TextRasterizer&) = delete;

  Long Ascent() const noexcept { return ascent_; }
  Long LineHeight() const noexcept { return lineHeight_; }
  // The glyph of a byte of the drawing code page.
  const Glyph& GlyphOf(unsigned char byte);
  // The width in pixels of a line of code-page bytes.
  Long TextWidth(const std::string& line);

 private:
  struct FreeTypeState;
  TextRasterizer();
  std::unique_ptr<FreeTypeState> ft_;
  Long ascent_ = 0;
  Long lineHeight_ = 0;
  std::array<std::unique_ptr<Glyph>, 256> cache_{};
};

}  // namespace kvx
