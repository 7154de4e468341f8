// The public description of a vessel in the host: what code above the host
// library reads of a vessel's host-side state. The record behind it
// (vessel_record.h) is the library's own; the session's operations change it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "host/host_api.h"
#include "host/host_types.h"

struct HostVessel;

// Ground-contact parameters in force.
struct ContactParameters {
  std::optional<std::array<VECTOR3, 3>> touchdown_points;
  std::optional<std::array<double, 2>> friction;      // longitudinal, lateral
  std::optional<std::array<VECTOR3, 3>> dock_params;  // position, direction, rotation
};

namespace headless {

// A live vessel's host-side state, read-only, valid while the vessel lives.
// Objects are numbered by index in creation order; an index past the end
// throws std::out_of_range.
class HOST_API VesselView {
 public:
  explicit VesselView(const HostVessel& v) : v_(&v) {}

  const std::string& Name() const;
  std::size_t TankCount() const;
  std::size_t ThrusterCount() const;
  std::size_t GroupCount() const;
  std::size_t AnimationCount() const;

  double TankMass(std::size_t index) const;
  double TankCapacity(std::size_t index) const;  // the tank's maximum mass
  double ThrusterLevel(std::size_t index) const;
  double GroupLevel(std::size_t index) const;
  int GroupType(std::size_t index) const;
  // The level of the first group of the type, or null when there is none.
  const double* GroupLevelOfType(int type) const;
  double AnimationState(std::size_t index) const;

  bool GroundContact() const;  // what GroundContact reports
  int AttitudeMode() const;
  bool AttitudeLock() const;  // while true SetAttitudeMode refuses every mode
  const ContactParameters& Contact() const;

 private:
  const HostVessel* v_;
};

}  // namespace headless
