/*
 * Lifts a state by the increase in its deepest penetration between two sets of points.
 */
#include <algorithm>

#include "physics/contact.h"
#include "physics/rest.h"

namespace physics {

namespace {

double Depth(const std::array<Vec3, 3>& points, const State& state) {
  const std::array<double, 3> h = PointHeights(points, state);
  // The 0.0 makes points above the ground count as depth 0, never negative.
  return -std::min({h[0], h[1], h[2], 0.0});
}

}  // namespace

double LiftOntoPoints(State& state, const std::array<Vec3, 3>& before,
                      const std::array<Vec3, 3>& after) {
  const double rise = Depth(after, state) - Depth(before, state);
  if (rise <= 0) return 0;
  state.position.y += rise;
  return rise;
}

}  // namespace physics
