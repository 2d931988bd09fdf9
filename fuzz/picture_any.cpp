// Picture files of every supported format (PNG, JPEG, GIF, TGA through stb_image, bitmaps
// through our reader) with the size limits applied before decoding, then made into a
// surface as the engine does when it imports a picture.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/Error.h"
#include "display/SurfaceRoutines.h"
#include "platform/surface/Surface.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    kvx::Ref<kvx::Surface> surface;
    kvx::Long w = 0, h = 0;
    kvx::SurfaceRoutines::SurfaceFromPictureFile(std::span<const std::uint8_t>(data, size), surface, w, h);
    if (!surface || surface->Width() != w || surface->Height() != h) __builtin_trap();
  } catch (const kvx::Error&) {
  }
  return 0;
}
