// Pitch, bank and heading of an attitude, and the attitude they describe.
//
// Pitch is positive nose up, bank positive with the +x side down, heading
// positive from world +z towards +x; all in radians. The attitude is the
// heading's turn about world y, then the pitch, then the bank about the
// vessel's z.
#pragma once

#include "physics/quaternion.h"

namespace physics {

struct Angles {
  double pitch = 0;
  double bank = 0;
  double heading = 0;
};

Angles AnglesOf(Quat attitude);
Quat AttitudeOf(const Angles& angles);

}  // namespace physics
