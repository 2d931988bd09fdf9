/*
 * Streams 16-bit samples into a WAV file. The constructor opens the file and writes a 44-byte
 * header with a zero data length; each accepted append adds samples after it, then rewrites the
 * header in place from the running byte count. Appending relies on the file position resting at
 * the end, where the header writer leaves it.
 */
#include "platform/audio/internal/WaveFileWriter.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/Error.h"

namespace kvx {

namespace {
void putU32(Byte* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
}
void putU16(Byte* p, std::uint16_t v) {
  p[0] = static_cast<Byte>(v);
  p[1] = static_cast<Byte>(v >> 8);
}
// RIFF lengths are 32-bit; a file that outgrows them keeps its first 4 GiB valid.
constexpr std::uint64_t kMaxData = std::numeric_limits<std::uint32_t>::max() - 36;
}  // namespace

WaveFileWriter::WaveFileWriter(const std::string& path, unsigned channels, unsigned samplesPerSec)
    : channels_(channels), rate_(samplesPerSec) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) ThrowError(ErrorNumber::DeviceIoError, "Cannot write the audio output file " + path);
  writeHeader();
}

WaveFileWriter::~WaveFileWriter() {
  if (file_) std::fclose(file_);
}

void WaveFileWriter::writeHeader() {
  std::array<Byte, 44> h{};
  const auto data = static_cast<std::uint32_t>(dataBytes_);
  // Bytes per frame: 2 channels give 4, so at 44100 frames per second the byte rate below is
  // 176400.
  const auto block = static_cast<std::uint16_t>(channels_ * 2);
  std::copy_n("RIFF", 4, h.begin());
  putU32(&h[4], 36 + data);
  std::copy_n("WAVEfmt ", 8, h.begin() + 8);
  putU32(&h[16], 16);
  putU16(&h[20], 1);
  putU16(&h[22], static_cast<std::uint16_t>(channels_));
  putU32(&h[24], rate_);
  putU32(&h[28], rate_ * block);
  putU16(&h[32], block);
  putU16(&h[34], 16);
  std::copy_n("data", 4, h.begin() + 36);
  putU32(&h[40], data);
  std::fseek(file_, 0, SEEK_SET);
  std::fwrite(h.data(), 1, h.size(), file_);
  std::fseek(file_, 0, SEEK_END);
}

void WaveFileWriter::Append(std::span<const std::int16_t> interleaved) {
  const std::uint64_t bytes = interleaved.size_bytes();
  // A block that would pass the limit is dropped whole, so 36 + data still fits 32 bits.
  if (dataBytes_ + bytes > kMaxData) return;
  // Samples go out little-endian, as WAV stores them.
  std::array<Byte, 8192> out{};
  std::size_t n = 0;
  for (std::int16_t s : interleaved) {
    out[n++] = static_cast<Byte>(s);
    out[n++] = static_cast<Byte>(static_cast<std::uint16_t>(s) >> 8);
    // The buffer size is even, so a sample's two bytes never straddle a flush.
    if (n == out.size()) {
      std::fwrite(out.data(), 1, n, file_);
      n = 0;
    }
  }
  std::fwrite(out.data(), 1, n, file_);
  // Counted before the header is rewritten, because the header takes its lengths from this total.
  dataBytes_ += bytes;
  writeHeader();
  std::fflush(file_);
}

}  // namespace kvx
