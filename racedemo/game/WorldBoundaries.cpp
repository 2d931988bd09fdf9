#include "game/WorldBoundaries.h"

#include <cmath>

#include "game/TerrainRules.h"
#include "geometry/RectClass.h"
#include "geometry/Vector3DClass.h"

namespace racedemo {

namespace {

// Holds one coordinate within [low, high]; the speed along it turns back inwards.
bool Hold(kvx::Single& at, kvx::Single& speed, double low, double high) {
  if (at < low) {
    at = static_cast<kvx::Single>(low);
    if (speed < 0) speed = -speed;
    return true;
  }
  if (at > high) {
    at = static_cast<kvx::Single>(high);
    if (speed > 0) speed = -speed;
    return true;
  }
  return false;
}

}  // namespace

bool HoldInsideWorld(const kvx::EnvironmentClass& world, kvx::EntityInstanceClass& entity) {
  const kvx::RectClass& box = *world.EnvironmentBoundaries;
  kvx::BodyClass& body = *entity.Body;
  const kvx::RectClass& own = *body.BodyRect;
  kvx::Point3DClass& at = *body.Position;
  kvx::Vector3DClass& speed = *body.InertiaVector;
  const double edge = kVertexJitter;
  bool held = Hold(at.X, speed.X, box.Left.Value() + edge - own.Left.Value(), box.Right.Value() - edge - own.Right.Value());
  held = Hold(at.Y, speed.Y, box.Top.Value() + edge - own.Top.Value(), box.Bottom.Value() - edge - own.Bottom.Value()) || held;
  // Only the top: the ground is the car's floor, and the terrain's lowest ground lies a
  // rounding error below the box's floor.
  held = Hold(at.Z, speed.Z, -HUGE_VAL, box.Ceiling.Value() - own.Ceiling.Value()) || held;
  return held;
}

}  // namespace racedemo
