// Reading a vessel's class definition from the host's description.
#include "validator/class_description.h"

#include <utility>

namespace validator {

// The definition numbers objects from 1 (0 for none); the rules count them
// from 0 (-1 for none).
ClassDescription DescribeClass(const headless::VesselDef& v) {
  ClassDescription d;
  d.tanks = static_cast<int>(v.tanks.size());
  for (const headless::ThrusterDef& t : v.thrusters) d.thrusters.push_back({t.tank - 1});
  for (const headless::GroupDef& g : v.groups) {
    ClassDescription::Group group;
    group.type = g.type;
    for (const int member : g.members) group.members.push_back(member - 1);
    d.groups.push_back(std::move(group));
  }
  return d;
}

}  // namespace validator
