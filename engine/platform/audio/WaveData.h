// WaveData: the format record and sample bytes found in WAV data held in memory.
//
// A well-formed RIFF/WAVE file is read by walking its chunks and taking the "fmt " and
// "data" chunks. Anything else falls back to the byte search older tools used: the first
// "fmt" from the first byte, the record 8 bytes after it, the first "data" at or after
// "fmt", its 32-bit length, the samples 8 bytes after "data". The walk exists because the
// search takes the letters "data" inside another chunk (a LIST text saying "metadata") for
// the data chunk; on plain files both agree.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/Types.h"
#include "platform/audio/WaveFormat.h"

namespace kvx {

class WaveData {
 public:
  // Refuses (error 321, with the reason) data that has no "fmt", no "data" after it, too
  // few bytes for the format record, or a sample length that runs past the end. Never reads
  // outside `bytes`, and allocates no more than the sample bytes present.
  static WaveData Parse(std::span<const Byte> bytes);

  const WaveFormat& Format() const noexcept { return format_; }
  const std::vector<Byte>& Samples() const noexcept { return samples_; }
  // True when the chunks were walked; false when the byte search found them.
  bool ChunksWalked() const noexcept { return walked_; }

 private:
  WaveFormat format_;
  std::vector<Byte> samples_;
  bool walked_ = false;
};

}  // namespace kvx
