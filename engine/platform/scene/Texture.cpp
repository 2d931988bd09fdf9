/*
 * Keeps a tightly packed copy of a surface's pixels: the constructor and Changed both go through
 * copyFrom, which drops the surface's row pitch.
 */
#include "platform/scene/Texture.h"

#include "core/Error.h"

namespace kvx::scene {

namespace {
// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, 12 & 11 is 8.
bool isPow2(int v) { return v > 0 && (v & (v - 1)) == 0; }
}  // namespace

Texture::Texture(const PixelView& surface) {
  copyFrom(surface);
  decalW_ = static_cast<float>(width_);
  decalH_ = static_cast<float>(height_);
}

StringView Texture::ClassName() const { return u"SceneTexture"; }

void Texture::Changed(const PixelView& surface) {
  if (surface.width != width_ || surface.height != height_)
    ThrowError(ErrorNumber::InvalidArgument, "texture: the surface changed size");
  copyFrom(surface);
}

void Texture::copyFrom(const PixelView& surface) {
  // Checked before any member is written, so a rejected view leaves the old copy whole.
  if (!surface.Valid()) ThrowError(ErrorNumber::InvalidArgument, "texture: no surface pixels");
  width_ = surface.width;
  height_ = surface.height;
  pow2_ = isPow2(width_) && isPow2(height_);
  pixels_.resize(static_cast<size_t>(width_) * height_);
  for (int y = 0; y < height_; ++y) {
    const std::uint16_t* src = surface.Row(y);
    std::copy(src, src + width_, pixels_.begin() + static_cast<long>(y) * width_);
  }
}

}  // namespace kvx::scene
