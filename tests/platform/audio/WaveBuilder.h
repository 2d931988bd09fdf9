// Builders of WAV data for the audio tests: little-endian fields, chunks, format records
// (plain and extensible) and RIFF files, so each test writes the file it needs as one
// expression.
#pragma once

#include <bit>
#include <iterator>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/Types.h"
#include "platform/audio/WaveFormat.h"

namespace kvx::wavtest {

using Bytes = std::vector<Byte>;

inline void put(Bytes& b, std::string_view text) { b.insert(b.end(), text.begin(), text.end()); }
inline void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<Byte>(v >> (8 * i)));
}
inline void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<Byte>(v));
  b.push_back(static_cast<Byte>(v >> 8));
}
inline void put24(Bytes& b, std::int32_t v) {
  for (int i = 0; i < 3; ++i) b.push_back(static_cast<Byte>(static_cast<std::uint32_t>(v) >> (8 * i)));
}
inline void putFloat(Bytes& b, float v) { put32(b, std::bit_cast<std::uint32_t>(v)); }
inline void putDouble(Bytes& b, double v) {
  const auto u = std::bit_cast<std::uint64_t>(v);
  put32(b, static_cast<std::uint32_t>(u));
  put32(b, static_cast<std::uint32_t>(u >> 32));
}

// A record whose block align and byte rate follow from the channels and sample size.
inline WaveFormat formatOf(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits, std::uint32_t rate) {
  const auto block = static_cast<std::uint16_t>(channels * bits / 8);
  return WaveFormat{tag, channels, rate, rate * block, block, bits, 0};
}
inline WaveFormat pcm(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate) {
  return formatOf(WaveFormat::kPcm, channels, bits, rate);
}

inline Bytes chunk(std::string_view id, const Bytes& body) {
  Bytes c;
  put(c, id);
  put32(c, static_cast<std::uint32_t>(body.size()));
  c.insert(c.end(), body.begin(), body.end());
  if (body.size() % 2) c.push_back(0);
  return c;
}

// The 16-byte record (no extra size).
inline Bytes fmtBody(const WaveFormat& f) {
  Bytes b;
  put16(b, f.formatTag);
  put16(b, f.channels);
  put32(b, f.samplesPerSec);
  put32(b, f.avgBytesPerSec);
  put16(b, f.blockAlign);
  put16(b, f.bitsPerSample);
  return b;
}

// The 40-byte extensible record: containers of `bits`, `validBits` of them used, and the
// sub-format GUID of `subTag` (with a different GUID tail when `foreignGuid`).
inline Bytes extensibleBody(std::uint16_t channels, std::uint16_t bits, std::uint16_t validBits, std::uint16_t subTag,
                            std::uint32_t rate = 48000, bool foreignGuid = false) {
  Bytes b = fmtBody(formatOf(WaveFormat::kExtensible, channels, bits, rate));
  put16(b, 22);
  put16(b, validBits);
  put32(b, channels == 1 ? 0x4 : 0x3);  // front centre, or front left and right
  put16(b, subTag);
  const Byte tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  b.insert(b.end(), std::begin(tail), std::end(tail));
  if (foreignGuid) b.back() ^= 0xFF;
  return b;
}

inline Bytes riff(const std::vector<Bytes>& chunks) {
  Bytes inner;
  put(inner, "WAVE");
  for (const Bytes& c : chunks) inner.insert(inner.end(), c.begin(), c.end());
  Bytes file;
  put(file, "RIFF");
  put32(file, static_cast<std::uint32_t>(inner.size()));
  file.insert(file.end(), inner.begin(), inner.end());
  return file;
}

inline Bytes listChunk(std::string_view text) {
  Bytes body;
  put(body, "INFOICMT");
  put32(body, static_cast<std::uint32_t>(text.size()));
  put(body, text);
  return chunk("LIST", body);
}

inline Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A plain two-chunk file: the record, then the samples.
inline Bytes wavFile(const Bytes& formatBody, const Bytes& samples) {
  return riff({chunk("fmt ", formatBody), chunk("data", samples)});
}

}  // namespace kvx::wavtest
