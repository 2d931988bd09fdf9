// A view of 16-bit 5-6-5 pixels (red in the top five bits) owned by someone else: any surface
// of the 2D layer adapts to it. The view does not own or keep the pixels alive.
#pragma once

#include <cstdint>

namespace kvx::scene {

struct PixelView {
  std::uint16_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;  // in pixels, at least width

  std::uint16_t* Row(int y) const { return pixels + static_cast<long>(y) * pitch; }
  bool Valid() const { return pixels && width > 0 && height > 0 && pitch >= width; }
};

// Packs 8-bit components into 5-6-5 (truncating, as the hardware formats do).
constexpr std::uint16_t Pack565(unsigned r, unsigned g, unsigned b) {
  return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
// Expands a 5-6-5 pixel to 8-bit components, replicating the top bits so white stays 255.
constexpr void Unpack565(std::uint16_t p, unsigned& r, unsigned& g, unsigned& b) {
  unsigned r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
  r = (r5 << 3) | (r5 >> 2);
  g = (g6 << 2) | (g6 >> 4);
  b = (b5 << 3) | (b5 >> 2);
}

}  // namespace kvx::scene
