// The built-in driver: it presses the player's keys to drive the car round a circular
// track about the middle of the world, inside the basin where the trees grow.
#pragma once

#include "game/ControlKeys.h"

namespace racedemo {

struct CarState {
  double x = 0, y = 0;  // world position
  double yaw = 0;       // heading, degrees (0 north, 90 east)
};

class Autopilot {
 public:
  // The track: a circle about (centreX, centreY), driven clockwise as seen on the map.
  Autopilot(double centreX, double centreY, double radius) : cx_(centreX), cy_(centreY), radius_(radius) {}
  // The keys for this cycle: always forward, steering towards a point a little further
  // along the track than the car is, with Shift on the straighter stretches.
  ControlKeys Drive(const CarState& car) const;
  // The heading from the car to the point it aims at, degrees in [0, 360).
  double AimYaw(const CarState& car) const;

 private:
  double cx_, cy_, radius_;
};

}  // namespace racedemo
