// Snapshots of the host-side state for the timeline, the state file and the
// summary, read through the host library's description of a vessel.
#include "ostrel-host/host_view.h"

#include <cstddef>
#include <stdexcept>

#include "ostrel-host/host_names.h"
#include "ostrel-host/vessel_class.h"

namespace ostrel_host::view {

std::vector<std::string> LiveVessels(const Session& s) { return s.Names(); }
double SimTime(const Session& s) { return s.host().SimTime(); }
double SimStep(const Session& s) { return s.host().SimStep(); }

// The lists are filled from index 0 upward, so position i in animations, tank_masses and groups is
// the host's index i for this vessel.
FrameState ReadFrame(const Session& s, const std::string& vessel) {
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
    f.groups.push_back({v.GroupType(i), v.GroupLevel(i)});
  // The second bound keeps a vessel with fewer thrusters from being read past its last one; it
  // just reports fewer beacons.
  for (std::size_t i = vessel_class::kFirstBeacon;
       i <= vessel_class::kLastBeacon && i < v.ThrusterCount(); ++i) {
    // An exact comparison: a thruster at 0.99 does not count as lit. The number is counted from
    // kFirstBeacon, which gives 1.
    if (v.ThrusterLevel(i) == 1.0) {
      f.beacons_lit.push_back(static_cast<int>(i - vessel_class::kFirstBeacon + 1));
    }
  }
  f.attitude_mode = v.AttitudeMode();
  return f;
}

// The view is a temporary, so the definition is returned by value.
VesselDef ReadDefinition(const Session& s, const std::string& vessel) {
  return s.View(vessel).Definition();
}

}  // namespace ostrel_host::view
