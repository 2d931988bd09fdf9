#include "platform/surface/JpegPictureDecoder.h"

#include <turbojpeg.h>

#include <climits>
#include <string>
#include <vector>

#include "core/Error.h"

namespace kvx {

namespace {

[[noreturn]] void refuse(const std::string& why) {
  ThrowError(ErrorNumber::InvalidFileFormat, "Invalid JPEG picture: " + why);
}

class Decompressor {
 public:
  Decompressor() : handle_(tjInitDecompress()) {
    if (!handle_) ThrowError(ErrorNumber::OutOfMemory, "Cannot start the JPEG decoder");
  }
  ~Decompressor() { tjDestroy(handle_); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  tjhandle get() const noexcept { return handle_; }
  // The decoder's reason, which is its own text, never bytes of the file.
  std::string reason() const { return tjGetErrorStr2(handle_); }

 private:
  tjhandle handle_;
};

// A progressive file of thousands of tiny scans costs time far beyond its size; the decoder
// refuses such files (more than 500 scans) instead.
constexpr int kFlags = TJFLAG_LIMITSCANS;

}  // namespace

bool JpegPictureDecoder::Recognises(std::span<const Byte> file) noexcept {
  return file.size() >= 2 && file[0] == 0xFF && file[1] == 0xD8;
}

Picture JpegPictureDecoder::Decode(std::span<const Byte> file) {
  if (!Recognises(file)) refuse("no start-of-image marker (FF D8) at offset 0");
  if (file.size() > static_cast<std::size_t>(ULONG_MAX)) refuse("too long");
  Decompressor d;
  const auto* data = reinterpret_cast<const unsigned char*>(file.data());
  const auto size = static_cast<unsigned long>(file.size());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(d.get(), data, size, &width, &height, &subsampling, &colorspace) != 0) refuse(d.reason());
  Picture::CheckDeclaredSize(width, height, file.size());

  // CMYK and YCCK files come out as CMYK; everything else as RGB.
  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  const int format = cmyk ? TJPF_CMYK : TJPF_RGB;
  const int pixelBytes = tjPixelSize[format];
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                    static_cast<std::size_t>(pixelBytes));
  if (tjDecompress2(d.get(), data, size, pixels.data(), width, 0, height, format, kFlags) != 0 &&
      tjGetErrorCode(d.get()) != TJERR_WARNING) {
    refuse(d.reason());
  }
  Picture out(width, height);
  const unsigned char* p = pixels.data();
  for (Long y = 0; y < height; ++y) {
    std::uint32_t* row = out.Row(y);
    for (Long x = 0; x < width; ++x, p += pixelBytes) {
      std::uint32_t r = p[0], g = p[1], b = p[2];
      if (cmyk) {
        // Files store CMYK inverted (the convention Adobe's writers set and every reader
        // follows): 255 is no ink, so each channel is the ink's complement times K's.
        r = (p[0] * p[3] + 127) / 255;
        g = (p[1] * p[3] + 127) / 255;
        b = (p[2] * p[3] + 127) / 255;
      }
      row[x] = r | (g << 8) | (b << 16);
    }
  }
  return out;
}

}  // namespace kvx
