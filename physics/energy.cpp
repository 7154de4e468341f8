/*
 * Computes a craft's energy at one state, rebuilding the contact springs from its current mass,
 * tanks included.
 */
#include "physics/energy.h"

#include "physics/contact.h"

namespace physics {

Energy EnergyOf(const Craft& craft, const World& world, const State& state) {
  const double m = MassOf(craft);
  Energy e;
  e.kinetic = m * Dot(state.velocity, state.velocity) / 2;
  e.rotational = m * Dot(state.omega, Scale(craft.pmi, state.omega)) / 2;
  e.potential = m * world.gravity * state.position.y;
  const Springs springs = SpringsFor(m, craft.pmi, craft.touchdown);
  const std::array<double, 3> heights = PointHeights(craft.touchdown, state);
  for (int i = 0; i < 3; ++i) {
    // Squaring drops the height's sign: -0.05 m at 1000 N/m stores 1.25 J.
    if (heights[i] < 0) e.spring += springs.stiffness[i] * heights[i] * heights[i] / 2;
  }
  return e;
}

}  // namespace physics
