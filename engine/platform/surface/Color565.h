// Conversions between the packed colour values of drawing contexts (R + 256 G + 65536 B, the
// low three bytes of a 32-bit value) and the 16-bit 5-6-5 pixels of surfaces (red in the top
// five bits, green in the middle six, blue in the low five).
//
// Down-conversion keeps the high bits of each channel. Up-conversion replicates a channel's
// high bits into the low ones, so the extremes survive a round trip exactly (0 -> 0 and
// 255 -> 31 -> 255) and every 5-6-5 pixel maps to one packed colour that converts back to it.
#pragma once

#include <cstdint>

#include "core/Types.h"

namespace kvx {

class Color565 {
 public:
  using Pixel = std::uint16_t;

  static constexpr Pixel FromChannels(Long red, Long green, Long blue) noexcept {
    return static_cast<Pixel>(((red & 0xF8) << 8) | ((green & 0xFC) << 3) | ((blue & 0xF8) >> 3));
  }
  // Only the low three bytes of the packed value count.
  static constexpr Pixel FromPacked(Long packed) noexcept {
    const auto v = static_cast<std::uint32_t>(packed);
    return FromChannels(static_cast<Long>(v & 0xFF), static_cast<Long>((v >> 8) & 0xFF),
                        static_cast<Long>((v >> 16) & 0xFF));
  }

  // The 5-, 6- and 5-bit fields of a pixel.
  static constexpr Long Red5(Pixel p) noexcept { return p >> 11; }
  static constexpr Long Green6(Pixel p) noexcept { return (p >> 5) & 0x3F; }
  static constexpr Long Blue5(Pixel p) noexcept { return p & 0x1F; }
  static constexpr Pixel FromFields(Long r5, Long g6, Long b5) noexcept {
    return static_cast<Pixel>((r5 << 11) | (g6 << 5) | b5);
  }

  // Channels widened to 8 bits.
  static constexpr Long Red8(Pixel p) noexcept { return (Red5(p) << 3) | (Red5(p) >> 2); }
  static constexpr Long Green8(Pixel p) noexcept { return (Green6(p) << 2) | (Green6(p) >> 4); }
  static constexpr Long Blue8(Pixel p) noexcept { return (Blue5(p) << 3) | (Blue5(p) >> 2); }
  static constexpr Long ToPacked(Pixel p) noexcept { return Red8(p) | (Green8(p) << 8) | (Blue8(p) << 16); }
};

}  // namespace kvx
