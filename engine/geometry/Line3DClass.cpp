/*
 * Derives length, differences, direction and slope from the two end points at every call; nothing
 * is cached, so moving a point shows in the next result. The direction takes a detour: lookAt
 * reduces the segment to whole-degree angles and CreateVector turns those back into a unit step,
 * which therefore only approximates the segment's true direction. Slopes come straight from the X
 * and Y differences and ignore Z.
 */
#include "geometry/Line3DClass.h"

#include <algorithm>
#include <cmath>

#include "core/ClassRegistry.h"
#include "geometry/Orientation3DClass.h"
#include "geometry/Vector3DClass.h"

namespace kvx {

namespace {

// One slope component: the difference over the larger magnitude of the two.
Single slopePart(Single own, Single other) {
  // Returning early for 0 also covers a line with no X or Y extent, where the division would be 0
  // / 0. Differences 3 and -4 give slopes 0.75 and -1.
  if (own == 0.0f) return 0.0f;
  const double m = std::max(std::fabs(static_cast<double>(own)), std::fabs(static_cast<double>(other)));
  return static_cast<Single>(own / m);
}

}  // namespace

Ref<Orientation3DClass> Line3DClass::Orientation() const {
  // When the points coincide, lookAt changes nothing and the result is the default orientation,
  // level with yaw 0.
  auto o = MakeRef<Orientation3DClass>();
  o->lookAt(*StartPoint, *EndPoint);
  return o;
}

Single Line3DClass::Length() const { return StartPoint->distanceTo(*EndPoint); }

Single Line3DClass::DifferenceX() const {
  return static_cast<Single>(static_cast<double>(EndPoint->X) - StartPoint->X);
}

Single Line3DClass::DifferenceY() const {
  return static_cast<Single>(static_cast<double>(EndPoint->Y) - StartPoint->Y);
}

Single Line3DClass::OrientationalVectorStepX() const { return Orientation()->CreateVector(1)->X; }

Single Line3DClass::OrientationalVectorStepY() const { return Orientation()->CreateVector(1)->Y; }

void Line3DClass::GetOrientationalVectorStep(Single& X, Single& Y, Single& Z) const {
  const Ref<Vector3DClass> step = Orientation()->CreateVector(1);
  X = step->X;
  Y = step->Y;
  Z = step->Z;
}

Single Line3DClass::SlopeX() const { return slopePart(DifferenceX(), DifferenceY()); }

Single Line3DClass::SlopeY() const { return slopePart(DifferenceY(), DifferenceX()); }

void Line3DClass::GetSlope(Single& X, Single& Y) const {
  // Both differences are taken before the first write, so an output that refers to an end point's
  // coordinate cannot disturb the second slope.
  const Single dx = DifferenceX();
  const Single dy = DifferenceY();
  if (dx != 0.0f) X = slopePart(dx, dy);
  if (dy != 0.0f) Y = slopePart(dy, dx);
}

KVX_DEFINE_MEMBERS(Line3DClass, Object) {
  using C = Line3DClass;
  return {
      Field<&C::StartPoint>(u"StartPoint"),
      Field<&C::EndPoint>(u"EndPoint"),
      ReadOnlyProperty<&C::Orientation>(u"Orientation"),
      ReadOnlyProperty<&C::Length>(u"Length"),
      ReadOnlyProperty<&C::DifferenceX>(u"DifferenceX"),
      ReadOnlyProperty<&C::DifferenceY>(u"DifferenceY"),
      ReadOnlyProperty<&C::OrientationalVectorStepX>(u"OrientationalVectorStepX"),
      ReadOnlyProperty<&C::OrientationalVectorStepY>(u"OrientationalVectorStepY"),
      Method<&C::GetOrientationalVectorStep>(u"GetOrientationalVectorStep"),
      ReadOnlyProperty<&C::SlopeX>(u"SlopeX"),
      ReadOnlyProperty<&C::SlopeY>(u"SlopeY"),
      Method<&C::GetSlope>(u"GetSlope"),
  };
}

KVX_REGISTER_CLASS(Line3DClass)

}  // namespace kvx
