#include "platform/surface/StbPictureDecoder.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "core/Error.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 32768
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
// stb_image 2.27 works out the coefficients of a damaged JPEG in int arithmetic that may
// overflow or shift negative values (JPEG no longer comes here, but the same arithmetic is
// not ruled out in its other decoders); the result is a wrong pixel, never a wrong address.
// It also copies zero bytes into a PNG's not yet allocated data
// buffer (memcpy with a null destination and length 0) when the first IDAT chunk is empty.
// The undefined-behaviour checker is told so for stb's functions only; address checking
// still covers them.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("signed-integer-overflow", "shift", "nonnull-attribute"))), \
                             apply_to = function)
#endif
#include <stb_image.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace kvx {

namespace {

std::uint32_t BigEndian32(const Byte* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// stb sizes its compressed-data buffer from each IDAT chunk's declared length before it
// reads the chunk, so a few bytes that claim a gigabyte would allocate it. Every chunk must
// therefore lie inside the file before stb sees it; that bounds the buffer by the file.
void CheckPngChunksInside(std::span<const Byte> file) {
  static constexpr Byte kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (file.size() < sizeof kSignature || !std::equal(kSignature, kSignature + 8, file.begin())) return;
  std::size_t at = sizeof kSignature;
  while (file.size() - at >= 8) {
    const std::uint64_t length = BigEndian32(&file[at]);
    const Byte* type = &file[at + 4];
    const bool printable = std::all_of(type, type + 4, [](Byte c) { return c >= 0x21 && c < 0x7F; });
    const std::string name = printable ? std::string(type, type + 4) : std::string("of an invalid type");
    if (length + 12 > file.size() - at) {
      ThrowError(ErrorNumber::InvalidFileFormat, "Invalid picture at offset " + std::to_string(at) + ": the PNG chunk " +
                                                     name + " of " + std::to_string(length) +
                                                     " bytes runs past the end (" + std::to_string(file.size()) +
                                                     " bytes)");
    }
    if (name == "IEND") return;
    at += static_cast<std::size_t>(length) + 12;
  }
}

}  // namespace

Picture StbPictureDecoder::Decode(std::span<const Byte> file) {
  if (file.empty()) ThrowError(ErrorNumber::InvalidFileFormat, "Invalid picture: the file is empty");
  if (file.size() > static_cast<std::size_t>(INT_MAX))
    ThrowError(ErrorNumber::InvalidFileFormat, "Invalid picture: too long");
  CheckPngChunksInside(file);
  const auto* data = reinterpret_cast<const stbi_uc*>(file.data());
  const int len = static_cast<int>(file.size());
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, len, &w, &h, &comp)) {
    ThrowError(ErrorNumber::InvalidFileFormat, std::string("Invalid picture: ") + stbi_failure_reason());
  }
  Picture::CheckDeclaredSize(w, h, file.size());
  int lw = 0, lh = 0;
  stbi_uc* rgb = stbi_load_from_memory(data, len, &lw, &lh, &comp, 3);
  if (!rgb) ThrowError(ErrorNumber::InvalidFileFormat, std::string("Invalid picture: ") + stbi_failure_reason());
  struct Free {
    stbi_uc* p;
    ~Free() { stbi_image_free(p); }
  } guard{rgb};
  if (lw != w || lh != h) ThrowError(ErrorNumber::InvalidFileFormat, "Invalid picture: inconsistent size");
  Picture out(w, h);
  const stbi_uc* p = rgb;
  for (Long y = 0; y < h; ++y) {
    std::uint32_t* row = out.Row(y);
    for (Long x = 0; x < w; ++x, p += 3) row[x] = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
  }
  return out;
}

}  // namespace kvx
