// Line3DClass: a segment between two points with derived lengths, directions and slopes.
// Both points are created on first use, so a new line is the degenerate segment at the
// origin. A line has no save record.
#pragma once

#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "geometry/Point3DClass.h"

namespace kvx {

class Orientation3DClass;

class Line3DClass : public Object {
  KVX_OBJECT(Line3DClass)

 public:
  AutoRef<Point3DClass> StartPoint;
  AutoRef<Point3DClass> EndPoint;

  // The whole-degree orientation from StartPoint towards EndPoint (a new orientation).
  Ref<Orientation3DClass> Orientation() const;
  Single Length() const;
  Single DifferenceX() const;
  Single DifferenceY() const;
  // Components of the unit step along Orientation, quantised to whole degrees.
  Single OrientationalVectorStepX() const;
  Single OrientationalVectorStepY() const;
  void GetOrientationalVectorStep(Single& X, Single& Y, Single& Z) const;
  // The slope scaled so that its larger component is +1 or -1; a component whose
  // difference is 0 is 0.
  Single SlopeX() const;
  Single SlopeY() const;
  // Writes only the components whose difference is not 0; the others keep the caller's
  // values.
  void GetSlope(Single& X, Single& Y) const;
};

}  // namespace kvx
