#include "platform/surface/Blitter.h"

#include <cstring>
#include <vector>

#include "platform/surface/Surface.h"

namespace kvx {

namespace {
// Sixteen pixels at a time in the vector extension both compilers share; the comparison
// gives all ones where the source pixel is not black. Built twice, for AVX2 (one 32-byte
// register a step) and for the baseline (two 16-byte ones): a keyed copy reads two rows for
// each one it writes, so the wider registers are what keep it near the speed of a plain copy.
using Lanes = std::uint16_t __attribute__((vector_size(32)));

// Rows are `pitch` pixels apart; one call covers the whole rectangle, so the choice of
// version costs one indirect call a blit, not one a row. Inlined into each version, so the
// vector code is generated for that version's instruction set.
[[gnu::always_inline]] inline void copyKeyedBlackRows(std::uint16_t* d, std::ptrdiff_t dPitch, const std::uint16_t* s,
                                                      std::ptrdiff_t sPitch, Long w, Long h) noexcept {
  for (Long r = 0; r < h; ++r, d += dPitch, s += sPitch) {
    Long c = 0;
    for (; c + 16 <= w; c += 16) {
      Lanes sv, dv;
      std::memcpy(&sv, s + c, sizeof sv);
      std::memcpy(&dv, d + c, sizeof dv);
      const Lanes zero = {};
      const Lanes keep = reinterpret_cast<Lanes>(sv != zero);
      dv = (sv & keep) | (dv & ~keep);
      std::memcpy(d + c, &dv, sizeof dv);
    }
    for (; c < w; ++c)
      if (s[c] != 0) d[c] = s[c];
  }
}

using KeyedCopyFn = void (*)(std::uint16_t*, std::ptrdiff_t, const std::uint16_t*, std::ptrdiff_t, Long, Long);

__attribute__((target("avx2"))) void copyKeyedBlackAvx2(std::uint16_t* d, std::ptrdiff_t dPitch,
                                                        const std::uint16_t* s, std::ptrdiff_t sPitch, Long w,
                                                        Long h) noexcept {
  copyKeyedBlackRows(d, dPitch, s, sPitch, w, h);
}

void copyKeyedBlackBaseline(std::uint16_t* d, std::ptrdiff_t dPitch, const std::uint16_t* s, std::ptrdiff_t sPitch,
                            Long w, Long h) noexcept {
  copyKeyedBlackRows(d, dPitch, s, sPitch, w, h);
}

// Chosen at the first blit, not by the loader: a function the loader resolves (an ifunc, as
// target_clones makes) runs before a sanitizer's runtime has started, and ThreadSanitizer's
// hook in it then crashes every program linked to the library at start.
void copyKeyedBlack(std::uint16_t* d, std::ptrdiff_t dPitch, const std::uint16_t* s, std::ptrdiff_t sPitch, Long w,
                    Long h) noexcept {
  static const KeyedCopyFn chosen = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &copyKeyedBlackAvx2 : &copyKeyedBlackBaseline;
  }();
  chosen(d, dPitch, s, sPitch, w, h);
}
}  // namespace

std::optional<Blitter::Placement> Blitter::ClipCopy(const PixelRect& destBounds, Long x, Long y,
                                                    const PixelRect& srcBounds, PixelRect src) noexcept {
  // Work in 64 bits: positions near the limits of Long must not wrap while they are moved.
  std::int64_t sl = src.left, st = src.top, sr = src.right, sb = src.bottom;
  std::int64_t dx = x, dy = y;
  auto clipSide = [](std::int64_t& s, std::int64_t& d, std::int64_t bound) {
    if (s < bound) {
      d += bound - s;
      s = bound;
    }
  };
  clipSide(sl, dx, srcBounds.left);
  clipSide(st, dy, srcBounds.top);
  sr = std::min<std::int64_t>(sr, srcBounds.right);
  sb = std::min<std::int64_t>(sb, srcBounds.bottom);
  if (dx < destBounds.left) {
    sl += destBounds.left - dx;
    dx = destBounds.left;
  }
  if (dy < destBounds.top) {
    st += destBounds.top - dy;
    dy = destBounds.top;
  }
  sr = std::min<std::int64_t>(sr, sl + (destBounds.right - dx));
  sb = std::min<std::int64_t>(sb, st + (destBounds.bottom - dy));
  if (sr <= sl || sb <= st) return std::nullopt;
  return Placement{
      static_cast<Long>(dx), static_cast<Long>(dy),
      PixelRect{static_cast<Long>(sl), static_cast<Long>(st), static_cast<Long>(sr), static_cast<Long>(sb)}};
}

void Blitter::Copy(Surface& dest, const Surface& source, const Placement& p) noexcept {
  const Long w = p.src.Width();
  const Long h = p.src.Height();
  const auto bytes = static_cast<std::size_t>(w) * sizeof(Pixel);
  // Within one surface a copy downwards must run bottom-up so no row is read after it was
  // overwritten; memmove handles the overlap inside a row.
  const bool upward = &dest == &source && p.y > p.src.top;
  for (Long i = 0; i < h; ++i) {
    const Long r = upward ? h - 1 - i : i;
    std::memmove(dest.Row(p.y + r) + p.x, source.Row(p.src.top + r) + p.src.left, bytes);
  }
}

void Blitter::CopyKeyed(Surface& dest, const Surface& source, const Placement& p, Pixel keyLow,
                        Pixel keyHigh) noexcept {
  const Long w = p.src.Width();
  const Long h = p.src.Height();
  const bool same = &dest == &source;
  if (!same && keyLow == 0 && keyHigh == 0) {
    copyKeyedBlack(dest.Row(p.y) + p.x, dest.Pitch() / static_cast<Long>(sizeof(Pixel)),
                   source.Row(p.src.top) + p.src.left, source.Pitch() / static_cast<Long>(sizeof(Pixel)), w, h);
    return;
  }
  const bool upward = same && p.y > p.src.top;
  std::vector<Pixel> scratch;
  if (same) scratch.resize(static_cast<std::size_t>(w));
  for (Long i = 0; i < h; ++i) {
    const Long r = upward ? h - 1 - i : i;
    const Pixel* s = source.Row(p.src.top + r) + p.src.left;
    Pixel* d = dest.Row(p.y + r) + p.x;
    if (same) {
      std::memcpy(scratch.data(), s, static_cast<std::size_t>(w) * sizeof(Pixel));
      s = scratch.data();
    }
    if (keyLow == 0 && keyHigh == 0) {
      copyKeyedBlack(d, 0, s, 0, w, 1);
    } else {
      for (Long c = 0; c < w; ++c) {
        const Pixel v = s[c];
        if (v < keyLow || v > keyHigh) d[c] = v;
      }
    }
  }
}

void Blitter::Stretch(Surface& dest, const PixelRect& destRect, const PixelRect& clip, const Surface& source,
                      const PixelRect& src, const std::optional<std::pair<Pixel, Pixel>>& key) noexcept {
  const std::int64_t dw = destRect.right - destRect.left;
  const std::int64_t dh = destRect.bottom - destRect.top;
  const std::int64_t sw = src.right - src.left;
  const std::int64_t sh = src.bottom - src.top;
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return;
  // Normalise both rectangles; a sign difference between them mirrors that axis.
  const bool flipX = (dw < 0) != (sw < 0);
  const bool flipY = (dh < 0) != (sh < 0);
  const std::int64_t adw = dw < 0 ? -dw : dw, adh = dh < 0 ? -dh : dh;
  const std::int64_t asw = sw < 0 ? -sw : sw, ash = sh < 0 ? -sh : sh;
  const std::int64_t dl = std::min<std::int64_t>(destRect.left, destRect.right);
  const std::int64_t dt = std::min<std::int64_t>(destRect.top, destRect.bottom);
  const std::int64_t sl = std::min<std::int64_t>(src.left, src.right);
  const std::int64_t st = std::min<std::int64_t>(src.top, src.bottom);

  const std::int64_t x0 = std::max<std::int64_t>({dl, clip.left, 0});
  const std::int64_t x1 = std::min<std::int64_t>({dl + adw, clip.right, dest.Width()});
  const std::int64_t y0 = std::max<std::int64_t>({dt, clip.top, 0});
  const std::int64_t y1 = std::min<std::int64_t>({dt + adh, clip.bottom, dest.Height()});
  if (x1 <= x0 || y1 <= y0) return;

  // Source column of each destination column, from the centre of the destination pixel:
  // (2 i + 1) * sw / (2 dw). Columns falling outside the source are skipped.
  const auto count = static_cast<std::size_t>(x1 - x0);
  std::vector<std::int32_t> cols(count);
  for (std::size_t k = 0; k < count; ++k) {
    std::int64_t i = x0 + static_cast<std::int64_t>(k) - dl;
    if (flipX) i = adw - 1 - i;
    const std::int64_t sx = sl + (2 * i + 1) * asw / (2 * adw);
    cols[k] = (sx >= 0 && sx < source.Width()) ? static_cast<std::int32_t>(sx) : -1;
  }
  const bool same = &dest == &source;
  std::vector<Pixel> snapshot;
  if (same) {
    // Reading from the surface being written: sample a snapshot so the result is the same
    // as from a separate copy.
    snapshot.resize(static_cast<std::size_t>(source.Width()) * static_cast<std::size_t>(source.Height()));
    for (Long r = 0; r < source.Height(); ++r)
      std::memcpy(snapshot.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(source.Width()),
                  source.Row(r), static_cast<std::size_t>(source.Width()) * sizeof(Pixel));
  }
  for (std::int64_t y = y0; y < y1; ++y) {
    std::int64_t j = y - dt;
    if (flipY) j = adh - 1 - j;
    const std::int64_t sy = st + (2 * j + 1) * ash / (2 * adh);
    if (sy < 0 || sy >= source.Height()) continue;
    const Pixel* s = same ? snapshot.data() + static_cast<std::size_t>(sy) * static_cast<std::size_t>(source.Width())
                          : source.Row(static_cast<Long>(sy));
    Pixel* d = dest.Row(static_cast<Long>(y)) + x0;
    if (key) {
      for (std::size_t k = 0; k < count; ++k) {
        if (cols[k] < 0) continue;
        const Pixel v = s[cols[k]];
        if (v < key->first || v > key->second) d[k] = v;
      }
    } else {
      for (std::size_t k = 0; k < count; ++k)
        if (cols[k] >= 0) d[k] = s[cols[k]];
    }
  }
}

}  // namespace kvx
