#include "platform/audio/WaveData.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"

namespace kvx {

namespace {

// Where the record and the samples sit inside the data.
struct Location {
  std::size_t formatOffset = 0;  // of the record: the body of the format chunk
  std::size_t formatBytes = 0;   // bytes of the record to read: its chunk's length, at most what is present
  std::size_t samplesOffset = 0;
  std::size_t samplesBytes = 0;
};

// The PCM record proper; the 2-byte extra size follows it when present, and the extensible
// record carries 22 more bytes (valid bits, channel mask, sub-format GUID).
constexpr std::size_t kRecordCore = 16;
constexpr std::size_t kRecordFull = 18;
constexpr std::size_t kRecordExtensible = 40;
constexpr std::size_t kChunkHeader = 8;

// Bytes 2..15 of every sub-format GUID that stands for a plain format tag (the tag is
// bytes 0..1): 0000xxxx-0000-0010-8000-00AA00389B71.
constexpr Byte kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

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

// Damage: the description names the offset (from the first byte, 0-based) of the field
// that is wrong, and never quotes the data itself.
[[noreturn]] void refuseAt(std::size_t offset, const std::string& why) {
  ThrowError(ErrorNumber::InvalidFileFormat, "Invalid WAV data at offset " + std::to_string(offset) + ": " + why);
}

[[noreturn]] void refuse(const std::string& why) {
  ThrowError(ErrorNumber::InvalidFileFormat, "Invalid WAV data: " + why);
}

// Sound data that is sound but in a form the engine does not play (error 5).
[[noreturn]] void unsupportedAt(std::size_t offset, const std::string& what) {
  ThrowError(ErrorNumber::InvalidArgument,
             "WAV data " + what + " (at offset " + std::to_string(offset) +
                 ") does not play: samples must be PCM of 8, 16, 24 or 32 bits, or floating point of 32 or 64 bits");
}

// Names of the compressed formats tools commonly write, for the refusal.
const char* compressedName(std::uint16_t tag) {
  switch (tag) {
    case 0x0002:
      return "Microsoft ADPCM";
    case 0x0006:
      return "A-law";
    case 0x0007:
      return "mu-law";
    case 0x0011:
      return "IMA ADPCM";
    case 0x0031:
      return "GSM 6.10";
    case 0x0040:
      return "G.721 ADPCM";
    case 0x0050:
      return "MPEG";
    case 0x0055:
      return "MPEG layer 3 (MP3)";
    case 0x0161:
    case 0x0162:
    case 0x0163:
      return "Windows Media Audio";
    default:
      return nullptr;
  }
}

std::string formatText(std::uint16_t tag) {
  const char* name = compressedName(tag);
  return name ? "in the compressed " + std::string(name) + " format (format tag " + std::to_string(tag) + ")"
              : "in format tag " + std::to_string(tag);
}

// A RIFF/WAVE file whose chunks all fit inside the data and which has both chunks we need.
// A format chunk too short for its record is damage, not a reason to go searching: the
// search would read the record on into the next chunk's header.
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
      if (len < kRecordCore) {
        refuseAt(at, "the \"fmt \" chunk holds " + std::to_string(len) + " bytes, fewer than the " +
                         std::to_string(kRecordCore) + " of a format record");
      }
      fmt = Location{body, std::min<std::size_t>(len, kRecordExtensible), 0, 0};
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
  if (fmt == std::string_view::npos) refuse("no \"fmt\" chunk in its " + std::to_string(b.size()) + " bytes");
  const std::size_t record = fmt + kChunkHeader;
  if (record > b.size() || b.size() - record < kRecordCore) {
    refuseAt(fmt, "the format record after \"fmt\" runs past the end (" + std::to_string(b.size()) + " bytes)");
  }
  const std::uint32_t declared = readU32(b, fmt + 4);
  if (declared < kRecordCore) {
    refuseAt(fmt, "the \"fmt\" chunk declares " + std::to_string(declared) + " bytes, fewer than the " +
                      std::to_string(kRecordCore) + " of a format record");
  }
  const std::size_t data = find(b, fmt, "data");
  if (data == std::string_view::npos) refuseAt(fmt, "no \"data\" chunk after \"fmt\"");
  if (b.size() - data < kChunkHeader) refuseAt(data, "the \"data\" chunk has no length");
  const std::uint32_t len = readU32(b, data + 4);
  if (len > b.size() - (data + kChunkHeader)) {
    refuseAt(data, "the sample length " + std::to_string(len) + " runs past the end (" + std::to_string(b.size()) +
                       " bytes)");
  }
  const std::size_t formatBytes = std::min({b.size() - record, static_cast<std::size_t>(declared), kRecordExtensible});
  return Location{record, formatBytes, data + kChunkHeader, len};
}

// Float samples as the audio layer takes them: a finite value as it is (a 64-bit one
// rounded to the nearest single), NaN as silence, and infinities or values beyond the
// single range as full scale with their sign.
float finiteSample(double x) {
  if (std::isnan(x)) return 0.0f;
  if (!(std::fabs(x) <= static_cast<double>(std::numeric_limits<float>::max()))) return x < 0 ? -1.0f : 1.0f;
  return static_cast<float>(x);
}

// One sample of the file as a float at full scale +-1: PCM of n bytes is v / 2^(8n - 1),
// exact for 24 bits and rounded to the nearest single (24 significant bits) for 32.
float sampleAt(const Byte* p, bool isFloat, unsigned bytes) {
  if (isFloat) {
    if (bytes == 4) {
      std::uint32_t u = 0;
      for (unsigned i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
      return finiteSample(std::bit_cast<float>(u));
    }
    std::uint64_t u = 0;
    for (unsigned i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return finiteSample(std::bit_cast<double>(u));
  }
  std::uint32_t u = 0;
  for (unsigned i = 0; i < bytes; ++i) u |= static_cast<std::uint32_t>(p[i]) << (8 * (i + 4 - bytes));
  // The sample sits in the top bytes of u, so u read as signed is v * 2^(32 - 8n).
  return static_cast<float>(std::ldexp(static_cast<double>(static_cast<std::int32_t>(u)), -31));
}

}  // namespace

WaveData WaveData::Parse(std::span<const Byte> bytes) {
  WaveData out;
  std::optional<Location> walked = walkChunks(bytes);
  out.walked_ = walked.has_value();
  const Location loc = walked ? *walked : searchBytes(bytes);

  WaveFormat f;
  const std::size_t r = loc.formatOffset;
  f.formatTag = readU16(bytes, r);
  f.channels = readU16(bytes, r + 2);
  f.samplesPerSec = readU32(bytes, r + 4);
  f.avgBytesPerSec = readU32(bytes, r + 8);
  f.blockAlign = readU16(bytes, r + 12);
  f.bitsPerSample = readU16(bytes, r + 14);
  f.extraSize = loc.formatBytes >= kRecordFull ? readU16(bytes, r + 16) : 0;

  if (f.channels == 0) refuseAt(r + 2, "the format has no channels");
  if (f.samplesPerSec == 0) refuseAt(r + 4, "the sample rate is 0");

  // The sample format proper: the tag, or for the extensible record its sub-format.
  std::uint16_t tag = f.formatTag;
  std::size_t tagOffset = r;
  std::uint16_t validBits = f.bitsPerSample;
  if (tag == WaveFormat::kExtensible) {
    if (loc.formatBytes < kRecordExtensible) {
      refuseAt(r, "the extensible format record holds " + std::to_string(loc.formatBytes) + " bytes, fewer than " +
                      std::to_string(kRecordExtensible));
    }
    validBits = readU16(bytes, r + 18);
    tagOffset = r + 24;
    tag = readU16(bytes, tagOffset);
    if (std::memcmp(bytes.data() + r + 26, kGuidTail, sizeof kGuidTail) != 0) {
      unsupportedAt(tagOffset, "with an extensible sub-format that stands for no standard format tag");
    }
  }
  const bool isFloat = tag == WaveFormat::kIeeeFloat;
  if (tag != WaveFormat::kPcm && !isFloat) unsupportedAt(tagOffset, formatText(tag));
  const unsigned container = f.bitsPerSample;
  const bool pcmBits = container == 8 || container == 16 || container == 24 || container == 32;
  if (isFloat ? (container != 32 && container != 64) : !pcmBits) {
    unsupportedAt(r + 14, std::string("of ") + (isFloat ? "floating-point" : "PCM") + " samples of " +
                              std::to_string(container) + " bits");
  }
  if (validBits == 0 || validBits > container) {
    refuseAt(r + 18, "the valid bits per sample " + std::to_string(validBits) + " do not fit in samples of " +
                         std::to_string(container) + " bits");
  }
  const unsigned sampleBytes = container / 8;
  const std::size_t frameBytes = static_cast<std::size_t>(f.channels) * sampleBytes;
  if (f.blockAlign != frameBytes) {
    refuseAt(r + 12, "the block align " + std::to_string(f.blockAlign) + " does not match " +
                         std::to_string(f.channels) + " channels of " + std::to_string(container) + " bits (" +
                         std::to_string(frameBytes) + ")");
  }

  const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(loc.samplesOffset);
  if (!isFloat && container <= 16) {
    // What the audio layer plays as it is: the samples untouched, and a plain record kept
    // exactly as the file has it.
    out.samples_.assign(first, first + static_cast<std::ptrdiff_t>(loc.samplesBytes));
    if (f.formatTag == WaveFormat::kExtensible) {
      f = WaveFormat{WaveFormat::kPcm, f.channels, f.samplesPerSec, f.samplesPerSec * f.blockAlign, f.blockAlign,
                     f.bitsPerSample, 0};
    }
    out.format_ = f;
    return out;
  }
  // Everything else becomes 32-bit float, whole frames only.
  const std::size_t samples = loc.samplesBytes / frameBytes * f.channels;
  out.samples_.resize(samples * sizeof(float));
  const Byte* in = bytes.data() + loc.samplesOffset;
  for (std::size_t i = 0; i < samples; ++i) {
    const float s = sampleAt(in + i * sampleBytes, isFloat, sampleBytes);
    std::memcpy(out.samples_.data() + i * sizeof(float), &s, sizeof(float));
  }
  const auto block = static_cast<std::uint16_t>(f.channels * sizeof(float));
  out.format_ = WaveFormat{WaveFormat::kIeeeFloat, f.channels, f.samplesPerSec, f.samplesPerSec * block, block, 32, 0};
  return out;
}

}  // namespace kvx
