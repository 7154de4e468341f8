// The definition checks, each a pure function of the definition that adds
// its findings to a list. Lint (lint.h) runs them all in this order.
#pragma once

#include "lint/definition.h"
#include "lint/finding.h"

namespace lint {

// Mass above 0; each principal moment above 0 and at most the sum of the
// other two (a real body's moments obey that triangle inequality). Errors.
void CheckMassAndInertia(const Definition& d, Findings& out);

// Each group's net force and torque about the centre of mass at full level
// against its type's meaning: pointing the other way (or nowhere) is an
// error; a parasitic effect above kParasiticShare of the intended one a
// warning. Force and torque are compared as accelerations, the angular ones
// times the vessel's size: a linear acceleration at the size's distance.
inline constexpr double kParasiticShare = 0.01;
void CheckGroups(const Definition& d, Findings& out);

// Each contact set's triangle (the points seen from above) not degenerate,
// and the centre of mass's projection inside it: its margin, the least
// signed distance from the edges' lines (positive inside), as information; a
// margin below 0 is an error.
inline constexpr double kDegenerateHeight = 1e-3;  // m: the triangle's least height
void CheckContactSets(const Definition& d, Findings& out);

// The hover group's thrust over the weight with full and with empty tanks,
// under the gravity given (m/s², above 0): information, or a warning when
// the thrust cannot lift the craft with full tanks (at most the weight).
void CheckHoverThrust(const Definition& d, double gravity, Findings& out);

// The docking port's direction and rotation reference of unit length and at
// right angles (warnings).
inline constexpr double kUnitTolerance = 1e-6;
void CheckDockingPort(const Definition& d, Findings& out);

}  // namespace lint
