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
// energy at the contact's sub-step (contact.h). Friction acts after each
// contact sub-step (contact.h).
//
// Sub-steps. A frame is split into sub-steps of at most kFlightStep in
// flight and the craft's contact sub-step (at most kContactStep) while a
// touchdown point is in the ground, and cut where a tank runs dry (its thrust
// stops there, not at the frame's end) and at every contact event, each
// point's touchdown and lift-off, found by bisection (to 1e-13 s; at most
// kMaxEvents a frame, later ones fall on sub-step ends), so that no contact
// change is smoothed over a sub-step and a landing's outcome converges as
// frames shrink.
//
// Rest. A frame of a craft at rest (rest.h) moves nothing: it checks the
// rule, draws the propellant and reports the loads that hold the craft.
//
// Inertia: the mass times the mass-normalised principal moments, the axes
// of the vessel frame; the propellant leaves at the centre of mass.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "physics/contact.h"
#include "physics/craft.h"
#include "physics/ranges.h"

namespace physics {

inline constexpr double kFlightStep = 0.02;                             // s
inline constexpr double kMaxFrame = RangeOf(Quantity::FrameStep).high;  // s, the longest frame
inline constexpr int kMaxEvents = 16;  // contact events located in one frame

struct Touchdown {
  double time = 0;   // s after the frame's start
  int point = 0;     // the lowest point at that instant, 0 to 2
  double speed = 0;  // the point's speed at that instant, m/s
  double sink = 0;   // its downward speed, m/s
};

struct StepReport {
  bool contact = false;                // any point in the ground at the end
  bool resting = false;                // at rest at the end
  std::array<double, 3> load{};        // normal force at each point at the end, N
  std::optional<Touchdown> touchdown;  // the first touchdown from the air within the frame
  int events = 0;                      // contact events located
  std::vector<int> emptied;            // tanks that ran dry within the frame
};

// Advances the state by `dt` seconds and draws the propellant burnt from
// craft.tank_mass.
StepReport Step(const Craft& craft, const World& world, State& state, double dt);

}  // namespace physics
