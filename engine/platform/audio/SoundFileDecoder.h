// SoundFileDecoder: any sound file libsndfile reads (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3
// and the rest), told by its content, decoded from memory into one mono stream of 32-bit
// float samples at the file's own rate, the form the audio layer plays and positions.
//
// Channels are mixed down by their mean (the sum divided by the channel count), so a sound
// recorded at full scale on every channel stays at full scale and never clips. NaN becomes 0
// and values past full scale are held at +-1.
//
// Refuses, with error 321 naming the file and libsndfile's reason: data it cannot read, a
// read that fails part way, no frames, a rate outside 1..kMaxRate, or more frames than the
// bound below. The library stays behind this header.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/Types.h"
#include "platform/audio/WaveFormat.h"

namespace kvx {

class SoundFileDecoder {
 public:
  static constexpr std::uint32_t kMaxRate = 768000;
  // What a file may decode to, so that a small hostile file cannot make us hold much: at most
  // kFramesPerByte frames per byte of the file (the leanest codecs give under 100; FLAC's
  // silence about 400) plus a minute at 48 kHz, and never more than an hour at 48 kHz.
  static constexpr std::uint64_t kFramesPerByte = 1024;
  static constexpr std::uint64_t kAnyFileFrames = 60ull * 48000;
  static constexpr std::uint64_t kMaxFrames = 3600ull * 48000;

  // name: what the error messages call the file.
  static SoundFileDecoder Decode(std::span<const Byte> file, const std::string& name);

  const WaveFormat& Format() const noexcept { return format_; }
  const std::vector<float>& Samples() const noexcept { return samples_; }
  std::span<const Byte> SampleBytes() const noexcept {
    return {reinterpret_cast<const Byte*>(samples_.data()), samples_.size() * sizeof(float)};
  }
  // The file's own channel count, before the mixdown.
  int FileChannels() const noexcept { return fileChannels_; }

 private:
  WaveFormat format_;
  std::vector<float> samples_;
  int fileChannels_ = 0;
};

}  // namespace kvx
