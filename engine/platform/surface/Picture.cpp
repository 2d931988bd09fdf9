/*
 * Keeps pictures as packed 32-bit pixels and moves them between encoded files and 16-bit surfaces.
 * Decode chooses a codec from the file's first bytes, and CheckDeclaredSize lets a decoder refuse
 * a size before allocating for it. Transfers to and from a surface are clipped to its bounds and
 * converted through Color565.
 */
#include "platform/surface/Picture.h"

#include <string>

#include "core/Error.h"
#include "platform/surface/BitmapCodec.h"
#include "platform/surface/Color565.h"
#include "platform/surface/IconCodec.h"
#include "platform/surface/StbPictureDecoder.h"
#include "platform/surface/Surface.h"

namespace kvx {

// Throws before allocating; a valid picture starts with all pixels 0, which is black.
Picture::Picture(Long width, Long height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || std::int64_t{width} * height > kMaxPixels) {
    ThrowError(ErrorNumber::InvalidArgument, "Invalid picture size");
  }
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

// The size must pass the fixed limits and then one that grows with the input's length. sizeAt only
// adds a position to the message.
void Picture::CheckDeclaredSize(std::int64_t width, std::int64_t height, std::size_t inputBytes, std::size_t sizeAt) {
  auto refuse = [&](const std::string& why) {
    const std::string where = sizeAt == kUnknownOffset ? "" : " at offset " + std::to_string(sizeAt);
    ThrowError(ErrorNumber::InvalidFileFormat, "Invalid picture" + where + ": " + why);
  };
  if (width < 1 || height < 1) refuse("empty or negative size");
  // The side tests come first, so the product is formed only for sides small enough not to
  // overflow it.
  if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels) {
    refuse(std::to_string(width) + " x " + std::to_string(height) + " pixels is too large");
  }
  // A short file cannot claim a huge picture, while kFreePixels leaves room for small ones that
  // compress well. Capping the length at 2^30 bytes bounds the multiplication.
  const std::int64_t allowed =
      kFreePixels +
      static_cast<std::int64_t>(std::min<std::size_t>(inputBytes, std::size_t{1} << 30)) * kPixelsPerInputByte;
  if (width * height > allowed) {
    refuse(std::to_string(width) + " x " + std::to_string(height) + " pixels do not fit the file's length (" +
           std::to_string(inputBytes) + " bytes)");
  }
}

Picture Picture::Decode(std::span<const Byte> file) {
  if (BitmapCodec::Recognises(file)) return BitmapCodec::Decode(file);
  if (IconCodec::Recognises(file)) return IconCodec::Decode(file);
  // The fallback: input that neither test recognises ends here, so this decoder has to deal with
  // unknown formats.
  return StbPictureDecoder::Decode(file);
}

std::vector<Byte> Picture::EncodeBitmap() const { return BitmapCodec::Encode(*this); }

Picture Picture::FromSurface(const Surface& surface, const PixelRect& rect) {
  // Clipping first keeps the row reads inside the surface; the picture may therefore be smaller
  // than rect.
  const PixelRect r = rect.Intersect(surface.Bounds());
  if (r.IsEmpty()) ThrowError(ErrorNumber::InvalidArgument, "Empty picture rectangle");
  Picture p(r.Width(), r.Height());
  for (Long y = 0; y < p.height_; ++y) {
    const Surface::Pixel* src = surface.Row(r.top + y) + r.left;
    std::uint32_t* dst = p.Row(y);
    for (Long x = 0; x < p.width_; ++x) dst[x] = static_cast<std::uint32_t>(Color565::ToPacked(src[x]));
  }
  return p;
}

void Picture::CopyTo(Surface& surface, Long x, Long y) const {
  // With x = -3 the copy starts at surface column 0 and reads from picture column 3.
  const PixelRect dest = PixelRect{x, y, x + width_, y + height_}.Intersect(surface.Bounds());
  for (Long row = dest.top; row < dest.bottom; ++row) {
    const std::uint32_t* src = Row(row - y);
    Surface::Pixel* out = surface.Row(row);
    for (Long col = dest.left; col < dest.right; ++col) {
      out[col] = Color565::FromPacked(static_cast<Long>(src[col - x]));
    }
  }
}

}  // namespace kvx
