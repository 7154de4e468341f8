// Ground contact: a spring and a damper under each touchdown point, and
// Coulomb friction where the point touches the flat ground (y = 0).
//
// Springs. The vessel's weight under standard gravity is shared among the
// three points by their static three-point solution in the level pose (the
// craft tilted so that its points lie level, stance.h), and each point's
// spring is sized so that its share compresses it by kRestCompression: the
// craft then rests in that pose, every point 5 cm in the ground (times the
// world's gravity over standard gravity), with loads equal to the static
// solution. Shares below kShareFloor (a centre of mass near an edge or
// outside the triangle) are raised to it, so that no spring is too soft to
// carry a load; the rest is then solved by Newton's method (rest.h).
//
// Dampers. In proportion to the springs, so that each mode's damping ratio is
// the heave's times the mode's rate over the heave's: the heave is critical,
// raised so that the slowest of pitch and bank is critical too (a craft with
// lever arms short against its radius of gyration), and lowered so that the
// fastest mode's ratio stays at most kMaxDampingRatio (a craft with small
// moments, whose rotation on the springs is fast). Normal forces act along
// world y and never pull (clamped at 0).
//
// Sub-step. The contact's fastest rate is that of its fastest mode (the
// larger root of its characteristic equation, its damping included); a
// contact sub-step is at most kContactStep and at most kRateStep over that
// rate, well inside the classical Runge-Kutta scheme's stability (2.8). A
// craft that would need a sub-step below kMinContactStep cannot fly.
//
// Friction. Coulomb friction with the longitudinal coefficient along the
// vessel's z and the lateral one along its x (both laid flat). Over each
// contact sub-step it is the impulse at each point in the ground, at most the
// coefficient times the point's load times the sub-step, that removes the
// points' sliding at the sub-step's end: all points at once where that lies
// within every point's limit (static friction: the points do not slide),
// else by sweeps over the points (projected Gauss-Seidel) with the kinetic
// impulse against the sliding of those beyond it, each sweep taking energy.
// The sub-step is then integrated again with that impulse as a constant
// force and torque (step.cpp), so that a craft held by static friction does
// not creep by half its acceleration times the sub-step squared, and where
// every point sticks the craft is moved level so that its points' mean place
// on the ground stays (what pitch and bank moved them by: a move along the
// flat ground changes no force and no energy); friction needs no sub-step of
// its own.
#pragma once

#include <array>

#include "physics/craft.h"
#include "physics/quaternion.h"
#include "physics/vec3.h"

namespace physics {

inline constexpr double kRestCompression = 0.05;  // m, under standard gravity
inline constexpr double kShareFloor = 0.05;       // of the weight, per point
inline constexpr double kMaxDampingRatio = 2;     // of the fastest contact mode
inline constexpr double kContactStep = 0.01;      // s, the longest contact sub-step
inline constexpr double kRateStep = 1;            // the sub-step times the fastest rate
inline constexpr double kMinContactStep = 1e-4;   // s, the sub-step floor

struct Springs {
  std::array<double, 3> stiffness{};  // N/m
  std::array<double, 3> damping{};    // N s/m
  double rate = 0;                    // the fastest mode's rate, 1/s
  double step = kContactStep;         // the contact sub-step, s
};

// What of the springs depends only on the touchdown points and the moments
// (the springs and dampers are this times the mass): a host keeps it while
// they stay (Craft::shape), so that a frame need not find the stance again.
struct SpringShape {
  std::array<double, 3> share{};  // of the weight, each at least kShareFloor
  double ratio = 1;               // the heave's damping ratio
  double rate = 0;                // the fastest mode's rate, 1/s
  double step = kContactStep;     // the contact sub-step, s
};
SpringShape ShapeOf(Vec3 pmi, const std::array<Vec3, 3>& points);
Springs SpringsOf(const SpringShape& shape, double mass);

// The springs and dampers for a vessel of this mass and inertia on these
// touchdown points: SpringsOf(ShapeOf(pmi, points), mass).
Springs SpringsFor(double mass, Vec3 pmi, const std::array<Vec3, 3>& points);

// The springs' and dampers' push on the vessel at a state: each point of the
// mask `active` (bit i for point i) that is in the ground.
struct ContactForces {
  Vec3 force;                    // world frame, N
  Vec3 torque;                   // about the centre of mass, vessel frame, N m
  std::array<double, 3> load{};  // normal force at each point, N
};

ContactForces ContactAt(const Springs& springs, const std::array<Vec3, 3>& points,
                        const State& state, const Mat3& rotation, unsigned active = 7);

// The height of each point above the ground (negative: in the ground).
std::array<double, 3> PointHeights(const std::array<Vec3, 3>& points, const State& state);
// The points in the ground, bit i for point i.
unsigned InGround(const std::array<Vec3, 3>& points, const State& state);
bool Touching(const std::array<Vec3, 3>& points, const State& state);

// The vessel's friction directions on the ground: its z and x axes laid flat.
struct GroundAxes {
  Vec3 ahead;
  Vec3 side;
};
GroundAxes GroundAxesOf(const Mat3& rotation);

// Friction over a sub-step of h seconds at the points' loads, for a craft
// that would end the sub-step at `state` without it (mass in kg, pmi the
// moments over the mass): the impulse, world frame, and its angular impulse
// about the centre of mass, vessel frame, that stop the points' sliding or,
// beyond the limit, oppose it with the kinetic force.
struct FrictionImpulse {
  Vec3 impulse;        // N s
  Vec3 angular;        // N m s
  bool stuck = false;  // every point in the ground held by static friction
};
FrictionImpulse FrictionOver(double mass, Vec3 pmi, const std::array<Vec3, 3>& points,
                             Friction friction, const std::array<double, 3>& load, double h,
                             const State& state);

}  // namespace physics
