// Small constructors for the geometry tests: points, vectors, orientations and boxes
// written as one expression.
#pragma once

#include <gtest/gtest.h>

#include "geometry/ColorClass.h"
#include "geometry/Line3DClass.h"
#include "geometry/Orientation3DClass.h"
#include "geometry/Point3DClass.h"
#include "geometry/RectClass.h"
#include "geometry/Vector3DClass.h"

namespace kvx::testing {

inline Ref<Point3DClass> P(Single x, Single y, Single z) { return MakeRef<Point3DClass>(x, y, z); }

inline Ref<Vector3DClass> V(Single x, Single y, Single z, Single pitch = 0, Single yaw = 0, Single roll = 0) {
  auto v = MakeRef<Vector3DClass>();
  v->SetProperties(x, y, z, pitch, yaw, roll);
  return v;
}

// Raw angles, no wrap.
inline Ref<Orientation3DClass> O(Single pitch, Single yaw, Single roll = 0) {
  auto o = MakeRef<Orientation3DClass>();
  o->SetProperties(pitch, yaw, roll);
  return o;
}

inline Ref<Orientation3DClass> Yaw(Single yaw) { return O(90, yaw, 0); }

// Sides in the order left, top, right, bottom, floor, ceiling.
inline Ref<RectClass> Box(Long left, Long top, Long right, Long bottom, Long floor = 0, Long ceiling = 0) {
  auto r = MakeRef<RectClass>();
  r->SetProperties(top, bottom, left, right, floor, ceiling);
  return r;
}

inline void ExpectXYZ(const Point3DClass& p, Single x, Single y, Single z, Single tolerance = 1e-5f) {
  EXPECT_NEAR(p.X, x, tolerance);
  EXPECT_NEAR(p.Y, y, tolerance);
  EXPECT_NEAR(p.Z, z, tolerance);
}

inline void ExpectXYZ(const Vector3DClass& v, Single x, Single y, Single z, Single tolerance = 1e-5f) {
  EXPECT_NEAR(v.X, x, tolerance);
  EXPECT_NEAR(v.Y, y, tolerance);
  EXPECT_NEAR(v.Z, z, tolerance);
}

}  // namespace kvx::testing
