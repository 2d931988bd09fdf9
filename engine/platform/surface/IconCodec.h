// Windows icon files (.ico): the largest image of the directory, stored either as a device-
// independent bitmap (read by BitmapCodec; the transparency mask is dropped, so transparent
// pixels read as what the colour part holds, normally black) or as a PNG (stb_image).
#pragma once

#include <span>

#include "core/Types.h"
#include "platform/surface/Picture.h"

namespace kvx {

class IconCodec {
 public:
  // The icon-file header: reserved 0, type 1, at least one image.
  static bool Recognises(std::span<const Byte> file) noexcept;
  // Error 321 with the reason for a damaged file.
  static Picture Decode(std::span<const Byte> file);
};

}  // namespace kvx
