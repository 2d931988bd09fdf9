// Vector3DClass: a displacement (X, Y, Z) that also carries three angles. The angles are
// plain numbers, never wrapped: a vector used as rotation amounts or as an angular
// difference keeps them exactly as computed.
#pragma once

#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class PCKFileClass;
class Point3DClass;
class Orientation3DClass;

class Vector3DClass : public Object {
  KVX_OBJECT(Vector3DClass)

 public:
  Single X = 0;
  Single Y = 0;
  Single Z = 0;
  Single Pitch = 0;
  Single Yaw = 0;
  Single Roll = 0;

  Vector3DClass() = default;
  Vector3DClass(Single x, Single y, Single z) : X(x), Y(y), Z(z) {}

  void GetProperties(Single& OutX, Single& OutY, Single& OutZ, Single& OutPitch, Single& OutYaw, Single& OutRoll) const;
  void SetProperties(Single OutX, Single OutY, Single OutZ, Single OutPitch, Single OutYaw, Single OutRoll);
  void ScaleVector(Single Scalar);
  // The bearing and tilt of the components, in whole degrees. Pitch follows the vector's
  // own convention: +Z gives 180, level 90, -Z 0. A vertical vector has no bearing and
  // keeps yaw 0; the zero vector keeps the new orientation's pitch 90 as well.
  Ref<Orientation3DClass> GetOrientation() const;
  Single GetScalar() const;
  void AddVector(const Ref<Vector3DClass>& Vector);
  void SubtractVector(const Ref<Vector3DClass>& Vector);
  void MultiplyByVector(const Ref<Vector3DClass>& Vector);
  // Like the other divisions, a missing argument leaves the vector as it was.
  void DivideByVector(const Ref<Vector3DClass>& Vector);
  void EqualVector(const Ref<Vector3DClass>& Vector);
  void AddPoint(const Ref<Point3DClass>& Point);
  void SubtractPoint(const Ref<Point3DClass>& Point);
  void MultiplyByPoint(const Ref<Point3DClass>& Point);
  void DivideByPoint(const Ref<Point3DClass>& Point);
  void EqualPoint(const Ref<Point3DClass>& Point);
  void AddOrientation(const Ref<Orientation3DClass>& Orientation);
  void SubtractOrientation(const Ref<Orientation3DClass>& Orientation);
  void MultiplyByOrientation(const Ref<Orientation3DClass>& Orientation);
  void DivideByOrientation(const Ref<Orientation3DClass>& Orientation);
  void EqualOrientation(const Ref<Orientation3DClass>& Orientation);
  // A new PCK file holding the record; Load reads one back (raw, no checks of its own).
  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File);
  // Z is Scalar * (1 - sin pitch), unlike CreateVector's Scalar * cos pitch, and is exactly
  // 0 for a level orientation; the angle fields are left alone.
  void SetFromOrientation(const Ref<Orientation3DClass>& Orientation, Single Scalar);

 private:
  void applyAll(const Vector3DClass& other, double (*op)(double, double));
  void applyAngles(const Orientation3DClass& other, double (*op)(double, double));
};

}  // namespace kvx
