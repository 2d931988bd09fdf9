// The effects record passed with every presenting blit: its structure size and raster
// operation. The engine's initialisation sets the shared default (size 100, source copy).
#pragma once

#include <cstdint>

namespace kvx {

struct BlitEffects {
  static constexpr std::uint32_t kRecordSize = 100;
  static constexpr std::uint32_t kSourceCopy = 0xCC0020;

  std::uint32_t size = 0;
  std::uint32_t rasterOperation = 0;
};

}  // namespace kvx
