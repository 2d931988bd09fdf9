// JPEG pictures through libjpeg-turbo, the reference decoder: baseline and progressive,
// Huffman or arithmetic coded, every chroma subsampling, greyscale, colour and CMYK. The
// size limits of Picture are applied to the declared size before anything of it is made.
#pragma once

#include <span>

#include "core/Types.h"
#include "platform/surface/Picture.h"

namespace kvx {

class JpegPictureDecoder {
 public:
  // Starts with a start-of-image marker (FF D8).
  static bool Recognises(std::span<const Byte> file) noexcept;
  // Error 321 with the decoder's reason for a file that is not a JPEG or is damaged beyond
  // decoding. Data that ends early or has damaged entropy-coded bytes decodes as far as it
  // goes, as viewers show such files.
  static Picture Decode(std::span<const Byte> file);
};

}  // namespace kvx
