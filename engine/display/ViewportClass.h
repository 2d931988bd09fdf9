// A viewport: a rectangle of the display's back buffer that cameras render into, images and
// fonts blit into, and the game draws pixels, lines, boxes and text into. Coordinates given
// to a viewport are viewport pixels: (0, 0) is its top-left corner; screen pixels are
// back-buffer pixels. ViewportRect is in screen pixels, left and top inclusive, right and
// bottom exclusive.
//
// Ownership: the viewport owns its hotspot device and its user interface; both name it
// back (ParentViewport / the interface's viewport) until Shutdown unlinks them, which
// dropping the last reference to the viewport also does.
//
// Drawing needs an open display (error 91 otherwise). Pixel and text drawing use the
// display's back-buffer drawing context: inside the display's OpenDraw / CloseDraw bracket
// that context, otherwise the viewport takes the back buffer's context for the call.
#pragma once

#include <cstdint>

#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class ColorClass;
class DrawingContext;
class HotSpotDeviceClass;
class Line3DClass;
class Point3DClass;
class RectClass;
class ViewportUserInterfaceClass;

class ViewportClass : public Object {
  KVX_OBJECT(ViewportClass)

 public:
  // The rectangle covers the open display's back buffer (all 0 when none is open).
  ViewportClass();
  ~ViewportClass() override;

  AutoRef<RectClass> ViewportRect;
  Ref<HotSpotDeviceClass> HotspotDevice;
  AutoRef<ColorClass> ForeColor;
  Ref<ViewportUserInterfaceClass> Interface;

  // Copies the background surface's top-left LengthX x LengthY pixels to (Left, Top).
  void Clear();
  // Text in the default font, transparent background, top-left aligned in (Left + X,
  // Top + Y, Right, Bottom) and clipped to it; single-byte characters.
  void DrawTextString(Long X, Long Y, const String& TextString, const Ref<ColorClass>& Color = {});

  Ref<RectClass> TranslateScreenRectToViewport(const Ref<RectClass>& InRect) const;
  Ref<RectClass> TranslateViewportRectToScreen(const Ref<RectClass>& InRect) const;
  // The same into a rectangle the caller holds (hotspots, once a cycle each). Sides that
  // leave the 32-bit range raise error 6.
  void TranslateViewportRectToScreen(const RectClass& in, RectClass& out) const;
  Ref<Point3DClass> TranslateScreenPointToViewport(const Ref<Point3DClass>& InPoint) const;
  Ref<Point3DClass> TranslateViewportPointToScreen(const Ref<Point3DClass>& InPoint) const;

  // Drawn only when m < X < LengthX - m and m < Y < LengthY - m (m = 2 with aura, else 1);
  // the aura lights the four neighbours half as opaque.
  void DrawPixel(Long X, Long Y, Boolean Aura, const Ref<ColorClass>& Color = {});
  // From StartPoint to EndPoint (X and Y), stepping along the longer axis; a line whose
  // ends coincide draws the one pixel.
  void DrawLine(const Ref<Line3DClass>& Line3D, const Ref<ColorClass>& Color = {});
  // The four edges, every pixel once (corners included).
  void DrawRect(const Ref<RectClass>& InRect, Boolean Aura, const Ref<ColorClass>& Color = {});
  // Tiles of the given size needed to cover the viewport with one spare on each axis.
  // Error 11 for a tile side of 0.
  void GetTilesNeededToCoverViewportArea(Long TileWidth, Long TileHeight, Long& OutTilesNeededX,
                                         Long& OutTilesNeededY) const;

  // Unlinks the hotspot device and the interface from this viewport. A second call does nothing.
  void Shutdown();

 private:
  class PixelWriter;
  const ColorClass& colorOr(const Ref<ColorClass>& color) const;
  void pixel(PixelWriter& out, std::int64_t x, std::int64_t y, bool aura, const ColorClass& c);

  AutoRef<ColorClass> auraColor_;
};

}  // namespace kvx
