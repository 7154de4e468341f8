// A vessel class's definition as the definition checks read it: what a
// module gave the host while defining the class, with what it left unset
// empty.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "physics/craft.h"
#include "physics/vec3.h"

namespace lint {

using physics::Vec3;

// Position, direction, maximum thrust, exhaust speed and tank index (-1 for
// none), as the physics model takes them.
using Thruster = physics::Thruster;

struct Group {
  int type = 0;              // the host's group type, 0 to 14
  std::vector<int> members;  // thruster indices
};

// One set of touchdown points, named for the report ("class", "gear up", ...).
struct ContactSet {
  std::string name;
  std::array<Vec3, 3> points{};
};

struct DockingPort {
  Vec3 position;
  Vec3 direction;
  Vec3 rotation;
};

struct Definition {
  std::optional<double> empty_mass;   // kg
  std::optional<Vec3> pmi;            // principal moments over the mass, m²
  std::optional<double> size;         // m
  std::vector<double> tank_capacity;  // kg, per tank
  std::vector<Thruster> thrusters;
  std::vector<Group> groups;
  std::vector<ContactSet> contact_sets;  // none: the points were never set
  std::optional<DockingPort> dock;
};

}  // namespace lint
