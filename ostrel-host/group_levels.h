// The levels of a vessel's thruster groups as its thrusters have them.
//
// The host reports a group's level to the module as the script set it
// (GetThrusterGroupLevel); what the thrusters do is what the module made of
// it: a throttle floor, an engine cut at touchdown, an engine lit by itself.
// A group's actual level is the mean of its thrusters' levels, which the
// account, the timeline and the state file show.
#pragma once

#include <cstddef>

#include "headless/session.h"
#include "headless/vessel_view.h"
#include "ostrel-host/host_names.h"

namespace ostrel_host::levels {

// The mean of the levels of the group's thrusters (those of the vessel's own
// it lists); the group's own level when it lists none.
double Actual(const VesselView& v, std::size_t group);

// The index of the vessel's first group of a type, as the host finds a group
// by type; -1 when it has none.
long long FirstOfType(const VesselView& v, int type);

// A script's level of a group type, as a simulator's control of a group sets
// it: every thruster of the first group of that type goes to `level`. The
// group's own level is the command's (headless/command_apply).
void Drive(Session& s, Session::Vessel& v, int type, double level);

}  // namespace ostrel_host::levels
