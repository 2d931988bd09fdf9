/*
 * Decodes a sound file held in memory to mono 32-bit float samples through libsndfile. Decode
 * gives the library callbacks that read and seek within the caller's bytes, checks the header's
 * channels and rate, then reads block by block, averaging each frame's channels into one sample. A
 * failed check throws from refuse, and the library's handle is closed on the way out.
 */
#include "platform/audio/SoundFileDecoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/Error.h"

namespace kvx {

namespace {

// The file's bytes as libsndfile's virtual file; writes are refused.
struct Bytes {
  std::span<const Byte> data;
  sf_count_t pos = 0;
};

sf_count_t length(void* user) { return static_cast<sf_count_t>(static_cast<Bytes*>(user)->data.size()); }

// The position is never negative, so neither bound can overflow. In 100 bytes, offset -120 from
// the end is refused and the position stays put.
sf_count_t seek(sf_count_t offset, int whence, void* user) {
  auto& b = *static_cast<Bytes*>(user);
  const sf_count_t size = static_cast<sf_count_t>(b.data.size());
  const sf_count_t base = whence == SEEK_CUR ? b.pos : whence == SEEK_END ? size : 0;
  if (offset < -base || offset > INT64_MAX - base) return -1;
  b.pos = base + offset;  // past the end reads nothing
  return b.pos;
}

sf_count_t read(void* out, sf_count_t count, void* user) {
  auto& b = *static_cast<Bytes*>(user);
  const sf_count_t size = static_cast<sf_count_t>(b.data.size());
  if (count <= 0 || b.pos >= size) return 0;
  const sf_count_t n = std::min(count, size - b.pos);
  std::memcpy(out, b.data.data() + b.pos, static_cast<std::size_t>(n));
  b.pos += n;
  return n;
}

sf_count_t write(const void*, sf_count_t, void*) { return 0; }

sf_count_t tell(void* user) { return static_cast<Bytes*>(user)->pos; }

[[noreturn]] void refuse(const std::string& name, const std::string& why) {
  ThrowError(ErrorNumber::InvalidFileFormat, "the sound file \"" + name + "\" cannot be read: " + why);
}

struct Closer {
  void operator()(SNDFILE* f) const { sf_close(f); }
};

}  // namespace

SoundFileDecoder SoundFileDecoder::Decode(std::span<const Byte> file, const std::string& name) {
  SF_VIRTUAL_IO io{length, seek, read, write, tell};
  // Declared before the handle so that it outlives it: libsndfile keeps this pointer and reads
  // through it until sf_close.
  Bytes bytes{file, 0};
  SF_INFO info{};
  std::unique_ptr<SNDFILE, Closer> sound(sf_open_virtual(&io, SFM_READ, &info, &bytes));
  // There is no handle to ask, so the null argument fetches the reason for the failed open.
  if (!sound) refuse(name, sf_strerror(nullptr));
  if (info.channels <= 0) refuse(name, "it has no channels");
  if (info.samplerate <= 0 || static_cast<std::uint32_t>(info.samplerate) > kMaxRate)
    refuse(name, "its rate of " + std::to_string(info.samplerate) + " per second is out of range");
  sf_command(sound.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);

  SoundFileDecoder out;
  out.fileChannels_ = info.channels;
  const std::size_t channels = static_cast<std::size_t>(info.channels);
  // Read in blocks until the end: a header's frame count is not trusted for the allocation.
  const std::size_t blockFrames = std::max<std::size_t>(1, 65536 / channels);
  std::vector<float> block(blockFrames * channels);
  // A 1000-byte file may give 1024000 + 2880000 = 3904000 frames; the hour's cap takes over from
  // 165938 bytes.
  const std::uint64_t limit = std::min<std::uint64_t>(kMaxFrames, kFramesPerByte * file.size() + kAnyFileFrames);
  for (;;) {
    const sf_count_t got = sf_readf_float(sound.get(), block.data(), static_cast<sf_count_t>(blockFrames));
    if (got <= 0) break;
    // Tested before the block is appended, so the output never grows past the limit.
    if (out.samples_.size() + static_cast<std::uint64_t>(got) > limit)
      refuse(name, "it decodes to more than " + std::to_string(limit) + " frames");
    for (sf_count_t f = 0; f < got; ++f) {
      float sum = 0;
      for (std::size_t c = 0; c < channels; ++c) sum += block[static_cast<std::size_t>(f) * channels + c];
      float v = sum / static_cast<float>(channels);
      // NaN is tested first because clamp would pass it through.
      v = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
      out.samples_.push_back(v);
    }
  }
  // A read yields no frames both at the end and on failure; the error state tells them apart.
  if (sf_error(sound.get()) != SF_ERR_NO_ERROR) refuse(name, sf_strerror(sound.get()));
  if (out.samples_.empty()) refuse(name, "it holds no sound");

  out.format_.formatTag = WaveFormat::kIeeeFloat;
  out.format_.channels = 1;
  out.format_.samplesPerSec = static_cast<std::uint32_t>(info.samplerate);
  out.format_.bitsPerSample = 32;
  out.format_.blockAlign = 4;
  out.format_.avgBytesPerSec = 4 * out.format_.samplesPerSec;
  return out;
}

}  // namespace kvx
