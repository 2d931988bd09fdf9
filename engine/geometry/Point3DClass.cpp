/*
 * Moves, rotates, compares and measures a point in space, changing it in place or returning a new
 * object. Point and vector arithmetic shares the Componentwise helpers, and both distance queries
 * end in distanceTo. Directions are delegated to Orientation3DClass: lookAt supplies the angles
 * towards another point, and Push uses CreateVector to step along them. Rotation goes through
 * rotateBy, whose angles follow the same convention as an orientation's pitch and yaw. Much of the
 * arithmetic here runs in double and is rounded on storing to a Single.
 */
#include "geometry/Point3DClass.h"

#include <cmath>

#include "core/ClassRegistry.h"
#include "core/Random.h"
#include "geometry/Orientation3DClass.h"
#include "geometry/RectClass.h"
#include "geometry/Vector3DClass.h"
#include "geometry/internal/AngleMath.h"
#include "geometry/internal/Arguments.h"
#include "geometry/internal/Componentwise.h"
#include "geometry/internal/SaveRecord.h"

namespace kvx {

namespace {

// One random number is drawn even for an amount of 0. A draw of 0.5 leaves the coordinate alone
// and 0 gives c - amount; with amount 4, a draw of 0.75 moves it by 4 * 2 * 0.75 - 4 = 2.
void distortCoordinate(Single& c, Single amount) {
  const double r = Random::Next();
  c = static_cast<Single>(c + amount * 2.0 * r - amount);
}

// Sides are compared in double: a float cannot hold every 32-bit side.
// Upper side first, so on an unsorted box the upper side wins.
void clipCoordinate(Single& c, Long low, Long high) {
  // A NaN coordinate fails both comparisons and stays as it is. The chosen side is rounded to a
  // float when stored, so 16777217 becomes 16777216.
  const double d = c;
  if (d > high) {
    c = static_cast<Single>(high);
  } else if (d < low) {
    c = static_cast<Single>(low);
  }
}

// Both sides belong to the range. A NaN coordinate, or a box whose low side exceeds its high side,
// gives false.
bool within(Single c, Long low, Long high) {
  const double d = c;
  return low <= d && d <= high;
}

}  // namespace

Boolean Point3DClass::IsPointEqual(const Ref<Point3DClass>& OtherPoint) const {
  const Point3DClass& o = Arguments::Use(OtherPoint, "OtherPoint");
  // Equality is exact, with no tolerance, so points reached by different arithmetic may differ in
  // the last bit; a NaN coordinate makes even a point unequal to itself.
  return ToBoolean(X == o.X && Y == o.Y && Z == o.Z);
}

Ref<Vector3DClass> Point3DClass::GetVectorOfDifferenceBetweenPoints(const Ref<Point3DClass>& OtherPoint) const {
  const Point3DClass& o = Arguments::Use(OtherPoint, "OtherPoint");
  // The vector starts as the other point and this point is then subtracted, so it leads from here
  // to there: from (1, 2, 3) to (4, 6, 3) it is (3, 4, 0).
  auto v = MakeRef<Vector3DClass>(o.X, o.Y, o.Z);
  Componentwise::ApplyXYZ(*v, *this, Componentwise::Minus);
  return v;
}

void Point3DClass::AddDirect(Single XAdd, Single YAdd, Single ZAdd) {
  Componentwise::Apply(X, XAdd, Componentwise::Plus);
  Componentwise::Apply(Y, YAdd, Componentwise::Plus);
  Componentwise::Apply(Z, ZAdd, Componentwise::Plus);
}

void Point3DClass::Negate() {
  X = -X;
  Y = -Y;
  Z = -Z;
}

Ref<Orientation3DClass> Point3DClass::GetOrientationToZero() const {
  auto o = MakeRef<Orientation3DClass>();
  // A point that already lies at the origin has no direction to it, so the new orientation keeps
  // its default, level with yaw 0.
  o->lookAt(*this, Point3DClass());
  return o;
}

Ref<Orientation3DClass> Point3DClass::GetOrientationToPoint(const Ref<Point3DClass>& DestPoint) const {
  const Point3DClass& dest = Arguments::Use(DestPoint, "DestPoint");
  auto o = MakeRef<Orientation3DClass>();
  o->lookAt(*this, dest);
  return o;
}

void Point3DClass::Distort(Single DistortAmountX, Single DistortAmountY, Single DistortAmountZ) {
  // The coordinates draw their random numbers in the order X, Y, Z; changing it would alter the
  // result for a given sequence.
  distortCoordinate(X, DistortAmountX);
  distortCoordinate(Y, DistortAmountY);
  distortCoordinate(Z, DistortAmountZ);
}

void Point3DClass::TranslateToRect(const Ref<RectClass>& TRect) {
  const RectClass& r = Arguments::Use(TRect, "TRect");
  // Only X and Y move, by the rectangle's top left corner; Z is kept even though the rectangle
  // also has a floor. The sum is made in double because a float cannot hold every Long side.
  Y = static_cast<Single>(static_cast<double>(Y) + r.Top);
  X = static_cast<Single>(static_cast<double>(X) + r.Left);
}

void Point3DClass::TranslateToPoint(const Ref<Point3DClass>& TPoint) {
  const Point3DClass& p = Arguments::Use(TPoint, "TPoint");
  // Z is deliberately absent from this sum, which is the difference from AddPoint.
  Componentwise::Apply(X, p.X, Componentwise::Plus);
  Componentwise::Apply(Y, p.Y, Componentwise::Plus);
}

void Point3DClass::SetProperties(Single XVal, Single YVal, Single ZVal) {
  X = XVal;
  Y = YVal;
  Z = ZVal;
}

void Point3DClass::GetProperties(Single& XVal, Single& YVal, Single& ZVal) const {
  XVal = X;
  YVal = Y;
  ZVal = Z;
}

void Point3DClass::SetToZero() { SetProperties(0, 0, 0); }

Boolean Point3DClass::IsInRect(const Ref<RectClass>& ClipperRect) const {
  const RectClass& r = Arguments::Use(ClipperRect, "ClipperRect");
  // X is tested against Left and Right, Y against Top and Bottom, and Z against Floor and Ceiling,
  // so all three must fit; a point exactly on a side is inside.
  return ToBoolean(within(X, r.Left, r.Right) && within(Y, r.Top, r.Bottom) && within(Z, r.Floor, r.Ceiling));
}

void Point3DClass::ClipToRect(const Ref<RectClass>& BoundingRect) {
  const RectClass& r = Arguments::Use(BoundingRect, "BoundingRect");
  clipCoordinate(X, r.Left, r.Right);
  clipCoordinate(Y, r.Top, r.Bottom);
  clipCoordinate(Z, r.Floor, r.Ceiling);
}

void Point3DClass::RotateAroundPoint(const Ref<Point3DClass>& Point2RotateAround,
                                     const Ref<Vector3DClass>& RotateAmounts) {
  const Point3DClass& centre = Arguments::Use(Point2RotateAround, "Point2RotateAround");
  const Vector3DClass& amounts = Arguments::Use(RotateAmounts, "RotateAmounts");
  // The centre may be this very point: take its coordinates before they change.
  const Point3DClass c(centre.X, centre.Y, centre.Z);
  // rotateBy turns about the origin, so the centre is moved there first and moved back afterwards.
  // The order matters: without the first shift the point would swing around the origin instead.
  Componentwise::ApplyXYZ(*this, c, Componentwise::Minus);
  rotateBy(amounts.Pitch, amounts.Yaw);
  Componentwise::ApplyXYZ(*this, c, Componentwise::Plus);
}

void Point3DClass::Rotate(const Ref<Vector3DClass>& RotateAmounts) {
  const Vector3DClass& amounts = Arguments::Use(RotateAmounts, "RotateAmounts");
  // The vector's Pitch and Yaw are the angles; its Roll and its X, Y and Z have no effect.
  rotateBy(amounts.Pitch, amounts.Yaw);
}

// The pitch is applied first, in the Y-Z plane, and the yaw then turns that result in the X-Y
// plane. The local forward axis is +Y: (0, 1, 0) lands on the unit step an orientation with these
// angles would give. The neutral amounts are therefore pitch 90 and yaw 180, not zeros; pitch 0
// and yaw 0 turn (1, 2, 3) into (-1, 3, 2).
void Point3DClass::rotateBy(Single pitchAmount, Single yawAmount) {
  const double sp = AngleMath::Sine(pitchAmount);
  const double np = AngleMath::NegCosine(pitchAmount);
  const double sy = AngleMath::Sine(yawAmount);
  const double ny = AngleMath::NegCosine(yawAmount);
  // The old coordinates are copied because each output depends on more than one input; writing X
  // early would spoil the later formulas.
  const double x = X;
  const double y = Y;
  const double z = Z;
  // y1 and z1 are the coordinates after the pitch. The yaw step below takes y1 rather than y and
  // leaves z1 alone, since turning about the vertical does not change height.
  const double y1 = sp * y + np * z;
  const double z1 = sp * z - np * y;
  const double x1 = ny * x + sy * y1;
  const double y2 = ny * y1 - sy * x;
  X = static_cast<Single>(x1);
  Y = static_cast<Single>(y2);
  Z = static_cast<Single>(z1);
}

Single Point3DClass::GetDistanceFromOrigin() const { return distanceTo(Point3DClass()); }

Single Point3DClass::GetDistanceToPoint(const Ref<Point3DClass>& DestPoint) const {
  return distanceTo(Arguments::Use(DestPoint, "DestPoint"));
}

Single Point3DClass::distanceTo(const Point3DClass& other) const {
  // Differences and squares stay in double: a difference of 1e30 squares to 1e60, far beyond a
  // float, yet its root fits a Single again. Offsets of 3, 4 and 0 give 5.
  const double dx = static_cast<double>(X) - other.X;
  const double dy = static_cast<double>(Y) - other.Y;
  const double dz = static_cast<double>(Z) - other.Z;
  return static_cast<Single>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

void Point3DClass::Push(const Ref<Orientation3DClass>& Orientation, Single Distance) {
  // The step follows whole-degree directions, so over a long Distance the point can drift from the
  // exact line. A negative Distance moves backwards, and a level orientation leaves Z unchanged.
  const Ref<Vector3DClass> step = Arguments::Use(Orientation, "Orientation").CreateVector(Distance);
  Componentwise::ApplyXYZ(*this, *step, Componentwise::Plus);
}

void Point3DClass::AddPoint(const Ref<Point3DClass>& TPoint) {
  Componentwise::ApplyXYZ(*this, Arguments::Use(TPoint, "TPoint"), Componentwise::Plus);
}

void Point3DClass::SubtractPoint(const Ref<Point3DClass>& TPoint) {
  Componentwise::ApplyXYZ(*this, Arguments::Use(TPoint, "TPoint"), Componentwise::Minus);
}

void Point3DClass::MultiplyByPoint(const Ref<Point3DClass>& TPoint) {
  // The product is taken coordinate by coordinate, so the operand acts as a separate scale for
  // each axis and not as a dot or cross product.
  Componentwise::ApplyXYZ(*this, Arguments::Use(TPoint, "TPoint"), Componentwise::Times);
}

void Point3DClass::DivideByPoint(const Ref<Point3DClass>& TPoint) {
  Componentwise::ApplyXYZ(*this, Arguments::Use(TPoint, "TPoint"), Componentwise::Over);
}

void Point3DClass::AddVector(const Ref<Vector3DClass>& tVector) {
  Componentwise::ApplyXYZ(*this, Arguments::Use(tVector, "tVector"), Componentwise::Plus);
}

void Point3DClass::SubtractVector(const Ref<Vector3DClass>& tVector) {
  Componentwise::ApplyXYZ(*this, Arguments::Use(tVector, "tVector"), Componentwise::Minus);
}

void Point3DClass::MultiplyByVector(const Ref<Vector3DClass>& tVector) {
  Componentwise::ApplyXYZ(*this, Arguments::Use(tVector, "tVector"), Componentwise::Times);
}

void Point3DClass::DivideByVector(const Ref<Vector3DClass>& tVector) {
  Componentwise::ApplyXYZ(*this, Arguments::Use(tVector, "tVector"), Componentwise::Over);
}

void Point3DClass::EqualVector(const Ref<Vector3DClass>& tVector) {
  const Vector3DClass& v = Arguments::Use(tVector, "tVector");
  // The vector's angle fields are not copied, as a point has nowhere to keep them.
  SetProperties(v.X, v.Y, v.Z);
}

void Point3DClass::EqualPoint(const Ref<Point3DClass>& TPoint) {
  const Point3DClass& p = Arguments::Use(TPoint, "TPoint");
  SetProperties(p.X, p.Y, p.Z);
}

Ref<Point3DClass> Point3DClass::CreateDuplicate() const { return MakeRef<Point3DClass>(X, Y, Z); }

void Point3DClass::DivTowardsPoint(const Ref<Point3DClass>& OtherPoint, Single Factor) {
  const Point3DClass& o = Arguments::Use(OtherPoint, "OtherPoint");
  auto towards = [Factor](Single& c, Single target) {
    // Factor is the share of the remaining gap: from 2 towards 10, 0.25 gives 2 + 8 * 0.25 = 4. It
    // is not limited, so a value above 1 passes the target and a negative one retreats. Repeated
    // calls with the same fraction slow down as the gap shrinks.
    c = static_cast<Single>(c + (static_cast<double>(target) - c) * Factor);
  };
  towards(X, o.X);
  towards(Y, o.Y);
  towards(Z, o.Z);
}

// The record holds X, Y, Z in that order, and Load below has to name its targets in the same
// order.
Ref<PCKFileClass> Point3DClass::Save() const { return SaveRecord::Write(std::array{X, Y, Z}); }

void Point3DClass::Load(const Ref<PCKFileClass>& File) { SaveRecord::Read(File, std::array{&X, &Y, &Z}); }

KVX_DEFINE_MEMBERS(Point3DClass, Object) {
  using C = Point3DClass;
  // The coordinates are exposed as plain fields, with no setter in between, so a write by name
  // stores the value without a range check in this class. distanceTo and rotateBy are not listed
  // and serve C++ callers alone.
  return {
      Field<&C::X>(u"X"),
      Field<&C::Y>(u"Y"),
      Field<&C::Z>(u"Z"),
      Method<&C::IsPointEqual>(u"IsPointEqual"),
      Method<&C::GetVectorOfDifferenceBetweenPoints>(u"GetVectorOfDifferenceBetweenPoints"),
      Method<&C::AddDirect>(u"AddDirect"),
      Method<&C::Negate>(u"Negate"),
      Method<&C::GetOrientationToZero>(u"GetOrientationToZero"),
      Method<&C::GetOrientationToPoint>(u"GetOrientationToPoint"),
      Method<&C::Distort>(u"Distort"),
      Method<&C::TranslateToRect>(u"TranslateToRect"),
      Method<&C::TranslateToPoint>(u"TranslateToPoint"),
      Method<&C::SetProperties>(u"SetProperties"),
      Method<&C::GetProperties>(u"GetProperties"),
      Method<&C::SetToZero>(u"SetToZero"),
      Method<&C::IsInRect>(u"IsInRect"),
      Method<&C::ClipToRect>(u"ClipToRect"),
      Method<&C::RotateAroundPoint>(u"RotateAroundPoint"),
      Method<&C::Rotate>(u"Rotate"),
      Method<&C::GetDistanceFromOrigin>(u"GetDistanceFromOrigin"),
      Method<&C::GetDistanceToPoint>(u"GetDistanceToPoint"),
      Method<&C::Push>(u"Push"),
      Method<&C::AddPoint>(u"AddPoint"),
      Method<&C::SubtractPoint>(u"SubtractPoint"),
      Method<&C::MultiplyByPoint>(u"MultiplyByPoint"),
      Method<&C::DivideByPoint>(u"DivideByPoint"),
      Method<&C::AddVector>(u"AddVector"),
      Method<&C::SubtractVector>(u"SubtractVector"),
      Method<&C::MultiplyByVector>(u"MultiplyByVector"),
      Method<&C::DivideByVector>(u"DivideByVector"),
      Method<&C::EqualVector>(u"EqualVector"),
      Method<&C::EqualPoint>(u"EqualPoint"),
      Method<&C::CreateDuplicate>(u"CreateDuplicate"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
      Method<&C::DivTowardsPoint>(u"DivTowardsPoint"),
  };
}

KVX_REGISTER_CLASS(Point3DClass)

}  // namespace kvx
