// The host's thruster-group types (host/group_types.h) by the names the
// program uses for them: the roles of the numbers 0 to 14 that
// CreateThrusterGroup takes, the same for every vessel class. The
// account, the timeline, the state file and the scripts' `level` name a
// group by its type.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

#include "host/group_types.h"

namespace ostrel_host::group_types {

inline constexpr const char* kNames[] = {
    "main",       "retro", "hover", "pitch_up", "pitch_down", "yaw_left", "yaw_right", "bank_left",
    "bank_right", "right", "left",  "up",       "down",       "forward",  "back"};
inline constexpr int kCount = host_groups::kCount;
static_assert(std::size(kNames) == kCount, "one name for each type the host knows");

// The engine groups, whose firing the account tells: main, retro and hover.
inline constexpr int kEngineTypes = 3;

// The name of a type 0 to 14; any other number as its digits.
inline std::string Name(int type) {
  if (type >= 0 && type < kCount) return kNames[type];
  return std::to_string(type);
}

}  // namespace ostrel_host::group_types
