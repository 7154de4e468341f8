// The class definition a module gave the headless host, as plain numbers:
// what the physics model and the definition checks take. Read from the
// vessel's public description after ovcSetClassCaps (and after the gear has
// moved, for its contact sets), so the tests run on the numbers the built
// module really sends.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "headless/vessel_view.h"
#include "physics/craft.h"

namespace ostrel_test {

struct GroupNumbers {
  int type = 0;
  std::vector<int> members;  // thruster indices, in the group's order
};

struct ContactNumbers {
  std::array<physics::Vec3, 3> touchdown{};
  physics::Friction friction;
};

struct DefinitionNumbers {
  std::optional<double> size;
  std::optional<double> empty_mass;
  std::optional<physics::Vec3> pmi;
  std::vector<double> tank_capacity;
  std::vector<double> tank_mass;  // as the host holds them now
  std::vector<physics::Thruster> thrusters;
  std::vector<GroupNumbers> groups;
  std::optional<ContactNumbers> contact;             // in force now
  std::optional<std::array<physics::Vec3, 3>> dock;  // position, direction, rotation
};

DefinitionNumbers NumbersOf(const headless::VesselView& vessel);

// The group of a type, which must exist.
const GroupNumbers& GroupOfType(const DefinitionNumbers& numbers, int type);

}  // namespace ostrel_test
