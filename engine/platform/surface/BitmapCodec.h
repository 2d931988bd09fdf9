// Windows bitmap files: the reader takes every common kind (core, info and V2-V5 headers;
// 1, 2, 4, 8, 16, 24 and 32 bits; RLE4 and RLE8; bit fields; bottom-up and top-down; an
// embedded PNG or JPEG), the writer makes 24-bit bottom-up files.
//
// Lenient where real files differ harmlessly (a missing pad at the end of the last row, a
// palette index beyond a short palette reads black, RLE pixels a file never sets are black,
// RLE data past the last row is ignored); strict where a file would make us read outside
// it or allocate without reason.
#pragma once

#include <span>
#include <vector>

#include "core/Types.h"
#include "platform/surface/Picture.h"

namespace kvx {

class BitmapCodec {
 public:
  // Starts with "BM".
  static bool Recognises(std::span<const Byte> file) noexcept;
  // Error 321 with the reason for a damaged or unsupported file.
  static Picture Decode(std::span<const Byte> file);
  static std::vector<Byte> Encode(const Picture& picture);
};

}  // namespace kvx
