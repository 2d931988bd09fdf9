// The root of the surface layer, made when the devices open and released when they close:
// the cooperation with a window, full-screen display modes, and the making of primaries,
// back buffers, off-screen surfaces and clippers.
//
// Surfaces live in system memory and a window shows them (Window::Present), so a display
// mode is the window going full screen at that size, and nothing is lost when modes change.
#pragma once

#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class Surface;
class SurfaceClipper;
class Window;

// Flags of SetCooperativeLevel, with the values of the interface the engine was written for.
namespace CooperativeLevel {
inline constexpr Long Fullscreen = 1;
inline constexpr Long Normal = 8;
inline constexpr Long Exclusive = 16;
}  // namespace CooperativeLevel

class SurfacePlatform : public Object {
  KVX_OBJECT(SurfacePlatform)

 public:
  static Ref<SurfacePlatform> Create();

  // Normal, with or without a window; or Exclusive + Fullscreen with a window. Error 5 for
  // any other combination. Leaving exclusive mode restores the display mode.
  void SetCooperativeLevel(Ref<Window> window, Long flags);
  // Exclusive mode only (error 5 otherwise): the window goes full screen at width x height.
  // Bits per pixel of 8, 16, 24 or 32 are accepted; surfaces stay 5-6-5 whatever the mode.
  void SetDisplayMode(Long width, Long height, Long bitsPerPixel);
  void RestoreDisplayMode();
  // The flipping chain is the only thing the window shows, so there is no separate system
  // surface to bring forward: the window keeps its picture.
  void FlipToGDISurface() noexcept {}

  // backBufferCount 0: a windowed primary, the size of the cooperative window's client area,
  // shown by Blt onto it. 1: a flipping primary of the display mode's size with one attached
  // back buffer, exclusive mode only. Error 5 otherwise.
  Ref<Surface> CreatePrimarySurface(Long backBufferCount);
  Ref<Surface> CreateOffscreenSurface(Long width, Long height);
  Ref<SurfaceClipper> CreateClipper();

  bool IsExclusive() const noexcept { return exclusive_; }
  Long ModeWidth() const noexcept { return modeWidth_; }
  Long ModeHeight() const noexcept { return modeHeight_; }
  Long ModeBitsPerPixel() const noexcept { return modeBits_; }

 private:
  Ref<Window> window_;
  bool exclusive_ = false;
  Long modeWidth_ = 0;
  Long modeHeight_ = 0;
  Long modeBits_ = 0;
};

}  // namespace kvx
