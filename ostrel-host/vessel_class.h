// What the host program knows of the vessel class it drives.
//
// The host library works for any vessel module that uses the host's
// operations; only the program names what the module created, so that a
// person can read its account. It knows the module's creations by their
// creation order, and every name it prints comes from here.
#pragma once

#include <cstddef>
#include <string>

#include "ostrel-host/host_names.h"

namespace ostrel_host::vessel_class {

// Animations, by creation order: gear, spin, three thrust indicators, two
// tank gauges, cycle.
inline constexpr std::size_t kGearAnimation = 0;
inline constexpr std::size_t kSpinAnimation = 1;
inline constexpr std::size_t kCycleAnimation = 7;
inline constexpr const char* kAnimationNames[] = {
    "gear",       "spin",      "main_indicator", "retro_indicator", "hover_indicator",
    "main_gauge", "rcs_gauge", "cycle"};

// Tanks, by creation order.
inline constexpr const char* kTankNames[] = {"main", "attitude", "beacon", "fourth"};

// Thrusters 1 to 8 (counted from 0) light the beacon ring.
inline constexpr std::size_t kFirstBeacon = 1;
inline constexpr std::size_t kLastBeacon = 8;

// The engine groups, by group type: 0 main, 1 retro, 2 hover.
inline constexpr int kEngineGroups = 3;

// Every group type, 0 to 14, by name, for the columns and fields of the
// timeline and the state file.
inline constexpr const char* kGroupTypeNames[] = {
    "main",       "retro", "hover", "pitch_up", "pitch_down", "yaw_left", "yaw_right", "bank_left",
    "bank_right", "right", "left",  "up",       "down",       "forward",  "back"};

// The name of a group type for people and scripts; other types are shown as
// their number.
inline std::string GroupName(int type) {
  switch (type) {
    case 0:
      return "main";
    case 1:
      return "retro";
    case 2:
      return "hover";
    default:
      return std::to_string(type);
  }
}

}  // namespace ostrel_host::vessel_class
