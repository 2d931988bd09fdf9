/*
 * Keeps a direction as three angles in degrees and turns, compares, blends and converts it. Sums
 * and the property setters end in AngleMath::Wrap, while setRaw and Load store what they are
 * given, so an angle outside one turn can enter and stay until a wrapping method runs. lookAt
 * turns two points into yaw and pitch, and CreateVector turns yaw and pitch back into a step; roll
 * takes no part in either. The two pushes move each angle by a fixed amount relative to the short
 * way, whereas DivTowardsOrientation covers a fraction of the remaining gap.
 */
#include "geometry/Orientation3DClass.h"

#include <cmath>

#include "core/ClassRegistry.h"
#include "core/EngineUtilities.h"
#include "core/Random.h"
#include "geometry/Point3DClass.h"
#include "geometry/Vector3DClass.h"
#include "geometry/internal/AngleMath.h"
#include "geometry/internal/Arguments.h"
#include "geometry/internal/SaveRecord.h"

namespace kvx {

namespace {

// The addition runs in double and is rounded to Single once, at the end.
Single sum(Single a, double b) { return static_cast<Single>(a + b); }

// The short way from a to d by the four cases both pushes share: its length (0..180) and
// the direction that follows it (+1 up, -1 down). A gap of exactly 180 goes down from above
// and up from below.
struct ShortWay {
  double distance;
  double direction;
};

// From 350 to 10 the gap is 340, so the way is 360 - 340 = 20 upwards; from 10 to 350 it is 20
// downwards. The distance stays within 0..180 only for angles at most 360 apart, which matters
// because raw copies are not wrapped. Equal angles give distance 0 and direction +1.
ShortWay shortWay(Single a, Single d) {
  const double gap = static_cast<double>(a) - d;
  if (a > d) return gap <= 180.0 ? ShortWay{gap, -1.0} : ShortWay{360.0 - gap, 1.0};
  return -gap > 180.0 ? ShortWay{360.0 + gap, -1.0} : ShortWay{-gap, 1.0};
}

// One angle of PushTowardsOrientation: a step of s towards d the short way, landing on d
// when the step would reach or pass it. Comparing the step with the distance, not the
// wrapped result with d, is what stops a step that crosses 0/360 on d instead of past it.
Single pushTowards(Single a, Single d, Single s) {
  const ShortWay way = shortWay(a, d);
  // With a = 350 and d = 10 the distance is 20: a step of 15 reaches 365 and wraps to 5, and a
  // step of 25 returns 10. Here d is returned as stored, without a wrap. A negative step is below
  // every distance in 0..180, so it turns away from d and has no stopping point.
  if (static_cast<double>(s) >= way.distance) return d;
  return AngleMath::Wrap(sum(a, way.direction * s));
}

// One angle of PushFromOrientation: a step of s away from d, in the direction that
// widens the short-way distance, which stops growing at 180 (the opposite direction).
Single pushFrom(Single a, Single d, Long s) {
  const ShortWay way = shortWay(a, d);
  // With a = 100, d = 0 and s = 100 the widened distance would be 200, so the result is 180. The
  // test for s > 0 keeps a push of 0 from replacing an angle that already lies opposite d.
  if (s > 0 && way.distance + s >= 180.0) return AngleMath::Wrap(sum(d, 180.0));
  // The sign is reversed to move away: a = 10 and d = 350 lie 20 apart with direction -1, so a
  // push of 30 gives 40. Equal angles have direction +1 and so part downwards: 50 pushed by 10
  // from 50 becomes 40.
  return AngleMath::Wrap(sum(a, -way.direction * s));
}

Single distorted(Single angle, Long amount) {
  // One random number is drawn even when amount is 0, so the sequence advances regardless. A draw
  // of 0.5 leaves the angle alone, 0 gives angle - amount, and values in between scale linearly.
  // The result is not wrapped here; Distort passes it to the setters for that.
  const double r = Random::Next();
  return static_cast<Single>(r * 2.0 * amount + angle - amount);
}

}  // namespace

Ref<Orientation3DClass> Orientation3DClass::GetOrientationFlatAgainst(
    const Ref<Orientation3DClass>& SourceOrientation) const {
  const Orientation3DClass& source = Arguments::Use(SourceOrientation, "SourceOrientation");
  // t is the surface's tilt away from level, and w is the heading measured against the tilt's yaw,
  // in radians for the standard sine and cosine. A surface with pitch 100 and yaw 0 has t = 10:
  // heading yaw 0 gives w = -90 degrees and so pitch 100 with roll about 0, while heading yaw 90
  // gives w = 0, pitch 90 and roll 10. The slope thus moves from pitch into roll as the heading
  // turns across it.
  const double t = static_cast<double>(pitch_) - 90.0;
  const double w = (static_cast<double>(yaw_) + source.yaw_ - 90.0) * AngleMath::kDegreesToRadians;
  auto o = MakeRef<Orientation3DClass>();
  // The setters are used because the computed roll can be negative and has to be wrapped before it
  // is stored.
  o->LetPitch(static_cast<Single>(90.0 - t * std::sin(w)));
  o->LetRoll(static_cast<Single>(t * std::cos(w)));
  o->LetYaw(source.yaw_);
  return o;
}

// The amounts arrive by value, so AddOrientation given this very orientation doubles each angle
// and SubtractOrientation brings each to 0. The sign of +1 or -1 lets adding and subtracting share
// one path.
void Orientation3DClass::addAngles(Single pitch, Single yaw, Single roll, double sign) {
  pitch_ = sum(pitch_, sign * pitch);
  yaw_ = sum(yaw_, sign * yaw);
  roll_ = sum(roll_, sign * roll);
  wrapAll();
}

// All three angles are wrapped even if only one was changed, so adding zeros still normalises an
// angle that was stored raw.
void Orientation3DClass::wrapAll() {
  pitch_ = AngleMath::Wrap(pitch_);
  yaw_ = AngleMath::Wrap(yaw_);
  roll_ = AngleMath::Wrap(roll_);
}

void Orientation3DClass::AddDirect(Single PitchAdd, Single YawAdd, Single RollAdd) {
  addAngles(PitchAdd, YawAdd, RollAdd, 1.0);
}

Ref<Vector3DClass> Orientation3DClass::CreateVector(Single Scalar) const {
  const double s = Scalar;
  // The sine of the pitch is the horizontal share of the step, which yaw then divides between X
  // and Y. NegCosine carries the sign that makes yaw 0 point towards -Y: level, yaw 90 and Scalar
  // 5 give (5, 0, 0), and yaw 0 gives (0, -5, 0).
  const double sp = AngleMath::Sine(pitch_);
  auto v = MakeRef<Vector3DClass>();
  // Level pitch is tested exactly and bypasses the table, so a level step adds precisely nothing
  // to a height. The minus sign undoes the one in NegCosine, making pitch 0 a step towards +Z.
  v->Z = (pitch_ == 90.0f || pitch_ == 270.0f) ? 0.0f : static_cast<Single>(-AngleMath::NegCosine(pitch_) * s);
  v->X = static_cast<Single>(AngleMath::Sine(yaw_) * sp * s);
  v->Y = static_cast<Single>(AngleMath::NegCosine(yaw_) * sp * s);
  return v;
}

void Orientation3DClass::ClipToOrientationSpan(const Ref<Orientation3DClass>& LeftClipperOrientation,
                                               const Ref<Orientation3DClass>& RightClipperOrientation) {
  const Orientation3DClass& l = Arguments::Use(LeftClipperOrientation, "LeftClipperOrientation");
  const Orientation3DClass& r = Arguments::Use(RightClipperOrientation, "RightClipperOrientation");
  // Each angle is clipped to its own span independently of the others, so the result need not lie
  // on a turn between the two clippers.
  pitch_ = EngineUtilities::ClipAngleToSpan(pitch_, l.pitch_, r.pitch_);
  yaw_ = EngineUtilities::ClipAngleToSpan(yaw_, l.yaw_, r.yaw_);
  roll_ = EngineUtilities::ClipAngleToSpan(roll_, l.roll_, r.roll_);
}

Ref<Vector3DClass> Orientation3DClass::GetShortDistanceToOrientation(
    const Ref<Orientation3DClass>& OtherOrientation) const {
  const Orientation3DClass& other = Arguments::Use(OtherOrientation, "OtherOrientation");
  auto v = MakeRef<Vector3DClass>();
  // The differences go into the vector's angle fields, not its X, Y and Z. AddVector reads those
  // same fields, so the result can be fed back as a turn.
  v->Yaw = EngineUtilities::SignedAngleDifference(yaw_, other.yaw_);
  v->Pitch = EngineUtilities::SignedAngleDifference(pitch_, other.pitch_);
  v->Roll = EngineUtilities::SignedAngleDifference(roll_, other.roll_);
  return v;
}

void Orientation3DClass::DivTowardsOrientation(const Ref<Orientation3DClass>& OtherOrientation, Single Factor) {
  const Orientation3DClass& other = Arguments::Use(OtherOrientation, "OtherOrientation");
  auto towards = [Factor](Single& angle, Single target) {
    // With a difference of 20, a Factor of 0.25 turns 350 into 355. Factor is not limited: 0 stays
    // put, 1 covers the whole difference and a larger value overshoots. Wrapping waits until all
    // three angles have moved.
    angle = sum(angle, static_cast<double>(EngineUtilities::SignedAngleDifference(angle, target)) * Factor);
  };
  towards(yaw_, other.yaw_);
  towards(pitch_, other.pitch_);
  towards(roll_, other.roll_);
  wrapAll();
}

Single Orientation3DClass::GetShortDistanceToDirection(Single Direction, kvxAxisConstants Axis) const {
  switch (Axis) {
    case AXIS_YAW:
      return EngineUtilities::SignedAngleDifference(yaw_, Direction);
    case AXIS_PITCH:
      return EngineUtilities::SignedAngleDifference(pitch_, Direction);
    case AXIS_ROLL:
      return EngineUtilities::SignedAngleDifference(roll_, Direction);
  }
  // An Axis value other than the three above ends here; its 0 looks the same as an angle that
  // already matches Direction.
  return 0;
}

void Orientation3DClass::Distort(Long DistortAmountPitch, Long DistortAmountYaw, Long DistortAmountRoll) {
  // Random numbers are drawn in the order yaw, pitch, roll, unlike the parameter order. Reordering
  // these lines would change the outcome for a given random sequence.
  LetYaw(distorted(yaw_, DistortAmountYaw));
  LetPitch(distorted(pitch_, DistortAmountPitch));
  LetRoll(distorted(roll_, DistortAmountRoll));
}

void Orientation3DClass::LetPitch(Single value) { pitch_ = AngleMath::Wrap(value); }
void Orientation3DClass::LetYaw(Single value) { yaw_ = AngleMath::Wrap(value); }
void Orientation3DClass::LetRoll(Single value) { roll_ = AngleMath::Wrap(value); }

void Orientation3DClass::SetProperties(Single PitchVal, Single YawVal, Single RollVal) {
  setRaw(PitchVal, YawVal, RollVal);
}

void Orientation3DClass::GetProperties(Single& PitchVal, Single& YawVal, Single& RollVal) const {
  PitchVal = pitch_;
  YawVal = yaw_;
  RollVal = roll_;
}

// Zero is not the default state: pitch 0 points straight up, whereas a new orientation is level at
// pitch 90.
void Orientation3DClass::SetToZero() { setRaw(0, 0, 0); }

void Orientation3DClass::LookFromPointToPoint(const Ref<Point3DClass>& PointLookingFrom,
                                              const Ref<Point3DClass>& PointLookedAt) {
  if (PointLookingFrom && PointLookedAt) lookAt(*PointLookingFrom, *PointLookedAt);
}

void Orientation3DClass::lookAt(const Point3DClass& from, const Point3DClass& to) {
  const double dx = static_cast<double>(from.X) - to.X;
  const double dy = static_cast<double>(from.Y) - to.Y;
  const double dz = static_cast<double>(from.Z) - to.Z;
  // h is the horizontal distance. It is 0 for a point straight above or below, and the test then
  // avoids a division by 0 while the pitch can still be set.
  const double h = std::sqrt(dx * dx + dy * dy);
  if (h > 0) {
    const double d = AngleMath::FloorAcosDegrees((static_cast<double>(to.Y) - from.Y) / h);
    // The arc cosine covers only half a turn, so the side on which the target lies picks the
    // formula. A target due east has d = 90, and -90 - 180 = -270 wraps to 90; one due west gives
    // 90 + 180 = 270. The finite check keeps the old yaw when the coordinates yield no usable
    // angle.
    if (std::isfinite(d)) yaw_ = AngleMath::Wrap(static_cast<Single>(to.X < from.X ? d + 180.0 : -d - 180.0));
  }
  const double l = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (l > 0) {
    const double d = AngleMath::FloorAcosDegrees(dz / l);
    // dz is positive when the target is lower. A target straight above has d = 180, giving -360
    // and so pitch 0; a level one has d = 90, giving -270 and so 90; one straight below has d = 0,
    // giving -180 and so 180.
    if (std::isfinite(d)) pitch_ = AngleMath::Wrap(static_cast<Single>(-d - 180.0));
  }
}

void Orientation3DClass::AddOrientation(const Ref<Orientation3DClass>& tOrientation) {
  const Orientation3DClass& o = Arguments::Use(tOrientation, "tOrientation");
  addAngles(o.pitch_, o.yaw_, o.roll_, 1.0);
}

void Orientation3DClass::SubtractOrientation(const Ref<Orientation3DClass>& tOrientation) {
  const Orientation3DClass& o = Arguments::Use(tOrientation, "tOrientation");
  addAngles(o.pitch_, o.yaw_, o.roll_, -1.0);
}

void Orientation3DClass::EqualOrientation(const Ref<Orientation3DClass>& tOrientation) {
  const Orientation3DClass& o = Arguments::Use(tOrientation, "tOrientation");
  setRaw(o.pitch_, o.yaw_, o.roll_);
}

void Orientation3DClass::AddVector(const Ref<Vector3DClass>& tVector) {
  const Vector3DClass& v = Arguments::Use(tVector, "tVector");
  addAngles(v.Pitch, v.Yaw, v.Roll, 1.0);
}

void Orientation3DClass::SubtractVector(const Ref<Vector3DClass>& tVector) {
  const Vector3DClass& v = Arguments::Use(tVector, "tVector");
  addAngles(v.Pitch, v.Yaw, v.Roll, -1.0);
}

void Orientation3DClass::EqualVector(const ObjectRef& tOrientation) {
  const Object& source = Arguments::Use(tOrientation, "tOrientation");
  // The run-time type decides which three fields are copied. Any other object raises the type
  // mismatch before an angle has been touched.
  if (const auto* o = dynamic_cast<const Orientation3DClass*>(&source)) {
    setRaw(o->pitch_, o->yaw_, o->roll_);
  } else if (const auto* v = dynamic_cast<const Vector3DClass*>(&source)) {
    setRaw(v->Pitch, v->Yaw, v->Roll);
  } else {
    ThrowError(ErrorNumber::TypeMismatch, "Type mismatch: EqualVector takes an orientation or a vector");
  }
}

Ref<Orientation3DClass> Orientation3DClass::CreateDuplicate() const {
  auto o = MakeRef<Orientation3DClass>();
  // setRaw keeps the copy identical: an angle stored raw as 400 stays 400, where the setters would
  // wrap it.
  o->setRaw(pitch_, yaw_, roll_);
  return o;
}

void Orientation3DClass::PushTowardsOrientation(const Ref<Orientation3DClass>& DestOrientation, Single PushAmount) {
  const Orientation3DClass& d = Arguments::Use(DestOrientation, "DestOrientation");
  yaw_ = pushTowards(yaw_, d.yaw_, PushAmount);
  pitch_ = pushTowards(pitch_, d.pitch_, PushAmount);
  roll_ = pushTowards(roll_, d.roll_, PushAmount);
}

void Orientation3DClass::PushFromOrientation(const Ref<Orientation3DClass>& DestOrientation, Long PushAmount) {
  const Orientation3DClass& d = Arguments::Use(DestOrientation, "DestOrientation");
  yaw_ = pushFrom(yaw_, d.yaw_, PushAmount);
  pitch_ = pushFrom(pitch_, d.pitch_, PushAmount);
  roll_ = pushFrom(roll_, d.roll_, PushAmount);
}

// The record order is pitch, yaw, roll; Load must list its targets in the same order, or saved
// angles would land in the wrong fields.
Ref<PCKFileClass> Orientation3DClass::Save() const { return SaveRecord::Write(std::array{pitch_, yaw_, roll_}); }

void Orientation3DClass::Load(const Ref<PCKFileClass>& File) {
  SaveRecord::Read(File, std::array{&pitch_, &yaw_, &roll_});
}

Boolean Orientation3DClass::IsOrientationEqual(const Ref<Orientation3DClass>& OtherOrientation) const {
  const Orientation3DClass& o = Arguments::Use(OtherOrientation, "OtherOrientation");
  // The comparison is exact and works on stored values, so raw angles of 0 and 360 count as
  // different although they face the same way.
  return ToBoolean(pitch_ == o.pitch_ && yaw_ == o.yaw_ && roll_ == o.roll_);
}

KVX_DEFINE_MEMBERS(Orientation3DClass, Object) {
  using C = Orientation3DClass;
  // Pitch, Yaw and Roll are bound to their get and let methods, so a write by name is wrapped like
  // any other property write. lookAt and setRaw are left out of the table and are reachable from
  // C++ alone.
  return {
      Method<&C::GetOrientationFlatAgainst>(u"GetOrientationFlatAgainst"),
      Method<&C::AddDirect>(u"AddDirect"),
      Method<&C::CreateVector>(u"CreateVector"),
      Method<&C::ClipToOrientationSpan>(u"ClipToOrientationSpan"),
      Method<&C::GetShortDistanceToOrientation>(u"GetShortDistanceToOrientation"),
      Method<&C::DivTowardsOrientation>(u"DivTowardsOrientation"),
      Method<&C::GetShortDistanceToDirection>(u"GetShortDistanceToDirection"),
      Method<&C::Distort>(u"Distort"),
      Property<&C::GetPitch, &C::LetPitch>(u"Pitch"),
      Property<&C::GetYaw, &C::LetYaw>(u"Yaw"),
      Property<&C::GetRoll, &C::LetRoll>(u"Roll"),
      Method<&C::SetProperties>(u"SetProperties"),
      Method<&C::GetProperties>(u"GetProperties"),
      Method<&C::SetToZero>(u"SetToZero"),
      Method<&C::LookFromPointToPoint>(u"LookFromPointToPoint"),
      Method<&C::AddOrientation>(u"AddOrientation"),
      Method<&C::SubtractOrientation>(u"SubtractOrientation"),
      Method<&C::EqualOrientation>(u"EqualOrientation"),
      Method<&C::AddVector>(u"AddVector"),
      Method<&C::SubtractVector>(u"SubtractVector"),
      Method<&C::EqualVector>(u"EqualVector"),
      Method<&C::CreateDuplicate>(u"CreateDuplicate"),
      Method<&C::PushTowardsOrientation>(u"PushTowardsOrientation"),
      Method<&C::PushFromOrientation>(u"PushFromOrientation"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
      Method<&C::IsOrientationEqual>(u"IsOrientationEqual"),
  };
}

KVX_REGISTER_CLASS(Orientation3DClass)

}  // namespace kvx
