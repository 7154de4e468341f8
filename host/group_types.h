// The thruster group types: the number a module passes to
// CreateThrusterGroup says what the group is for, and so which way its
// thrusters must push the vessel when the group is at full level.
//
// Vessel coordinates as in host_types.h: +z forward, +y up, x across (+x to
// the right). A linear group's net force points along its direction; a
// rotation group's net torque about the centre of mass turns the vessel as
// its name says (with a point's velocity omega x r: the nose rising turns
// about -x). The host knows each number below and no other.
#pragma once

#include "host/host_types.h"

namespace host_groups {

// The engines.
inline constexpr THGROUP_TYPE kMain = static_cast<THGROUP_TYPE>(0);   // force along +z
inline constexpr THGROUP_TYPE kRetro = static_cast<THGROUP_TYPE>(1);  // force along -z
inline constexpr THGROUP_TYPE kHover = static_cast<THGROUP_TYPE>(2);  // force along +y

// Rotations: torques about the centre of mass.
inline constexpr THGROUP_TYPE kPitchUp = static_cast<THGROUP_TYPE>(3);    // nose up: about -x
inline constexpr THGROUP_TYPE kPitchDown = static_cast<THGROUP_TYPE>(4);  // nose down: about +x
inline constexpr THGROUP_TYPE kYawLeft = static_cast<THGROUP_TYPE>(5);    // nose to -x: about -y
inline constexpr THGROUP_TYPE kYawRight = static_cast<THGROUP_TYPE>(6);   // nose to +x: about +y
inline constexpr THGROUP_TYPE kBankLeft = static_cast<THGROUP_TYPE>(7);   // +x side up: about +z
inline constexpr THGROUP_TYPE kBankRight = static_cast<THGROUP_TYPE>(8);  // +x side down: about -z

// Translations: forces through the centre of mass.
inline constexpr THGROUP_TYPE kTranslateRight = static_cast<THGROUP_TYPE>(9);     // along +x
inline constexpr THGROUP_TYPE kTranslateLeft = static_cast<THGROUP_TYPE>(10);     // along -x
inline constexpr THGROUP_TYPE kTranslateUp = static_cast<THGROUP_TYPE>(11);       // along +y
inline constexpr THGROUP_TYPE kTranslateDown = static_cast<THGROUP_TYPE>(12);     // along -y
inline constexpr THGROUP_TYPE kTranslateForward = static_cast<THGROUP_TYPE>(13);  // along +z
inline constexpr THGROUP_TYPE kTranslateBack = static_cast<THGROUP_TYPE>(14);     // along -z

// The number of types: the host knows 0 to kCount - 1.
inline constexpr int kCount = 15;

}  // namespace host_groups
