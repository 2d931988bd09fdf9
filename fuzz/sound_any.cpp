// Sound files from outside, decoded by libsndfile from memory: any bytes either decode or are
// refused with the engine's error. What decodes is mono, at a rate in range, within its frame
// bound, every sample within full scale.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/Error.h"
#include "platform/audio/SoundFileDecoder.h"

// Some refusals of hostile input leave memory behind inside libsndfile's Ogg reading itself (Debian's
// build, none of ours): those allocations alone are not reported as leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbis.so\nleak:libsndfile.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kvx::SoundFileDecoder;
  try {
    const SoundFileDecoder s = SoundFileDecoder::Decode(std::span<const kvx::Byte>(data, size), "fuzz");
    const auto& f = s.Format();
    if (f.channels != 1 || f.samplesPerSec == 0 || f.samplesPerSec > SoundFileDecoder::kMaxRate) std::abort();
    if (s.Samples().empty() ||
        s.Samples().size() > SoundFileDecoder::kFramesPerByte * size + SoundFileDecoder::kAnyFileFrames)
      std::abort();
    for (float v : s.Samples())
      if (!(v >= -1.0f && v <= 1.0f)) std::abort();
  } catch (const kvx::Error&) {
  }
  return 0;
}
