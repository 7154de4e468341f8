// What the host makes of each thruster group type: the force or the torque
// the group is meant to give the vessel at full level.
#pragma once

#include <optional>

#include "physics/vec3.h"

namespace lint {

struct GroupMeaning {
  const char* name;    // "main", "pitch up", ...
  bool rotation;       // a torque about the centre of mass, else a force
  physics::Vec3 axis;  // the unit direction of that force or torque
};

// The meaning of types 0 to 14; none for another number.
std::optional<GroupMeaning> MeaningOf(int type);

}  // namespace lint
