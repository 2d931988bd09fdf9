// Point3DClass: a position in world space (X east, Y south, Z up) or on a screen (X right,
// Y down). Operations change the point in place unless they return a new object.
#pragma once

#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class PCKFileClass;
class Vector3DClass;
class Orientation3DClass;
class RectClass;

class Point3DClass : public Object {
  KVX_OBJECT(Point3DClass)

 public:
  Single X = 0;
  Single Y = 0;
  Single Z = 0;

  Point3DClass() = default;
  Point3DClass(Single x, Single y, Single z) : X(x), Y(y), Z(z) {}

  Boolean IsPointEqual(const Ref<Point3DClass>& OtherPoint) const;
  Ref<Vector3DClass> GetVectorOfDifferenceBetweenPoints(const Ref<Point3DClass>& OtherPoint) const;
  void AddDirect(Single XAdd, Single YAdd, Single ZAdd);
  void Negate();
  Ref<Orientation3DClass> GetOrientationToZero() const;
  Ref<Orientation3DClass> GetOrientationToPoint(const Ref<Point3DClass>& DestPoint) const;
  // Moves each coordinate by a uniform amount in [-amount, +amount), X then Y then Z.
  void Distort(Single DistortAmountX, Single DistortAmountY, Single DistortAmountZ);
  // Two-dimensional: moves a screen point by a box's top-left corner; Z is untouched.
  void TranslateToRect(const Ref<RectClass>& TRect);
  void TranslateToPoint(const Ref<Point3DClass>& TPoint);
  void SetProperties(Single XVal, Single YVal, Single ZVal);
  void GetProperties(Single& XVal, Single& YVal, Single& ZVal) const;
  void SetToZero();
  // Inclusive on all six sides; an unsorted box contains no point.
  Boolean IsInRect(const Ref<RectClass>& ClipperRect) const;
  // Per axis the upper side is tested first, so on an unsorted box it wins.
  void ClipToRect(const Ref<RectClass>& BoundingRect);
  void RotateAroundPoint(const Ref<Point3DClass>& Point2RotateAround, const Ref<Vector3DClass>& RotateAmounts);
  // Turns by the table entries of the amounts' whole-degree pitch and yaw (roll and the
  // vector's components are ignored). Amounts (0, 0) are not the identity: the tables hold
  // negated cosines, so they map (X, Y, Z) to (-X, Z, Y).
  void Rotate(const Ref<Vector3DClass>& RotateAmounts);
  Single GetDistanceFromOrigin() const;
  Single GetDistanceToPoint(const Ref<Point3DClass>& DestPoint) const;
  void Push(const Ref<Orientation3DClass>& Orientation, Single Distance);
  void AddPoint(const Ref<Point3DClass>& TPoint);
  void SubtractPoint(const Ref<Point3DClass>& TPoint);
  void MultiplyByPoint(const Ref<Point3DClass>& TPoint);
  void DivideByPoint(const Ref<Point3DClass>& TPoint);
  void AddVector(const Ref<Vector3DClass>& tVector);
  void SubtractVector(const Ref<Vector3DClass>& tVector);
  void MultiplyByVector(const Ref<Vector3DClass>& tVector);
  void DivideByVector(const Ref<Vector3DClass>& tVector);
  void EqualVector(const Ref<Vector3DClass>& tVector);
  void EqualPoint(const Ref<Point3DClass>& TPoint);
  Ref<Point3DClass> CreateDuplicate() const;
  // A new PCK file holding the record; Load reads one back (raw, no checks of its own).
  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File);
  // Each coordinate c becomes c + (other c - c) * Factor: 1 lands on the other point.
  void DivTowardsPoint(const Ref<Point3DClass>& OtherPoint, Single Factor);

  // For engine code that holds the points directly.
  Single distanceTo(const Point3DClass& other) const;
  void rotateBy(Single pitchAmount, Single yawAmount);
};

}  // namespace kvx
