/*
 * Turns what the headless host holds about a vessel into plain numbers for the physics model and
 * the definition checks. Named parameters, tanks, thrusters, groups and the dock come from one
 * copy of the description, while the contact set is asked of the view itself and so follows the
 * gear. What the module left unset stays an empty optional.
 */
#include "ostrel_numbers.h"

#include <stdexcept>
#include <string>

namespace ostrel_test {

namespace {

physics::Vec3 V(const VECTOR3& v) { return {v.x, v.y, v.z}; }

// Null when the module set no such parameter. The pointer leads into `d`, so it must not outlive
// it.
const headless::Parameter* Find(const headless::VesselDef& d, const std::string& name) {
  for (const headless::Parameter& p : d.params) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

}  // namespace

DefinitionNumbers NumbersOf(const headless::VesselView& view) {
  const headless::VesselDef d = view.Definition();
  DefinitionNumbers n;
  if (const headless::Parameter* p = Find(d, "size")) n.size = p->values.at(0);
  if (const headless::Parameter* p = Find(d, "empty_mass")) n.empty_mass = p->values.at(0);
  if (const headless::Parameter* p = Find(d, "pmi")) {
    n.pmi = physics::Vec3{p->values.at(0), p->values.at(1), p->values.at(2)};
  }
  for (const headless::TankDef& t : d.tanks) {
    n.tank_capacity.push_back(t.max_mass);
    n.tank_mass.push_back(t.mass);
  }
  // The description numbers tanks and thrusters from 1, 0 for none; the
  // numbers here are indices, -1 for none.
  for (const headless::ThrusterDef& t : d.thrusters) {
    n.thrusters.push_back({V(t.pos), V(t.dir), t.max_thrust, t.isp, t.tank - 1});
  }
  for (const headless::GroupDef& g : d.groups) {
    GroupNumbers group{g.type, {}};
    for (int m : g.members) group.members.push_back(m - 1);
    n.groups.push_back(group);
  }
  // Without touchdown points the whole set stays empty, even if friction was given; without
  // friction the default of physics::Friction stands.
  if (const ContactParameters& c = view.Contact(); c.touchdown_points) {
    ContactNumbers contact;
    for (int i = 0; i < 3; ++i) contact.touchdown[i] = V((*c.touchdown_points)[i]);
    if (c.friction) contact.friction = {(*c.friction)[0], (*c.friction)[1]};
    n.contact = contact;
  }
  if (d.dock)
    n.dock = std::array<physics::Vec3, 3>{V((*d.dock)[0]), V((*d.dock)[1]), V((*d.dock)[2])};
  return n;
}

// The reference points into `numbers`, so a temporary must not be passed if the result is kept.
const GroupNumbers& GroupOfType(const DefinitionNumbers& numbers, int type) {
  for (const GroupNumbers& g : numbers.groups) {
    if (g.type == type) return g;
  }
  throw std::runtime_error("no thruster group of type " + std::to_string(type));
}

}  // namespace ostrel_test
