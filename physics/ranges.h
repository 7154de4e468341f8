// The ranges of every number the flight physics takes: from a script, from a
// scenario's motion items and from the module's definition and state. One
// table, in the order of docs/physics.md's table of the same rows, that other
// components iterate (a definition's checks, a contract's tables) as well as
// the physics mode's own checks.
//
// Every bound is inclusive, and a number outside its range (or not a number)
// is refused where it is read. Inside the ranges the physics stays finite: a
// frame's sub-steps are bounded (kMaxFrame over at least kMinContactStep, see
// step.h), and the motion it computes is checked against the motion's rows
// after every frame.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace physics {

enum class Quantity {
  Gravity,              // world, script
  FrameStep,            // script
  Level,                // script; a module's level is clamped into it
  Position,             // each component of the centre of mass, world frame
  Altitude,             // the centre of mass's height
  Velocity,             // each component, world frame
  AngularVelocity,      // each component, vessel frame
  AttitudeNorm,         // the length of a quaternion as given (it is then normalised)
  EmptyMass,            // the module's empty mass
  TotalMass,            // empty mass and every tank
  Moment,               // each principal moment of inertia over the mass
  TankMass,             // each tank, by the module or the script
  ThrusterPosition,     // each component
  ThrusterDirection,    // the direction's length
  MaxThrust,            // a thruster's force at level 1
  Isp,                  // a thruster's exhaust speed
  TouchdownPoint,       // each component
  FrictionCoefficient,  // longitudinal and lateral
};

struct Range {
  Quantity quantity;
  std::string_view name;  // as errors and docs name it
  std::string_view unit;
  double low;
  double high;
  std::string_view meaning;
};

inline constexpr std::array<Range, 18> kRanges{{
    {Quantity::Gravity, "gravity", "m/s2", 0, 100,
     "downwards along world y; ten times standard gravity at most"},
    {Quantity::FrameStep, "frame step", "s", 0, 10, "one frame's simulation time (kMaxFrame)"},
    {Quantity::Level, "thruster level", "", 0, 1,
     "a script's level; a module's level is clamped into the range"},
    {Quantity::Position, "position", "m", -1e8, 1e8,
     "each component of the centre of mass, world frame: 1e-8 m still resolved"},
    {Quantity::Altitude, "altitude", "m", -1e3, 1e8,
     "the centre of mass's height above the ground"},
    {Quantity::Velocity, "velocity", "m/s", -1e5, 1e5, "each component, world frame"},
    {Quantity::AngularVelocity, "angular velocity", "rad/s", -100, 100,
     "each component, vessel frame"},
    {Quantity::AttitudeNorm, "attitude quaternion length", "", 1e-6, 1e6,
     "a quaternion as given; the physics normalises it"},
    {Quantity::EmptyMass, "empty mass", "kg", 0, 1e10, "the vessel without its tanks"},
    {Quantity::TotalMass, "total mass", "kg", 1e-3, 1e10, "empty mass and every tank"},
    {Quantity::Moment, "principal moment", "m2", 1e-4, 1e6,
     "each principal moment of inertia over the mass"},
    {Quantity::TankMass, "tank mass", "kg", 0, 1e10, "each tank's propellant"},
    {Quantity::ThrusterPosition, "thruster position", "m", -1e4, 1e4,
     "each component, vessel frame"},
    {Quantity::ThrusterDirection, "thruster direction length", "", 0.999, 1.001,
     "a unit vector: the direction of the force on the vessel"},
    {Quantity::MaxThrust, "maximum thrust", "N", 0, 1e10, "a thruster's force at level 1"},
    {Quantity::Isp, "isp", "m/s", 0, 1e10,
     "the exhaust speed; 0 gives no thrust (a reference isp is not used)"},
    {Quantity::TouchdownPoint, "touchdown point", "m", -1e3, 1e3, "each component, vessel frame"},
    {Quantity::FrictionCoefficient, "friction coefficient", "", 0, 5,
     "longitudinal and lateral, Coulomb"},
}};

constexpr const Range& RangeOf(Quantity q) { return kRanges[static_cast<std::size_t>(q)]; }

// Inside the range (a NaN never is).
constexpr bool Within(Quantity q, double value) {
  const Range& r = RangeOf(q);
  return value >= r.low && value <= r.high;
}

// Each row stands at its quantity's index.
constexpr bool RowsInOrder() {
  for (std::size_t i = 0; i < kRanges.size(); ++i) {
    if (static_cast<std::size_t>(kRanges[i].quantity) != i) return false;
  }
  return true;
}
static_assert(RowsInOrder(), "kRanges: one row per Quantity, in its order");

}  // namespace physics
