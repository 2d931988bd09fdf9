#include "display/ViewportClass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "display/HotSpotDeviceClass.h"
#include "display/OutputDeviceClass_Display.h"
#include "display/ViewportUserInterfaceClass.h"
#include "display/internal/BackgroundClear.h"
#include "display/internal/OptionalArguments.h"
#include "display/internal/Rounding.h"
#include "geometry/ColorClass.h"
#include "geometry/Line3DClass.h"
#include "geometry/Point3DClass.h"
#include "geometry/RectClass.h"
#include "platform/surface/Blitter.h"
#include "platform/surface/DrawingContext.h"
#include "platform/surface/Surface.h"

namespace kvx {

KVX_DEFINE_MEMBERS(ViewportClass, Object) {
  using C = ViewportClass;
  return {
      Field<&C::ViewportRect>(u"ViewportRect"),
      Field<&C::HotspotDevice>(u"HotspotDevice"),
      Field<&C::ForeColor>(u"ForeColor"),
      Field<&C::Interface>(u"Interface"),
      Method<&C::Clear>(u"Clear"),
      MethodOptional<&C::DrawTextString, 4>(u"DrawTextString"),
      Method<&C::TranslateScreenRectToViewport>(u"TranslateScreenRectToViewport"),
      Method<static_cast<Ref<RectClass> (C::*)(const Ref<RectClass>&) const>(&C::TranslateViewportRectToScreen)>(
          u"TranslateViewportRectToScreen"),
      Method<&C::TranslateScreenPointToViewport>(u"TranslateScreenPointToViewport"),
      Method<&C::TranslateViewportPointToScreen>(u"TranslateViewportPointToScreen"),
      MethodOptional<&C::DrawPixel, 4>(u"DrawPixel"),
      MethodOptional<&C::DrawLine, 2>(u"DrawLine"),
      MethodOptional<&C::DrawRect, 3>(u"DrawRect"),
      Method<&C::GetTilesNeededToCoverViewportArea>(u"GetTilesNeededToCoverViewportArea"),
      Method<&C::Shutdown>(u"Shutdown"),
  };
}
KVX_REGISTER_CLASS(ViewportClass)

// The back buffer's drawing context for one drawing call: the display's while its OpenDraw
// bracket holds it, otherwise taken for the call and given back at its end.
class ViewportClass::PixelWriter {
 public:
  PixelWriter(const RectClass& frame, const char* operation)
      : left(frame.Left), top(frame.Top), lengthX(frame.LengthX()), lengthY(frame.LengthY()) {
    OutputDeviceClass_Display& display = OutputDeviceClass_Display::RequireOpen(operation);
    if (display.BackbufferDC != 0) {
      dc_ = &DrawingContext::FromHandle(display.BackbufferDC);
    } else {
      surface_ = display.BackBuffer;
      dc_ = surface_->GetDC().Get();
    }
  }
  ~PixelWriter() {
    if (surface_) surface_->ReleaseDC();
  }
  PixelWriter(const PixelWriter&) = delete;
  PixelWriter& operator=(const PixelWriter&) = delete;

  DrawingContext& Dc() const { return *dc_; }

  // Opaque colours need not read the pixel beneath; others blend over it as the colour's
  // own pixel drawing does.
  void Put(Long x, Long y, const ColorClass& c) {
    if (c.Alpha <= 0) {
      dc_->SetPixelV(x, y, c.GetRGBValue());
    } else {
      const_cast<ColorClass&>(c).DrawToPixel(x, y, dc_->Handle());
    }
  }

  // The viewport as it was when the call began, in screen pixels.
  const Long left;
  const Long top;
  const Long lengthX;
  const Long lengthY;

 private:
  Ref<Surface> surface_;
  DrawingContext* dc_ = nullptr;
};

ViewportClass::ViewportClass() {
  if (const auto display = CurrentDisplay()) {
    ViewportRect->SetProperties(0, display->ResolutionY, 0, display->ResolutionX, 0, 0);
  }
  HotspotDevice = MakeRef<HotSpotDeviceClass>();
  HotspotDevice->ParentViewport = this;
  Interface = MakeRef<ViewportUserInterfaceClass>();
  Interface->LinkViewport(this);
}

ViewportClass::~ViewportClass() { Shutdown(); }

void ViewportClass::Shutdown() {
  if (HotspotDevice) HotspotDevice->ParentViewport = nullptr;
  if (Interface) Interface->LinkViewport(nullptr);
}

const ColorClass& ViewportClass::colorOr(const Ref<ColorClass>& color) const { return color ? *color : *ForeColor; }

void ViewportClass::Clear() {
  OutputDeviceClass_Display& display = OutputDeviceClass_Display::RequireOpen("ViewportClass.Clear");
  ClearFromBackground(*display.BackBuffer, *display.BackgroundSurface(), *ViewportRect);
}

void ViewportClass::DrawTextString(Long X, Long Y, const String& TextString, const Ref<ColorClass>& Color) {
  const ColorClass& c = colorOr(Color);
  PixelWriter out(*ViewportRect, "ViewportClass.DrawTextString");
  const RectClass& r = *ViewportRect;
  DrawingContext& dc = out.Dc();
  const Long oldMode = dc.SetBkMode(BackgroundMode::Transparent);
  const Long oldColor = dc.SetTextColor(c.GetRGBValue());
  // A start past the Long range is off the screen either way: it is held at the range's end.
  const auto at = [](Long edge, Long offset) {
    return static_cast<Long>(std::clamp<std::int64_t>(std::int64_t{edge} + offset, std::numeric_limits<Long>::min(),
                                                      std::numeric_limits<Long>::max()));
  };
  PixelRect box{at(r.Left, X), at(r.Top, Y), r.Right, r.Bottom};
  dc.DrawText(TextString, box, TextFormat::Left);
  dc.SetTextColor(oldColor);
  dc.SetBkMode(oldMode);
}

namespace {

// A side moved by an offset; beyond the range of Long is the overflow error, as in the
// geometry classes' own arithmetic.
Long shifted(Long side, std::int64_t by) {
  const std::int64_t v = side + by;
  if (v < std::numeric_limits<Long>::min() || v > std::numeric_limits<Long>::max()) {
    ThrowError(ErrorNumber::Overflow, "ViewportClass: a translated side does not fit a 32-bit integer");
  }
  return static_cast<Long>(v);
}

// Floor and Ceiling of the result are 0.
void shiftRect(const RectClass& in, RectClass& out, std::int64_t dx, std::int64_t dy) {
  const Long top = shifted(in.Top, dy), bottom = shifted(in.Bottom, dy);
  const Long left = shifted(in.Left, dx), right = shifted(in.Right, dx);
  out.Top = top;
  out.Bottom = bottom;
  out.Left = left;
  out.Right = right;
  out.Floor = 0;
  out.Ceiling = 0;
}

Ref<RectClass> shiftedRect(const Ref<RectClass>& in, std::int64_t dx, std::int64_t dy) {
  if (!in) ThrowNothing("InRect");
  auto out = MakeRef<RectClass>();
  shiftRect(*in, *out, dx, dy);
  return out;
}

Ref<Point3DClass> shiftedPoint(const Ref<Point3DClass>& in, std::int64_t dx, std::int64_t dy) {
  if (!in) ThrowNothing("InPoint");
  return MakeRef<Point3DClass>(static_cast<Single>(static_cast<double>(in->X) + dx),
                               static_cast<Single>(static_cast<double>(in->Y) + dy), 0.0f);
}

}  // namespace

Ref<RectClass> ViewportClass::TranslateScreenRectToViewport(const Ref<RectClass>& InRect) const {
  return shiftedRect(InRect, -std::int64_t{ViewportRect->Left}, -std::int64_t{ViewportRect->Top});
}

Ref<RectClass> ViewportClass::TranslateViewportRectToScreen(const Ref<RectClass>& InRect) const {
  return shiftedRect(InRect, ViewportRect->Left, ViewportRect->Top);
}

void ViewportClass::TranslateViewportRectToScreen(const RectClass& in, RectClass& out) const {
  shiftRect(in, out, ViewportRect->Left, ViewportRect->Top);
}

Ref<Point3DClass> ViewportClass::TranslateScreenPointToViewport(const Ref<Point3DClass>& InPoint) const {
  return shiftedPoint(InPoint, -std::int64_t{ViewportRect->Left}, -std::int64_t{ViewportRect->Top});
}

Ref<Point3DClass> ViewportClass::TranslateViewportPointToScreen(const Ref<Point3DClass>& InPoint) const {
  return shiftedPoint(InPoint, ViewportRect->Left, ViewportRect->Top);
}

void ViewportClass::pixel(PixelWriter& out, std::int64_t X, std::int64_t Y, bool aura, const ColorClass& c) {
  // In 64 bits: a neighbour of a pixel at the limit of Long must not wrap round.
  const std::int64_t m = aura ? 2 : 1;
  if (!(m < X && X < out.lengthX - m && m < Y && Y < out.lengthY - m)) return;
  const auto x = static_cast<Long>(out.left + X);
  const auto y = static_cast<Long>(out.top + Y);
  out.Put(x, y, c);
  if (!aura) return;
  ColorClass& a = *auraColor_;
  a.Red = c.Red;
  a.Green = c.Green;
  a.Blue = c.Blue;
  a.Alpha = 255 - (255 - c.Alpha) / 2;
  out.Put(x + 1, y, a);
  out.Put(x - 1, y, a);
  out.Put(x, y + 1, a);
  out.Put(x, y - 1, a);
}

void ViewportClass::DrawPixel(Long X, Long Y, Boolean Aura, const Ref<ColorClass>& Color) {
  const ColorClass& c = colorOr(Color);
  PixelWriter out(*ViewportRect, "ViewportClass.DrawPixel");
  pixel(out, X, Y, Aura != kFalse, c);
}

namespace {

// One step of the line's minor coordinate: the sum in double, stored as a single. A sum past
// the single range becomes infinite, as the conversion would make it, without leaving the
// range of the conversion.
double minorStepOnce(double x, double step) {
  constexpr double kMax = std::numeric_limits<float>::max();
  constexpr double kHalfUlp = 0x1p103;  // half the spacing of singles at the largest binade
  const double v = x + step;
  if (std::fabs(v) >= kMax + kHalfUlp) return std::copysign(std::numeric_limits<double>::infinity(), v);
  if (std::fabs(v) > kMax) return std::copysign(kMax, v);
  return static_cast<Single>(v);
}

bool sameBinade(double a, double b) {
  return std::isnormal(a) && std::isnormal(b) && std::signbit(a) == std::signbit(b) && std::ilogb(a) == std::ilogb(b);
}

// The minor coordinate after n steps, each exactly as minorStepOnce gives it, in time of the
// binades passed rather than of n. Inside one binade (one sign, one exponent) the singles are
// evenly spaced, so the rounded sum adds the same amount at every step once the first step
// has settled which way a halfway sum rounds; two equal steps in a row show it has, and the
// rest of the binade is crossed at once.
double advanceMinor(double x, double step, std::int64_t n) {
  while (n > 0) {
    const double y = minorStepOnce(x, step);
    if (--n == 0) return y;
    if (!std::isfinite(y) || y == x) {  // NaN and infinities stay; so does a stuck sum
      const double z = minorStepOnce(y, step);
      if (z == y || (std::isnan(z) && std::isnan(y))) return z;
      x = z, --n;
      continue;
    }
    const double z = minorStepOnce(y, step);
    if (--n == 0) return z;
    const double d = z - y;
    if (d != y - x || !sameBinade(x, y) || !sameBinade(y, z)) {
      x = z;
      continue;
    }
    // Steps of d from z while the result stays strictly inside z's binade.
    const double low = std::ldexp(1.0, std::ilogb(z)), high = 2 * low;
    const double room = d * z > 0 ? high - std::fabs(z) : std::fabs(z) - low;  // away from or towards 0
    const double fits = std::floor(room / std::fabs(d)) - 1;
    const std::int64_t k = fits <= 0 ? 0 : std::min<std::int64_t>(n, static_cast<std::int64_t>(std::min(fits, 0x1p60)));
    x = z + static_cast<double>(k) * d;
    n -= k;
  }
  return x;
}

// The first and last i in [0, count) with lo <= from + i * step <= hi (step not 0); first >
// last when there is none.
std::pair<std::int64_t, std::int64_t> stepsInside(std::int64_t from, std::int64_t step, std::int64_t lo, std::int64_t hi,
                                                  std::int64_t count) {
  const auto floorDiv = [](std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
  };
  const auto ceilDiv = [](std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) == (b < 0))) ? q + 1 : q;
  };
  std::int64_t first = step > 0 ? ceilDiv(lo - from, step) : ceilDiv(hi - from, step);
  std::int64_t last = step > 0 ? floorDiv(hi - from, step) : floorDiv(lo - from, step);
  return {std::max<std::int64_t>(first, 0), std::min<std::int64_t>(last, count - 1)};
}

}  // namespace

void ViewportClass::DrawLine(const Ref<Line3DClass>& Line3D, const Ref<ColorClass>& Color) {
  if (!Line3D) ThrowNothing("Line3D");
  const ColorClass& c = colorOr(Color);
  PixelWriter out(*ViewportRect, "ViewportClass.DrawLine");
  Single sx = 0;
  Single sy = 0;
  Line3D->GetSlope(sx, sy);
  const Point3DClass& a = *Line3D->StartPoint;
  const Point3DClass& b = *Line3D->EndPoint;
  const bool yMajor = sx != 1.0f && sx != -1.0f;
  const Long from = Nearest(yMajor ? a.Y : a.X);
  const Long to = Nearest(yMajor ? b.Y : b.X);
  const Long step = Nearest(yMajor ? sy : sx);
  // Coinciding ends have no slope: the line is its one pixel. The count bounds the loop
  // whatever the slope's rounding gives.
  if (step == 0) {
    pixel(out, Nearest(a.X), Nearest(a.Y), false, c);
    return;
  }
  const std::int64_t count = std::llabs(static_cast<std::int64_t>(to) - from) / std::llabs(step) + 1;
  // Only the steps whose major coordinate lies inside the viewport's margins can draw (pixel
  // keeps one pixel clear of each edge), so the line is clipped to them first: a line across
  // x = +-10^8 costs what its visible part does. The minor coordinate is advanced to the
  // first of them exactly as the steps before would have left it.
  const std::int64_t length = yMajor ? out.lengthY : out.lengthX;
  const auto [first, last] = stepsInside(from, step, 2, length - 2, count);
  if (first > last) return;
  const double minorStep = yMajor ? sx : sy;
  double minor = advanceMinor(yMajor ? a.X : a.Y, minorStep, first);
  std::int64_t major = from + first * step;
  for (std::int64_t i = first; i <= last; ++i, major += step) {
    minor = minorStepOnce(minor, minorStep);  // accumulated in single precision, as stored
    if (yMajor) {
      pixel(out, Nearest(minor), static_cast<Long>(major), false, c);
    } else {
      pixel(out, static_cast<Long>(major), Nearest(minor), false, c);
    }
  }
}

void ViewportClass::DrawRect(const Ref<RectClass>& InRect, Boolean Aura, const Ref<ColorClass>& Color) {
  if (!InRect) ThrowNothing("InRect");
  const ColorClass& c = colorOr(Color);
  PixelWriter out(*ViewportRect, "ViewportClass.DrawRect");
  const RectClass& r = *InRect;
  const bool aura = Aura != kFalse;
  ColorClass& a = *auraColor_;
  if (aura) {
    a.Red = c.Red;
    a.Green = c.Green;
    a.Blue = c.Blue;
    a.Alpha = 255 - (255 - c.Alpha) / 2;
  }
  // Pixels outside the viewport's margins are skipped, so each edge runs only over the part
  // that can be drawn: a rectangle far larger than the viewport costs no more than the viewport.
  const std::int64_t lowest = -1, highestX = static_cast<std::int64_t>(out.lengthX), highestY = out.lengthY;
  auto span = [](std::int64_t first, std::int64_t last, std::int64_t lo, std::int64_t hi, Long& from, Long& to) {
    from = static_cast<Long>(std::max(first, lo));
    to = static_cast<Long>(std::min(last, hi));
  };
  auto horizontal = [&](Long y, std::int64_t x0, std::int64_t x1) {
    Long from = 0, to = -1;
    span(x0, x1, lowest, highestX, from, to);
    for (Long x = from; x <= to; ++x) {
      pixel(out, x, y, false, c);
      if (aura) {
        pixel(out, x, std::int64_t{y} - 1, false, a);
        pixel(out, x, std::int64_t{y} + 1, false, a);
      }
    }
  };
  auto vertical = [&](Long x, std::int64_t y0, std::int64_t y1) {
    Long from = 0, to = -1;
    span(y0, y1, lowest, highestY, from, to);
    for (Long y = from; y <= to; ++y) {
      pixel(out, x, y, false, c);
      if (aura) {
        pixel(out, std::int64_t{x} - 1, y, false, a);
        pixel(out, std::int64_t{x} + 1, y, false, a);
      }
    }
  };
  horizontal(r.Top, r.Left, static_cast<std::int64_t>(r.Right) - 1);
  horizontal(r.Bottom, static_cast<std::int64_t>(r.Left) + 1, r.Right);
  vertical(r.Left, static_cast<std::int64_t>(r.Top) + 1, r.Bottom);
  vertical(r.Right, r.Top, static_cast<std::int64_t>(r.Bottom) - 1);
}

void ViewportClass::GetTilesNeededToCoverViewportArea(Long TileWidth, Long TileHeight, Long& OutTilesNeededX,
                                                      Long& OutTilesNeededY) const {
  if (TileWidth == 0 || TileHeight == 0) {
    ThrowError(ErrorNumber::DivisionByZero, "ViewportClass.GetTilesNeededToCoverViewportArea: a tile side is 0");
  }
  // In 64 bits: INT_MIN / -1 traps, and a count past the Long range is error 6 as the
  // rectangle's own lengths are.
  const auto count = [](Long length, Long tile) {
    const std::int64_t n = std::int64_t{length} / tile + 2;
    if (n > std::numeric_limits<Long>::max()) {
      ThrowError(ErrorNumber::Overflow, "ViewportClass.GetTilesNeededToCoverViewportArea: the tile count " +
                                            std::to_string(n) + " does not fit a Long");
    }
    return static_cast<Long>(n);
  };
  OutTilesNeededX = count(ViewportRect->LengthX(), TileWidth);
  OutTilesNeededY = count(ViewportRect->LengthY(), TileHeight);
}

}  // namespace kvx
