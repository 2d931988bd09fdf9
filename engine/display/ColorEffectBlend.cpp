#include "display/ColorEffectBlend.h"

#include <algorithm>
#include <vector>

#include "display/surface/Blitter.h"
#include "display/surface/Color565.h"
#include "display/surface/Surface.h"

namespace kvx {

namespace {

// nearest(to' + (from - to') * a / 2^shift) with halves to even, exactly: the products are
// small integers, so the quotient's remainder decides the rounding.
inline Long towards(Long dest, Long src, Long a, int shift) noexcept {
  const Long t = (dest - src) * a;
  const Long div = 1 << shift;
  Long q = t >= 0 ? t >> shift : -((-t) >> shift);  // truncated
  Long r = t - q * div;                             // same sign as t
  if (r < 0) {                                      // make it a floor division
    q -= 1;
    r += div;
  }
  const Long half = div / 2;
  if (r > half || (r == half && (q & 1) != 0)) ++q;
  return src + q;
}

}  // namespace

Long ColorEffectBlend::Level(const ColorEffects* effects, Long addedAlpha) noexcept {
  const Long sum = effects ? std::clamp<Long>(effects->alpha + addedAlpha, 0, 255) : addedAlpha;
  // Without effects the image's own alpha could be anything; beyond 0..31 the blend would
  // leave the channel ranges and corrupt the neighbouring channels of the pixel.
  return std::clamp<Long>(sum / 8, 0, 31);
}

void ColorEffectBlend::Apply(Surface& backBuffer, Long destX, Long destY, Surface& source, const PixelRect& sourceRect,
                             const ColorEffects* effects, Long addedAlpha) {
  const Long a = Level(effects, addedAlpha);
  const Long dR = effects ? effects->red / 8 : 0;
  const Long dG = effects ? effects->green / 4 : 0;
  const Long dB = effects ? effects->blue / 8 : 0;
  auto placed = Blitter::ClipCopy(backBuffer.Bounds(), destX, destY, source.Bounds(), sourceRect);
  if (!placed) return;
  source.Lock();
  backBuffer.Lock();
  const Long w = placed->src.Width();
  const bool same = &source == &backBuffer;
  std::vector<Surface::Pixel> rowCopy(same ? static_cast<std::size_t>(w) : 0);
  const bool upward = same && placed->y > placed->src.top;
  const Long h = placed->src.Height();
  for (Long i = 0; i < h; ++i) {
    const Long r = upward ? h - 1 - i : i;
    const Surface::Pixel* s = source.Row(placed->src.top + r) + placed->src.left;
    if (same) {
      std::copy(s, s + w, rowCopy.begin());
      s = rowCopy.data();
    }
    Surface::Pixel* d = backBuffer.Row(placed->y + r) + placed->x;
    for (Long c = 0; c < w; ++c) {
      const Surface::Pixel p = s[c];
      if (p == 0) continue;  // black is transparent
      const Long rs = std::clamp<Long>(Color565::Red5(p) + dR, 0, 31);
      const Long gs = std::clamp<Long>(Color565::Green6(p) + dG, 0, 63);
      const Long bs = std::clamp<Long>(Color565::Blue5(p) + dB, 0, 31);
      const Surface::Pixel q = d[c];
      d[c] = Color565::FromFields(towards(Color565::Red5(q), rs, a, 8), towards(Color565::Green6(q), gs, a, 5),
                                  towards(Color565::Blue5(q), bs, a, 5));
    }
  }
  backBuffer.Unlock();
  source.Unlock();
}

}  // namespace kvx
