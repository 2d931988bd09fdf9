/*
 * Fills new off-screen surfaces and converts between surfaces and picture files. Loading decodes
 * the bytes into a Picture and copies it onto a surface from MakeSurface; saving reads pixels into
 * a Picture and encodes that. The PCK file routines only unwrap or wrap the bytes around these two
 * paths.
 */
#include "display/SurfaceRoutines.h"

#include "core/Error.h"
#include "platform/surface/Color565.h"
#include "platform/surface/Picture.h"
#include "platform/surface/Surface.h"
#include "storage/PCKFileClass.h"

namespace kvx {

Ref<Surface> SurfaceRoutines::MakeSurface(Long width, Long height, Long color) {
  Ref<Surface> s = Surface::CreateOffscreen(width, height);
  s->Restore();
  // The same result as setting one pixel and stretching it over the surface, without that
  // idiom's dependence on the surface being at least 2 x 2.
  s->Fill(Color565::FromPacked(color));
  s->SetColorKey(0, 0);
  return s;
}

void SurfaceRoutines::SurfaceFromPictureFile(std::span<const Byte> file, Ref<Surface>& surface, Long& width,
                                             Long& height) {
  const Picture picture = Picture::Decode(file);
  Ref<Surface> s = MakeSurface(picture.Width(), picture.Height(), 0);
  picture.CopyTo(*s, 0, 0);
  // The outputs are set only after decoding and copying, so an error thrown by either leaves the
  // caller's surface and size as they were.
  width = picture.Width();
  height = picture.Height();
  surface = std::move(s);
}

std::vector<Byte> SurfaceRoutines::BitmapFileBytesFromSurface(const Surface& surface, Long width, Long height) {
  Picture picture(width, height);
  // Keeps the read inside the surface: 100 x 50 asked of a 64 x 64 surface copies 64 x 50, and the
  // remaining 36 columns stay as the new picture began.
  const PixelRect part = PixelRect::OfSize(width, height).Intersect(surface.Bounds());
  if (!part.IsEmpty()) {
    const Picture copied = Picture::FromSurface(surface, part);
    for (Long y = 0; y < copied.Height(); ++y)
      for (Long x = 0; x < copied.Width(); ++x) picture.Set(x, y, copied.At(x, y));
  }
  return picture.EncodeBitmap();
}

void SurfaceRoutines::SurfaceFromBitmapFile(const PCKFileClass* file, Ref<Surface>& surface, Long& width,
                                            Long& height) {
  if (!file) ThrowNothing("BitmapFile");
  SurfaceFromPictureFile(file->Bytes(), surface, width, height);
}

Ref<PCKFileClass> SurfaceRoutines::BitmapFileFromSurface(const Surface& surface, Long width, Long height) {
  return MakeRef<PCKFileClass>(String(u"NONAME"), BitmapFileBytesFromSurface(surface, width, height));
}

}  // namespace kvx
