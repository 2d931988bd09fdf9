/*
 * Builds a one-colour image whose lock creates a texture and whose unlock drops it, counts both
 * calls so that a test can check that they balance, and publishes its fields and methods by name.
 */
#include "ModelTestSupport.h"

namespace kvx::test {

// A zero or negative side counts as one, so a 0 by 5 image gets 5 pixels.
StandInImage::StandInImage(String name, Long width, Long height, std::uint16_t color)
    : Name(std::move(name)),
      Width(width),
      Height(height),
      pixels_(static_cast<size_t>(std::max(1, width)) * std::max(1, height), color) {}

void StandInImage::LockTexture() {
  ++locks;
  D3DTexture = MakeRef<scene::Texture>(scene::PixelView{pixels_.data(), std::max(1, Width), std::max(1, Height),
                                                        std::max(1, Width)});
}

void StandInImage::UnlockTexture() {
  ++unlocks;
  D3DTexture = nullptr;
}

KVX_DEFINE_MEMBERS(StandInImage, Object) {
  using C = StandInImage;
  return {Field<&C::Name>(u"Name"),
          Field<&C::Width>(u"Width"),
          Field<&C::Height>(u"Height"),
          Field<&C::OriginX>(u"OriginX"),
          Field<&C::OriginY>(u"OriginY"),
          Field<&C::D3DTexture>(u"D3DTexture"),
          Method<&C::LockTexture>(u"LockTexture"),
          Method<&C::UnlockTexture>(u"UnlockTexture")};
}

}  // namespace kvx::test
