// The vessel at rest on its touchdown points: its static equilibrium, the
// rule by which a craft in contact is at rest, and the lift onto new points.
//
// Rest. A craft is at rest (State::resting) while all three points are in
// the ground, it does not move (velocity and angular velocity exactly 0),
// and the forces on it keep it so:
//   - the tangential force and the turn about the vertical that the thrust
//     asks of the ground lie within static friction at every point (the
//     horizontal force shared by the loads, the turn by the loads times the
//     points' horizontal distances);
//   - the change of the loads that balances the weight, the thrust and the
//     springs at the pose is at most kRestLoadTolerance of the weight at
//     every point (the beacon's 0.1 N on Ostrel, a tank filling: the springs
//     follow the mass, so that a change of mass alone changes nothing).
// A frame at rest moves nothing (exactly), draws the propellant and reports
// the balancing loads. A craft in contact whose speed falls below kRestSpeed
// at every point, and for which the rule holds, comes to rest.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "physics/contact.h"
#include "physics/craft.h"
#include "physics/step.h"

namespace physics {

inline constexpr double kRestLoadTolerance = 1e-3;  // of the weight, per point
inline constexpr double kRestSpeed = 1e-3;          // m/s, at every point

// The static equilibrium on the touchdown points at the horizontal place
// (x, z): the craft tilted so that its points lie level (heading 0 in that
// pose), each point sunk as its spring carries its share, then Newton's
// method (damped) on height, pitch and bank where the springs' shares were
// floored, checked for convergence. At rest, State::resting set. Nothing,
// with *why saying so, for a craft that cannot stand (stance.h) or whose
// equilibrium was not found. Without gravity the points just touch (not at
// rest: nothing holds the craft down).
std::optional<State> RestingState(const Craft& craft, const World& world, double x = 0,
                                  double z = 0, std::string* why = nullptr);

// Whether a craft that does not move stays at rest under the thrust (force
// and torque about the centre of mass, vessel frame) at `state` (see above),
// and the loads that then hold it.
struct Hold {
  bool holds = false;
  std::array<double, 3> load{};
};
// `stiffness`: the springs' (N/m), as Springs::stiffness.
Hold HoldsAtRest(const std::array<double, 3>& stiffness, const std::array<Vec3, 3>& points,
                 Friction friction, double mass, double gravity, Vec3 thrust, Vec3 thrust_torque,
                 const State& state);

// A frame of a craft at rest (Step's first resort) when the rule holds
// throughout it (no tank runs dry within it) and the host keeps the craft's
// spring shape: the thrust's sum, the rule, the propellant drawn, the report.
// False, changing nothing, otherwise (Step's general path then decides).
bool StepAtRest(const Craft& craft, const World& world, const State& state, double dt,
                StepReport& report);

// When the touchdown points change under the craft, raises it (straight up,
// its motion kept) by as much as the new points reach deeper into the ground
// than the old ones did, so that the springs do not throw it: lowering the
// gear on the ground moves Ostrel's points 4.5 m down. Returns the height
// raised, m (0 when nothing reached deeper).
double LiftOntoPoints(State& state, const std::array<Vec3, 3>& before,
                      const std::array<Vec3, 3>& after);

}  // namespace physics
