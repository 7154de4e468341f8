// One frame of flight: the vessel's motion over a step of time under gravity,
// its thrust and the ground.
//
// Integration. Classical fourth-order Runge-Kutta over position, velocity,
// attitude and angular velocity, with the mass falling linearly through each
// sub-step at the propellant draw (thrust / isp of every firing thruster), so
// that the acceleration thrust / m(t) is integrated, not thrust / m(start):
// the velocity gained is the rocket equation's isp ln(m0 / m1) to a relative
// 1e-15 per sub-step. The scheme is exact for a constant acceleration (free
// fall), and for the linear springs and dampers of the contact it never adds
// energy at these sub-step sizes (its amplification stays below 1 for
// omega h < 2.8; the stiffest contact mode has omega h near 0.3).
//
// Sub-steps. A frame is split into sub-steps of at most kFlightStep in
// flight and kContactStep while a touchdown point is in the ground, and cut
// where a tank runs dry (its thrust stops there, not at the frame's end) and
// at the instant of first contact, found by bisection on the flight sub-step
// (to 1e-13 s), so that touching down is never smoothed over a sub-step and
// its speed is the speed at that instant. Frames of any length are accepted;
// these two sizes are the largest steps a physics run integrates over.
//
// Inertia: the mass times the mass-normalised principal moments, the axes
// of the vessel frame; the propellant leaves at the centre of mass.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "physics/craft.h"

namespace physics {

inline constexpr double kFlightStep = 0.02;   // s
inline constexpr double kContactStep = 0.01;  // s

struct Touchdown {
  double time = 0;   // s after the frame's start
  int point = 0;     // the first point in the ground, 0 to 2
  double speed = 0;  // the point's speed at that instant, m/s
  double sink = 0;   // its downward speed, m/s
};

struct StepReport {
  bool contact = false;                // any point in the ground at the end
  std::array<double, 3> load{};        // normal force at each point at the end, N
  std::optional<Touchdown> touchdown;  // first contact within the frame
  std::vector<int> emptied;            // tanks that ran dry within the frame
};

// Advances the state by `dt` seconds and draws the propellant burnt from
// craft.tank_mass.
StepReport Step(const Craft& craft, const World& world, State& state, double dt);

}  // namespace physics
