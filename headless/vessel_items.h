// The host's items of a vessel that its record keeps and its public
// description (vessel_view.h) shows as they are: the ground-contact
// parameters the module set, and the motion items of its scenario block.
#pragma once

#include <array>
#include <optional>

#include "host/host_types.h"

// Ground-contact parameters in force.
struct ContactParameters {
  std::optional<std::array<VECTOR3, 3>> touchdown_points;
  std::optional<std::array<double, 2>> friction;      // longitudinal, lateral
  std::optional<std::array<VECTOR3, 3>> dock_params;  // position, direction, rotation
};

namespace headless {

// The host's items of a vessel's motion in a scenario block, each kept as
// read (or as a physics run last set it) and written back on a save:
//   POSITION X Y Z            centre of mass, world frame, m
//   VELOCITY VX VY VZ         world frame, m/s
//   ATTITUDE W X Y Z          unit quaternion, vessel frame to world frame
//   ANGULAR_VELOCITY WX WY WZ vessel frame, rad/s
struct MotionItems {
  std::optional<std::array<double, 3>> position;
  std::optional<std::array<double, 3>> velocity;
  std::optional<std::array<double, 4>> attitude;
  std::optional<std::array<double, 3>> angular_velocity;
};

}  // namespace headless
