// Orientation3DClass: a direction as pitch, yaw and roll in degrees. Yaw 0 faces north
// (-Y), 90 east (+X); pitch 90 is level, 0 straight up, 180 straight down. Writing an
// angle through its property applies the wrap rule once (see AngleMath::Wrap); the raw
// copies (SetProperties, Equal..., CreateDuplicate, Load) store angles as given.
#pragma once

#include "core/MemberTable.h"
#include "core/Object.h"
#include "geometry/kvxAxisConstants.h"

namespace kvx {

class PCKFileClass;
class Point3DClass;
class Vector3DClass;

class Orientation3DClass : public Object {
  KVX_OBJECT(Orientation3DClass)

 public:
  Orientation3DClass() = default;

  // Treats this orientation as the tilt of a surface and returns the tilt felt by
  // something on it heading SourceOrientation's yaw.
  Ref<Orientation3DClass> GetOrientationFlatAgainst(const Ref<Orientation3DClass>& SourceOrientation) const;
  void AddDirect(Single PitchAdd, Single YawAdd, Single RollAdd);
  // A vector of length Scalar along the facing (whole-degree table lookups); its angle
  // fields are 0 and its Z is exactly 0 when level.
  Ref<Vector3DClass> CreateVector(Single Scalar) const;
  void ClipToOrientationSpan(const Ref<Orientation3DClass>& LeftClipperOrientation,
                             const Ref<Orientation3DClass>& RightClipperOrientation);
  Ref<Vector3DClass> GetShortDistanceToOrientation(const Ref<Orientation3DClass>& OtherOrientation) const;
  void DivTowardsOrientation(const Ref<Orientation3DClass>& OtherOrientation, Single Factor);
  Single GetShortDistanceToDirection(Single Direction, kvxAxisConstants Axis) const;
  void Distort(Long DistortAmountPitch, Long DistortAmountYaw, Long DistortAmountRoll);

  Single GetPitch() const { return pitch_; }
  Single GetYaw() const { return yaw_; }
  Single GetRoll() const { return roll_; }
  void LetPitch(Single value);
  void LetYaw(Single value);
  void LetRoll(Single value);

  void SetProperties(Single PitchVal, Single YawVal, Single RollVal);
  void GetProperties(Single& PitchVal, Single& YawVal, Single& RollVal) const;
  void SetToZero();
  // Faces from one point towards the other in whole degrees; roll is unchanged. When the
  // points share X and Y the bearing is undefined and yaw is kept; when they coincide
  // pitch is kept too. A missing point leaves the orientation as it was.
  void LookFromPointToPoint(const Ref<Point3DClass>& PointLookingFrom, const Ref<Point3DClass>& PointLookedAt);
  void AddOrientation(const Ref<Orientation3DClass>& tOrientation);
  void SubtractOrientation(const Ref<Orientation3DClass>& tOrientation);
  void EqualOrientation(const Ref<Orientation3DClass>& tOrientation);
  void AddVector(const Ref<Vector3DClass>& tVector);
  void SubtractVector(const Ref<Vector3DClass>& tVector);
  // Copies three angles raw, like EqualOrientation; besides an orientation it also takes a
  // vector (its Pitch, Yaw and Roll), which is what the name promises.
  void EqualVector(const ObjectRef& tOrientation);
  Ref<Orientation3DClass> CreateDuplicate() const;
  // Turns each angle by PushAmount the short way towards the destination, stopping on it.
  void PushTowardsOrientation(const Ref<Orientation3DClass>& DestOrientation, Single PushAmount);
  // Turns each angle by PushAmount away from the destination, stopping at the opposite
  // direction (destination + 180) rather than coming round to meet it again.
  void PushFromOrientation(const Ref<Orientation3DClass>& DestOrientation, Long PushAmount);
  // A new PCK file holding the record; Load reads one back (raw, no checks of its own).
  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File);
  Boolean IsOrientationEqual(const Ref<Orientation3DClass>& OtherOrientation) const;

  // For engine code that holds the points directly.
  void lookAt(const Point3DClass& from, const Point3DClass& to);
  void setRaw(Single pitch, Single yaw, Single roll) {
    pitch_ = pitch;
    yaw_ = yaw;
    roll_ = roll;
  }

 private:
  void addAngles(Single pitch, Single yaw, Single roll, double sign);
  void wrapAll();

  Single pitch_ = 90;
  Single yaw_ = 0;
  Single roll_ = 0;
};

}  // namespace kvx
