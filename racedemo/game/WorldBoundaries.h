// The world box holds the cars: a car that would leave it through a side is set back inside
// and its speed across that side reversed, as a bounce off a tree reverses it, so a drive
// past the edge of the map turns round instead of falling for ever into the dark. No wall
// entity is made: a drive that never reaches a side is the same cycle for cycle as without
// the box.
//
// "Inside" leaves room for the terrain's edge: its outer vertices stand up to
// kVertexJitter inside or outside the box's sides, so the car's own box is kept that far in,
// where there is always ground under it. The ceiling holds the car's top below it; the ground
// is the car's floor (the ground probe keeps it there).
#pragma once

#include "world/EntityInstanceClass.h"
#include "world/EnvironmentClass.h"

namespace racedemo {

// True when the entity had to be held inside (it was outside before).
bool HoldInsideWorld(const kvx::EnvironmentClass& world, kvx::EntityInstanceClass& entity);

}  // namespace racedemo
