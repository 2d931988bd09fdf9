// A viewport: a rectangle of the device seen from a camera frame. The camera looks along its
// frame's z axis with the frame's y axis up on the screen and x to the right.
//
// Projection: a point at camera depth z (> 0) and offset x, y lands at pixel
// (centre x + x * s / z, centre y - y * s / z), with s = (smaller side / 2) / field, so the
// field is the half-extent of the smaller side at depth 1 (default 0.5: about 53 degrees).
// Only depths between front (default 1) and back (default 100) are drawn.
#pragma once

#include "core/Object.h"
#include "platform/scene/Device.h"
#include "platform/scene/Frame.h"
#include "platform/scene/SceneMath.h"

namespace kvx::scene {

struct RenderParams;
struct RasterTarget;

class Viewport : public Object {
 public:
  // Error 91 without a device or camera; error 5 for a width or height below 1.
  Viewport(const Ref<Device>& device, const Ref<Frame>& camera, int x, int y, int width, int height);
  StringView ClassName() const override;

  // The rectangle may reach outside the device; drawing is clipped to it.
  void Configure(int x, int y, int width, int height);
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  int GetWidth() const { return w_; }
  int GetHeight() const { return h_; }

  void SetCamera(const Ref<Frame>& camera);
  const Ref<Frame>& GetCamera() const { return camera_; }
  const Ref<Device>& GetDevice() const { return device_; }

  // Error 5 unless 0 < front < back and field > 0.
  void SetFront(float front);
  void SetBack(float back);
  void SetField(float field);
  float GetFront() const { return front_; }
  float GetBack() const { return back_; }
  float GetField() const { return field_; }

  // Fills the rectangle with the camera scene's background colour and resets its depth.
  void Clear();
  // Draws the frame tree under scene (the frame itself included) as the camera sees it.
  void Render(const Frame& scene);
  // Clear, then Render, with the same pixels and depths: each band of rows is cleared just
  // before it is drawn, while it is in the core's cache, instead of in a pass of its own over
  // the rectangle (an eighth of a full-screen frame on many threads).
  void ClearAndRender(const Frame& scene);

  // A world point to homogeneous screen coordinates: x / w and y / w are the pixel position,
  // z / w runs from 0 at the front plane to 1 at the back plane, w is the camera depth.
  Vec4 Transform(Vec3 world) const;
  // The inverse of Transform; error 11 when w is 0.
  Vec3 InverseTransform(Vec4 screen) const;

 private:
  void fillParams(RenderParams& p) const;
  void draw(const Frame& scene, bool clear);
  std::uint16_t background() const;
  RasterTarget target(const RenderParams& p);
  float scale() const;

  Ref<Device> device_;
  Ref<Frame> camera_;
  int x_, y_, w_, h_;
  float front_ = 1.0f, back_ = 100.0f, field_ = 0.5f;
};

}  // namespace kvx::scene
