#include "ostrel_numbers.h"

#include <cstdint>
#include <stdexcept>

namespace ostrel_test {

namespace {

physics::Vec3 V(const VECTOR3& v) { return {v.x, v.y, v.z}; }

int IndexOf(const void* handle, std::uint64_t first, std::size_t count) {
  if (handle == nullptr) return -1;
  const std::uint64_t i = reinterpret_cast<std::uintptr_t>(handle) - first;
  return i < count ? static_cast<int>(i) : -1;
}

}  // namespace

DefinitionNumbers NumbersOf(const HostVessel& v) {
  const VesselCold& c = *v.cold;
  DefinitionNumbers n;
  n.size = c.params.size;
  n.empty_mass = c.params.empty_mass;
  if (c.params.pmi) n.pmi = V(*c.params.pmi);
  for (std::size_t i = 0; i < c.tanks.size(); ++i) {
    n.tank_capacity.push_back(c.tanks[i].max_mass);
    n.tank_mass.push_back(v.tank_mass[i]);
  }
  for (const ThrusterInfo& t : c.thrusters) {
    n.thrusters.push_back(
        {V(t.pos), V(t.dir), t.max_thrust, t.isp, IndexOf(t.tank, v.first_tank, c.tanks.size())});
  }
  for (const GroupInfo& g : c.groups) {
    GroupNumbers group{g.type, {}};
    for (std::uint32_t k = 0; k < g.count; ++k) {
      group.members.push_back(
          IndexOf(c.group_members[g.first + k], v.first_thruster, c.thrusters.size()));
    }
    n.groups.push_back(group);
  }
  if (c.contact.touchdown_points) {
    ContactNumbers contact;
    for (int i = 0; i < 3; ++i) contact.touchdown[i] = V((*c.contact.touchdown_points)[i]);
    if (c.contact.friction) {
      contact.friction = {(*c.contact.friction)[0], (*c.contact.friction)[1]};
    }
    n.contact = contact;
  }
  if (c.contact.dock_params) {
    const auto& d = *c.contact.dock_params;
    n.dock = std::array<physics::Vec3, 3>{V(d[0]), V(d[1]), V(d[2])};
  }
  return n;
}

const GroupNumbers& GroupOfType(const DefinitionNumbers& numbers, int type) {
  for (const GroupNumbers& g : numbers.groups) {
    if (g.type == type) return g;
  }
  throw std::runtime_error("no thruster group of type " + std::to_string(type));
}

}  // namespace ostrel_test
