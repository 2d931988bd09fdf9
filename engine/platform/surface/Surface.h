// A 16-bit 5-6-5 surface in system memory: the pixels of the back buffer, the primary (what a
// window shows), and every off-screen picture. Rows are `Pitch()` bytes apart, which may be
// more than twice the width.
//
// Memory surfaces are never lost: `Restore` keeps the pixels. Locks are counted, so the
// blend may lock its source and its destination when both are the same surface; the
// pointer of a lock stays valid until the surface ends (only a windowed primary changes its
// storage, and never while it is locked). Blits and drawing contexts need no lock: the
// memory has nothing to fetch or flush.
#pragma once

#include <cstdint>
#include <vector>

#include "core/MemberTable.h"
#include "core/Object.h"
#include "platform/surface/PixelRect.h"

namespace kvx {

class DrawingContext;
class SurfaceClipper;
class Window;

enum class SurfaceKind {
  Offscreen,        // off-screen plain, any size
  WindowedPrimary,  // what a window shows; blits onto it present
  FlippingPrimary,  // full-screen primary with one attached back buffer; Flip presents
  BackBuffer,       // the back buffer attached to a flipping primary
};

// Flags of BltFast, with the values of the surface interface the engine was written for.
namespace BltFastFlags {
inline constexpr Long NoColorKey = 0;
inline constexpr Long SrcColorKey = 1;
inline constexpr Long Wait = 16;
}  // namespace BltFastFlags

// Flags of Blt.
namespace BltFlags {
inline constexpr Long KeySrc = 0x00008000;
inline constexpr Long Wait = 0x01000000;
}  // namespace BltFlags

struct SurfaceLock {
  std::uint16_t* bits = nullptr;
  Long pitch = 0;  // bytes from one row to the next
  Long width = 0;
  Long height = 0;
  std::uint16_t* Row(Long y) const noexcept {
    return reinterpret_cast<std::uint16_t*>(reinterpret_cast<unsigned char*>(bits) +
                                            static_cast<std::ptrdiff_t>(y) * pitch);
  }
};

class Surface : public Object {
  KVX_OBJECT(Surface)

 public:
  using Pixel = std::uint16_t;

  // Largest side and pixel count of one surface: the sizes the engine's pictures and screens
  // reach with a wide margin, and a bound on what a damaged size can make us allocate.
  static constexpr Long kMaxSide = 32768;
  static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 27;

  // An off-screen surface filled with black and without colour key. Error 5 for a side below
  // 1 or beyond the limits above.
  static Ref<Surface> CreateOffscreen(Long width, Long height);

  ~Surface() override;

  Long Width() const noexcept { return width_; }
  Long Height() const noexcept { return height_; }
  Long Pitch() const noexcept { return pitch_ * static_cast<Long>(sizeof(Pixel)); }
  SurfaceKind Kind() const noexcept { return kind_; }
  PixelRect Bounds() const noexcept { return PixelRect::OfSize(width_, height_); }

  // The whole surface; every Lock needs one Unlock. Unlock without a lock raises error 5.
  SurfaceLock Lock();
  void Unlock();
  bool IsLocked() const noexcept { return locks_ > 0; }

  // Source colour key: pixels from low to high (inclusive) are transparent in keyed blits.
  void SetColorKey(Pixel low, Pixel high) noexcept;
  void ClearColorKey() noexcept { hasKey_ = false; }
  bool HasColorKey() const noexcept { return hasKey_; }
  Pixel ColorKeyLow() const noexcept { return keyLow_; }
  Pixel ColorKeyHigh() const noexcept { return keyHigh_; }

  // Copies srcRect of source (the whole source when null) to (x, y) at the same size; with
  // BltFastFlags::SrcColorKey the source's key pixels leave the destination unchanged. Both
  // rectangles are clipped to their surfaces, so a blit partly or wholly outside copies
  // only what overlaps. Error 5 for unknown flags or a keyed blit from a source without key.
  void BltFast(Long x, Long y, Surface& source, const PixelRect* srcRect, Long flags);

  // Stretches srcRect of source onto destRect (null: whole surfaces), nearest neighbour,
  // clipped to this surface. Onto a windowed primary it presents: the window of its
  // clipper (or of the cooperative level) shows the source rectangle stretched over the
  // part of destRect, in screen pixels, that covers its client area.
  void Blt(const PixelRect* destRect, Surface& source, const PixelRect* srcRect, Long flags);

  // Fills rect (the whole surface when null), clipped, with one pixel value.
  void Fill(Pixel value, const PixelRect* rect = nullptr) noexcept;

  // Flipping primary only: exchanges the pixels with the attached back buffer and shows the
  // new front in the window. Error 5 on any other surface.
  void Flip();
  // The back buffer of a flipping primary; error 5 on any other surface.
  Ref<Surface> GetAttachedSurface() const;

  void SetClipper(Ref<SurfaceClipper> clipper);
  const Ref<SurfaceClipper>& Clipper() const noexcept { return clipper_; }

  // Memory surfaces keep their pixels; restoring one always succeeds.
  void Restore() noexcept {}

  // The drawing context of this surface. Until ReleaseDC its handle finds it; getting it
  // again before the release returns the same context.
  Ref<DrawingContext> GetDC();
  void ReleaseDC() noexcept;

  // Direct rows for the engine's inner loops (no bounds checks: 0 <= y < Height()).
  Pixel* Row(Long y) noexcept {
    return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch_);
  }
  const Pixel* Row(Long y) const noexcept {
    return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch_);
  }

  // The platform makes primaries and back buffers; these are not for games.
  static Ref<Surface> CreateForPlatform(SurfaceKind kind, Long width, Long height, Ref<Window> window);
  void AttachBackBuffer(Ref<Surface> backBuffer);
  const Ref<Window>& PresentingWindow() const noexcept { return window_; }

 private:
  Surface(SurfaceKind kind, Long width, Long height);
  void allocate(Long width, Long height);
  void present(const Surface& source, const PixelRect& srcRect, const PixelRect* destRect);

  SurfaceKind kind_;
  Long width_ = 0;
  Long height_ = 0;
  Long pitch_ = 0;  // in pixels
  std::vector<Pixel> pixels_;
  bool hasKey_ = false;
  Pixel keyLow_ = 0;
  Pixel keyHigh_ = 0;
  int locks_ = 0;
  Ref<DrawingContext> dc_;
  Ref<SurfaceClipper> clipper_;
  Ref<Surface> attached_;
  Ref<Window> window_;
};

}  // namespace kvx
