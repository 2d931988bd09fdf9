// The car and the trees lie on the ground: the surface normal the ray reports is turned into
// the surface's tilt before the heading is laid flat against it. Checked by the frame the
// resulting orientation places (forward and up, as every body's frame is placed): up must
// follow the ground's normal and forward must keep the heading, over a table of slopes,
// slope bearings and headings.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "game/TerrainRules.h"
#include "geometry/Vector3DClass.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

struct V {
  double x, y, z;
};
double Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V Cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Forward and up of an orientation in world axes (X east, Y south, Z up): pitch 90 is level,
// yaw 0 faces north, positive roll banks to the left.
void Frame(const kvx::Orientation3DClass& o, V& forward, V& up) {
  const double p = o.GetPitch() * kDeg, y = o.GetYaw() * kDeg, r = o.GetRoll() * kDeg;
  forward = {std::sin(y) * std::sin(p), -std::cos(y) * std::sin(p), std::cos(p)};
  const V heading{std::sin(y), -std::cos(y), 0};
  const V u{-std::cos(p) * heading.x, -std::cos(p) * heading.y, std::sin(p)};
  const V right = Cross(u, forward);
  up = {std::cos(r) * u.x - std::sin(r) * right.x, std::cos(r) * u.y - std::sin(r) * right.y,
        std::cos(r) * u.z - std::sin(r) * right.z};
}

// The normal of ground sloping down by `slope` degrees towards the bearing `downhill`, as
// the ground ray reports it.
V Normal(double slope, double downhill) {
  return {std::sin(slope * kDeg) * std::sin(downhill * kDeg), -std::sin(slope * kDeg) * std::cos(downhill * kDeg),
          std::cos(slope * kDeg)};
}

kvx::Ref<kvx::Orientation3DClass> NormalOrientation(V n) {
  auto v = kvx::MakeRef<kvx::Vector3DClass>();
  v->X = static_cast<float>(n.x), v->Y = static_cast<float>(n.y), v->Z = static_cast<float>(n.z);
  return v->GetOrientation();
}

kvx::Ref<kvx::Orientation3DClass> Heading(double yaw) {
  auto o = kvx::MakeRef<kvx::Orientation3DClass>();
  o->LetYaw(static_cast<float>(yaw));
  return o;
}

double Signed(double angle) { return angle > 180 ? angle - 360 : angle; }

}  // namespace

TEST(GroundAlignment, UpFollowsTheGroundAndForwardKeepsTheHeading) {
  for (double slope : {0.0, 5.0, 12.0, 25.0, 35.0}) {
    for (double downhill : {0.0, 45.0, 90.0, 135.0, 180.0, 225.0, 270.0, 315.0}) {
      const V n = Normal(slope, downhill);
      for (double heading : {0.0, 30.0, 90.0, 180.0, 250.0, 330.0}) {
        SCOPED_TRACE(testing::Message() << "slope " << slope << " downhill " << downhill << " heading " << heading);
        const auto lying = racedemo::GroundAlignment(NormalOrientation(n), Heading(heading));
        EXPECT_FLOAT_EQ(lying->GetYaw(), static_cast<float>(heading));
        V forward, up;
        Frame(*lying, forward, up);
        // The ray's angles are whole degrees and the tilt is split into a pitch and a roll
        // (exact for small slopes, about two degrees off at 35 across a diagonal): within three
        // degrees is lying on the ground. Fed the normal unturned, the error is 90 degrees.
        EXPECT_GT(Dot(up, n), std::cos(3 * kDeg));
        EXPECT_LT(std::fabs(Dot(forward, n)), std::sin(3 * kDeg));
      }
    }
  }
}

TEST(GroundAlignment, NamedCases) {
  struct Case {
    const char* what;
    double slope, downhill, heading;
    int pitchSign;  // against level (90): +1 nose down, -1 nose up, 0 level
    int rollSign;   // +1 banked left (left side lower), -1 banked right, 0 none
  };
  const Case cases[] = {
      {"flat ground, heading north", 0, 0, 0, 0, 0},
      {"flat ground, heading south-west", 0, 0, 225, 0, 0},
      {"heading downhill", 20, 90, 90, +1, 0},
      {"heading uphill", 20, 90, 270, -1, 0},
      {"downhill to the right", 20, 90, 0, 0, -1},
      {"downhill to the left", 20, 90, 180, 0, +1},
      {"downhill ahead and to the left", 20, 300, 0, +1, +1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto o = racedemo::GroundAlignment(NormalOrientation(Normal(c.slope, c.downhill)), Heading(c.heading));
    const double pitch = o->GetPitch() - 90, roll = Signed(o->GetRoll());
    if (c.pitchSign == 0) {
      EXPECT_NEAR(pitch, 0, 1.0);
    } else {
      EXPECT_GT(pitch * c.pitchSign, 5);
    }
    if (c.rollSign == 0) {
      EXPECT_NEAR(roll, 0, 1.0);
    } else {
      EXPECT_GT(roll * c.rollSign, 5);
    }
  }
}

TEST(GroundAlignment, TreeStandsUprightOnFlatGround) {
  // A tree keeps its template's orientation: level, facing north.
  const auto tree = kvx::MakeRef<kvx::Orientation3DClass>();
  const auto o = racedemo::GroundAlignment(NormalOrientation({0, 0, 1}), tree);
  EXPECT_FLOAT_EQ(o->GetPitch(), 90);
  EXPECT_FLOAT_EQ(o->GetYaw(), 0);
  EXPECT_FLOAT_EQ(o->GetRoll(), 0);
}

TEST(GroundAlignment, SurfaceTiltOfTheNormal) {
  struct Case {
    float normalPitch, normalYaw, tiltPitch, tiltYaw;
  };
  // Up (pitch 180) is no tilt; the yaw turns the other way round the compass.
  for (const Case& c :
       {Case{180, 0, 90, 0}, Case{170, 90, 100, 270}, Case{160, 270, 110, 90}, Case{150, 180, 120, 180}}) {
    auto normal = kvx::MakeRef<kvx::Orientation3DClass>();
    normal->LetPitch(c.normalPitch);
    normal->LetYaw(c.normalYaw);
    const auto tilt = racedemo::SurfaceTilt(normal);
    EXPECT_FLOAT_EQ(tilt->GetPitch(), c.tiltPitch) << c.normalPitch << "," << c.normalYaw;
    EXPECT_FLOAT_EQ(tilt->GetYaw(), c.tiltYaw) << c.normalPitch << "," << c.normalYaw;
  }
}

TEST(TerrainRules, HeightsFromTheMapAndTexturesFromTheMeanHeight) {
  EXPECT_EQ(racedemo::TerrainHeight(0), 0);
  EXPECT_EQ(racedemo::TerrainHeight(1), 10);
  EXPECT_EQ(racedemo::TerrainHeight(255), 2550);
  struct Case {
    double mean;
    kvx::Long texture;
  };
  for (const Case& c :
       {Case{0, racedemo::kGrassTexture}, Case{499.99, racedemo::kGrassTexture}, Case{500, racedemo::kGrassTexture},
        Case{500.01, racedemo::kRockTexture}, Case{2550, racedemo::kRockTexture}})
    EXPECT_EQ(racedemo::TerrainTexture(c.mean), c.texture) << c.mean;
}
