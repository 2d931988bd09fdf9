#include "platform/audio/WaveData.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/Error.h"

namespace kvx {

namespace {

// Where the record and the samples sit inside the data.
struct Location {
  std::size_t formatOffset = 0;
  std::size_t formatBytes = 0;  // bytes of the record available to read (16 or more)
  std::size_t samplesOffset = 0;
  std::size_t samplesBytes = 0;
};

// The PCM record proper; the 2-byte extra size follows it when present.
constexpr std::size_t kRecordCore = 16;
constexpr std::size_t kRecordFull = 18;
constexpr std::size_t kChunkHeader = 8;

std::uint32_t readU32(std::span<const Byte> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t readU16(std::span<const Byte> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

bool hasTag(std::span<const Byte> b, std::size_t at, std::string_view tag) {
  return at <= b.size() && tag.size() <= b.size() - at && std::memcmp(b.data() + at, tag.data(), tag.size()) == 0;
}

[[noreturn]] void refuse(std::string_view why) {
  ThrowError(ErrorNumber::InvalidFileFormat, std::string("Invalid WAV data: ") + std::string(why));
}

// A RIFF/WAVE file whose chunks all fit inside the data and which has both chunks we need.
std::optional<Location> walkChunks(std::span<const Byte> b) {
  if (!hasTag(b, 0, "RIFF") || !hasTag(b, 8, "WAVE")) return std::nullopt;
  std::optional<Location> fmt;
  std::optional<Location> data;
  std::size_t at = 12;
  while (b.size() - at >= kChunkHeader) {
    const std::uint32_t len = readU32(b, at + 4);
    const std::size_t body = at + kChunkHeader;
    if (len > b.size() - body) return std::nullopt;  // a chunk runs past the end
    if (hasTag(b, at, "fmt ") && !fmt) {
      if (len < kRecordCore) return std::nullopt;
      fmt = Location{body, std::min<std::size_t>(len, kRecordFull), 0, 0};
    } else if (hasTag(b, at, "data") && !data && fmt) {
      data = Location{0, 0, body, len};
    }
    // Chunks are padded to an even length; a missing final pad byte is tolerated.
    at = body + len + (len & 1u);
    if (at >= b.size()) break;
  }
  if (!fmt || !data) return std::nullopt;
  return Location{fmt->formatOffset, fmt->formatBytes, data->samplesOffset, data->samplesBytes};
}

std::size_t find(std::span<const Byte> b, std::size_t from, std::string_view tag) {
  if (from > b.size()) return std::string_view::npos;
  auto it = std::search(b.begin() + static_cast<std::ptrdiff_t>(from), b.end(), tag.begin(), tag.end(),
                        [](Byte x, char y) { return x == static_cast<Byte>(y); });
  return it == b.end() ? std::string_view::npos : static_cast<std::size_t>(it - b.begin());
}

Location searchBytes(std::span<const Byte> b) {
  const std::size_t fmt = find(b, 0, "fmt");
  if (fmt == std::string_view::npos) refuse("no \"fmt\" chunk");
  const std::size_t record = fmt + kChunkHeader;
  if (record > b.size() || b.size() - record < kRecordCore) refuse("the format record runs past the end");
  const std::size_t data = find(b, fmt, "data");
  if (data == std::string_view::npos) refuse("no \"data\" chunk after \"fmt\"");
  if (b.size() - data < kChunkHeader) refuse("the \"data\" chunk has no length");
  const std::uint32_t len = readU32(b, data + 4);
  if (len > b.size() - (data + kChunkHeader)) refuse("the sample length runs past the end");
  return Location{record, std::min(b.size() - record, kRecordFull), data + kChunkHeader, len};
}

}  // namespace

WaveData WaveData::Parse(std::span<const Byte> bytes) {
  WaveData out;
  std::optional<Location> walked = walkChunks(bytes);
  out.walked_ = walked.has_value();
  const Location loc = walked ? *walked : searchBytes(bytes);

  WaveFormat& f = out.format_;
  const std::size_t r = loc.formatOffset;
  f.formatTag = readU16(bytes, r);
  f.channels = readU16(bytes, r + 2);
  f.samplesPerSec = readU32(bytes, r + 4);
  f.avgBytesPerSec = readU32(bytes, r + 8);
  f.blockAlign = readU16(bytes, r + 12);
  f.bitsPerSample = readU16(bytes, r + 14);
  f.extraSize = loc.formatBytes >= kRecordFull ? readU16(bytes, r + 16) : 0;

  const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(loc.samplesOffset);
  out.samples_.assign(first, first + static_cast<std::ptrdiff_t>(loc.samplesBytes));
  return out;
}

}  // namespace kvx
