// Ground contact: a spring and a damper under each touchdown point, and
// Coulomb friction where the point touches the flat ground (y = 0).
//
// Springs. The vessel's weight under standard gravity is shared among the
// three points by their static three-point solution (three_point.h), and each
// point's spring is sized so that its share compresses it by
// kRestCompression: the craft then rests level, every point 5 cm in the
// ground, with loads equal to the static solution. Shares below kShareFloor
// (a centre of mass near an edge or outside the triangle, or points on one
// line) are raised to it, so that no spring is too soft to carry a load.
//
// Dampers. In proportion to the springs, with a damping ratio of at least 1
// for the heave and for the pitch and bank modes on the springs' lever arms:
// the craft settles without bouncing (critically damped in heave, more in
// rotation where the points' lever arms are long against the radius of
// gyration, raised to critical where they are short).
//
// Normal forces act along world y and never pull (clamped at 0).
//
// Friction. Coulomb friction opposes the point's sliding velocity, with the
// longitudinal coefficient along the vessel's z and the lateral one along its
// x (both laid flat on the ground). Below kFrictionSpeed the force falls
// linearly to 0 with the sliding speed (a viscous regularisation): the exact
// Coulomb law would be stiff at rest. A craft then creeps under a small
// sideways push (the beacon's 0.1 N moves Ostrel some 1e-6 m/s), and a slide
// stops some kFrictionSpeed² / (2 mu g) later than the exact law says (7 mm
// at mu 0.07).
#pragma once

#include <array>

#include "physics/craft.h"
#include "physics/quaternion.h"
#include "physics/vec3.h"

namespace physics {

inline constexpr double kRestCompression = 0.05;  // m, under standard gravity
inline constexpr double kShareFloor = 0.05;       // of the weight, per point
inline constexpr double kFrictionSpeed = 0.1;     // m/s

struct Springs {
  std::array<double, 3> stiffness{};  // N/m
  std::array<double, 3> damping{};    // N s/m
};

// The springs and dampers for a vessel of this mass and inertia on these
// touchdown points.
Springs SpringsFor(double mass, Vec3 pmi, const std::array<Vec3, 3>& points);

// The contact's pull on the vessel at a state.
struct ContactForces {
  Vec3 force;                    // world frame, N
  Vec3 torque;                   // about the centre of mass, vessel frame, N m
  std::array<double, 3> load{};  // normal force at each point, N
};

ContactForces ContactAt(const Springs& springs, const std::array<Vec3, 3>& points,
                        Friction friction, const State& state, const Mat3& rotation);

// The height of each point above the ground (negative: in the ground).
std::array<double, 3> PointHeights(const std::array<Vec3, 3>& points, const State& state);
bool Touching(const std::array<Vec3, 3>& points, const State& state);

}  // namespace physics
