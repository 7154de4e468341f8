// The vessel at rest on its touchdown points, and lifted onto new ones.
#pragma once

#include <array>

#include "physics/craft.h"

namespace physics {

// The static equilibrium on the touchdown points at the horizontal place
// (x, z) with heading 0: height, pitch and bank such that the springs carry
// the weight without a torque, found by Newton's method from upright (where
// the points lie level, as Ostrel's do, upright is already the answer). At
// rest: no velocity, no rotation. Without gravity the points just touch.
State RestingState(const Craft& craft, const World& world, double x = 0, double z = 0);

// When the touchdown points change under the craft, raises it (straight up,
// its motion kept) by as much as the new points reach deeper into the ground
// than the old ones did, so that the springs do not throw it: lowering the
// gear on the ground moves Ostrel's points 4.5 m down. Returns the height
// raised, m (0 when nothing reached deeper).
double LiftOntoPoints(State& state, const std::array<Vec3, 3>& before,
                      const std::array<Vec3, 3>& after);

}  // namespace physics
