// The engine-wide surface routines under the display and the images: making a filled,
// black-keyed surface, and moving pictures between surfaces and picture files, all in
// memory (no scratch file is written).
#pragma once

#include <span>
#include <vector>

#include "core/Ref.h"
#include "core/Types.h"

namespace kvx {

class PCKFileClass;
class Surface;

class SurfaceRoutines {
 public:
  // An off-screen width x height surface filled with the packed colour, source key black.
  static Ref<Surface> MakeSurface(Long width, Long height, Long color);

  // A surface holding the picture of a picture file (any supported format), and its size.
  // Error 321 for a damaged file.
  static void SurfaceFromPictureFile(std::span<const Byte> file, Ref<Surface>& surface, Long& width, Long& height);

  // The same from the bytes of a PCK file. Error 91 for no file.
  static void SurfaceFromBitmapFile(const PCKFileClass* file, Ref<Surface>& surface, Long& width, Long& height);

  // The top-left width x height pixels of a surface as a 24-bit Windows bitmap file; what
  // lies beyond the surface is black.
  static std::vector<Byte> BitmapFileBytesFromSurface(const Surface& surface, Long width, Long height);
  // The same as a new PCK file named "NONAME", unlocked at position 1.
  static Ref<PCKFileClass> BitmapFileFromSurface(const Surface& surface, Long width, Long height);
};

}  // namespace kvx
