/*
 * Picks the directory entry with the largest area and hands its image to another decoder. A PNG is
 * passed on as it stands; a bitmap is rebuilt in memory so that BitmapCodec can read it as an
 * ordinary file. The directory and the chosen image's position are checked against the file's
 * length before the image is read.
 */
#include "platform/surface/IconCodec.h"

#include <string>
#include <vector>

#include "core/Error.h"
#include "platform/surface/BitmapCodec.h"
#include "platform/surface/StbPictureDecoder.h"

namespace kvx {

namespace {

constexpr std::size_t kDirectory = 6;
constexpr std::size_t kEntry = 16;

[[noreturn]] void bad(const std::string& why) { ThrowError(ErrorNumber::InvalidFileFormat, "Invalid icon: " + why); }

// Reads a little-endian number, highest byte first: 34 12 gives 0x1234. It checks no bounds, so
// callers must know that at + bytes fits.
std::uint32_t le(std::span<const Byte> d, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | d[at + static_cast<std::size_t>(i)];
  return v;
}

}  // namespace

bool IconCodec::Recognises(std::span<const Byte> file) noexcept {
  return file.size() >= kDirectory && le(file, 0, 2) == 0 && le(file, 2, 2) == 1 && le(file, 4, 2) > 0;
}

Picture IconCodec::Decode(std::span<const Byte> d) {
  if (!Recognises(d)) bad("not an icon file");
  const std::size_t count = le(d, 4, 2);
  // The count is 16 bits wide, so the product cannot overflow; two images need 38 bytes.
  if (kDirectory + count * kEntry > d.size()) bad("truncated directory");
  // The largest image; a side of 0 in the directory means 256.
  std::size_t best = 0;
  std::uint32_t bestArea = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t e = kDirectory + i * kEntry;
    const std::uint32_t w = d[e] == 0 ? 256 : d[e];
    const std::uint32_t h = d[e + 1] == 0 ? 256 : d[e + 1];
    // The strict comparison keeps the first of equal areas. An area is never 0, so the first entry
    // always replaces the initial best.
    if (w * h > bestArea) {
      bestArea = w * h;
      best = e;
    }
  }
  const std::uint32_t size = le(d, best + 8, 4);
  const std::uint32_t offset = le(d, best + 12, 4);
  // Comparing size with what remains after offset avoids a 32-bit sum that could wrap.
  if (offset >= d.size() || size > d.size() - offset || size < 8) bad("image outside the file");
  const std::span<const Byte> image = d.subspan(offset, size);
  if (image[0] == 0x89 && image[1] == 'P' && image[2] == 'N' && image[3] == 'G')
    return StbPictureDecoder::Decode(image);

  // A bitmap without its file header whose height counts the colour part and the mask: give
  // it a file header and half the height, and the colour part is an ordinary bitmap.
  if (image.size() < 40) bad("truncated image header");
  const std::uint32_t headerSize = le(image, 0, 4);
  if (headerSize < 40 || headerSize > image.size()) bad("unknown image header");
  const auto height = static_cast<std::int32_t>(le(image, 8, 4));
  // The stored height covers colour part and mask, 64 for a 32-row icon, so an odd one cannot be
  // halved.
  if (height <= 0 || height % 2 != 0) bad("invalid image height");
  const std::uint32_t bpp = le(image, 14, 2);
  std::uint32_t colors = le(image, 32, 4);
  // A count of 0 means a full palette: 4 bits per pixel give 16 colours.
  if (bpp <= 8 && colors == 0) colors = 1u << bpp;
  if (bpp > 8) colors = 0;
  if (colors > 256) bad("invalid palette");
  std::vector<Byte> file(14 + image.size());
  file[0] = 'B';
  file[1] = 'M';
  // Palette entries take four bytes each: a 40-byte header with 16 colours puts the pixels at 14 +
  // 40 + 64 = 118.
  const std::uint32_t pixels = 14 + headerSize + colors * 4;
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<Byte>(v >> (8 * i));
  };
  put32(2, static_cast<std::uint32_t>(file.size()));
  put32(10, pixels);
  std::copy(image.begin(), image.end(), file.begin() + 14);
  // Must follow the copy, which would otherwise put the doubled height back.
  put32(14 + 8, static_cast<std::uint32_t>(height / 2));
  return BitmapCodec::Decode(file);
}

}  // namespace kvx
