#include "platform/surface/StbPictureDecoder.h"

#include <climits>
#include <string>

#include "core/Error.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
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
// overflow or shift negative values; the result is a wrong pixel, never a wrong address (later
// versions refuse such files). It also copies zero bytes into a PNG's not yet allocated data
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

// The stb_image we build on (2.27) does not check that the code counts of a JPEG Huffman
// table add up to at most 256 symbols, and writes past its tables when they do. stb finds
// markers wherever an FF byte is followed by a marker code, so every FF C4 (define Huffman
// tables) in the file is checked the way stb would read it.
bool jpegHuffmanTablesFit(std::span<const Byte> d) {
  for (std::size_t at = 0; at + 3 < d.size(); ++at) {
    if (d[at] != 0xFF || d[at + 1] != 0xC4) continue;
    std::size_t p = at + 2;
    long left = ((long{d[p]} << 8) | d[p + 1]) - 2;
    p += 2;
    while (left > 0 && p < d.size()) {
      const Byte q = d[p++];
      if ((q >> 4) > 1 || (q & 15) > 3) break;  // stb refuses this table itself
      long n = 0;
      for (int i = 0; i < 16 && p < d.size(); ++i) n += d[p++];
      if (n > 256) return false;
      p += static_cast<std::size_t>(n);
      left -= 17 + n;
    }
  }
  return true;
}

// What stb takes for a JPEG: a start-of-image marker first, after any number of FF fill bytes.
bool isJpeg(std::span<const Byte> d) {
  if (d.empty() || d[0] != 0xFF) return false;
  std::size_t i = 1;
  while (i < d.size() && d[i] == 0xFF) ++i;
  return i < d.size() && d[i] == 0xD8;
}

}  // namespace

Picture StbPictureDecoder::Decode(std::span<const Byte> file) {
  if (file.empty()) ThrowError(ErrorNumber::InvalidFileFormat, "Invalid picture: the file is empty");
  if (isJpeg(file) && !jpegHuffmanTablesFit(file)) {
    ThrowError(ErrorNumber::InvalidFileFormat, "Invalid picture: a JPEG Huffman table with more than 256 codes");
  }
  if (file.size() > static_cast<std::size_t>(INT_MAX))
    ThrowError(ErrorNumber::InvalidFileFormat, "Invalid picture: too long");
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
