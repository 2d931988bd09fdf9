// The 3D device: renders viewports into a 5-6-5 colour target (the back buffer) with its own
// depth buffer of the same size, on a pool of worker threads.
#pragma once

#include <memory>
#include <vector>

#include "core/Object.h"
#include "platform/scene/PixelView.h"

namespace kvx::scene {

class FrameRenderer;

// Shade numbers of SetQuality.
namespace ShadeMode {
inline constexpr int Flat = 1;     // one colour per face, lit at its centre
inline constexpr int Gouraud = 2;  // colours lit per vertex, blended across the face
inline constexpr int Best = 3;     // lit per pixel (parallel-point lights per vertex)
}  // namespace ShadeMode

class Device : public Object {
 public:
  // Error 5 for an invalid view. The thread count starts at one per core.
  explicit Device(const PixelView& target);
  ~Device() override;
  StringView ClassName() const override;

  // A new target (after the back buffer was made again, or the buffers of a flip exchanged
  // their pixels); the depth buffer follows its size.
  void SetTarget(const PixelView& target);
  const PixelView& GetTarget() const { return target_; }
  int GetWidth() const { return target_.width; }
  int GetHeight() const { return target_.height; }

  // Solid fill false draws the edges of faces only; lights off shows faces in their own
  // colours; the shade number is one of ShadeMode (error 9 otherwise).
  void SetQuality(bool solidFill, bool lightsOn, int shade);
  bool GetSolidFill() const { return solid_; }
  bool GetLightsOn() const { return lights_; }
  int GetShade() const { return shade_; }
  // Ordered dithering of the 5-6-5 output (off by default).
  void SetDither(bool on) { dither_ = on; }
  bool GetDither() const { return dither_; }

  // Worker threads for rendering; 0 means one per core. The image does not depend on it.
  void SetThreadCount(int threads);
  int GetThreadCount() const;

  // Depth rows as the last clear and render left them.
  float* DepthRow(int y) {
    FlushDepthClear();
    return depth_.data() + static_cast<long>(y) * target_.width;
  }
  FrameRenderer& Renderer() { return *renderer_; }

  // A viewport's clear resets its rectangle's depths, columns [x0, x1) of rows [y0, y1), only
  // when they are next used: the render of the same rectangle that nearly always follows
  // resets each band of rows just before it fills it, while the rows are in cache, instead of
  // a pass of its own over the whole buffer. Any other use of the depths resets them first.
  void ClearDepth(int x0, int y0, int x1, int y1);
  // For the render of that rectangle: whether it has to reset the rows itself (and now owns
  // that duty); a pending reset of another rectangle is done here first.
  bool TakeDepthClear(int x0, int y0, int x1, int y1);
  void FlushDepthClear();

 private:
  PixelView target_;
  std::vector<float> depth_;
  struct Rect {
    int x0, y0, x1, y1;
    bool operator==(const Rect&) const = default;
  };
  bool depthPending_ = false;
  Rect depthRect_{};
  bool solid_ = true, lights_ = true, dither_ = false;
  int shade_ = ShadeMode::Flat;
  std::unique_ptr<FrameRenderer> renderer_;
};

}  // namespace kvx::scene
