// Drives that once lost the car or the view: past the world's edge (the car fell for ever),
// the camera tilted over (the picture turned upside down) or sunk into a slope, and the
// built-in driver riding up trees on its track.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "game/CameraRules.h"
#include "game/InitModule.h"
#include "game/MainModule.h"
#include "game/TerrainRules.h"
#include "game/WorldBoundaries.h"
#include "geometry/RectClass.h"
#include "world/IntersectionDetailsClass.h"

using racedemo::ControlKeys;
using racedemo::Game;
using racedemo::GameOptions;

namespace {

GameOptions Headless(float seed) {
  GameOptions o;
  o.headless = true;
  o.seed = seed;
  o.dataFolder = RACEDEMO_DATA_DIR;
  return o;
}

struct Started {
  std::ostringstream out;
  Game game;
  explicit Started(GameOptions o) : game(std::move(o), out) { game.Start(); }
};

void Hold(const Game& g, std::initializer_list<racedemo::VirtualKey> keys, bool down) {
  for (auto k : keys) g.Engine()->DeviceGroup->Keyboard->LetKeyState(k, kvx::ToBoolean(down));
}

// The terrain's height under (x, y), trees and cars not counted; NaN where there is none.
double TerrainUnder(const Game& g, double x, double y, const kvx::Ref<kvx::EntityInstanceClass>& hidden = {}) {
  const auto ray = racedemo::CastRayDown(*g.World(), static_cast<float>(x), static_cast<float>(y), hidden);
  const auto& hit = ray->Intersected;
  if (!hit->IntersectsAnything || hit->EntityIntersected) return std::nan("");
  return hit->IntersectionPoint->Z;
}

}  // namespace

TEST(WorldBox, TheCarTurnsBackAtEverySide) {
  struct Case {
    const char* side;
    float x, y, yaw;  // where the car is set down, heading for the side
  };
  // In the valleys that leave the basin, so the drive is not held up by the hills first,
  // and straight at each side from near it.
  const Case cases[] = {
      {"east", 38500, 20000, 90},
      {"west", 1500, 20000, 270},
      {"north", 20000, 1500, 0},
      {"south", 20000, 38500, 180},
      {"north-west corner", 1500, 1500, 315},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    Started s(Headless(8));
    Game& g = s.game;
    const auto car = g.World()->Entity(1);
    const auto body = car->Body.Get();
    const kvx::Ref<kvx::RectClass> box = g.World()->EnvironmentBoundaries.Get();
    body->Position->SetProperties(c.x, c.y, 3000);
    body->StopBody();
    body->Orientation->SetProperties(90, c.yaw, 0);
    Hold(g, {racedemo::VK_UP, racedemo::VK_SHIFT}, true);
    double nearest = 1e9;
    for (int i = 0; i < 400; ++i) {
      ASSERT_TRUE(g.Cycle());
      const double x = body->Position->X, y = body->Position->Y;
      // Its box stays inside the world's, with ground under it all the way.
      ASSERT_GE(x - 40, box->Left.Value()) << "cycle " << i;
      ASSERT_LE(x + 40, box->Right.Value()) << "cycle " << i;
      ASSERT_GE(y - 40, box->Top.Value()) << "cycle " << i;
      ASSERT_LE(y + 40, box->Bottom.Value()) << "cycle " << i;
      ASSERT_FALSE(std::isnan(TerrainUnder(g, x, y, car))) << "no ground under the car at cycle " << i;
      nearest = std::min({nearest, x - box->Left.Value(), box->Right.Value() - x, y - box->Top.Value(),
                          box->Bottom.Value() - y});
    }
    EXPECT_LT(nearest, racedemo::kVertexJitter + 41);  // it did reach the side
    Hold(g, {racedemo::VK_UP, racedemo::VK_SHIFT}, false);
    for (int i = 0; i < 100; ++i) g.Cycle();
    EXPECT_LT(body->Position->Z - car->Properties->Property(2).ToSingle(), 1);  // on the ground, not falling
    EXPECT_GT(body->Position->Z, -1);
    EXPECT_EQ(g.World()->ActiveEntityInstancesGroup->Count, 76);  // no wall was added
  }
}

TEST(WorldBox, SpeedAcrossTheSideTurnsBack) {
  Started s(Headless(8));
  Game& g = s.game;
  const auto car = g.World()->Entity(1);
  struct Case {
    float x, y, vx, vy;
    float heldX, heldY, afterVx, afterVy;
  };
  // Held kVertexJitter plus the car's half width (40) inside; only the crossing speed turns.
  const float low = racedemo::kVertexJitter + 40, high = 40000 - low;
  const Case cases[] = {
      {-500, 20000, -30, 5, low, 20000, 30, 5},
      {41000, 20000, 30, -5, high, 20000, -30, -5},
      {20000, 100, 7, -20, 20000, low, 7, 20},
      {20000, 39900, 7, 20, 20000, high, 7, -20},
      {100, 39990, -3, 9, low, high, 3, -9},
      {20000, 20000, -30, 30, 20000, 20000, -30, 30},  // inside: untouched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    car->Body->Position->SetProperties(c.x, c.y, 100);
    car->Body->InertiaVector->SetProperties(c.vx, c.vy, 0, 0, 0, 0);
    const bool held = racedemo::HoldInsideWorld(*g.World(), *car);
    EXPECT_EQ(held, c.heldX != c.x || c.heldY != c.y);
    EXPECT_FLOAT_EQ(car->Body->Position->X, c.heldX);
    EXPECT_FLOAT_EQ(car->Body->Position->Y, c.heldY);
    EXPECT_FLOAT_EQ(car->Body->InertiaVector->X, c.afterVx);
    EXPECT_FLOAT_EQ(car->Body->InertiaVector->Y, c.afterVy);
  }
}

TEST(Camera, TiltStaysTheRightWayUpAndTheViewAboveGround) {
  struct Case {
    const char* what;
    float seed;
    std::initializer_list<racedemo::VirtualKey> keys;
    bool autopilot;
    int cycles;
  };
  using namespace racedemo;
  const Case cases[] = {
      {"A held", 4, {VK_A}, false, 60},
      {"Z held", 4, {VK_Z}, false, 60},
      {"A held while driving up the hills", 4, {VK_A, VK_UP, VK_SHIFT}, false, 400},
      {"Z held while reversing", 4, {VK_Z, VK_DOWN, VK_SHIFT}, false, 400},
      {"the driver's laps", 12345, {}, true, 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameOptions o = Headless(c.seed);
    o.autopilot = c.autopilot;
    Started s(o);
    Game& g = s.game;
    const auto camera = FollowingCamera(g.World());
    Hold(g, c.keys, true);
    double lowestTilt = 360, highestTilt = -360;
    for (int i = 0; i < c.cycles; ++i) {
      ASSERT_TRUE(g.Cycle());
      float tilt = camera->FollowRelativeOrientation->GetPitch();
      if (tilt > 180) tilt -= 360;
      lowestTilt = std::min<double>(lowestTilt, tilt), highestTilt = std::max<double>(highestTilt, tilt);
      // Looking neither past straight up (pitch 0) nor past straight down (180).
      const float pitch = camera->Body->Orientation->GetPitch();
      ASSERT_GT(pitch, 0) << "cycle " << i;
      ASSERT_LT(pitch, 180) << "cycle " << i;
      const auto& eye = camera->Body->Position;
      const double ground = TerrainUnder(g, eye->X, eye->Y);
      if (!std::isnan(ground)) {
        ASSERT_GE(eye->Z, ground + kCameraClearance - 0.01) << "cycle " << i;
      }
    }
    EXPECT_GE(lowestTilt, kLowestCameraTilt);
    EXPECT_LE(highestTilt, kHighestCameraTilt);
  }
}

TEST(Camera, TiltStepsStopAtTheirBounds) {
  Started s(Headless(4));
  const auto camera = racedemo::FollowingCamera(s.game.World());
  auto tilt = [&] {
    const float p = camera->FollowRelativeOrientation->GetPitch();
    return p > 180 ? p - 360 : p;
  };
  EXPECT_FLOAT_EQ(tilt(), 5);
  racedemo::TiltCamera(*camera, -1);
  racedemo::TiltCamera(*camera, -1);
  EXPECT_FLOAT_EQ(tilt(), -5);
  for (int i = 0; i < 30; ++i) racedemo::TiltCamera(*camera, -1);
  EXPECT_FLOAT_EQ(tilt(), racedemo::kLowestCameraTilt);
  for (int i = 0; i < 30; ++i) racedemo::TiltCamera(*camera, 1);
  EXPECT_FLOAT_EQ(tilt(), racedemo::kHighestCameraTilt);
}

TEST(Driver, KeepsOffTheTreesOnEverySeed) {
  // Seeds whose tracks the driver once rode up trees on (7 lap after lap, 4, 5, 10, 12345)
  // and others; on each it drives laps without touching one.
  for (const float seed : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 7.0f, 10.0f, 11.0f, 12.0f, 42.0f, 12345.0f}) {
    SCOPED_TRACE(seed);
    GameOptions o = Headless(seed);
    o.autopilot = true;
    o.frames = 2000;
    Started s(o);
    Game& g = s.game;
    const auto car = g.World()->Entity(1);
    int hits = 0;
    kvx::Subscription watch = car->CollidedWithEntity.Subscribe([&](const kvx::Ref<kvx::EntityInstanceClass>&) { ++hits; });
    double travelled = 0, lastX = car->Body->Position->X, lastY = car->Body->Position->Y;
    while (g.Cycle()) {
      travelled += std::hypot(car->Body->Position->X - lastX, car->Body->Position->Y - lastY);
      lastX = car->Body->Position->X, lastY = car->Body->Position->Y;
    }
    EXPECT_EQ(hits, 0);
    EXPECT_GT(travelled, 2 * 37700);  // two laps and more of the 6000-unit circle
    watch.Reset();
  }
}
