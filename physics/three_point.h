// The static loads of three supports under a weight: the shares of the
// weight that three vertical supports at horizontal positions (x, z) carry so
// that the weight at (0, 0) stands still on them.
#pragma once

#include <array>
#include <optional>

#include "physics/vec3.h"

namespace physics {

// The shares (summing to 1) for supports at the points' x and z, y ignored;
// none when the three lie on one line (no unique solution). A negative share
// means the weight's point lies outside the triangle: that support would have
// to pull.
std::optional<std::array<double, 3>> ThreePointShares(const std::array<Vec3, 3>& points);

}  // namespace physics
