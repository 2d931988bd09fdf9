// The built-in driver: it presses the player's keys to drive the car round a circular
// track about the middle of the world, inside the basin where the trees grow, and steers
// round what stands in its way (trees, another car).
#pragma once

#include <span>

#include "game/ControlKeys.h"

namespace racedemo {

struct CarState {
  double x = 0, y = 0;  // world position
  double yaw = 0;       // heading, degrees (0 north, 90 east)
};

// Something to keep off: its place on the map.
struct Obstacle {
  double x = 0, y = 0;
};

class Autopilot {
 public:
  // How far ahead the driver looks for obstacles, and how far to the side of its path it
  // keeps them: the car and a tree touch when their centres come within 80 of each other
  // along both axes, and a car passing a tree closer than that rides up its canopy.
  static constexpr double kLookOut = 1200;
  static constexpr double kClearance = 220;

  // The track: a circle about (centreX, centreY), driven clockwise as seen on the map.
  Autopilot(double centreX, double centreY, double radius) : cx_(centreX), cy_(centreY), radius_(radius) {}
  // The keys for this cycle: always forward, steering towards a point a little further
  // along the track than the car is, or past the side of the nearest obstacle in its path,
  // with Shift on the straighter stretches and none while passing an obstacle.
  ControlKeys Drive(const CarState& car, std::span<const Obstacle> obstacles = {}) const;
  // The heading from the car to the point on the track it aims at, degrees in [0, 360).
  double AimYaw(const CarState& car) const;
  // The heading it steers for instead when an obstacle is in its path: towards a point
  // kClearance to the side of the nearest one; `aim` when the way is clear.
  static double AvoidingYaw(const CarState& car, double aim, std::span<const Obstacle> obstacles);

 private:
  double cx_, cy_, radius_;
};

}  // namespace racedemo
