// The definition checks, each a pure function of the definition that adds
// its findings to a list. Lint (lint.h) runs them all in this order; the
// check list (check_list.h) names every check and what it finds, and the
// number table (number_table.h) says which checks each number meets. A
// number the module leaves unset meets none of its checks.
#pragma once

#include "lint/definition.h"
#include "lint/finding.h"

namespace lint {

// How far out a part may lie, in sizes: the size is the craft's mean radius,
// so a part this many sizes out lies beyond any body of that size, while a
// slip of units or of the size itself gives factors of ten to a thousand.
inline constexpr double kFarSizes = 5;
// m/s: an exhaust speed above it is no real engine's.
inline constexpr double kLightSpeed = 299792458;

// Mass above 0 and within the physics range, the total mass with every tank
// full within its range (errors); each principal moment within the physics
// range and at most the sum of the other two (a real body's moments obey
// that triangle inequality): errors; a moment whose square root (the radius
// of gyration) exceeds kFarSizes sizes: a warning.
void CheckMassAndInertia(const Definition& d, Findings& out);

// The size above 0 (error); drag coefficients, rotational drag, the wing's
// aspect ratio and effectiveness, cross-sections and the wheel brakes' force
// not below 0 (errors); a cross-section of 0 or larger than a disc of
// kFarSizes sizes in radius, a trim scale outside 0 to 1 (warnings).
void CheckClassParameters(const Definition& d, Findings& out);

// Each group's net force and torque about the centre of mass at full level
// against its type's meaning: pointing the other way (or nowhere) is an
// error; a parasitic effect above kParasiticShare of the intended one a
// warning. Force and torque are compared as accelerations, the angular ones
// times the vessel's size: a linear acceleration at the size's distance.
inline constexpr double kParasiticShare = 0.01;
void CheckGroups(const Definition& d, Findings& out);

// Each contact set's points within the physics range and their triangle
// (the points seen from above) not degenerate (errors), and the centre of
// mass's projection inside it: its margin, the least signed distance from
// the edges' lines (positive inside), as information; a margin below 0 is
// an error. Then the centre of mass above the points' plane (a warning), and
// a contact sub-step the physics mode takes (physics::ShapeOf, at least
// physics::kMinContactStep; an error).
inline constexpr double kDegenerateHeight = 1e-3;  // m: the triangle's least height
void CheckContactSets(const Definition& d, Findings& out);

// The class's friction coefficients and each contact set's other ones
// within the physics range (errors).
void CheckFriction(const Definition& d, Findings& out);

// The hover group's thrust over the weight with full and with empty tanks,
// under the gravity given (m/s², above 0): information, or a warning when
// the thrust cannot lift the craft with full tanks (at most the weight).
void CheckHoverThrust(const Definition& d, double gravity, Findings& out);

// The docking port's direction and rotation reference of unit length and at
// right angles, and the direction pointing out of the craft (warnings).
inline constexpr double kUnitTolerance = 1e-6;
void CheckDockingPort(const Definition& d, Findings& out);

// Each tank's capacity and starting mass within the physics range (errors),
// a capacity of 0 and an efficiency outside above 0 to 1 (warnings), a tank
// that feeds no thruster (information).
void CheckTanks(const Definition& d, Findings& out);

// Each thruster's position, direction's length, maximum thrust and exhaust
// speed within the physics ranges (errors); a maximum thrust or an exhaust
// speed of 0 (warnings); an exhaust speed above kLightSpeed, a thruster in no
// group (information). Its reference exhaust speed from 0 to the vacuum one
// and its reference pressure not below 0 (warnings); a reference exhaust
// speed of 0 at a pressure above 0 (information).
void CheckThrusters(const Definition& d, Findings& out);

// Each flare's length and width above 0 and within kFarSizes sizes, its
// direction of unit length (warnings); a flare not pointing against its
// thruster's force, the way an exhaust leaves (information).
void CheckExhausts(const Definition& d, Findings& out);

// Each animation's initial state and each component's span of it within 0
// to 1 and not backwards (warnings), the span not empty (an error); each
// record's mesh among the meshes added (an error); a record that moves
// nothing or a group twice, a rotation axis not of unit length (warnings), a
// rotation axis of length 0 (an error).
void CheckAnimations(const Definition& d, Findings& out);

// Every position (camera, docking port, touchdown points, mesh offsets,
// thrusters, flares, rotation references) and translation shift within
// kFarSizes sizes of the centre of mass (warnings).
void CheckPositions(const Definition& d, Findings& out);

}  // namespace lint
