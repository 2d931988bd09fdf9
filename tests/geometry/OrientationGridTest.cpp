// Over a grid of orientations (every 15 degrees of pitch and yaw): the unit vector of an
// orientation has unit length, and turning it back into angles loses at most the one
// degree that the whole-degree floor can cost, and never gives a non-finite angle.
#include <cmath>

#include "GeometryFixtures.h"

namespace kvx {
namespace {

using testing::O;
using testing::P;

// The distance between two angles around the circle.
double circularGap(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180 ? 360 - d : d;
}

// The same direction written with pitch in [0, 180]: a pitch past straight down turns the
// bearing round.
void normalise(int& pitch, int& yaw) {
  if (pitch > 180) {
    pitch = 360 - pitch;
    yaw = (yaw + 180) % 360;
  }
}

bool vertical(int pitch) { return pitch == 0 || pitch == 180; }

TEST(OrientationGrid, CreateVectorHasUnitLength) {
  for (int pitch = 0; pitch < 360; pitch += 15) {
    for (int yaw = 0; yaw < 360; yaw += 15) {
      auto v = O(static_cast<Single>(pitch), static_cast<Single>(yaw))->CreateVector(1);
      const double length = std::sqrt(double{v->X} * v->X + double{v->Y} * v->Y + double{v->Z} * v->Z);
      EXPECT_NEAR(length, 1.0, 4 * 1.2e-7) << "pitch " << pitch << " yaw " << yaw;
    }
  }
}

// A vector's own angle convention mirrors pitch: +Z (an orientation's pitch 0) comes back
// as pitch 180. The bearing comes back as it was.
TEST(OrientationGrid, GetOrientationOfTheUnitVectorGivesTheAnglesBack) {
  for (int pitch = 0; pitch < 360; pitch += 15) {
    for (int yaw = 0; yaw < 360; yaw += 15) {
      SCOPED_TRACE(::testing::Message() << "pitch " << pitch << " yaw " << yaw);
      auto back = O(static_cast<Single>(pitch), static_cast<Single>(yaw))->CreateVector(1)->GetOrientation();
      ASSERT_TRUE(std::isfinite(back->GetPitch()) && std::isfinite(back->GetYaw()));
      EXPECT_GE(back->GetPitch(), 0.0f);
      EXPECT_LE(back->GetPitch(), 360.0f);
      EXPECT_GE(back->GetYaw(), 0.0f);
      EXPECT_LE(back->GetYaw(), 360.0f);
      int p = pitch;
      int y = yaw;
      normalise(p, y);
      EXPECT_LE(circularGap(back->GetPitch(), 180 - p), 1.0);
      if (!vertical(p)) {
        EXPECT_LE(circularGap(back->GetYaw(), y), 1.0);
      }
    }
  }
}

// Looking from a point along the unit vector uses the orientation's own convention, so
// pitch and yaw both come back directly.
TEST(OrientationGrid, LookingAlongTheUnitVectorGivesTheAnglesBack) {
  for (int pitch = 0; pitch < 360; pitch += 15) {
    for (int yaw = 0; yaw < 360; yaw += 15) {
      SCOPED_TRACE(::testing::Message() << "pitch " << pitch << " yaw " << yaw);
      auto v = O(static_cast<Single>(pitch), static_cast<Single>(yaw))->CreateVector(1);
      auto from = P(5, -7, 2);
      auto to = from->CreateDuplicate();
      to->AddVector(v);
      auto back = from->GetOrientationToPoint(to);
      ASSERT_TRUE(std::isfinite(back->GetPitch()) && std::isfinite(back->GetYaw()));
      int p = pitch;
      int y = yaw;
      normalise(p, y);
      // Single-precision sums near a coordinate of 5 or 7 cost a little more than the
      // vector alone, but never more than the floor's degree.
      EXPECT_LE(circularGap(back->GetPitch(), p), 1.0);
      if (!vertical(p)) {
        EXPECT_LE(circularGap(back->GetYaw(), y), 1.0);
      }
    }
  }
}

}  // namespace
}  // namespace kvx
