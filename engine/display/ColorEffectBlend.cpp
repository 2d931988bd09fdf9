#include "display/ColorEffectBlend.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "geometry/ColorClass.h"
#include "platform/surface/Blitter.h"
#include "platform/surface/Color565.h"
#include "platform/surface/Surface.h"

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
  if (r > half || (r == half && ((src + q) & 1) != 0)) ++q;  // the sum's parity decides
  return src + q;
}

// The result of `towards` for every destination and source value of one level: 32 x 32
// entries for red and blue, 64 x 64 for green, made the first time a level is used.
struct LevelTables {
  bool built = false;
  std::uint8_t red[32][32];
  std::uint8_t blue[32][32];
  std::uint8_t green[64][64];
};

const LevelTables& tablesFor(Long a) {
  static LevelTables tables[32];
  LevelTables& t = tables[a];
  if (!t.built) {
    for (Long d = 0; d < 32; ++d)
      for (Long s = 0; s < 32; ++s) {
        t.red[d][s] = static_cast<std::uint8_t>(towards(d, s, a, 8));
        t.blue[d][s] = static_cast<std::uint8_t>(towards(d, s, a, 5));
      }
    for (Long d = 0; d < 64; ++d)
      for (Long s = 0; s < 64; ++s) t.green[d][s] = static_cast<std::uint8_t>(towards(d, s, a, 5));
    t.built = true;
  }
  return t;
}

}  // namespace

Long ColorEffectBlend::Level(const ColorEffects* effects, Long addedAlpha) noexcept {
  // In 64 bits: a game's alpha of INT_MAX plus the image's must not wrap round to opaque.
  const std::int64_t sum = effects ? std::clamp<std::int64_t>(std::int64_t{effects->alpha} + addedAlpha, 0, 255)
                                   : addedAlpha;
  // Without effects the image's own alpha could be anything; beyond 0..31 the blend would
  // leave the channel ranges and corrupt the neighbouring channels of the pixel.
  return static_cast<Long>(std::clamp<std::int64_t>(sum / 8, 0, 31));
}

void ColorEffectBlend::Apply(Surface& backBuffer, Long destX, Long destY, Surface& source, const PixelRect& sourceRect,
                             const ColorEffects* effects, Long addedAlpha) {
  const Long a = Level(effects, addedAlpha);
  const Long dR = effects ? effects->red / 8 : 0;
  const Long dG = effects ? effects->green / 4 : 0;
  const Long dB = effects ? effects->blue / 8 : 0;
  auto placed = Blitter::ClipCopy(backBuffer.Bounds(), destX, destY, source.Bounds(), sourceRect);
  if (!placed) return;
  const LevelTables& t = tablesFor(a);
  // The offset channels of every source value.
  std::uint8_t offR[32], offG[64], offB[32];
  for (Long v = 0; v < 32; ++v) {
    offR[v] = static_cast<std::uint8_t>(std::clamp<Long>(v + dR, 0, 31));
    offB[v] = static_cast<std::uint8_t>(std::clamp<Long>(v + dB, 0, 31));
  }
  for (Long v = 0; v < 64; ++v) offG[v] = static_cast<std::uint8_t>(std::clamp<Long>(v + dG, 0, 63));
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
      const Surface::Pixel q = d[c];
      d[c] = Color565::FromFields(t.red[Color565::Red5(q)][offR[Color565::Red5(p)]],
                                  t.green[Color565::Green6(q)][offG[Color565::Green6(p)]],
                                  t.blue[Color565::Blue5(q)][offB[Color565::Blue5(p)]]);
    }
  }
  backBuffer.Unlock();
  source.Unlock();
}

void ColorEffectBlend::Apply(Surface& backBuffer, Long destX, Long destY, Surface& source, const PixelRect& sourceRect,
                             const ColorClass* colorEffects, Long addedAlpha) {
  if (!colorEffects) {
    Apply(backBuffer, destX, destY, source, sourceRect, nullptr, addedAlpha);
    return;
  }
  const ColorEffects fx{colorEffects->Red, colorEffects->Green, colorEffects->Blue, colorEffects->Alpha};
  Apply(backBuffer, destX, destY, source, sourceRect, &fx, addedAlpha);
}

}  // namespace kvx
