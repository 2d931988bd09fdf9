/*
 * Builds a whole PNG in memory and writes it out. EncodePng lays the pixels out as filtered rows,
 * wraps them in a zlib stream, and has Chunk frame that between the header and end chunks;
 * WritePng sends the result to disk.
 */
#include "game/PngWriter.h"

#include <array>
#include <fstream>
#include <stdexcept>

namespace racedemo {

namespace {

// The table is built once, on the first call. The value is inverted on entry and on return, so
// passing an earlier result as `crc` carries on from it.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// High byte first, as PNG and the Adler-32 need: 640 goes out as 00 00 02 80.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
  Put32(out, static_cast<std::uint32_t>(body.size()));
  // The checksum covers the type and the body but not the length, so its start is noted after the
  // length is written.
  const std::size_t start = out.size();
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(type[i]));
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint32_t>& pixels) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    throw std::invalid_argument("a PNG needs width x height pixels");
  // Each row: filter type 0, then R, G, B.
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      // The top 8 bits are ignored: 0x00FF8040 gives R 0x40, G 0x80, B 0xFF.
      const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
      raw.push_back(static_cast<std::uint8_t>(p)), raw.push_back(static_cast<std::uint8_t>(p >> 8)),
          raw.push_back(static_cast<std::uint8_t>(p >> 16));
    }
  }
  // zlib stream of stored blocks (at most 65535 bytes each) and the Adler-32 of the data.
  std::vector<std::uint8_t> z{0x78, 0x01};
  std::size_t pos = 0;
  do {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    // 1 marks the last block. At 640 x 480 there are 922080 raw bytes: 14 full blocks and a last
    // one of 4590.
    z.push_back(pos + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n)), z.push_back(static_cast<std::uint8_t>(n >> 8));
    // A stored block repeats its length inverted: 5 goes out as 05 00 FA FF.
    z.push_back(static_cast<std::uint8_t>(~n)), z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
             raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < raw.size());
  std::uint32_t a = 1, b = 0;
  // b adds the a just updated, so the order matters; reducing at each step keeps both sums from
  // overflowing.
  for (std::uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  Put32(z, (b << 16) | a);

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  Put32(header, static_cast<std::uint32_t>(width));
  Put32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

void WritePng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels) {
  const std::vector<std::uint8_t> png = EncodePng(width, height, pixels);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // Closed before the test so that an error in flushing the last bytes is seen too; a failed open
  // is also caught here.
  out.close();
  if (!out) throw std::runtime_error(path + ": the screenshot could not be written");
}

}  // namespace racedemo
