/*
 * Draws pixels, stretched copies and text onto a 16-bit surface, and keeps the process-wide table
 * that turns a 32-bit handle back into its context. A context registers itself on construction;
 * Detach, which the destructor also runs, takes it out and clears the surface pointer, after which
 * the drawing calls throw through target(). Colours stay packed in the context and become 5-6-5
 * only when drawn. Text is split into lines, measured, placed in 64-bit coordinates and cut to a
 * clip before a pixel is written.
 */
#include "platform/surface/DrawingContext.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "core/Error.h"
#include "platform/surface/Blitter.h"
#include "platform/surface/Color565.h"
#include "platform/surface/Surface.h"
#include "platform/surface/TextRasterizer.h"
#include "platform/surface/Windows1252.h"

namespace kvx {

KVX_DEFINE_MEMBERS(DrawingContext, Object) {
  using C = DrawingContext;
  return {Method<&C::SetPixelV>(u"SetPixelV"),   Method<&C::GetPixel>(u"GetPixel"),
          Method<&C::SetBkMode>(u"SetBkMode"),   Method<&C::SetTextColor>(u"SetTextColor"),
          Method<&C::SetBkColor>(u"SetBkColor"), ReadOnlyProperty<&C::Handle>(u"hdc")};
}

namespace {
// Holds plain pointers and owns no context; the constructor adds an entry and Detach erases it.
struct HandleTable {
  std::unordered_map<Long, DrawingContext*> live;
  // Handles are never reused, so a stale one cannot reach a later context.
  Long next = 0x10000;
};
// Never destroyed: a context that ends during the program's exit still finds the table.
HandleTable& handles() {
  static auto* t = new HandleTable;
  return *t;
}

// The two members share an index: splitText pushes to both together, so their lengths stay equal.
struct TextLine {
  std::string bytes;
  std::vector<bool> underlined;  // per byte
};

// Starts with one line, so even empty text yields one, and each break opens another: "a\n" gives
// "a" and an empty second line that still counts in the height. "&File" becomes "File" with the F
// underlined.
std::vector<TextLine> splitText(const std::string& text, Long format) {
  const bool single = (format & TextFormat::SingleLine) != 0;
  const bool prefix = (format & TextFormat::NoPrefix) == 0;
  std::vector<TextLine> lines(1);
  bool underlineNext = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!single && (c == '\r' || c == '\n')) {
      // Skips the line feed of a pair so that it breaks once; "\n\r" breaks twice.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
      // A '&' just before a break does not carry over to the next line.
      underlineNext = false;
      continue;
    }
    if (prefix && c == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        ++i;  // "&&" is a literal ampersand
      } else {
        // The '&' itself is not stored, so it takes no width; at the end of the text it simply
        // disappears.
        underlineNext = true;
        continue;
      }
    }
    lines.back().bytes.push_back(c);
    lines.back().underlined.push_back(underlineNext);
    underlineNext = false;
  }
  return lines;
}
}  // namespace

Ref<DrawingContext> DrawingContext::ForSurface(Surface* surface) { return AdoptRef(new DrawingContext(surface)); }

DrawingContext::DrawingContext(Surface* surface) : surface_(surface), handle_(handles().next++) {
  handles().live[handle_] = this;
}

DrawingContext::~DrawingContext() { Detach(); }

void DrawingContext::Detach() noexcept {
  // A set surface_ also marks that the entry is still there, so a second call, such as the
  // destructor's after an earlier Detach, does nothing.
  if (surface_) handles().live.erase(handle_);
  surface_ = nullptr;
}

DrawingContext* DrawingContext::Find(Long handle) noexcept {
  auto& live = handles().live;
  auto it = live.find(handle);
  return it == live.end() ? nullptr : it->second;
}

// Classes below this layer reach drawing contexts by handle through the ground's lookup.
[[maybe_unused]] const bool pixelLookupInstalled = [] {
  PixelContext::SetLookup([](Long handle) noexcept -> PixelContext* { return DrawingContext::Find(handle); });
  return true;
}();

// Every context the lookup hands out is one of ours.
DrawingContext& DrawingContext::FromHandle(Long handle) {
  return static_cast<DrawingContext&>(PixelContext::FromHandle(handle));
}

// SetPixelV, GetPixel, StretchBlt and DrawText get their surface here, so a detached context
// throws instead of following a null pointer. The colour and mode setters work without a surface.
Surface& DrawingContext::target() const {
  if (!surface_) ThrowError(ErrorNumber::InvalidArgument, "The drawing context was released");
  return *surface_;
}

void DrawingContext::SetPixelV(Long x, Long y, Long color) {
  Surface& s = target();
  if (x < 0 || y < 0 || x >= s.Width() || y >= s.Height()) return;
  s.Row(y)[x] = Color565::FromPacked(color);
}

Long DrawingContext::GetPixel(Long x, Long y) const {
  const Surface& s = target();
  // Packed colours lie between 0 and 0xFFFFFF, so -1 cannot be mistaken for a pixel.
  if (x < 0 || y < 0 || x >= s.Width() || y >= s.Height()) return kInvalidColor;
  // A colour may come back changed by the 5-6-5 storage: red 100 is kept as 12 and widens to 99.
  return Color565::ToPacked(s.Row(y)[x]);
}

void DrawingContext::StretchBlt(Long x, Long y, Long w, Long h, DrawingContext& source, Long sx, Long sy, Long sw,
                                Long sh, Long rop) {
  if (rop != RasterOp::SrcCopy)
    ThrowError(ErrorNumber::InvalidArgument, "Only the source-copy raster operation is supported");
  Surface& dest = target();
  Surface& src = source.target();
  // A negative size gives swapped edges, which Stretch takes as mirroring: x = 10 and w = -4 make
  // left 10 and right 6.
  const PixelRect destRect{x, y, x + w, y + h};
  const PixelRect srcRect{sx, sy, sx + sw, sy + sh};
  // Equal positive sizes need no sampling, and Copy copes with both contexts sharing one surface.
  // Equal negative sizes must still go to Stretch.
  if (w == sw && h == sh && w > 0 && h > 0) {
    if (auto placed = Blitter::ClipCopy(dest.Bounds(), x, y, src.Bounds(), srcRect)) Blitter::Copy(dest, src, *placed);
    return;
  }
  Blitter::Stretch(dest, destRect, dest.Bounds(), src, srcRect, std::nullopt);
}

Long DrawingContext::SetBkMode(Long mode) {
  // Checked before the assignment, so a refused mode leaves the old one in force.
  if (mode != BackgroundMode::Transparent && mode != BackgroundMode::Opaque) {
    ThrowError(ErrorNumber::InvalidArgument, "Unknown background mode");
  }
  const Long old = bkMode_;
  bkMode_ = mode;
  return old;
}

Long DrawingContext::SetTextColor(Long color) noexcept {
  const Long old = textColor_;
  // Drops the top byte, so -1 is stored, and later returned, as 0xFFFFFF.
  textColor_ = color & 0xFFFFFF;
  return old;
}

Long DrawingContext::SetBkColor(Long color) noexcept {
  const Long old = bkColor_;
  bkColor_ = color & 0xFFFFFF;
  return old;
}

namespace {

// Text is placed in 64 bits: a rectangle or pen near the 32-bit limits (a game drawing at
// X = INT_MAX) must not wrap round onto the screen, and every coordinate is checked against the
// clip before it becomes an index.
using Wide = std::int64_t;

Long saturated(Wide v) {
  return static_cast<Long>(std::clamp<Wide>(v, std::numeric_limits<Long>::min(), std::numeric_limits<Long>::max()));
}

// The box [l, r) x [t, b) cut to a clip that is not empty.
PixelRect cut(Wide l, Wide t, Wide r, Wide b, const PixelRect& clip) {
  // std::clamp needs its low bound not above its high one, hence the non-empty clip. A box wholly
  // to one side collapses to zero width: -30 to -10 against a clip of 0 to 100 becomes 0 to 0.
  const auto x = [&](Wide v) { return static_cast<Long>(std::clamp<Wide>(v, clip.left, clip.right)); };
  const auto y = [&](Wide v) { return static_cast<Long>(std::clamp<Wide>(v, clip.top, clip.bottom)); };
  return {x(l), y(t), x(r), y(b)};
}

}  // namespace

Long DrawingContext::DrawText(StringView text, PixelRect& rect, Long format) {
  constexpr Long known = TextFormat::Center | TextFormat::Right | TextFormat::VCenter | TextFormat::Bottom |
                         TextFormat::SingleLine | TextFormat::NoClip | TextFormat::CalcRect | TextFormat::NoPrefix;
  if ((format & ~known) != 0) ThrowError(ErrorNumber::InvalidArgument, "Unsupported text format");
  Surface& s = target();
  TextRasterizer& font = TextRasterizer::Default();
  const std::vector<TextLine> lines = splitText(Windows1252::Encode(text), format);
  const Wide lineHeight = font.LineHeight();
  const Wide total = lineHeight * static_cast<Wide>(lines.size());
  // Without this, the single line splitText makes of empty text would be reported as one line's
  // height, and CalcRect would change rect.
  if (text.empty()) return 0;

  if ((format & TextFormat::CalcRect) != 0) {
    Wide widest = 0;
    for (const TextLine& l : lines) widest = std::max<Wide>(widest, font.TextWidth(l.bytes));
    rect.right = saturated(rect.left + widest);
    rect.bottom = saturated(rect.top + total);
    return saturated(total);
  }

  Wide top = rect.top;
  const Wide rectWidth = Wide{rect.right} - rect.left, rectHeight = Wide{rect.bottom} - rect.top;
  // Vertical alignment needs SingleLine, and Bottom wins over VCenter when both are set.
  if ((format & TextFormat::SingleLine) != 0) {
    if ((format & TextFormat::Bottom) != 0) {
      top = rect.bottom - lineHeight;
    } else if ((format & TextFormat::VCenter) != 0) {
      // A rectangle 20 high and a line of 13 give an offset of 3. A taller line gets a negative
      // offset and starts above the rectangle.
      top = rect.top + (rectHeight - lineHeight) / 2;
    }
  }
  // NoClip lifts only the limit of rect; the surface bounds always apply, because the glyph loop
  // writes through raw row pointers.
  const PixelRect clip = ((format & TextFormat::NoClip) != 0 ? s.Bounds() : rect.Intersect(s.Bounds()));
  if (clip.IsEmpty()) return saturated(total);
  const Color565::Pixel ink = Color565::FromPacked(textColor_);
  const Color565::Pixel paper = Color565::FromPacked(bkColor_);

  for (std::size_t n = 0; n < lines.size(); ++n) {
    const TextLine& line = lines[n];
    const Wide lineTop = top + static_cast<Wide>(n) * lineHeight;
    // Measured per line, so each line is aligned on its own. Right wins over Center, and a line of
    // 120 centred in 100 starts 10 pixels left of rect.
    const Wide width = font.TextWidth(line.bytes);
    Wide penX = rect.left;
    if ((format & TextFormat::Right) != 0) {
      penX = rect.right - width;
    } else if ((format & TextFormat::Center) != 0) {
      penX = rect.left + (rectWidth - width) / 2;
    }
    if (bkMode_ == BackgroundMode::Opaque) {
      // The background covers the line's own width, not all of rect, and must be filled before the
      // glyphs or it would hide them.
      const PixelRect box = cut(penX, lineTop, penX + width, lineTop + lineHeight, clip);
      s.Fill(paper, &box);
    }
    const Wide baseline = lineTop + font.Ascent();
    for (std::size_t i = 0; i < line.bytes.size(); ++i) {
      // Where char is signed, bytes from 0x80 up are negative, so the cast is needed to reach
      // their glyphs.
      const TextRasterizer::Glyph& g = font.GlyphOf(static_cast<unsigned char>(line.bytes[i]));
      const Wide gx = penX + g.left;
      // g.top counts upwards from the baseline: with a baseline of 20 and a top of 9 the glyph
      // starts at row 11.
      const Wide gy = baseline - g.top;
      for (Long row = 0; row < g.height; ++row) {
        const Wide py = gy + row;
        // Must precede the narrowing and the Row call, since only a row inside the clip is known
        // to fit both.
        if (py < clip.top || py >= clip.bottom) continue;
        Surface::Pixel* out = s.Row(static_cast<Long>(py));
        for (Long col = 0; col < g.width; ++col) {
          const Wide px = gx + col;
          if (px >= clip.left && px < clip.right && g.bits[static_cast<std::size_t>(row * g.width + col)])
            out[px] = ink;
        }
      }
      if (line.underlined[i]) {
        // The mnemonic underline sits one pixel below the baseline across the advance.
        const PixelRect bar = cut(penX, baseline + 1, penX + g.advance, baseline + 2, clip);
        s.Fill(ink, &bar);
      }
      // The pen moves on even when the clip hid the whole glyph, so later characters keep their
      // places.
      penX += g.advance;
    }
  }
  return saturated(total);
}

}  // namespace kvx
