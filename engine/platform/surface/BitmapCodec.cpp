/*
 * Turns bitmap bytes into a Picture and a Picture back into bitmap bytes. Decoding first reduces
 * the different header layouts to one Header, then checks depth, compression, size and offsets
 * against the file before any pixel is read, and hands embedded JPEG or PNG data to other
 * decoders. Run-length data goes through its own loop, which checks bounds as it goes; other
 * pixels are unpacked row by row once their full extent is known to fit. Colours are held with red
 * in the low byte, then green, then blue, the reverse of the file's byte order. Every failure
 * found here leaves through one throwing helper that names a file offset.
 */
#include "platform/surface/BitmapCodec.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <string>

#include "core/Error.h"
#include "platform/surface/JpegPictureDecoder.h"
#include "platform/surface/StbPictureDecoder.h"

namespace kvx {

namespace {

constexpr std::size_t kFileHeader = 14;

// These are the numbers as stored in the file. The header keeps the field as a plain integer, so a
// number not listed here survives parsing and is rejected in Decode.
enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kJpeg = 4,
  kPng = 5,
  kAlphaBitFields = 6
};

// The description names the offset (from the first byte, 0-based) of the field or data that
// is wrong, and never quotes the file's bytes.
[[noreturn]] void bad(std::size_t at, const std::string& why) {
  ThrowError(ErrorNumber::InvalidFileFormat, "Invalid bitmap at offset " + std::to_string(at) + ": " + why);
}

// The result starts with a space because callers append it straight after the name of whatever did
// not fit.
std::string pastTheEnd(std::span<const Byte> d) {
  return " runs past the end (" + std::to_string(d.size()) + " bytes)";
}

// Both readers check their own bounds, so header parsing can ask for any field and a short file
// ends in an error, not an outside read.
std::uint32_t u16(std::span<const Byte> d, std::size_t at) {
  if (at + 2 > d.size()) bad(at, "the header" + pastTheEnd(d));
  return d[at] | (std::uint32_t{d[at + 1]} << 8);
}
std::uint32_t u32(std::span<const Byte> d, std::size_t at) {
  if (at + 4 > d.size()) bad(at, "the header" + pastTheEnd(d));
  // Each byte is widened to unsigned before its shift; a top byte of 128 or more shifted by 24 as
  // an int would reach the sign bit.
  return d[at] | (std::uint32_t{d[at + 1]} << 8) | (std::uint32_t{d[at + 2]} << 16) | (std::uint32_t{d[at + 3]} << 24);
}

// One channel of a bit-field pixel, widened to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  // maskAt: where the file holds the mask, for the description.
  static Channel Of(std::uint32_t mask, std::size_t maskAt) {
    Channel c;
    c.mask = mask;
    if (mask == 0) return c;
    c.shift = std::countr_zero(mask);
    // With the low zeros shifted out, a contiguous mask is one less than a power of two, so adding
    // one clears every set bit. 0x7C00 becomes 0x1F, and 0x1F & 0x20 is 0; a mask of 5 gives 5 & 6
    // = 4 and is refused. A full 32-bit mask wraps to 0 and passes.
    const std::uint32_t m = mask >> c.shift;
    if ((m & (m + 1)) != 0) bad(maskAt, "a bit mask that is not contiguous");
    c.bits = std::popcount(m);
    return c;
  }
  std::uint32_t Get(std::uint32_t pixel) const noexcept {
    // An empty mask is allowed and makes the channel read 0; returning here also keeps the
    // division below from dividing by zero.
    if (bits == 0) return 0;
    const std::uint32_t v = (pixel & mask) >> shift;
    // Wide channels drop their low bits: a 10-bit 1023 becomes 255.
    if (bits >= 8) return v >> (bits - 8);
    const std::uint32_t max = (1u << bits) - 1;
    // Scales with rounding so that both ends of the range are exact: for 5 bits, 31 gives 255 and
    // 16 gives (4080 + 15) / 31 = 132.
    return (v * 255 + max / 2) / max;
  }
};

// The fields in one form whatever the header's layout. Parsing does not vouch for depth,
// compression or sides; Decode must check them before using them.
struct Header {
  std::int64_t width = 0;
  std::int64_t height = 0;  // positive; topDown says the row order
  bool topDown = false;
  std::uint32_t bpp = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colorsUsed = 0;
  // Just past the header and any masks that follow it. It is also where the pixels start when the
  // file gives no pixel offset and there is no palette.
  std::size_t paletteAt = 0;
  std::size_t paletteEntry = 4;
  std::uint32_t masks[3] = {0, 0, 0};
  bool hasMasks = false;
  std::size_t masksAt = 0;  // where the file holds them
  std::size_t bppAt = 0;    // where the file holds the bits per pixel
};

// Offsets of the info header's fields.
constexpr std::size_t kSizeAt = kFileHeader;
// The width directly follows the size field in both layouts, so this offset also suits the 12-byte
// header.
constexpr std::size_t kWidthAt = kFileHeader + 4;
constexpr std::size_t kHeightAt = kFileHeader + 8;
constexpr std::size_t kCompressionAt = kFileHeader + 16;
constexpr std::size_t kColorsUsedAt = kFileHeader + 32;
constexpr std::size_t kOffBitsAt = 10;

Header readHeader(std::span<const Byte> d) {
  Header h;
  const std::uint32_t size = u32(d, kFileHeader);
  const std::size_t info = kFileHeader + 4;
  if (size == 12) {
    // The core header: 16-bit unsigned sides, 3-byte palette entries, no compression.
    h.width = u16(d, info);
    h.height = u16(d, info + 2);
    h.bppAt = info + 6;
    h.bpp = u16(d, h.bppAt);
    h.paletteEntry = 3;
  } else if (size == 16 || size >= 40) {
    if (size > 1024) bad(kSizeAt, "unknown header size " + std::to_string(size));
    if (kFileHeader + size > d.size()) bad(kSizeAt, "the header of " + std::to_string(size) + " bytes" + pastTheEnd(d));
    h.width = static_cast<std::int32_t>(u32(d, info));
    const auto rawHeight = static_cast<std::int32_t>(u32(d, info + 4));
    // This one value has no positive 32-bit counterpart, so it cannot be a row count once its sign
    // is removed.
    if (rawHeight == INT32_MIN) bad(kHeightAt, "invalid height");
    // A negative height marks top-down rows: -480 means 480 rows, the top one first.
    h.topDown = rawHeight < 0;
    h.height = rawHeight < 0 ? -std::int64_t{rawHeight} : rawHeight;
    h.bppAt = info + 10;
    h.bpp = u16(d, h.bppAt);
    // A 16-byte header ends before these fields, so the defaults stand: no compression and a full
    // palette.
    if (size >= 40) {
      h.compression = u32(d, info + 12);
      h.colorsUsed = u32(d, info + 28);
    }
    // The 64-byte header of the other operating system numbers its Huffman and RLE24
    // codings 3 and 4, where ours has bit fields and JPEG.
    if (size == 64 && (h.compression == 3 || h.compression == 4)) {
      bad(kCompressionAt, "unsupported compression " + std::to_string(h.compression) + " of a 64-byte header");
    }
  } else {
    bad(kSizeAt, "unknown header size " + std::to_string(size));
  }
  h.paletteAt = kFileHeader + size;
  if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
    // Headers of 52 bytes or more hold the masks themselves, at offset 54; the palette then still
    // starts right after the header.
    std::size_t at = kFileHeader + 40;
    if (size < 52) {
      // The masks follow a 40-byte header.
      at = h.paletteAt;
      // The masks push the palette along, from 54 to 66 after a 40-byte header, or to 70 when a
      // fourth mask is present. That fourth mask is skipped and not read.
      h.paletteAt += h.compression == kAlphaBitFields ? 16 : 12;
    }
    for (int i = 0; i < 3; ++i) h.masks[i] = u32(d, at + 4 * static_cast<std::size_t>(i));
    h.hasMasks = true;
    h.masksAt = at;
  }
  return h;
}

// Walks byte pairs: a nonzero first byte is a run of one value, a zero introduces an end of row,
// end of picture, move or literal run. Each pass consumes at least two bytes, so the loop ends at
// the latest when the data runs out.
void decodeRle(std::span<const Byte> d, std::size_t at, const Header& h, const std::vector<std::uint32_t>& palette,
               Picture& out) {
  const bool four = h.compression == kRle4;
  const std::int64_t w = h.width;
  const std::int64_t ht = h.height;
  std::int64_t x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](std::uint32_t index) {
    // A move can put the position outside the picture, so every write is guarded here. The column
    // advances even when nothing is written.
    if (x < w && y < ht) {
      out.Set(static_cast<Long>(x), static_cast<Long>(ht - 1 - y), index < palette.size() ? palette[index] : 0);
    }
    ++x;
  };
  for (;;) {
    if (y >= ht) return;  // whatever follows the last row is ignored
    if (at + 2 > d.size()) bad(at, "the RLE data" + pastTheEnd(d));
    const std::uint32_t count = d[at];
    const std::uint32_t value = d[at + 1];
    at += 2;
    if (count > 0) {
      // In 4-bit data the two nibbles alternate, high one first: count 3 with value 0x12 gives 1,
      // 2, 1.
      for (std::uint32_t i = 0; i < count && x < w; ++i) put(four ? ((i & 1) ? (value & 15) : (value >> 4)) : value);
      // Pixels beyond the right edge are dropped and do not wrap; the row changes through an
      // end-of-row code or a move.
      x = std::min<std::int64_t>(x, w);
      continue;
    }
    if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      if (at + 2 > d.size()) bad(at, "the RLE move" + pastTheEnd(d));
      x += d[at];
      y += d[at + 1];
      at += 2;
    } else {
      const std::size_t n = value;
      const std::size_t bytes = four ? (n + 1) / 2 : n;
      // Literal runs are padded to an even length. Five 4-bit pixels take 3 bytes and occupy 4.
      const std::size_t padded = (bytes + 1) & ~std::size_t{1};
      if (at + padded > d.size()) bad(at, "the RLE run of " + std::to_string(n) + " pixels" + pastTheEnd(d));
      for (std::size_t i = 0; i < n && x < w; ++i) {
        const Byte b = d[at + (four ? i / 2 : i)];
        put(four ? ((i & 1) ? (b & 15u) : (b >> 4u)) : b);
      }
      // Skips the whole run even if the loop stopped at the right edge, so the next pair is read
      // from the right place.
      at += padded;
    }
  }
}

}  // namespace

bool BitmapCodec::Recognises(std::span<const Byte> file) noexcept {
  return file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
}

Picture BitmapCodec::Decode(std::span<const Byte> d) {
  if (!Recognises(d)) bad(0, "not a bitmap file (no \"BM\")");
  // Guarantees the pixel offset and the header's size field can be read.
  if (d.size() < kFileHeader + 4) bad(std::min(d.size(), kSizeAt), "the header" + pastTheEnd(d));
  const Header h = readHeader(d);
  const std::uint32_t offBits = u32(d, kOffBitsAt);
  // Pixels read from the headers' own bytes would be a picture of the header. (0 leaves the
  // pixels where the palette ends.)
  if (offBits != 0 && offBits < h.paletteAt) {
    bad(kOffBitsAt, "the pixel data at " + std::to_string(offBits) + " lies inside the headers, which end at " +
                        std::to_string(h.paletteAt));
  }

  // Handled before the depth check, so the bits per pixel are not consulted here. An offset of 0
  // is refused, unlike for ordinary pixels.
  if (h.compression == kJpeg || h.compression == kPng) {
    if (offBits == 0 || offBits >= d.size()) {
      bad(kOffBitsAt, "the pixel data at " + std::to_string(offBits) + " lies outside the file (" +
                          std::to_string(d.size()) + " bytes)");
    }
    const auto embedded = d.subspan(offBits);
    return h.compression == kJpeg ? JpegPictureDecoder::Decode(embedded) : StbPictureDecoder::Decode(embedded);
  }
  switch (h.bpp) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      bad(h.bppAt, "unsupported bits per pixel " + std::to_string(h.bpp));
  }
  const bool rle = h.compression == kRle8 || h.compression == kRle4;
  const bool fields = h.compression == kBitFields || h.compression == kAlphaBitFields;
  if ((h.compression == kRle8 && h.bpp != 8) || (h.compression == kRle4 && h.bpp != 4) ||
      (fields && h.bpp != 16 && h.bpp != 32) || (!rle && !fields && h.compression != kRgb)) {
    bad(kCompressionAt,
        "unsupported compression " + std::to_string(h.compression) + " at " + std::to_string(h.bpp) + " bits");
  }
  if (rle && h.topDown) bad(kHeightAt, "a top-down bitmap cannot be RLE-compressed");
  // Must precede the row arithmetic and the allocation of the picture, which both rely on these
  // sides.
  Picture::CheckDeclaredSize(h.width, h.height, d.size(), kWidthAt);

  // The palette: 2^bpp entries unless the file says fewer; more is a damaged file.
  std::vector<std::uint32_t> palette;
  std::size_t pixelsAt = h.paletteAt;
  if (h.bpp <= 8) {
    const std::uint32_t full = 1u << h.bpp;
    const std::uint32_t n = h.colorsUsed == 0 ? full : h.colorsUsed;
    if (n > full)
      bad(kColorsUsedAt,
          "a palette of " + std::to_string(h.colorsUsed) + " colours for " + std::to_string(h.bpp) + " bits");
    if (h.paletteAt + std::size_t{n} * h.paletteEntry > d.size()) {
      bad(h.paletteAt, "the palette of " + std::to_string(n) + " colours" + pastTheEnd(d));
    }
    palette.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::size_t e = h.paletteAt + std::size_t{i} * h.paletteEntry;
      // Entries are stored blue, green, red; a fourth byte, where present, is ignored.
      palette[i] = d[e + 2] | (std::uint32_t{d[e + 1]} << 8) | (std::uint32_t{d[e]} << 16);
    }
    pixelsAt += std::size_t{n} * h.paletteEntry;
  }
  if (offBits != 0) pixelsAt = offBits;
  // Also keeps the unsigned subtraction in the size check below from wrapping.
  if (pixelsAt > d.size()) {
    bad(offBits != 0 ? kOffBitsAt : h.paletteAt, "the pixel data at " + std::to_string(pixelsAt) +
                                                     " lies outside the file (" + std::to_string(d.size()) + " bytes)");
  }

  const std::int64_t rowBits = h.width * h.bpp;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, so 15 bytes of data and a stride
  // of 16. The last row need supply just the 15.
  const std::int64_t stride = ((rowBits + 31) / 32) * 4;
  const std::int64_t rowBytes = (rowBits + 7) / 8;
  // Uncompressed pixels must all be there before the picture is made.
  if (!rle && (h.height - 1) * stride + rowBytes > static_cast<std::int64_t>(d.size() - pixelsAt)) {
    bad(pixelsAt, "the pixel data of " + std::to_string(h.height) + " rows of " + std::to_string(stride) + " bytes" +
                      pastTheEnd(d));
  }
  Picture out(static_cast<Long>(h.width), static_cast<Long>(h.height));
  if (rle) {
    decodeRle(d, pixelsAt, h, palette, out);
    return out;
  }

  Channel r, g, b;
  if (h.bpp == 16) {
    // Without masks in the file, 16-bit pixels are read as 5-5-5. The default masks are
    // contiguous, so the unset mask offset cannot reach an error message.
    r = Channel::Of(h.hasMasks ? h.masks[0] : 0x7C00, h.masksAt);
    g = Channel::Of(h.hasMasks ? h.masks[1] : 0x03E0, h.masksAt + 4);
    b = Channel::Of(h.hasMasks ? h.masks[2] : 0x001F, h.masksAt + 8);
  } else if (h.bpp == 32) {
    r = Channel::Of(h.hasMasks ? h.masks[0] : 0xFF0000, h.masksAt);
    g = Channel::Of(h.hasMasks ? h.masks[1] : 0x00FF00, h.masksAt + 4);
    b = Channel::Of(h.hasMasks ? h.masks[2] : 0x0000FF, h.masksAt + 8);
  }
  for (std::int64_t row = 0; row < h.height; ++row) {
    const Byte* src = d.data() + pixelsAt + static_cast<std::size_t>(row * stride);
    std::uint32_t* dst = out.Row(static_cast<Long>(h.topDown ? row : h.height - 1 - row));
    for (std::int64_t x = 0; x < h.width; ++x) {
      std::uint32_t c = 0;
      switch (h.bpp) {
        case 1:
        case 2:
        case 4:
        case 8: {
          const std::int64_t bit = x * h.bpp;
          // Pixels fill each byte from its high bits. At 4 bits, x = 2 reads byte 1 shifted by 4,
          // and x = 3 reads the same byte shifted by 0.
          const std::uint32_t idx = (src[bit / 8] >> (8 - h.bpp - (bit % 8))) & ((1u << h.bpp) - 1);
          c = idx < palette.size() ? palette[idx] : 0;
          break;
        }
        case 16: {
          const std::uint32_t p = src[2 * x] | (std::uint32_t{src[2 * x + 1]} << 8);
          c = r.Get(p) | (g.Get(p) << 8) | (b.Get(p) << 16);
          break;
        }
        case 24:
          c = src[3 * x + 2] | (std::uint32_t{src[3 * x + 1]} << 8) | (std::uint32_t{src[3 * x]} << 16);
          break;
        default: {
          const Byte* q = src + 4 * x;
          const std::uint32_t p =
              q[0] | (std::uint32_t{q[1]} << 8) | (std::uint32_t{q[2]} << 16) | (std::uint32_t{q[3]} << 24);
          c = r.Get(p) | (g.Get(p) << 8) | (b.Get(p) << 16);
          break;
        }
      }
      dst[x] = c;
    }
  }
  return out;
}

std::vector<Byte> BitmapCodec::Encode(const Picture& p) {
  const std::size_t w = static_cast<std::size_t>(p.Width());
  const std::size_t h = static_cast<std::size_t>(p.Height());
  const std::size_t stride = (w * 3 + 3) & ~std::size_t{3};
  const std::size_t image = stride * h;
  const std::size_t total = kFileHeader + 40 + image;
  // Zero filling supplies the row padding and the header fields not written below, among them
  // compression, where 0 means none.
  std::vector<Byte> out(total, 0);
  auto put16 = [&](std::size_t at, std::uint32_t v) {
    out[at] = static_cast<Byte>(v);
    out[at + 1] = static_cast<Byte>(v >> 8);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<std::uint32_t>(total));
  put32(10, kFileHeader + 40);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  put16(26, 1);
  put16(28, 24);
  put32(34, static_cast<std::uint32_t>(image));
  put32(38, 3780);  // 96 dpi
  put32(42, 3780);
  for (std::size_t row = 0; row < h; ++row) {
    // The file's first row is the picture's bottom one, matching the positive height written
    // above.
    const std::uint32_t* src = p.Row(static_cast<Long>(h - 1 - row));
    Byte* dst = out.data() + kFileHeader + 40 + row * stride;
    for (std::size_t x = 0; x < w; ++x) {
      dst[3 * x] = static_cast<Byte>(src[x] >> 16);
      dst[3 * x + 1] = static_cast<Byte>(src[x] >> 8);
      dst[3 * x + 2] = static_cast<Byte>(src[x]);
    }
  }
  return out;
}

}  // namespace kvx
