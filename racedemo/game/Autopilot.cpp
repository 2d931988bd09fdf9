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
constexpr double kBrakingDistance = 600;

double Wrap360(double a) {
  a = std::fmod(a, 360);
  return a < 0 ? a + 360 : a;
}

double YawTowards(double fromX, double fromY, double toX, double toY) {
  return Wrap360(std::atan2(toX - fromX, -(toY - fromY)) / kDegree);
}
}  // namespace

double Autopilot::AimYaw(const CarState& car) const {
  // Angles about the centre measured like headings: 0 north (-Y), 90 east (+X).
  const double around = std::atan2(car.x - cx_, -(car.y - cy_)) / kDegree;
  const double aim = (around + kLookAhead) * kDegree;
  return YawTowards(car.x, car.y, cx_ + radius_ * std::sin(aim), cy_ - radius_ * std::cos(aim));
}

namespace {

// The nearest obstacle within kClearance of the line from the car along `yaw`, and how far
// along the line it is; kLookOut when the line is clear that far.
double ClearAhead(const CarState& car, double yaw, std::span<const Obstacle> obstacles, const Obstacle** first) {
  const double fx = std::sin(yaw * kDegree), fy = -std::cos(yaw * kDegree);
  double nearest = Autopilot::kLookOut;
  for (const Obstacle& o : obstacles) {
    const double dx = o.x - car.x, dy = o.y - car.y;
    const double along = dx * fx + dy * fy;
    const double side = dx * -fy + dy * fx;
    if (along > 0 && along < nearest && std::fabs(side) < Autopilot::kClearance) nearest = along, *first = &o;
  }
  return nearest;
}

double TurnBetween(double from, double to) {
  double turn = Wrap360(to - from);
  return turn > 180 ? turn - 360 : turn;
}

}  // namespace

double Autopilot::AvoidingYaw(const CarState& car, double aim, std::span<const Obstacle> obstacles) {
  // The way it wants to go, and the way it is going: turning takes the car along a curve
  // between the two, so what stands close ahead on its heading is in the way too.
  const Obstacle *onAim = nullptr, *onHeading = nullptr;
  const double aimClear = ClearAhead(car, aim, obstacles, &onAim);
  const double headingClear = ClearAhead(car, car.yaw, obstacles, &onHeading);
  if (aimClear >= kLookOut && headingClear >= kLookOut / 2) return aim;
  const Obstacle* blocking = aimClear <= headingClear ? onAim : onHeading;
  // Past one side of what blocks the way or the other: the side whose line is clear the
  // farthest, and of two clear ones the nearer turn from where the car is heading.
  double best = aim, bestClear = -1, bestTurn = 360;
  const double towards = YawTowards(car.x, car.y, blocking->x, blocking->y);
  const double distance = std::hypot(blocking->x - car.x, blocking->y - car.y);
  // The angle that passes kClearance beside it (straight aside once that close).
  const double aside = distance > 2 * kClearance ? std::asin(2 * kClearance / distance) / kDegree : 90;
  for (const double side : {-1.0, 1.0}) {
    const double yaw = Wrap360(towards + side * aside);
    const Obstacle* next = nullptr;
    const double clear = ClearAhead(car, yaw, obstacles, &next);
    const double turn = std::fabs(TurnBetween(car.yaw, yaw));
    if (clear > bestClear + 1e-9 || (clear >= bestClear - 1e-9 && turn < bestTurn)) best = yaw, bestClear = clear, bestTurn = turn;
  }
  return best;
}

ControlKeys Autopilot::Drive(const CarState& car, std::span<const Obstacle> obstacles) const {
  const double aim = AimYaw(car);
  const double heading = AvoidingYaw(car, aim, obstacles);
  double turn = Wrap360(heading - car.yaw);
  if (turn > 180) turn -= 360;
  ControlKeys keys;
  // Close to something on its heading and not yet turned away: off the throttle, so the
  // ground's drag slows the car and its turn gets tighter.
  const Obstacle* ahead = nullptr;
  const bool braking = ClearAhead(car, car.yaw, obstacles, &ahead) < kBrakingDistance && std::fabs(turn) > kDeadBand;
  keys.Set(VK_UP, !braking);
  keys.Set(VK_RIGHT, turn > kDeadBand);
  keys.Set(VK_LEFT, turn < -kDeadBand);
  keys.Set(VK_SHIFT, heading == aim && std::fabs(turn) < kCruiseBand);
  return keys;
}

}  // namespace racedemo
