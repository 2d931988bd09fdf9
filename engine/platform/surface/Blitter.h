// The pixel loops behind every blit of the surface layer: clipping of same-size copies,
// plain and keyed row copies, and nearest-neighbour stretching. Callers pass rectangles
// already inside both surfaces unless a function says it clips.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/surface/PixelRect.h"

namespace kvx {

class Surface;

class Blitter {
 public:
  using Pixel = std::uint16_t;

  struct Placement {
    Long x;  // destination of src's top-left corner, after clipping
    Long y;
    PixelRect src;  // the part of the source that lands inside the destination
  };

  // Clips a same-size copy of src (itself first clipped to srcBounds) to (x, y) of a
  // destination of destBounds; nothing when no pixel overlaps.
  static std::optional<Placement> ClipCopy(const PixelRect& destBounds, Long x, Long y, const PixelRect& srcBounds,
                                           PixelRect src) noexcept;

  // Same-size copy of a clipped placement. Overlapping copies within one surface are safe.
  static void Copy(Surface& dest, const Surface& source, const Placement& p) noexcept;
  // As Copy, leaving the destination unchanged where the source pixel lies in [keyLow, keyHigh].
  static void CopyKeyed(Surface& dest, const Surface& source, const Placement& p, Pixel keyLow, Pixel keyHigh) noexcept;

  // Stretches src onto destRect (either may be mirrored: right < left or bottom < top),
  // sampling each destination pixel's centre, writing only inside clip. With a key, source
  // pixels in [keyLow, keyHigh] are skipped.
  static void Stretch(Surface& dest, const PixelRect& destRect, const PixelRect& clip, const Surface& source,
                      const PixelRect& src, const std::optional<std::pair<Pixel, Pixel>>& key) noexcept;
};

}  // namespace kvx
