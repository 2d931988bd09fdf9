// A drawing context over a surface: single pixels, stretched copies and text, with colours
// as packed values R + 256 G + 65536 B. Its 32-bit handle is what the object interface passes
// around (a display's back-buffer context, a colour's ReadFromPixel and DrawToPixel); Find
// and FromHandle turn a handle back into the context while its surface has it out.
#pragma once

#include "core/MemberTable.h"
#include "core/Object.h"
#include "platform/surface/PixelRect.h"

namespace kvx {

class Surface;

namespace TextFormat {
inline constexpr Long Left = 0x0;  // also top: the default, and what the engine uses
inline constexpr Long Center = 0x1;
inline constexpr Long Right = 0x2;
inline constexpr Long VCenter = 0x4;      // with SingleLine
inline constexpr Long Bottom = 0x8;       // with SingleLine
inline constexpr Long SingleLine = 0x20;  // carriage returns and line feeds do not break
inline constexpr Long NoClip = 0x100;
inline constexpr Long CalcRect = 0x400;  // measure into the rectangle, draw nothing
inline constexpr Long NoPrefix = 0x800;  // '&' is an ordinary character
}  // namespace TextFormat

namespace BackgroundMode {
inline constexpr Long Transparent = 1;
inline constexpr Long Opaque = 2;
}  // namespace BackgroundMode

namespace RasterOp {
inline constexpr Long SrcCopy = 0x00CC0020;
}  // namespace RasterOp

class DrawingContext : public Object {
  KVX_OBJECT(DrawingContext)

 public:
  // What GetPixel returns for a pixel outside the surface: all 32 bits set, so its low three
  // bytes are 255.
  static constexpr Long kInvalidColor = -1;

  static Ref<DrawingContext> ForSurface(Surface* surface);
  ~DrawingContext() override;

  // The context of a handle, or nullptr once its surface gave it back (or never had it).
  static DrawingContext* Find(Long handle) noexcept;
  // As Find; error 5 for a handle that names no context.
  static DrawingContext& FromHandle(Long handle);

  Long Handle() const noexcept { return handle_; }
  // The surface drawn on; nullptr after release.
  Surface* Target() const noexcept { return surface_; }

  // Writes one pixel, converted down to 5-6-5; a pixel outside the surface is left alone.
  void SetPixelV(Long x, Long y, Long color);
  // The pixel widened to a packed colour, or kInvalidColor outside the surface.
  Long GetPixel(Long x, Long y) const;

  // Copies the source rectangle (sx, sy, sw, sh) of source onto (x, y, w, h) of this context,
  // nearest neighbour; a negative width or height mirrors. Only RasterOp::SrcCopy exists.
  void StretchBlt(Long x, Long y, Long w, Long h, DrawingContext& source, Long sx, Long sy, Long sw, Long sh, Long rop);

  // Each returns the previous setting.
  Long SetBkMode(Long mode);
  Long SetTextColor(Long color) noexcept;
  Long SetBkColor(Long color) noexcept;
  Long BkMode() const noexcept { return bkMode_; }
  Long TextColor() const noexcept { return textColor_; }

  // Draws single-byte text (each code unit through Windows-1252) in the text colour inside
  // rect, top-left aligned unless format says otherwise, clipped to rect unless NoClip. A
  // carriage return, a line feed or the pair starts a new line. Unless NoPrefix, '&' marks
  // the next character for underlining and "&&" draws one '&'. Returns the height of the
  // text; with CalcRect, rect's right and bottom become the text's extent instead.
  Long DrawText(StringView text, PixelRect& rect, Long format);

  // The surface ended or gave the context back.
  void Detach() noexcept;

 private:
  explicit DrawingContext(Surface* surface);
  Surface& target() const;

  Surface* surface_;
  Long handle_;
  Long bkMode_ = BackgroundMode::Opaque;
  Long textColor_ = 0;
  Long bkColor_ = 0xFFFFFF;
};

}  // namespace kvx
