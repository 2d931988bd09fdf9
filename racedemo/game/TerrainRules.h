// The rules the racing game builds its terrain by and lays things on the ground with.
#pragma once

#include "core/Types.h"
#include "geometry/Orientation3DClass.h"

namespace racedemo {

// The terrain: 21 x 21 shared vertices 2000 apart, heights ten times the map's red.
constexpr int kGridSide = 21;
constexpr int kCellSize = 2000;
constexpr kvx::Long kRockTexture = 1;
constexpr kvx::Long kGrassTexture = 2;
// Each vertex stands up to this far from its grid point along X and along Y (a random
// jitter), so the ground is sure to cover the world box only this far inside its sides.
constexpr int kVertexJitter = 250;
kvx::Single TerrainHeight(kvx::Long red);
// Rock above a mean height of 500, grass at 500 and below.
kvx::Long TerrainTexture(double meanHeight);
// Trees stand only where the ground is under 200.
constexpr kvx::Single kTreeLine = 200;

// The ground alignment. The ray reports the surface normal as an orientation (up reads as
// pitch 180); the orientation GetOrientationFlatAgainst expects is the surface's own tilt
// (level reads as pitch 90, the bearing the tilt is measured along as yaw), so the normal
// is turned into that tilt first: pitch 270 - normal pitch, yaw 360 - normal yaw. Fed the
// normal directly, a car on flat ground would stand on its nose, and on a slope the tilt
// would follow the sum of heading and slope bearing instead of their difference.
kvx::Ref<kvx::Orientation3DClass> SurfaceTilt(const kvx::Ref<kvx::Orientation3DClass>& normal);
// How something heading as `heading` lies on ground whose normal is `normal`.
kvx::Ref<kvx::Orientation3DClass> GroundAlignment(const kvx::Ref<kvx::Orientation3DClass>& normal,
                                                  const kvx::Ref<kvx::Orientation3DClass>& heading);

}  // namespace racedemo
