/*
 * Checks how a segment derives its measures from its two end points. Length uses all three axes,
 * while differences and slopes use x and y alone. The Line helper fills in both points, and the
 * tests read back lengths, bearings and unit steps, including those of a segment without any
 * extent.
 */
#include "GeometryFixtures.h"

namespace kvx {
namespace {

using testing::P;

Ref<Line3DClass> Line(Single x1, Single y1, Single z1, Single x2, Single y2, Single z2) {
  auto l = MakeRef<Line3DClass>();
  l->StartPoint = P(x1, y1, z1);
  l->EndPoint = P(x2, y2, z2);
  return l;
}

TEST(Line3DClass, NewLineIsTheDegenerateSegmentAtTheOrigin) {
  auto l = MakeRef<Line3DClass>();
  EXPECT_EQ(l->Length(), 0.0f);
  EXPECT_EQ(l->DifferenceX(), 0.0f);
  EXPECT_EQ(l->DifferenceY(), 0.0f);
  EXPECT_EQ(l->SlopeX(), 0.0f);
  EXPECT_EQ(l->SlopeY(), 0.0f);
  // No direction to face: the orientation stays level, facing north.
  auto o = l->Orientation();
  EXPECT_EQ(o->GetPitch(), 90.0f);
  EXPECT_EQ(o->GetYaw(), 0.0f);
  // The points were created on first use and stay.
  EXPECT_EQ(l->StartPoint.Get().Get(), l->StartPoint.Get().Get());
}

TEST(Line3DClass, LengthDifferencesAndOrientation) {
  // The differences are 3, 4 and 12, so the length is sqrt(9 + 16 + 144) = 13.
  auto l = Line(1, 2, 3, 4, 6, 15);
  EXPECT_FLOAT_EQ(l->Length(), 13);
  EXPECT_FLOAT_EQ(l->DifferenceX(), 3);
  EXPECT_FLOAT_EQ(l->DifferenceY(), 4);

  auto east = Line(0, 0, 0, 10, 0, 0);
  EXPECT_EQ(east->Orientation()->GetYaw(), 90.0f);
  EXPECT_EQ(east->Orientation()->GetPitch(), 90.0f);
  EXPECT_NEAR(east->OrientationalVectorStepX(), 1, 1e-6);
  EXPECT_NEAR(east->OrientationalVectorStepY(), 0, 1e-6);

  // The outputs start at 9 so that a component left unwritten would show, z included.
  Single x = 9, y = 9, z = 9;
  Line(0, 0, 0, 0, -5, 0)->GetOrientationalVectorStep(x, y, z);
  EXPECT_NEAR(x, 0, 1e-6);
  EXPECT_NEAR(y, -1, 1e-6);
  EXPECT_EQ(z, 0.0f);
}

TEST(Line3DClass, SlopesScaleTheLargerDifferenceToOne) {
  struct Case {
    Single dx, dy, sx, sy;
  };
  // Both differences are divided by the larger magnitude, so signs survive: (-2, -4) is divided by
  // 4 and gives (-0.5, -1).
  const Case cases[] = {
      {4, 2, 1, 0.5f},     {-2, -4, -0.5f, -1}, {-3, -3, -1, -1}, {0, 5, 0, 1},
      {-4, -2, -1, -0.5f}, {7, 0, 1, 0},        {3, -3, 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
    auto l = Line(10, 20, 0, 10 + c.dx, 20 + c.dy, 99);
    EXPECT_FLOAT_EQ(l->SlopeX(), c.sx);
    EXPECT_FLOAT_EQ(l->SlopeY(), c.sy);
  }
}

TEST(Line3DClass, GetSlopeWritesOnlyTheComponentsThatMove) {
  struct Case {
    Single dx, dy, x, y;  // x, y: what GetSlope leaves in outputs that start at 7
  };
  // A zero difference leaves its output at 7, whereas SlopeX and SlopeY return 0 for it.
  const Case cases[] = {{4, 2, 1, 0.5f}, {0, 5, 7, 1}, {-5, 0, -1, 7}, {0, 0, 7, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
    Single x = 7, y = 7;
    Line(0, 0, 0, c.dx, c.dy, 0)->GetSlope(x, y);
    EXPECT_FLOAT_EQ(x, c.x);
    EXPECT_FLOAT_EQ(y, c.y);
  }
}

}  // namespace
}  // namespace kvx
