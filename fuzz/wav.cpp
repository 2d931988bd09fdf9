// WAV data from outside: any bytes either import within their own bounds or are refused
// with an error. What imports never holds more than 4/3 of the input's bytes (24-bit
// samples widen to 32-bit floats), and its format is one the audio layer plays or refuses
// by its channels or rate alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/Error.h"
#include "platform/audio/WaveData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const kvx::WaveData w = kvx::WaveData::Parse(std::span<const kvx::Byte>(data, size));
    if (w.Samples().size() * 3 > size * 4) std::abort();
    const kvx::WaveFormat& f = w.Format();
    const bool pcm = f.formatTag == kvx::WaveFormat::kPcm && (f.bitsPerSample == 8 || f.bitsPerSample == 16);
    const bool single = f.formatTag == kvx::WaveFormat::kIeeeFloat && f.bitsPerSample == 32;
    if (!pcm && !single) std::abort();
    if (f.channels == 0 || f.blockAlign != f.channels * f.bitsPerSample / 8) std::abort();
  } catch (const kvx::Error&) {
  }
  return 0;
}
