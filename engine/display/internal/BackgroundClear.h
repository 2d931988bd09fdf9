// Clearing a rectangle of a back buffer from its display's background surface: the one rule
// behind a viewport's Clear and the display's own clear of its screen viewport.
#pragma once

namespace kvx {

class RectClass;
class Surface;

// The rectangle of `back` (clipped to it) becomes the same-sized top-left part of
// `background`, which is the resolution's size.
void ClearFromBackground(Surface& back, const Surface& background, const RectClass& rect);

}  // namespace kvx
