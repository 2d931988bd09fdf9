// The wave format record of a sound buffer: the 18-byte header a WAV file's "fmt" chunk
// carries, field for field (all little-endian on disk).
#pragma once

#include <cstdint>

namespace kvx {

struct WaveFormat {
  static constexpr std::uint16_t kPcm = 1;             // integer samples: 8-bit unsigned, wider signed
  static constexpr std::uint16_t kIeeeFloat = 3;       // 32-bit (or in files 64-bit) floats, full scale +-1
  static constexpr std::uint16_t kExtensible = 0xFFFE;  // the real format is the record's sub-format

  std::uint16_t formatTag = 0;
  std::uint16_t channels = 0;
  std::uint32_t samplesPerSec = 0;
  std::uint32_t avgBytesPerSec = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint16_t extraSize = 0;  // bytes of format-specific data after the record; 0 for PCM

  friend bool operator==(const WaveFormat&, const WaveFormat&) = default;
};

}  // namespace kvx
