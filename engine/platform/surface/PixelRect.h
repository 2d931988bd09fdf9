// A rectangle of pixels: left and top inclusive, right and bottom exclusive.
#pragma once

#include <algorithm>

#include "core/Types.h"

namespace kvx {

// Does the half-open rectangle arithmetic behind clipping and placing blits; nothing here reorders
// edges, so a rectangle may be inverted and IsEmpty is the test to make before using its sides.
struct PixelRect {
  Long left = 0;
  Long top = 0;
  Long right = 0;
  Long bottom = 0;

  static constexpr PixelRect OfSize(Long width, Long height) noexcept { return {0, 0, width, height}; }

  constexpr Long Width() const noexcept { return right - left; }
  constexpr Long Height() const noexcept { return bottom - top; }
  constexpr bool IsEmpty() const noexcept { return right <= left || bottom <= top; }
  constexpr bool Contains(Long x, Long y) const noexcept { return x >= left && x < right && y >= top && y < bottom; }
  // Rectangles that do not meet give an inverted result: 0..10 with 20..30 becomes left 20, right
  // 10, whose Width is -10.
  constexpr PixelRect Intersect(const PixelRect& o) const noexcept {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  }
  constexpr PixelRect Offset(Long dx, Long dy) const noexcept { return {left + dx, top + dy, right + dx, bottom + dy}; }
  friend constexpr bool operator==(const PixelRect&, const PixelRect&) noexcept = default;
};

}  // namespace kvx
