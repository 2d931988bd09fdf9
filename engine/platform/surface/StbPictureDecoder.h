// PNG, JPEG, GIF and TGA through stb_image, with the size limits of Picture applied to the
// declared size before stb allocates anything of it.
#pragma once

#include <span>

#include "core/Types.h"
#include "platform/surface/Picture.h"

namespace kvx {

class StbPictureDecoder {
 public:
  // Error 321 for a damaged file or one of no supported format.
  static Picture Decode(std::span<const Byte> file);
};

}  // namespace kvx
