#include "game/Autopilot.h"

#include <cmath>
#include <numbers>

namespace racedemo {

namespace {
constexpr double kDegree = std::numbers::pi / 180;
// How far along the track the driver looks, and how far off it lets the heading be before
// it steers: the steering turns the car about 4 degrees a cycle, so a smaller band would
// make it weave.
constexpr double kLookAhead = 25;
constexpr double kDeadBand = 3;
constexpr double kCruiseBand = 12;

double Wrap360(double a) {
  a = std::fmod(a, 360);
  return a < 0 ? a + 360 : a;
}
}  // namespace

double Autopilot::AimYaw(const CarState& car) const {
  // Angles about the centre measured like headings: 0 north (-Y), 90 east (+X).
  const double around = std::atan2(car.x - cx_, -(car.y - cy_)) / kDegree;
  const double aim = (around + kLookAhead) * kDegree;
  const double tx = cx_ + radius_ * std::sin(aim), ty = cy_ - radius_ * std::cos(aim);
  return Wrap360(std::atan2(tx - car.x, -(ty - car.y)) / kDegree);
}

ControlKeys Autopilot::Drive(const CarState& car) const {
  double turn = Wrap360(AimYaw(car) - car.yaw);
  if (turn > 180) turn -= 360;
  ControlKeys keys;
  keys.Set(VK_UP, true);
  keys.Set(VK_RIGHT, turn > kDeadBand);
  keys.Set(VK_LEFT, turn < -kDeadBand);
  keys.Set(VK_SHIFT, std::fabs(turn) < kCruiseBand);
  return keys;
}

}  // namespace racedemo
