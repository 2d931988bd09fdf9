// WAV data from outside: any bytes either import within their own bounds or are refused
// with an error; what imports never holds more sample bytes than the input had.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/Error.h"
#include "platform/audio/WaveData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const kvx::WaveData w = kvx::WaveData::Parse(std::span<const kvx::Byte>(data, size));
    if (w.Samples().size() > size) std::abort();
  } catch (const kvx::Error&) {
  }
  return 0;
}
