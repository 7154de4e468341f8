// Reading a vessel's class definition from the host's record.
#include "validator/class_description.h"

#include <cstdint>

namespace validator {

namespace {

// The index of an object among the vessel's objects of its kind, by its
// handle's distance from the first; -1 for one that is not among them.
int IndexOf(const void* handle, std::uint64_t first, std::size_t count) {
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
  if (handle == nullptr || bits < first || bits - first >= count) return -1;
  return static_cast<int>(bits - first);
}

}  // namespace

ClassDescription DescribeClass(const HostVessel& v) {
  ClassDescription d;
  const VesselCold& cold = *v.cold;
  d.tanks = static_cast<int>(v.TankCount());
  for (const ThrusterInfo& t : cold.thrusters) {
    d.thrusters.push_back({IndexOf(t.tank, v.first_tank, v.TankCount())});
  }
  for (const GroupInfo& g : cold.groups) {
    ClassDescription::Group group;
    group.type = g.type;
    for (std::uint32_t i = g.first; i < g.first + g.count && i < cold.group_members.size(); ++i) {
      group.members.push_back(IndexOf(cold.group_members[i], v.first_thruster, v.ThrusterCount()));
    }
    d.groups.push_back(std::move(group));
  }
  return d;
}

}  // namespace validator
