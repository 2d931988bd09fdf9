// A picture in memory: what a picture file decodes to and what a Windows bitmap file is
// written from. Pixels are packed colours R + 256 G + 65536 B, rows from the top.
//
// Decode reads Windows bitmaps of every common kind (our own reader, BitmapCodec), Windows
// icons (IconCodec) and PNG, JPEG, GIF (first frame) and TGA (stb_image). Every size a file declares is checked before
// anything of that size is allocated: sides of 1 to 32768, at most 64 M pixels, and no more
// than 4 M pixels plus 4096 per byte of input, which no real compressor beats by much.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/Types.h"
#include "platform/surface/PixelRect.h"

namespace kvx {

class Surface;

class Picture {
 public:
  static constexpr Long kMaxSide = 32768;
  static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;
  static constexpr std::int64_t kFreePixels = std::int64_t{1} << 22;
  static constexpr std::int64_t kPixelsPerInputByte = 4096;

  Picture() = default;
  // A black picture; error 5 for sides outside 1..kMaxSide or too many pixels.
  Picture(Long width, Long height);

  // Error 321 with the reason for a file that is damaged, truncated, too large for its
  // size, or of no supported format.
  static Picture Decode(std::span<const Byte> file);
  // Error 321 unless width x height passes the limits above for a file of inputBytes.
  // sizeAt, when the caller knows it, is the offset of the size in the file, which the
  // description then names.
  static constexpr std::size_t kUnknownOffset = static_cast<std::size_t>(-1);
  static void CheckDeclaredSize(std::int64_t width, std::int64_t height, std::size_t inputBytes,
                                std::size_t sizeAt = kUnknownOffset);

  // The picture as a 24-bit bottom-up Windows bitmap file.
  std::vector<Byte> EncodeBitmap() const;

  // Pixels of a surface (widened from 5-6-5), and onto a surface at (x, y), clipped.
  static Picture FromSurface(const Surface& surface, const PixelRect& rect);
  void CopyTo(Surface& surface, Long x, Long y) const;

  Long Width() const noexcept { return width_; }
  Long Height() const noexcept { return height_; }
  std::uint32_t At(Long x, Long y) const noexcept { return pixels_[index(x, y)]; }
  void Set(Long x, Long y, std::uint32_t packed) noexcept { pixels_[index(x, y)] = packed & 0xFFFFFFu; }
  std::uint32_t* Row(Long y) noexcept { return pixels_.data() + index(0, y); }
  const std::uint32_t* Row(Long y) const noexcept { return pixels_.data() + index(0, y); }

 private:
  std::size_t index(Long x, Long y) const noexcept {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }
  Long width_ = 0;
  Long height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

}  // namespace kvx
