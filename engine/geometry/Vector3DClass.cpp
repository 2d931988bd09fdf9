/*
 * Arithmetic on a displacement and its three angles, and conversion to and from orientations.
 * Operations with a vector touch all six fields, those with a point only X, Y and Z, and those
 * with an orientation only the angles. Each arithmetic method picks a Componentwise operation and
 * hands it to a shared helper, which computes in double and stores singles. Arguments are checked
 * before any field changes: a missing one raises an error, except in the divisions, which then do
 * nothing.
 */
#include "geometry/Vector3DClass.h"

#include <cmath>

#include "core/ClassRegistry.h"
#include "geometry/Orientation3DClass.h"
#include "geometry/Point3DClass.h"
#include "geometry/internal/AngleMath.h"
#include "geometry/internal/Arguments.h"
#include "geometry/internal/Componentwise.h"
#include "geometry/internal/SaveRecord.h"

namespace kvx {

namespace {

// -d - 180 for an arc-cosine of d whole degrees, folded by the wrap rule; NaN when the
// arc cosine is undefined.
Single foldedNegatedAngle(double d) { return AngleMath::Wrap(static_cast<Single>(-d - 180.0)); }

}  // namespace

void Vector3DClass::GetProperties(Single& OutX, Single& OutY, Single& OutZ, Single& OutPitch, Single& OutYaw,
                                  Single& OutRoll) const {
  OutX = X;
  OutY = Y;
  OutZ = Z;
  OutPitch = Pitch;
  OutYaw = Yaw;
  OutRoll = Roll;
}

void Vector3DClass::SetProperties(Single OutX, Single OutY, Single OutZ, Single OutPitch, Single OutYaw,
                                  Single OutRoll) {
  X = OutX;
  Y = OutY;
  Z = OutZ;
  Pitch = OutPitch;
  Yaw = OutYaw;
  Roll = OutRoll;
}

// Scales the displacement only; the angles stay as they are.
void Vector3DClass::ScaleVector(Single Scalar) {
  Componentwise::Apply(X, Scalar, Componentwise::Times);
  Componentwise::Apply(Y, Scalar, Componentwise::Times);
  Componentwise::Apply(Z, Scalar, Componentwise::Times);
}

Ref<Orientation3DClass> Vector3DClass::GetOrientation() const {
  auto o = MakeRef<Orientation3DClass>();
  // Squares of singles cannot overflow or vanish in double, so h below is 0 only when X and Y are
  // both 0.
  const double x = X;
  const double y = Y;
  const double z = Z;
  const double h = std::sqrt(y * y + x * x);
  if (h > 0) {
    // d is the angle from +Y (south), 0 to 180, and the sign of X picks the side. East (1, 0) has
    // d = 90, and -270 folds to 90; west (-1, 0) gives 90 + 180 = 270. Because d is floored before
    // it is negated, fractions round up on the east side and down on the west: a d of 44.6 yields
    // 136 or 224.
    const double d = AngleMath::FloorAcosDegrees(y / h);
    // An infinite Y makes y / h NaN; the yaw then stays at the new orientation's value.
    if (std::isfinite(d)) {
      const Single yaw = x < 0 ? AngleMath::Wrap(static_cast<Single>(d + 180.0)) : foldedNegatedAngle(d);
      o->LetYaw(yaw);
    }
  }
  const double l = std::sqrt(z * z + y * y + x * x);
  if (l > 0) {
    // The same folding applied to the angle from +Z: a level vector has d = 90, and -270 folds to
    // pitch 90.
    const double d = AngleMath::FloorAcosDegrees(z / l);
    if (std::isfinite(d)) o->LetPitch(foldedNegatedAngle(d));
  }
  return o;
}

// Length of the displacement; the angles play no part.
Single Vector3DClass::GetScalar() const {
  const double x = X;
  const double y = Y;
  const double z = Z;
  return static_cast<Single>(std::sqrt(x * x + y * y + z * z));
}

// Each field is read before it is overwritten, so passing the vector itself works: subtracting it
// from itself leaves finite fields at 0.
void Vector3DClass::applyAll(const Vector3DClass& other, double (*op)(double, double)) {
  Componentwise::ApplyXYZ(*this, other, op);
  Componentwise::Apply(Pitch, other.Pitch, op);
  Componentwise::Apply(Yaw, other.Yaw, op);
  Componentwise::Apply(Roll, other.Roll, op);
}

// Results are stored unwrapped: Yaw 350 plus 20 becomes 370.
void Vector3DClass::applyAngles(const Orientation3DClass& other, double (*op)(double, double)) {
  Componentwise::Apply(Pitch, other.GetPitch(), op);
  Componentwise::Apply(Yaw, other.GetYaw(), op);
  Componentwise::Apply(Roll, other.GetRoll(), op);
}

void Vector3DClass::AddVector(const Ref<Vector3DClass>& Vector) {
  applyAll(Arguments::Use(Vector, "Vector"), Componentwise::Plus);
}

void Vector3DClass::SubtractVector(const Ref<Vector3DClass>& Vector) {
  applyAll(Arguments::Use(Vector, "Vector"), Componentwise::Minus);
}

// The angles are multiplied too, so a factor built from three components, whose angles are 0,
// clears finite angles here.
void Vector3DClass::MultiplyByVector(const Ref<Vector3DClass>& Vector) {
  applyAll(Arguments::Use(Vector, "Vector"), Componentwise::Times);
}

// Tests the reference itself because Arguments::Use would throw. The angles are divided as well: 0
// by 0 stores NaN, and 10 by 0 infinity.
void Vector3DClass::DivideByVector(const Ref<Vector3DClass>& Vector) {
  if (Vector) applyAll(*Vector, Componentwise::Over);
}

void Vector3DClass::EqualVector(const Ref<Vector3DClass>& Vector) {
  const Vector3DClass& v = Arguments::Use(Vector, "Vector");
  SetProperties(v.X, v.Y, v.Z, v.Pitch, v.Yaw, v.Roll);
}

void Vector3DClass::AddPoint(const Ref<Point3DClass>& Point) {
  Componentwise::ApplyXYZ(*this, Arguments::Use(Point, "Point"), Componentwise::Plus);
}

void Vector3DClass::SubtractPoint(const Ref<Point3DClass>& Point) {
  Componentwise::ApplyXYZ(*this, Arguments::Use(Point, "Point"), Componentwise::Minus);
}

void Vector3DClass::MultiplyByPoint(const Ref<Point3DClass>& Point) {
  Componentwise::ApplyXYZ(*this, Arguments::Use(Point, "Point"), Componentwise::Times);
}

void Vector3DClass::DivideByPoint(const Ref<Point3DClass>& Point) {
  if (Point) Componentwise::ApplyXYZ(*this, *Point, Componentwise::Over);
}

// Copies the position and keeps the angles, unlike EqualVector, which replaces all six fields.
void Vector3DClass::EqualPoint(const Ref<Point3DClass>& Point) {
  const Point3DClass& p = Arguments::Use(Point, "Point");
  X = p.X;
  Y = p.Y;
  Z = p.Z;
}

void Vector3DClass::AddOrientation(const Ref<Orientation3DClass>& Orientation) {
  applyAngles(Arguments::Use(Orientation, "Orientation"), Componentwise::Plus);
}

void Vector3DClass::SubtractOrientation(const Ref<Orientation3DClass>& Orientation) {
  applyAngles(Arguments::Use(Orientation, "Orientation"), Componentwise::Minus);
}

void Vector3DClass::MultiplyByOrientation(const Ref<Orientation3DClass>& Orientation) {
  applyAngles(Arguments::Use(Orientation, "Orientation"), Componentwise::Times);
}

void Vector3DClass::DivideByOrientation(const Ref<Orientation3DClass>& Orientation) {
  if (Orientation) applyAngles(*Orientation, Componentwise::Over);
}

// The counterpart of EqualPoint: takes the angles and keeps X, Y and Z.
void Vector3DClass::EqualOrientation(const Ref<Orientation3DClass>& Orientation) {
  const Orientation3DClass& o = Arguments::Use(Orientation, "Orientation");
  Pitch = o.GetPitch();
  Yaw = o.GetYaw();
  Roll = o.GetRoll();
}

void Vector3DClass::SetFromOrientation(const Ref<Orientation3DClass>& Orientation, Single Scalar) {
  const Orientation3DClass& o = Arguments::Use(Orientation, "Orientation");
  const double s = Scalar;
  // t is the horizontal length, shared out between X and Y by the yaw. With pitch 30 and Scalar 10
  // the sine is 0.5, so t = 5 and Z = 10 - 5 = 5; yaw 90 then puts the 5 on X, while yaw 0 gives Y
  // = -5, north.
  const double t = AngleMath::Sine(o.GetPitch()) * s;
  // The comparison is exact: pitch 90.2 reads the same table entry as 90 but still goes through
  // the subtraction.
  Z = o.GetPitch() == 90.0f ? 0.0f : static_cast<Single>(s - t);
  X = static_cast<Single>(AngleMath::Sine(o.GetYaw()) * t);
  Y = static_cast<Single>(AngleMath::NegCosine(o.GetYaw()) * t);
}

// The order of the six values is the record's layout and must stay the same as in Load.
Ref<PCKFileClass> Vector3DClass::Save() const { return SaveRecord::Write(std::array{X, Y, Z, Pitch, Yaw, Roll}); }

// Passes the addresses of the fields, so the record is read straight into this vector.
void Vector3DClass::Load(const Ref<PCKFileClass>& File) {
  SaveRecord::Read(File, std::array{&X, &Y, &Z, &Pitch, &Yaw, &Roll});
}

// GetProperties and SetProperties are bound directly here, since all six of their arguments are
// required.
KVX_DEFINE_MEMBERS(Vector3DClass, Object) {
  using C = Vector3DClass;
  return {
      Field<&C::X>(u"X"),
      Field<&C::Y>(u"Y"),
      Field<&C::Z>(u"Z"),
      Field<&C::Pitch>(u"Pitch"),
      Field<&C::Yaw>(u"Yaw"),
      Field<&C::Roll>(u"Roll"),
      Method<&C::GetProperties>(u"GetProperties"),
      Method<&C::SetProperties>(u"SetProperties"),
      Method<&C::ScaleVector>(u"ScaleVector"),
      Method<&C::GetOrientation>(u"GetOrientation"),
      Method<&C::GetScalar>(u"GetScalar"),
      Method<&C::AddVector>(u"AddVector"),
      Method<&C::SubtractVector>(u"SubtractVector"),
      Method<&C::MultiplyByVector>(u"MultiplyByVector"),
      Method<&C::DivideByVector>(u"DivideByVector"),
      Method<&C::EqualVector>(u"EqualVector"),
      Method<&C::AddPoint>(u"AddPoint"),
      Method<&C::SubtractPoint>(u"SubtractPoint"),
      Method<&C::MultiplyByPoint>(u"MultiplyByPoint"),
      Method<&C::DivideByPoint>(u"DivideByPoint"),
      Method<&C::EqualPoint>(u"EqualPoint"),
      Method<&C::AddOrientation>(u"AddOrientation"),
      Method<&C::SubtractOrientation>(u"SubtractOrientation"),
      Method<&C::MultiplyByOrientation>(u"MultiplyByOrientation"),
      Method<&C::DivideByOrientation>(u"DivideByOrientation"),
      Method<&C::EqualOrientation>(u"EqualOrientation"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
      Method<&C::SetFromOrientation>(u"SetFromOrientation"),
  };
}

KVX_REGISTER_CLASS(Vector3DClass)

}  // namespace kvx
