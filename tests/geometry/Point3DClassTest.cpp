/*
 * Tests a 3D point that is changed in place by arithmetic, clipping, rotation, pushing and random
 * distortion, and that hands out new objects for duplicates, differences and orientations. It
 * works with the neighbouring types: boxes supply integer limits and offsets, vectors supply
 * amounts or rotation angles, and orientations supply a direction to move in. The tests build
 * fresh points with P, apply one or two operations and compare the coordinates. They also fix what
 * happens with unsorted boxes, division by zero, a point used as its own argument, and empty
 * references.
 */
#include <cmath>
#include <functional>

#include "GeometryFixtures.h"
#include "core/Error.h"
#include "core/Random.h"

namespace kvx {
namespace {

using testing::Box;
using testing::ExpectXYZ;
using testing::O;
using testing::P;
using testing::V;
using testing::Yaw;

TEST(Point3DClass, NewIsTheOriginAndSetGetRoundTrip) {
  auto p = MakeRef<Point3DClass>();
  ExpectXYZ(*p, 0, 0, 0, 0);
  p->SetProperties(1.5f, -2, 3);
  Single x = 0, y = 0, z = 0;
  p->GetProperties(x, y, z);
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(y, -2.0f);
  EXPECT_EQ(z, 3.0f);
  p->SetToZero();
  ExpectXYZ(*p, 0, 0, 0, 0);
}

TEST(Point3DClass, EqualityIsExactPerComponent) {
  EXPECT_TRUE(P(1, 2, 3)->IsPointEqual(P(1, 2, 3)));
  // There is no tolerance: a difference of 0.0001 in one component already makes the points
  // unequal.
  EXPECT_FALSE(P(1, 2, 3)->IsPointEqual(P(1, 2, 3.0001f)));
  EXPECT_FALSE(P(1, 2, 3)->IsPointEqual(P(1, 2.5f, 3)));
  EXPECT_EQ(P(1, 2, 3)->IsPointEqual(P(1, 2, 3)), kTrue);
}

TEST(Point3DClass, DifferenceIsOtherMinusThisWithZeroAngles) {
  auto v = P(1, 2, 3)->GetVectorOfDifferenceBetweenPoints(P(4, 6, 8));
  ExpectXYZ(*v, 3, 4, 5, 0);
  EXPECT_EQ(v->Pitch, 0.0f);
  EXPECT_EQ(v->Yaw, 0.0f);
  EXPECT_EQ(v->Roll, 0.0f);
}

TEST(Point3DClass, AddDirectNegateAndTranslations) {
  auto p = P(1, 2, 3);
  p->AddDirect(10, -20, 0.5f);
  ExpectXYZ(*p, 11, -18, 3.5f, 0);
  p->Negate();
  ExpectXYZ(*p, -11, 18, -3.5f, 0);

  // Both translations are relative and flat. The box adds its Left and Top, 1 + 20 and 2 + 10, and
  // the point adds its x and y; z stays 3 although the second argument has a z of 100.
  auto q = P(1, 2, 3);
  q->TranslateToRect(Box(20, 10, 99, 99, 7, 8));  // Left 20, Top 10
  ExpectXYZ(*q, 21, 12, 3, 0);
  q->TranslateToPoint(P(0.5f, 0.25f, 100));
  ExpectXYZ(*q, 21.5f, 12.25f, 3, 0);
}

// One row pairs the point form and the vector form of an operation. Called with the same operand,
// they must give the same result.
struct CombineCase {
  const char* name;
  void (Point3DClass::*withPoint)(const Ref<Point3DClass>&);
  void (Point3DClass::*withVector)(const Ref<Vector3DClass>&);
  Single x, y, z;
};

TEST(Point3DClass, ComponentwiseArithmeticWithPointsAndVectors) {
  const CombineCase cases[] = {
      {"add", &Point3DClass::AddPoint, &Point3DClass::AddVector, 8, 12, 15},
      {"subtract", &Point3DClass::SubtractPoint, &Point3DClass::SubtractVector, 4, 4, 5},
      {"multiply", &Point3DClass::MultiplyByPoint, &Point3DClass::MultiplyByVector, 12, 32, 50},
      {"divide", &Point3DClass::DivideByPoint, &Point3DClass::DivideByVector, 3, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = P(6, 8, 10);
    ((*p).*c.withPoint)(P(2, 4, 5));
    ExpectXYZ(*p, c.x, c.y, c.z, 0);
    // The vector also carries the angles 100, 200 and 300, which must have no influence on the
    // coordinates.
    auto q = P(6, 8, 10);
    ((*q).*c.withVector)(V(2, 4, 5, 100, 200, 300));
    ExpectXYZ(*q, c.x, c.y, c.z, 0);
  }
  // Using the point as its own argument has to double it, so no component may be read after it was
  // changed for another one.
  auto self = P(3, 4, 5);
  self->AddPoint(self);
  ExpectXYZ(*self, 6, 8, 10, 0);

  // Division by zero raises no error but follows floating-point rules: 1/0 is plus infinity, 0/0
  // is NaN and -1/0 is minus infinity.
  auto byZero = P(1, 0, -1);
  byZero->DivideByPoint(P(0, 0, 0));
  EXPECT_TRUE(std::isinf(byZero->X) && byZero->X > 0);
  EXPECT_TRUE(std::isnan(byZero->Y));
  EXPECT_TRUE(std::isinf(byZero->Z) && byZero->Z < 0);
}

TEST(Point3DClass, CopiesAndDuplicates) {
  auto p = P(0, 0, 0);
  p->EqualVector(V(1, 2, 3, 4, 5, 6));
  ExpectXYZ(*p, 1, 2, 3, 0);
  p->EqualPoint(P(7, 8, 9));
  ExpectXYZ(*p, 7, 8, 9, 0);
  auto d = p->CreateDuplicate();
  EXPECT_NE(d.Get(), p.Get());
  EXPECT_TRUE(d->IsPointEqual(p));
  // Changing the duplicate must not reach back into the original.
  d->X = 0;
  EXPECT_EQ(p->X, 7.0f);
}

TEST(Point3DClass, IsInRectIsInclusiveOnAllSixSides) {
  struct Case {
    Single x, y, z;
    bool inside;
  };
  // The sides run from 0 to 10 on x, y and z. A point exactly on a side counts as inside, and a
  // single coordinate beyond one is enough to be outside.
  const auto box = Box(0, 0, 10, 10, 0, 10);
  const Case cases[] = {
      {10, 10, 10, true},   {0, 0, 0, true},      {5, 5, 5, true},       {10.01f, 5, 5, false},
      {5, -0.5f, 5, false}, {5, 5, 10.5f, false}, {-0.01f, 5, 5, false}, {5, 11, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << "," << c.z);
    EXPECT_EQ(P(c.x, c.y, c.z)->IsInRect(box) != 0, c.inside);
  }
  EXPECT_FALSE(P(5, 5, 5)->IsInRect(Box(10, 0, 0, 10, 0, 10)));  // Left > Right contains nothing
  // Sides beyond a float's 24 bits are compared exactly: 2^24 lies left of 2^24 + 1.
  EXPECT_FALSE(P(16777216.0f, 0, 0)->IsInRect(Box(16777217, 0, 16777300, 0)));
  // The point lies one unit beyond the right side. A float still holds 2^24 - 1 exactly, so the
  // clipped value can be compared without tolerance.
  auto clipped = P(16777216.0f, 0, 0);
  clipped->ClipToRect(Box(0, 0, 16777215, 0));
  EXPECT_EQ(clipped->X, 16777215.0f);
}

TEST(Point3DClass, ClipToRectTestsTheUpperSideFirst) {
  auto inside = P(3, 4, 5);
  inside->ClipToRect(Box(0, 0, 10, 10, 0, 10));
  ExpectXYZ(*inside, 3, 4, 5, 0);

  auto outside = P(15, -3, 20);
  outside->ClipToRect(Box(0, 0, 10, 10, 0, 10));
  ExpectXYZ(*outside, 10, 0, 10, 0);

  auto low = P(-5, 2, -1);
  low->ClipToRect(Box(0, 3, 10, 10, 0, 10));
  ExpectXYZ(*low, 0, 3, 0, 0);

  // With the sides swapped, 5 is above the upper side 0 and also below the lower side 10. The
  // upper test comes first and settles it, giving 0; testing the lower side first, or applying
  // both in turn, would give 10.
  auto unsorted = P(5, 5, 5);
  unsorted->ClipToRect(Box(10, 10, 0, 0, 10, 0));
  ExpectXYZ(*unsorted, 0, 0, 0, 0);
}

TEST(Point3DClass, RotateUsesTheTablesAsTheyAre) {
  struct Case {
    Single pitch, yaw;
    Single x, y, z;     // before
    Single ex, ey, ez;  // after
  };
  // Zero angles are not a neutral rotation: (0, 0) turns (1, 2, 3) into (-1, 3, 2). Callers that
  // want no change cannot get it by passing zeros.
  const Case cases[] = {
      {0, 0, 1, 2, 3, -1, 3, 2},     {90, 0, 0, 5, 0, 0, -5, 0},        {90, 90, 0, 5, 0, 5, 0, 0},
      {180, 0, 1, 2, 3, -1, -3, -2}, {0.4f, 359.6f, 1, 2, 3, -1, 3, 2},  // rounds to (0, 360): the same entries as (0,
                                                                         // 0)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pitch " << c.pitch << " yaw " << c.yaw);
    auto p = P(c.x, c.y, c.z);
    // The vector's position and its roll of 45 are noise here; the expected values depend on pitch
    // and yaw alone.
    p->Rotate(V(123, 456, 789, c.pitch, c.yaw, 45));
    ExpectXYZ(*p, c.ex, c.ey, c.ez);
  }
}

TEST(Point3DClass, RotateAroundPointMovesTheCentreToTheOriginAndBack) {
  auto p = P(2, 3, 4);
  // Relative to the centre the point is (1, 2, 3), which the zero angles turn into (-1, 3, 2);
  // adding the centre back gives (0, 4, 3).
  p->RotateAroundPoint(P(1, 1, 1), V(0, 0, 0, 0, 0, 0));
  ExpectXYZ(*p, 0, 4, 3);
  // A point that is its own centre must stay put. Its coordinates have to be kept before the move
  // to the origin, because afterwards the centre would read as zero too and the way back would be
  // lost.
  auto self = P(2, 3, 4);
  self->RotateAroundPoint(self, V(0, 0, 0, 30, 60, 0));
  ExpectXYZ(*self, 2, 3, 4);
}

TEST(Point3DClass, DistancesAndPush) {
  EXPECT_FLOAT_EQ(P(3, 4, 12)->GetDistanceFromOrigin(), 13);
  EXPECT_FLOAT_EQ(P(1, 1, 1)->GetDistanceToPoint(P(4, 5, 13)), 13);
  EXPECT_EQ(P(1, 1, 1)->GetDistanceToPoint(P(1, 1, 1)), 0.0f);

  auto p = P(1, 1, 1);
  // Yaw 90 is east, so a push of 10 raises x from 1 to 11 and leaves the height alone.
  p->Push(Yaw(90), 10);
  ExpectXYZ(*p, 11, 1, 1);
  p->Push(O(0, 0), 2);  // straight up
  ExpectXYZ(*p, 11, 1, 3);
}

TEST(Point3DClass, DivTowardsPointMovesByTheFactor) {
  struct Case {
    Single factor, x, y, z;
  };
  // The point moves by the factor times the difference (4, 4, 12): half of it leads from (0, 2,
  // -4) to (2, 4, 2). The factor is not limited to 1, so 2 goes past the target to (8, 10, 20).
  const Case cases[] = {{1, 4, 6, 8}, {0, 0, 2, -4}, {0.5f, 2, 4, 2}, {2, 8, 10, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    auto p = P(0, 2, -4);
    p->DivTowardsPoint(P(4, 6, 8), c.factor);
    ExpectXYZ(*p, c.x, c.y, c.z, 0);
  }
}

TEST(Point3DClass, DistortStaysWithinTheAmountsAndReplaysFromASeed) {
  auto still = P(1, 2, 3);
  still->Distort(0, 0, 0);
  ExpectXYZ(*still, 1, 2, 3, 0);

  // Seeding with the same number before each distortion must replay the same amounts, which makes
  // the result comparable exactly.
  Random::Seed(42);
  auto first = P(0, 0, 0);
  first->Distort(1, 2, 3);
  Random::Seed(42);
  auto second = P(0, 0, 0);
  second->Distort(1, 2, 3);
  EXPECT_TRUE(first->IsPointEqual(second));

  for (int i = 0; i < 50; ++i) {
    auto p = P(10, 20, 30);
    p->Distort(1, 2, 3);
    EXPECT_GE(p->X, 9.0f);
    EXPECT_LE(p->X, 11.0f);
    EXPECT_GE(p->Y, 18.0f);
    EXPECT_LE(p->Y, 22.0f);
    EXPECT_GE(p->Z, 27.0f);
    EXPECT_LE(p->Z, 33.0f);
  }
}

TEST(Point3DClass, OrientationsToZeroAndToAPoint) {
  auto toZero = P(10, 0, 0)->GetOrientationToZero();  // looking west
  EXPECT_EQ(toZero->GetYaw(), 270.0f);
  EXPECT_EQ(toZero->GetPitch(), 90.0f);
  // The y axis grows towards the south, so a target at y = 10 has the bearing 180.
  auto toPoint = P(0, 0, 0)->GetOrientationToPoint(P(0, 10, 0));
  EXPECT_EQ(toPoint->GetYaw(), 180.0f);
}

TEST(Point3DClass, NothingArgumentsRaiseError91) {
  const Ref<Point3DClass> none;
  auto p = P(1, 2, 3);
  // The calls are wrapped as functions so that one loop can check the error number for different
  // argument types. ADD_FAILURE does not leave the test, so the remaining calls still run after a
  // miss.
  const std::function<void()> calls[] = {
      [&] { p->AddPoint(none); },
      [&] { p->IsPointEqual(none); },
      [&] { p->DivideByVector(Ref<Vector3DClass>()); },
      [&] { p->ClipToRect(Ref<RectClass>()); },
      [&] { p->Push(Ref<Orientation3DClass>(), 1); },
      [&] { p->GetOrientationToPoint(none); },
  };
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), ErrorNumber::ObjectVariableNotSet);
    }
  }
  // An operation that fails on its argument must not have changed the point.
  ExpectXYZ(*p, 1, 2, 3, 0);
}

}  // namespace
}  // namespace kvx
