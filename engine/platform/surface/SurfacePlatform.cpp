/*
 * Tracks which window the surfaces cooperate with and which display mode is set, and makes
 * surfaces to suit. For a flipping primary the calls must come in order: SetCooperativeLevel with
 * the exclusive flags, SetDisplayMode, then CreatePrimarySurface(1). A windowed primary needs none
 * of them. A modeWidth_ of 0 means that no mode is set.
 */
#include "platform/surface/SurfacePlatform.h"

#include "core/Error.h"
#include "platform/surface/Surface.h"
#include "platform/surface/SurfaceClipper.h"
#include "platform/window/Window.h"

namespace kvx {

KVX_DEFINE_MEMBERS(SurfacePlatform, Object) {
  using C = SurfacePlatform;
  return {Method<&C::RestoreDisplayMode>(u"RestoreDisplayMode"), ReadOnlyProperty<&C::ModeWidth>(u"ModeWidth"),
          ReadOnlyProperty<&C::ModeHeight>(u"ModeHeight")};
}

Ref<SurfacePlatform> SurfacePlatform::Create() { return MakeRef<SurfacePlatform>(); }

void SurfacePlatform::SetCooperativeLevel(Ref<Window> window, Long flags) {
  const Long exclusive = CooperativeLevel::Exclusive | CooperativeLevel::Fullscreen;
  // The flags are compared as whole values: 8 is normal and 16 + 1 = 17 exclusive, so 1 or 16
  // alone falls through to the error.
  if (flags == CooperativeLevel::Normal) {
    // Must run before window_ is replaced, since it is the old window that has to leave full
    // screen.
    if (exclusive_) RestoreDisplayMode();
    exclusive_ = false;
    window_ = std::move(window);
    return;
  }
  // Requiring a window here is what lets SetDisplayMode use window_ without a null check.
  if (flags == exclusive && window) {
    exclusive_ = true;
    window_ = std::move(window);
    return;
  }
  ThrowError(ErrorNumber::InvalidArgument, "Invalid cooperative level");
}

void SurfacePlatform::SetDisplayMode(Long width, Long height, Long bitsPerPixel) {
  if (!exclusive_) ThrowError(ErrorNumber::InvalidArgument, "Display modes need the exclusive cooperative level");
  if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) {
    ThrowError(ErrorNumber::InvalidArgument, "Unsupported bits per pixel");
  }
  if (width < 1 || height < 1 || width > Surface::kMaxSide || height > Surface::kMaxSide) {
    ThrowError(ErrorNumber::InvalidArgument, "Invalid display mode size");
  }
  // The mode is recorded only after the window has switched, so an exception from the call leaves
  // the previous values.
  window_->SetFullscreen(width, height);
  modeWidth_ = width;
  modeHeight_ = height;
  modeBits_ = bitsPerPixel;
}

void SurfacePlatform::RestoreDisplayMode() {
  // Without a mode the window is left alone, so repeated calls do no harm.
  if (modeWidth_ != 0 && window_) window_->SetWindowed();
  modeWidth_ = modeHeight_ = modeBits_ = 0;
}

Ref<Surface> SurfacePlatform::CreatePrimarySurface(Long backBufferCount) {
  if (backBufferCount == 0) {
    // A client area may be 0 pixels wide or high, which a surface refuses, hence at least 1. The
    // size is only a start: Blt reallocates the primary to fit what it presents.
    const Long w = window_ ? std::max<Long>(1, window_->ClientWidth()) : 1;
    const Long h = window_ ? std::max<Long>(1, window_->ClientHeight()) : 1;
    return Surface::CreateForPlatform(SurfaceKind::WindowedPrimary, w, h, window_);
  }
  if (backBufferCount != 1 || !exclusive_ || modeWidth_ == 0) {
    ThrowError(ErrorNumber::InvalidArgument,
               "A flipping primary needs exclusive mode, a display mode and one back buffer");
  }
  Ref<Surface> primary = Surface::CreateForPlatform(SurfaceKind::FlippingPrimary, modeWidth_, modeHeight_, window_);
  // The back buffer gets no window because the primary does the presenting. It holds no Ref to the
  // primary either, so the two form no ownership cycle.
  primary->AttachBackBuffer(Surface::CreateForPlatform(SurfaceKind::BackBuffer, modeWidth_, modeHeight_, nullptr));
  return primary;
}

Ref<Surface> SurfacePlatform::CreateOffscreenSurface(Long width, Long height) {
  return Surface::CreateOffscreen(width, height);
}

Ref<SurfaceClipper> SurfacePlatform::CreateClipper() { return MakeRef<SurfaceClipper>(); }

}  // namespace kvx
