// Writes 16-bit PCM frames to a WAV file, keeping the header's lengths current after every
// append so that the file is complete whenever it is read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace kvx {

class WaveFileWriter {
 public:
  // Creates or replaces the file; error 57 when it cannot be written.
  WaveFileWriter(const std::string& path, unsigned channels, unsigned samplesPerSec);
  ~WaveFileWriter();
  WaveFileWriter(const WaveFileWriter&) = delete;
  WaveFileWriter& operator=(const WaveFileWriter&) = delete;

  void Append(std::span<const std::int16_t> interleaved);

 private:
  void writeHeader();
  std::FILE* file_ = nullptr;
  unsigned channels_;
  unsigned rate_;
  std::uint64_t dataBytes_ = 0;
};

}  // namespace kvx
