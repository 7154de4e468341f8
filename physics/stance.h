// How a craft stands on its three touchdown points: the plane through them,
// the tilt that lays that plane level, and the static three-point solution in
// that level pose.
//
// A craft stands when its points lie below its centre of mass (the plane's
// upward side, the one towards the vessel's +y, has the centre of mass above
// it) and the centre of mass lies inside their triangle seen from above in
// the level pose (every share above 0). Points at one height (Ostrel's) need
// no tilt: the stance is upright.
#pragma once

#include <array>
#include <string>

#include "physics/quaternion.h"
#include "physics/vec3.h"

namespace physics {

struct Stance {
  Quat tilt;                       // vessel frame to world, the points' plane level
  std::array<Vec3, 3> arms{};      // the points in the level pose, world axes, m
  double height = 0;               // the centre of mass above the points' plane, m
  std::array<double, 3> shares{};  // of the weight, the static solution (sum 1)
  bool solved = false;             // the points make a triangle (shares meaningful)
  bool stands = false;             // the craft can stand on them (see above)
  std::string why;                 // when it cannot, the reason in words
};

Stance StanceOf(const std::array<Vec3, 3>& points);

}  // namespace physics
