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
  // The sound in a form the audio layer plays: 8- and 16-bit PCM as the file has them (an
  // extensible record becomes the plain PCM record); 24- and 32-bit PCM and 32- and 64-bit
  // float, plain or extensible, become 32-bit float samples in host byte order, full scale
  // +-1, whole frames only. PCM v of n bits becomes v / 2^(n-1): exact for 24 bits, rounded
  // to the nearest single (24 significant bits) for 32. Finite floats keep their value (64-bit
  // ones rounded to the nearest single); NaN becomes 0 and infinities or values past the
  // single range full scale.
  //
  // Refuses damaged data with error 321 naming the offset of what is wrong: no "fmt", a
  // format chunk shorter than its record, no "data" after it, a sample length that runs past
  // the end, no channels, a rate of 0, a block align that does not match the channels and
  // sample size. Sound in a form that does not play (compressed formats such as ADPCM, A-law
  // or mu-law, named in the description; other sample sizes) raises error 5. Never reads
  // outside `bytes`; the samples it makes are at most 4/3 of the sample bytes present.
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
