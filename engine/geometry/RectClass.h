// RectClass: the axis-aligned box with whole-number sides. As a 3D box it is a body's
// extent, the world's bounds or a query region; as a 2D rectangle (viewports, images,
// hotspots) Floor and Ceiling are simply unused. A box is sorted when Left <= Right,
// Top <= Bottom and Floor <= Ceiling; the engine never reorders sides by itself.
#pragma once

#include <optional>

#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Watched.h"
#include "core/PixelRect.h"

namespace kvx {

class PCKFileClass;
class Point3DClass;

class RectClass : public Object {
  KVX_OBJECT(RectClass)

 public:
  // A reference point carried with the box; saved and loaded, used by no box operation.
  Watched<Long> OriginX = 0;
  Watched<Long> OriginY = 0;
  Watched<Long> OriginZ = 0;
  Watched<Long> Top = 0;      // smaller Y side (Y grows southwards / down the screen)
  Watched<Long> Bottom = 0;   // larger Y side
  Watched<Long> Left = 0;     // smaller X side
  Watched<Long> Right = 0;    // larger X side
  Watched<Long> Ceiling = 0;  // larger Z side
  Watched<Long> Floor = 0;    // smaller Z side

  RectClass() = default;

  // A new PCK file holding the record; Load reads one back (raw, no checks of its own).
  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File);
  // Floor and Ceiling change only when given. By name, an argument left off or passed as
  // the missing marker (an error value) counts as not given.
  void SetProperties(Long R3DTop, Long R3DBottom, Long R3DLeft, Long R3DRight, std::optional<Long> R3DFloor = {},
                     std::optional<Long> R3DCeiling = {});
  void GetProperties(Long& R3DTop, Long& R3DBottom, Long& R3DLeft, Long& R3DRight, Long* R3DFloor = nullptr,
                     Long* R3DCeiling = nullptr) const;
  // Side differences; a result beyond 32 bits is an overflow error (6).
  Long LengthX() const;
  Long LengthY() const;
  Long LengthZ() const;
  // Half-lengths (side to middle), rounded half to even: 0..5 gives 2, 0..7 gives 4.
  Long MidX() const;
  Long MidY() const;
  Long MidZ() const;
  void SetToZero();
  // False when the boxes intersect with positive extent on every axis, true when they are
  // apart or only touch. CanBePartiallyInside does not change the result.
  Boolean IsRectInClipperRect(const Ref<RectClass>& ClipperRect, Boolean CanBePartiallyInside) const;
  void Equal(const Ref<RectClass>& TRect);
  // Same six sides; the origin of the copy is 0.
  Ref<RectClass> CreateDuplicate() const;
  // True when on each axis the closed extents of the two boxes meet (touching counts). The
  // extent of an axis is the span between its two sides, so the test is symmetric and an
  // enclosing box overlaps what it encloses.
  Boolean IsOverlapping(const Ref<RectClass>& OtherRect) const;
  void TranslateToRect(const Ref<RectClass>& TRect);
  // Moves the X and Y sides by the point, each sum rounded half to even; Z is untouched.
  void TranslateToPoint(const Ref<Point3DClass>& TPoint);
  // Raises Right to Left and Bottom to Top where they are smaller; Z is untouched.
  void SortSides();

  // The four flat sides as the surface layer's rectangle record (left, top, right, bottom),
  // for the display, viewport and image code, and back.
  PixelRect toPixelRect() const { return PixelRect{Left, Top, Right, Bottom}; }
  void setFromPixelRect(const PixelRect& r);
};

}  // namespace kvx
