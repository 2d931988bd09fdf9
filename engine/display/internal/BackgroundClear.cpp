/*
 * Restores a rectangle of a back buffer by copying background pixels over it, and leaves the
 * buffer untouched when clipping yields no copy to make.
 */
#include "display/internal/BackgroundClear.h"

#include "geometry/RectClass.h"
#include "platform/surface/Blitter.h"
#include "platform/surface/Surface.h"

namespace kvx {

void ClearFromBackground(Surface& back, const Surface& background, const RectClass& rect) {
  const PixelRect src = PixelRect::OfSize(rect.LengthX(), rect.LengthY());
  if (auto p = Blitter::ClipCopy(back.Bounds(), rect.Left, rect.Top, background.Bounds(), src)) {
    Blitter::Copy(back, background, *p);
  }
}

}  // namespace kvx
