// The numbers a script hands the flight physics, checked before a physics
// run starts: each within its range (physics/ranges.h), so that nothing the
// script says can make the flight stop being finite or a frame unbounded.
#pragma once

#include <string>

#include "ostrel-host/flight_script.h"

namespace ostrel_host {

// Levels, frame steps, gravity, altitudes, velocities and tank masses. False,
// with *error "FILE:LINE: message" for the first number out of its range.
bool CheckPhysicsScript(const FlightScript& script, std::string* error);

}  // namespace ostrel_host
