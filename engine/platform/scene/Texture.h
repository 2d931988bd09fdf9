// A texture of the scene graph: a copy of a 5-6-5 surface, used on faces and, as a visual of a
// frame, as a decal (a screen-aligned sprite at the frame's origin).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Object.h"
#include "platform/scene/PixelView.h"

namespace kvx::scene {

class Texture : public Object {
 public:
  // Copies the pixels, so the texture stays valid whatever becomes of the surface. Raises error
  // 5 for an invalid view. The decal size starts as the surface's size in pixels.
  explicit Texture(const PixelView& surface);
  StringView ClassName() const override;

  // Copies the surface again (same size required, error 5 otherwise), for a surface that was
  // drawn on after the texture was made.
  void Changed(const PixelView& surface);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::uint16_t* Pixels() const { return pixels_.data(); }
  // Power-of-two sides let the rasterizer wrap coordinates with a mask.
  bool PowerOfTwo() const { return pow2_; }

  // The name written into X files and asked of the texture callback when they are read.
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& GetName() const { return name_; }

  // Decal placement: the texel at the origin sits on the frame's projected origin; the size is
  // in scene units when scaled with distance, in pixels otherwise.
  void SetDecalOrigin(int x, int y) { originX_ = x, originY_ = y; }
  int GetDecalOriginX() const { return originX_; }
  int GetDecalOriginY() const { return originY_; }
  void SetDecalSize(float w, float h) { decalW_ = w, decalH_ = h; }
  float GetDecalWidth() const { return decalW_; }
  float GetDecalHeight() const { return decalH_; }
  void SetDecalScale(bool scaleWithDistance) { decalScale_ = scaleWithDistance; }
  bool GetDecalScale() const { return decalScale_; }
  // The 5-6-5 value that is not drawn in decals and on faces. Black (0) unless changed;
  // SetDecalTransparency(false) draws every texel.
  void SetDecalTransparentColor(std::uint16_t color) { keyColor_ = color; }
  std::uint16_t GetDecalTransparentColor() const { return keyColor_; }
  void SetDecalTransparency(bool on) { keyed_ = on; }
  bool GetDecalTransparency() const { return keyed_; }

 private:
  void copyFrom(const PixelView& surface);

  std::vector<std::uint16_t> pixels_;
  int width_ = 0, height_ = 0;
  bool pow2_ = false;
  std::string name_;
  int originX_ = 0, originY_ = 0;
  float decalW_ = 0, decalH_ = 0;
  bool decalScale_ = true;
  bool keyed_ = true;
  std::uint16_t keyColor_ = 0;
};

}  // namespace kvx::scene
