// What the physics model is given about one vessel for a step, and the
// vessel's motion that a step advances.
//
// Plain values and views of the host's own arrays: the model keeps nothing
// between steps but the State the caller holds, so the same inputs and state
// always give the same step, bit for bit.
#pragma once

#include <array>
#include <span>

#include "physics/quaternion.h"
#include "physics/vec3.h"

namespace physics {

// Standard gravity, m/s²: the world's default, and the reference the
// touchdown springs are sized by whatever the world's gravity.
inline constexpr double kStandardGravity = 9.80665;

// One thruster as defined. Its force at level 1 is max_thrust along dir (a
// unit vector, the direction of the force on the vessel) at pos; it draws
// thrust / isp kg/s (isp being the exhaust speed, m/s) from tank `tank`, an
// index into Craft::tank_mass. A thruster without a tank (-1), with an empty
// tank or with isp <= 0 gives no thrust.
struct Thruster {
  Vec3 pos;
  Vec3 dir;
  double max_thrust = 0;
  double isp = 0;
  int tank = -1;
};

// Surface friction coefficients: longitudinal along the vessel's z, lateral
// along its x.
struct Friction {
  double longitudinal = 0;
  double lateral = 0;
};

// The vessel for one step: its definition as last set, its thruster levels
// and its tank masses, which the step draws propellant from. Every number
// within its range (ranges.h): the host checks them before a step.
struct SpringShape;

struct Craft {
  double empty_mass = 0;  // kg
  Vec3 pmi;               // principal moments over the mass, m²
  std::span<const Thruster> thrusters;
  std::span<const double> levels;   // per thruster, 0 to 1
  std::span<double> tank_mass;      // kg, per tank
  std::array<Vec3, 3> touchdown{};  // the touchdown points, vessel frame
  Friction friction;
  // ShapeOf(pmi, touchdown) (contact.h) kept by the host, or null: the step
  // finds it.
  const SpringShape* shape = nullptr;
};

struct World {
  double gravity = kStandardGravity;  // m/s², downwards along world y
};

// The motion of the centre of mass and about it. Position and velocity in
// the world frame (flat ground at y = 0), attitude from the vessel frame to
// the world frame, angular velocity in the vessel frame (rad/s). `resting`:
// the craft is at rest on its three points (rest.h), its motion held still.
struct State {
  Vec3 position;
  Vec3 velocity;
  Quat attitude;
  Vec3 omega;
  bool resting = false;
};

// The vessel's mass: empty mass plus every tank.
double MassOf(const Craft& craft);

}  // namespace physics
