/*
 * Holds 16-bit pixels in memory, copies them between surfaces and hands finished pictures to a
 * window. BltFast and Blt check the flags and the source's colour key, then leave clipping and
 * copying to Blitter. Blt onto a windowed primary goes through present instead, which takes over
 * the source's pixels and passes them to Window::Present. Flip shows a full-screen picture by
 * swapping storage with the back buffer. The lock count keeps present and Flip from replacing
 * storage that a lock still points into.
 */
#include "platform/surface/Surface.h"

#include <cstring>

#include "core/Error.h"
#include "platform/surface/Blitter.h"
#include "platform/surface/DrawingContext.h"
#include "platform/surface/SurfaceClipper.h"
#include "platform/window/Window.h"

namespace kvx {

KVX_DEFINE_MEMBERS(Surface, Object) {
  using C = Surface;
  return {ReadOnlyProperty<&C::Width>(u"Width"), ReadOnlyProperty<&C::Height>(u"Height"),
          ReadOnlyProperty<&C::Pitch>(u"Pitch")};
}

namespace {

void checkSize(Long width, Long height) {
  // Both limits apply: 32768 x 4096 is exactly kMaxPixels and passes, while 32768 x 4097 has legal
  // sides but throws.
  if (width < 1 || height < 1 || width > Surface::kMaxSide || height > Surface::kMaxSide ||
      std::int64_t{width} * height > Surface::kMaxPixels) {
    ThrowError(ErrorNumber::InvalidArgument,
               "Invalid surface size " + std::to_string(width) + " x " + std::to_string(height));
  }
}

[[noreturn]] void busy() { ThrowError(ErrorNumber::InvalidArgument, "The surface is locked"); }

}  // namespace

Surface::Surface(SurfaceKind kind, Long width, Long height) : kind_(kind) { allocate(width, height); }

// Callers may still hold the context through their own Ref, so it is detached before the pixels
// go.
Surface::~Surface() { ReleaseDC(); }

void Surface::allocate(Long width, Long height) {
  checkSize(width, height);
  // Rows start on 16-byte boundaries, so whole-row loops vectorise on every row.
  const Long pitch = (width + 7) & ~7;
  // The pitch counts pixels: width 13 gives (13 + 7) & ~7 = 16, or 32 bytes a row. The new storage
  // is complete before any member changes, so a failed allocation leaves the surface as it was.
  std::vector<Pixel> fresh(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height), 0);
  pixels_.swap(fresh);
  width_ = width;
  height_ = height;
  pitch_ = pitch;
}

Ref<Surface> Surface::CreateOffscreen(Long width, Long height) {
  checkSize(width, height);
  return AdoptRef(new Surface(SurfaceKind::Offscreen, width, height));
}

Ref<Surface> Surface::CreateForPlatform(SurfaceKind kind, Long width, Long height, Ref<Window> window) {
  checkSize(width, height);
  Ref<Surface> s = AdoptRef(new Surface(kind, width, height));
  s->window_ = std::move(window);
  return s;
}

void Surface::AttachBackBuffer(Ref<Surface> backBuffer) { attached_ = std::move(backBuffer); }

SurfaceLock Surface::Lock() {
  ++locks_;
  return SurfaceLock{pixels_.data(), Pitch(), width_, height_};
}

void Surface::Unlock() {
  // Checked before the decrement, so the count cannot fall below zero and hide a later lock.
  if (locks_ == 0) ThrowError(ErrorNumber::InvalidArgument, "The surface is not locked");
  --locks_;
}

void Surface::SetColorKey(Pixel low, Pixel high) noexcept {
  hasKey_ = true;
  keyLow_ = low;
  keyHigh_ = high;
}

void Surface::BltFast(Long x, Long y, Surface& source, const PixelRect* srcRect, Long flags) {
  if ((flags & ~(BltFastFlags::SrcColorKey | BltFastFlags::Wait)) != 0) {
    ThrowError(ErrorNumber::InvalidArgument, "Unsupported BltFast flags");
  }
  const bool keyed = (flags & BltFastFlags::SrcColorKey) != 0;
  // ClearColorKey leaves the old key values in place, so only hasKey_ tells whether they count.
  if (keyed && !source.hasKey_) ThrowError(ErrorNumber::InvalidArgument, "The source surface has no colour key");
  const PixelRect src = srcRect ? *srcRect : source.Bounds();
  // An empty result means that nothing overlaps; the blit then ends without an error.
  auto placed = Blitter::ClipCopy(Bounds(), x, y, source.Bounds(), src);
  if (!placed) return;
  if (keyed) {
    Blitter::CopyKeyed(*this, source, *placed, source.keyLow_, source.keyHigh_);
  } else {
    Blitter::Copy(*this, source, *placed);
  }
}

void Surface::Blt(const PixelRect* destRect, Surface& source, const PixelRect* srcRect, Long flags) {
  if ((flags & ~(BltFlags::KeySrc | BltFlags::Wait)) != 0) {
    ThrowError(ErrorNumber::InvalidArgument, "Unsupported Blt flags");
  }
  const bool keyed = (flags & BltFlags::KeySrc) != 0;
  if (keyed && !source.hasKey_) ThrowError(ErrorNumber::InvalidArgument, "The source surface has no colour key");
  PixelRect src = srcRect ? *srcRect : source.Bounds();
  // This branch comes before the destination defaults to Bounds(), because here destRect is in
  // screen pixels and null means the window's client area.
  if (kind_ == SurfaceKind::WindowedPrimary) {
    present(source, src.Intersect(source.Bounds()), destRect);
    return;
  }
  const PixelRect dest = destRect ? *destRect : Bounds();
  std::optional<std::pair<Pixel, Pixel>> key;
  if (keyed) key = std::make_pair(source.keyLow_, source.keyHigh_);
  if (dest.Width() == src.Width() && dest.Height() == src.Height()) {
    // Same size: the row copies are several times faster than the stretch loop.
    auto placed = Blitter::ClipCopy(Bounds(), dest.left, dest.top, source.Bounds(), src);
    if (!placed) return;
    if (keyed) {
      Blitter::CopyKeyed(*this, source, *placed, source.keyLow_, source.keyHigh_);
    } else {
      Blitter::Copy(*this, source, *placed);
    }
    return;
  }
  Blitter::Stretch(*this, dest, Bounds(), source, src, key);
}

void Surface::present(const Surface& source, const PixelRect& srcRect, const PixelRect* destRect) {
  if (srcRect.IsEmpty()) return;
  if (&source != this) {
    // A change of size replaces the storage and would leave the pointer of a held lock dangling.
    // At an equal size the storage stays, so presenting is allowed while locked.
    if (locks_ > 0 && (srcRect.Width() != width_ || srcRect.Height() != height_)) busy();
    if (srcRect.Width() != width_ || srcRect.Height() != height_) allocate(srcRect.Width(), srcRect.Height());
    Blitter::Copy(*this, source, Blitter::Placement{0, 0, srcRect});
  }
  // A clipper's window wins over the one given at creation. With neither, the pixels have been
  // stored but nothing is shown.
  Window* window = clipper_ && clipper_->GetHWnd() ? clipper_->GetHWnd().Get() : window_.Get();
  if (!window) return;
  const PixelRect client = window->ClientRectOnScreen();
  const PixelRect dest = destRect ? *destRect : client;
  // Screen to client coordinates: with the client area at (100, 50), a destination corner at (120,
  // 80) becomes (20, 30).
  window->Present(*this, dest.Offset(-client.left, -client.top));
}

void Surface::Fill(Pixel value, const PixelRect* rect) noexcept {
  const PixelRect r = (rect ? *rect : Bounds()).Intersect(Bounds());
  // An inverted rectangle would give std::fill an end before its start.
  if (r.IsEmpty()) return;
  for (Long y = r.top; y < r.bottom; ++y) {
    Pixel* row = Row(y);
    std::fill(row + r.left, row + r.right, value);
  }
}

void Surface::Flip() {
  if (kind_ != SurfaceKind::FlippingPrimary || !attached_) {
    ThrowError(ErrorNumber::InvalidArgument, "Only a flipping primary surface can flip");
  }
  if (locks_ > 0 || attached_->locks_ > 0) busy();
  // Only the storage changes hands, not width, height or pitch, so both surfaces must have the
  // same size; CreatePrimarySurface makes them so. Row pointers taken before the flip now belong
  // to the other surface.
  pixels_.swap(attached_->pixels_);
  if (window_) window_->Present(*this, PixelRect::OfSize(window_->ClientWidth(), window_->ClientHeight()));
}

Ref<Surface> Surface::GetAttachedSurface() const {
  if (!attached_) ThrowError(ErrorNumber::InvalidArgument, "The surface has no attached back buffer");
  return attached_;
}

void Surface::SetClipper(Ref<SurfaceClipper> clipper) { clipper_ = std::move(clipper); }

Ref<DrawingContext> Surface::GetDC() {
  // The context gets a bare pointer to this surface, not a Ref, so the surface has to detach it in
  // ReleaseDC.
  if (!dc_) dc_ = DrawingContext::ForSurface(this);
  return dc_;
}

void Surface::ReleaseDC() noexcept {
  if (dc_) {
    dc_->Detach();
    dc_ = nullptr;
  }
}

}  // namespace kvx
