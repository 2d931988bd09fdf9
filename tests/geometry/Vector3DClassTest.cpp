#include <cmath>

#include "GeometryFixtures.h"
#include "core/Error.h"

namespace kvx {
namespace {

using testing::ExpectXYZ;
using testing::O;
using testing::P;
using testing::V;

void ExpectAngles(const Vector3DClass& v, Single pitch, Single yaw, Single roll) {
  EXPECT_FLOAT_EQ(v.Pitch, pitch);
  EXPECT_FLOAT_EQ(v.Yaw, yaw);
  EXPECT_FLOAT_EQ(v.Roll, roll);
}

TEST(Vector3DClass, NewIsAllZeroAndPropertiesRoundTrip) {
  auto v = MakeRef<Vector3DClass>();
  ExpectXYZ(*v, 0, 0, 0, 0);
  ExpectAngles(*v, 0, 0, 0);
  v->SetProperties(1, 2, 3, 400, -500, 600);
  Single x, y, z, p, yaw, r;
  v->GetProperties(x, y, z, p, yaw, r);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 2.0f);
  EXPECT_EQ(z, 3.0f);
  EXPECT_EQ(p, 400.0f);  // angles of a vector are never wrapped
  EXPECT_EQ(yaw, -500.0f);
  EXPECT_EQ(r, 600.0f);
}

TEST(Vector3DClass, ScaleAndLength) {
  auto v = V(3, 4, 12, 10, 20, 30);
  EXPECT_FLOAT_EQ(v->GetScalar(), 13);
  v->ScaleVector(-2);
  ExpectXYZ(*v, -6, -8, -24, 0);
  ExpectAngles(*v, 10, 20, 30);
}

TEST(Vector3DClass, ArithmeticWithVectorsTouchesAllSixFields) {
  struct Case {
    const char* name;
    void (Vector3DClass::*op)(const Ref<Vector3DClass>&);
    Single expected[6];
  };
  const Case cases[] = {
      {"add", &Vector3DClass::AddVector, {8, 12, 15, 13, 24, 35}},
      {"subtract", &Vector3DClass::SubtractVector, {4, 4, 5, 7, 16, 25}},
      {"multiply", &Vector3DClass::MultiplyByVector, {12, 32, 50, 30, 80, 150}},
      {"divide", &Vector3DClass::DivideByVector, {3, 2, 2, 10.0f / 3, 5, 6}},
      {"equal", &Vector3DClass::EqualVector, {2, 4, 5, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = V(6, 8, 10, 10, 20, 30);
    ((*v).*c.op)(V(2, 4, 5, 3, 4, 5));
    ExpectXYZ(*v, c.expected[0], c.expected[1], c.expected[2]);
    ExpectAngles(*v, c.expected[3], c.expected[4], c.expected[5]);
  }
}

TEST(Vector3DClass, ArithmeticWithPointsAndOrientationsTouchesOnlyTheirFields) {
  struct Case {
    const char* name;
    void (Vector3DClass::*withPoint)(const Ref<Point3DClass>&);
    void (Vector3DClass::*withOrientation)(const Ref<Orientation3DClass>&);
    Single xyz[3];
    Single angles[3];
  };
  const Case cases[] = {
      {"add", &Vector3DClass::AddPoint, &Vector3DClass::AddOrientation, {8, 12, 15}, {13, 24, 35}},
      {"subtract", &Vector3DClass::SubtractPoint, &Vector3DClass::SubtractOrientation, {4, 4, 5}, {7, 16, 25}},
      {"multiply", &Vector3DClass::MultiplyByPoint, &Vector3DClass::MultiplyByOrientation, {12, 32, 50}, {30, 80, 150}},
      {"divide", &Vector3DClass::DivideByPoint, &Vector3DClass::DivideByOrientation, {3, 2, 2}, {10.0f / 3, 5, 6}},
      {"equal", &Vector3DClass::EqualPoint, &Vector3DClass::EqualOrientation, {2, 4, 5}, {3, 4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = V(6, 8, 10, 10, 20, 30);
    ((*v).*c.withPoint)(P(2, 4, 5));
    ExpectXYZ(*v, c.xyz[0], c.xyz[1], c.xyz[2]);
    ExpectAngles(*v, 10, 20, 30);

    auto w = V(6, 8, 10, 10, 20, 30);
    ((*w).*c.withOrientation)(O(3, 4, 5));
    ExpectXYZ(*w, 6, 8, 10, 0);
    ExpectAngles(*w, c.angles[0], c.angles[1], c.angles[2]);
  }
  // Angle sums are plain numbers: no wrap.
  auto v = V(0, 0, 0, 350, 350, 350);
  v->AddOrientation(O(20, 20, 20));
  ExpectAngles(*v, 370, 370, 370);
}

TEST(Vector3DClass, DivisionsIgnoreAMissingArgumentOthersRaise91) {
  auto v = V(6, 8, 10, 10, 20, 30);
  v->DivideByVector(Ref<Vector3DClass>());
  v->DivideByPoint(Ref<Point3DClass>());
  v->DivideByOrientation(Ref<Orientation3DClass>());
  ExpectXYZ(*v, 6, 8, 10, 0);
  ExpectAngles(*v, 10, 20, 30);
  try {
    v->MultiplyByVector(Ref<Vector3DClass>());
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), ErrorNumber::ObjectVariableNotSet);
  }
  EXPECT_THROW(v->AddPoint(Ref<Point3DClass>()), Error);
  EXPECT_THROW(v->EqualOrientation(Ref<Orientation3DClass>()), Error);
  EXPECT_THROW(v->SetFromOrientation(Ref<Orientation3DClass>(), 1), Error);
}

TEST(Vector3DClass, DivisionByZeroGivesIeeeResults) {
  auto v = V(1, 0, -1, 1, 0, -1);
  v->DivideByVector(V(0, 0, 0, 0, 0, 0));
  EXPECT_TRUE(std::isinf(v->X) && v->X > 0);
  EXPECT_TRUE(std::isnan(v->Y));
  EXPECT_TRUE(std::isinf(v->Z) && v->Z < 0);
  EXPECT_TRUE(std::isinf(v->Pitch));
  EXPECT_TRUE(std::isnan(v->Yaw));
}

TEST(Vector3DClass, GetOrientationOfCompassAndVerticalVectors) {
  struct Case {
    Single x, y, z;
    Single pitch, yaw;
  };
  const Case cases[] = {
      {0, -1, 0, 90, 0},  {1, 0, 0, 90, 90},   {0, 1, 0, 90, 180},   {-1, 0, 0, 90, 270},    {1, -1, 0, 90, 45},
      {1, 1, 0, 90, 135}, {-1, 1, 0, 90, 225}, {-1, -1, 0, 90, 315}, {0, 0, 1, 180, 0},      {0, 0, -1, 0, 0},
      {0, 0, 0, 90, 0},   {0, -5, 5, 135, 0},  {3, 4, 0, 90, 144},   {1e-30f, -1, 0, 90, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << "," << c.z);
    auto o = V(c.x, c.y, c.z, 11, 22, 33)->GetOrientation();
    EXPECT_EQ(o->GetPitch(), c.pitch);
    EXPECT_EQ(o->GetYaw(), c.yaw);
    EXPECT_EQ(o->GetRoll(), 0.0f);
  }
}

TEST(Vector3DClass, SetFromOrientationUsesOneMinusSineForZ) {
  struct Case {
    Single pitch, yaw, x, y, z;
  };
  const Case cases[] = {
      {90, 0, 0, -2, 0}, {90, 90, 2, 0, 0}, {0, 90, 0, 0, 2}, {30, 180, 0, 1, 1}, {150, 270, -1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pitch " << c.pitch << " yaw " << c.yaw);
    auto v = V(9, 9, 9, 7, 8, 9);
    v->SetFromOrientation(O(c.pitch, c.yaw), 2);
    ExpectXYZ(*v, c.x, c.y, c.z);
    ExpectAngles(*v, 7, 8, 9);
  }
  auto level = V(0, 0, 0);
  level->SetFromOrientation(O(90, 45), 3);
  EXPECT_EQ(level->Z, 0.0f);
}

}  // namespace
}  // namespace kvx
