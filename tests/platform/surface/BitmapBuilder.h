// Builds Windows bitmap files of every kind the reader takes, so tests can write a picture
// at one depth and compare what the reader makes of it.
#pragma once

#include <cstdint>
#include <vector>

namespace kvx::test {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

struct BitmapSpec {
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: top-down
  int bpp = 24;
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> palette;  // packed R + 256 G + 65536 B
  std::vector<std::uint32_t> masks;    // bit fields (after a 40-byte header)
  Bytes pixels;                        // exactly as stored, rows padded
  std::uint32_t colorsUsed = 0;        // 0: palette.size()
  bool writeColorsUsed = true;
};

// File header, 40-byte info header, masks, palette, pixels.
inline Bytes BuildBitmap(const BitmapSpec& s) {
  const std::size_t masks = s.masks.size() * 4;
  const std::size_t pal = s.palette.size() * 4;
  const std::size_t off = 14 + 40 + masks + pal;
  Bytes b(off + s.pixels.size(), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, static_cast<std::uint32_t>(off));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(s.width));
  Put32(b, 22, static_cast<std::uint32_t>(s.height));
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<std::uint32_t>(s.bpp));
  Put32(b, 30, s.compression);
  Put32(b, 34, static_cast<std::uint32_t>(s.pixels.size()));
  const std::uint32_t used = s.colorsUsed ? s.colorsUsed : static_cast<std::uint32_t>(s.palette.size());
  if (s.writeColorsUsed) Put32(b, 46, used);
  std::size_t at = 54;
  for (std::uint32_t m : s.masks) {
    Put32(b, at, m);
    at += 4;
  }
  for (std::uint32_t c : s.palette) {
    b[at] = static_cast<std::uint8_t>(c >> 16);
    b[at + 1] = static_cast<std::uint8_t>(c >> 8);
    b[at + 2] = static_cast<std::uint8_t>(c);
    at += 4;
  }
  std::copy(s.pixels.begin(), s.pixels.end(), b.begin() + static_cast<std::ptrdiff_t>(off));
  return b;
}

// Packs rows of pixel values (indexes or raw pixel words) at a depth, rows in file order.
inline Bytes PackRows(const std::vector<std::vector<std::uint32_t>>& rows, int bpp) {
  Bytes out;
  for (const auto& row : rows) {
    const std::size_t stride = ((row.size() * static_cast<std::size_t>(bpp) + 31) / 32) * 4;
    Bytes r(stride, 0);
    for (std::size_t x = 0; x < row.size(); ++x) {
      const std::uint32_t v = row[x];
      if (bpp < 8) {
        const std::size_t bit = x * static_cast<std::size_t>(bpp);
        r[bit / 8] = static_cast<std::uint8_t>(r[bit / 8] | (v << (8 - bpp - static_cast<int>(bit % 8))));
      } else {
        for (int k = 0; k < bpp / 8; ++k)
          r[x * static_cast<std::size_t>(bpp / 8) + static_cast<std::size_t>(k)] =
              static_cast<std::uint8_t>(v >> (8 * k));
      }
    }
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

}  // namespace kvx::test
