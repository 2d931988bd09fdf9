/*
 * Turns code-page bytes into one-bit glyphs and measures text with them. The constructor finds the
 * font file through fontconfig, opens it in FreeType and fixes the line metrics. GlyphOf then
 * renders each byte on first use and keeps the result in cache_, which TextWidth shares.
 */
#include "platform/surface/TextRasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <string>

#include "core/Error.h"
#include "platform/surface/Windows1252.h"

namespace kvx {

namespace {
constexpr FT_UInt kPixelsPerEm = 11;

std::string findFontFile() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return {};
  std::string path;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:style=Book"));
  if (pattern) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Both substitutions must come before the match. Fontconfig returns the closest font it has,
    // so the file may belong to another family.
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        // The string belongs to the match, so it is copied before the pattern is destroyed.
        path = reinterpret_cast<const char*>(file);
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return path;
}
}  // namespace

struct TextRasterizer::FreeTypeState {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeTypeState() {
    // The face goes first, because FT_Done_FreeType also frees the library's faces. This also
    // cleans up when the constructor throws, as ft_ is already built by then.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

TextRasterizer& TextRasterizer::Default() {
  // If construction throws, the next call tries again.
  static TextRasterizer instance;
  return instance;
}

TextRasterizer::TextRasterizer() : ft_(std::make_unique<FreeTypeState>()) {
  if (FT_Init_FreeType(&ft_->library) != 0) ThrowError(ErrorNumber::FileNotFound, "The font engine did not start");
  const std::string file = findFontFile();
  if (file.empty() || FT_New_Face(ft_->library, file.c_str(), 0, &ft_->face) != 0) {
    ThrowError(ErrorNumber::FileNotFound, "The default font (DejaVu Sans) is not installed");
  }
  FT_Set_Pixel_Sizes(ft_->face, 0, kPixelsPerEm);
  const FT_Size_Metrics& m = ft_->face->size->metrics;
  // Metrics are in 1/64 pixel and are rounded up so that no row is cut: 650 gives (650 + 63) >> 6
  // = 11. The descender is negative below the baseline, hence the sign change.
  ascent_ = static_cast<Long>((m.ascender + 63) >> 6);
  const Long descent = static_cast<Long>((-m.descender + 63) >> 6);
  lineHeight_ = ascent_ + descent;
}

// Defined here because unique_ptr needs the complete FreeTypeState to delete it.
TextRasterizer::~TextRasterizer() = default;

const TextRasterizer::Glyph& TextRasterizer::GlyphOf(unsigned char byte) {
  std::unique_ptr<Glyph>& slot = cache_[byte];
  if (slot) return *slot;
  // The empty glyph is stored first, so controls and failed renderings are cached too, with no
  // size and no advance. Slots are never replaced, so returned references last as long as the
  // rasterizer.
  slot = std::make_unique<Glyph>();
  const char16_t ch = Windows1252::ToUnicode(byte);
  // Controls have no picture and take no room, as in the platform's text drawing.
  if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) return *slot;
  FT_Face face = ft_->face;
  const FT_UInt index = FT_Get_Char_Index(face, ch);
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0) return *slot;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return *slot;
  const FT_Bitmap& bm = face->glyph->bitmap;
  Glyph& g = *slot;
  g.width = static_cast<Long>(bm.width);
  g.height = static_cast<Long>(bm.rows);
  g.left = face->glyph->bitmap_left;
  g.top = face->glyph->bitmap_top;
  // Rounds to the nearest pixel: 420 / 64 is about 6.6, and (420 + 32) >> 6 = 7.
  g.advance = static_cast<Long>((face->glyph->advance.x + 32) >> 6);
  g.bits.assign(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height), 0);
  for (Long y = 0; y < g.height; ++y) {
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    for (Long x = 0; x < g.width; ++x) {
      // FreeType packs eight pixels to a byte, leftmost in the highest bit: x = 10 reads byte 1,
      // shifted right by 5. The copy is needed because the next glyph loaded reuses the face's
      // slot.
      g.bits[static_cast<std::size_t>(y * g.width + x)] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
  }
  return g;
}

Long TextRasterizer::TextWidth(const std::string& line) {
  Long w = 0;
  for (char c : line) w += GlyphOf(static_cast<unsigned char>(c)).advance;
  return w;
}

}  // namespace kvx
