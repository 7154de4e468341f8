// Snapshots of the host-side state for the timeline, the state file and the
// summary, read through the host library's description of a vessel.
#include "ostrel-host/host_view.h"

#include <cstddef>
#include <stdexcept>

#include "ostrel-host/group_levels.h"
#include "ostrel-host/host_names.h"

namespace ostrel_host::view {

// Copies what the writers need out of a session into plain values, going through a VesselView made
// for each call. ReadFrame refills a caller's FrameState, taking group levels from the thrusters
// and beacon states from Lit.
std::vector<Session::Vessel*> LiveVessels(const Session& s) { return s.Vessels(); }
double SimTime(const Session& s) { return s.host().SimTime(); }
double SimStep(const Session& s) { return s.host().SimStep(); }

bool Lit(const VesselView& v, const LightRole& light, std::size_t n) {
  // `n` counts from 1, so number 1 reads element 0; 0 would wrap round and index out of range.
  const std::size_t t = light.thrusters[n - 1];
  // The bound is tested before the level is read, so an index the vessel lacks counts as unlit.
  // The match is exact: any level other than lit_level is unlit too.
  return t < v.ThrusterCount() && v.ThrusterLevel(t) == light.lit_level;
}

void ReadFrame(const Session& s, const Session::Vessel& vessel, const LightRole* light,
               FrameState* f) {
  const VesselView v = s.View(vessel);
  f->animations.clear();
  for (std::size_t i = 0; i < v.AnimationCount(); ++i) f->animations.push_back(v.AnimationState(i));
  f->contact = v.ContactInForce();
  f->ground_contact = v.GroundContact();
  f->tank_masses.clear();
  for (std::size_t i = 0; i < v.TankCount(); ++i) f->tank_masses.push_back(v.TankMass(i));
  f->groups.clear();
  for (std::size_t i = 0; i < v.GroupCount(); ++i)
    f->groups.push_back({v.GroupType(i), levels::Actual(v, i)});
  // Cleared even without a light, or the previous vessel's beacons would remain in a reused `f`.
  f->beacons_lit.clear();
  if (light != nullptr) {
    for (std::size_t n = 1; n <= light->thrusters.size(); ++n) {
      if (Lit(v, *light, n)) f->beacons_lit.push_back(static_cast<int>(n));
    }
  }
  f->attitude_mode = v.AttitudeMode();
}

VesselDef ReadDefinition(const Session& s, const Session::Vessel& vessel) {
  return s.View(vessel).Definition();
}

}  // namespace ostrel_host::view
