// Snapshots of the host-side state for the timeline, the state file and the
// summary, read through the host library's description of a vessel.
#include "ostrel-host/host_view.h"

#include <cstddef>
#include <stdexcept>

#include "ostrel-host/group_levels.h"
#include "ostrel-host/host_names.h"

namespace ostrel_host::view {

std::vector<std::string> LiveVessels(const Session& s) { return s.Names(); }
double SimTime(const Session& s) { return s.host().SimTime(); }
double SimStep(const Session& s) { return s.host().SimStep(); }

std::vector<int> LitOf(const VesselView& v, const LightRole& light) {
  std::vector<int> lit;
  for (std::size_t n = 0; n < light.thrusters.size(); ++n) {
    const std::size_t t = light.thrusters[n];
    if (t < v.ThrusterCount() && v.ThrusterLevel(t) == light.lit_level) {
      lit.push_back(static_cast<int>(n + 1));
    }
  }
  return lit;
}

FrameState ReadFrame(const Session& s, const std::string& vessel, const LightRole* light) {
  const VesselView v = s.View(vessel);
  FrameState f;
  f.animations.reserve(v.AnimationCount());
  for (std::size_t i = 0; i < v.AnimationCount(); ++i) f.animations.push_back(v.AnimationState(i));
  f.contact = v.ContactInForce();
  f.ground_contact = v.GroundContact();
  f.tank_masses.reserve(v.TankCount());
  for (std::size_t i = 0; i < v.TankCount(); ++i) f.tank_masses.push_back(v.TankMass(i));
  f.groups.reserve(v.GroupCount());
  for (std::size_t i = 0; i < v.GroupCount(); ++i)
    f.groups.push_back({v.GroupType(i), levels::Actual(v, i)});
  if (light != nullptr) f.beacons_lit = LitOf(v, *light);
  f.attitude_mode = v.AttitudeMode();
  return f;
}

VesselDef ReadDefinition(const Session& s, const std::string& vessel) {
  return s.View(vessel).Definition();
}

}  // namespace ostrel_host::view
