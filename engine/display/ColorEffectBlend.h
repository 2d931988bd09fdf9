// The colour-effect blend: draws a source rectangle onto the back buffer with colour offsets
// and a transparency level, black source pixels left out.
//
// Level a = A \ 8 without effects, clamp(effects.alpha + A, 0, 255) \ 8 with them (\ truncates
// toward zero), kept within 0 (opaque) to 31; offsets dR = red \ 8, dG = green \ 4,
// dB = blue \ 8 (0 without effects). Each non-black source pixel (Rs, Gs, Bs) becomes
// R' = clamp(Rs + dR, 0, 31), G' = clamp(Gs + dG, 0, 63), B' = clamp(Bs + dB, 0, 31), and is
// moved towards the destination pixel: B'' = nearest((Bd - B') a / 32 + B'), G'' likewise,
// R'' = nearest((Rd - R') a / 256 + R') -- red moves by 1/256, not 1/32 -- with nearest
// rounding halves to even. The destination is clipped to the back buffer, the source
// rectangle to its surface.
#pragma once

#include <cstddef>

#include "core/Types.h"
#include "platform/surface/PixelRect.h"

namespace kvx {

class ColorClass;
class Surface;

struct ColorEffects {
  Long red = 0;
  Long green = 0;
  Long blue = 0;
  Long alpha = 0;
};

class ColorEffectBlend {
 public:
  static void Apply(Surface& backBuffer, Long destX, Long destY, Surface& source, const PixelRect& sourceRect,
                    const ColorEffects* effects, Long addedAlpha);
  // The same with the effects of a colour (Red, Green, Blue, Alpha); none when null.
  static void Apply(Surface& backBuffer, Long destX, Long destY, Surface& source, const PixelRect& sourceRect,
                    const ColorClass* colorEffects, Long addedAlpha);
  static void Apply(Surface& backBuffer, Long destX, Long destY, Surface& source, const PixelRect& sourceRect,
                    std::nullptr_t, Long addedAlpha) {
    Apply(backBuffer, destX, destY, source, sourceRect, static_cast<const ColorEffects*>(nullptr), addedAlpha);
  }
  // The level of transparency, 0 to 31, for the given effects and added alpha.
  static Long Level(const ColorEffects* effects, Long addedAlpha) noexcept;
};

}  // namespace kvx
