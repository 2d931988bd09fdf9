// How the following camera may look: A and Z tilt it only within a range where the picture
// stays the right way up, and it never sinks into the ground (a bounce can swing it behind a
// car that stands below a slope).
#pragma once

#include "world/CameraClass.h"
#include "world/EnvironmentClass.h"

namespace racedemo {

// The camera's tilt relative to the car, degrees: 5 at the start, A lowers it (the view
// rises) and Z raises it (the view drops) by kCameraTiltStep a cycle, within these bounds.
// The car leans at most about 35 degrees on the map's slopes, so its camera then stays at
// least 15 degrees short of looking straight up or down, past which the picture would turn
// over.
constexpr float kCameraTiltStep = 5;
constexpr float kLowestCameraTilt = -40;
constexpr float kHighestCameraTilt = 50;
// How far above the ground under it the camera is kept at least.
constexpr float kCameraClearance = 20;

// Tilts the following camera by `steps` steps (negative: A), held within the bounds.
void TiltCamera(kvx::CameraClass& camera, int steps);
// Lifts the camera to kCameraClearance above the terrain under it when it is lower; true
// when it had to. What stands on the terrain (trees, cars) is not ground for this.
bool KeepCameraAboveGround(const kvx::EnvironmentClass& world, kvx::CameraClass& camera);

}  // namespace racedemo
