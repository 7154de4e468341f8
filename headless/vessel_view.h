// The public description of a vessel in the host: what code above the host
// library reads of a vessel's host-side state. The record behind it
// (vessel_record.h) is the library's own; the session's operations change it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "headless/vessel_items.h"
#include "host/host_api.h"
#include "host/host_types.h"

struct HostVessel;

namespace headless {

// The ground-contact set in force: three touchdown points and the
// longitudinal and lateral friction.
struct ContactSet {
  std::array<VECTOR3, 3> touchdown{};
  std::array<double, 2> friction{};
  HOST_API bool operator==(const ContactSet& o) const;
};

// A vessel's whole host-side definition and state (VesselView::Definition).
struct TankDef {
  double max_mass = 0, mass = 0, efficiency = 0;
};
struct ThrusterDef {
  VECTOR3 pos{}, dir{};
  double max_thrust = 0, isp = 0, isp_ref = 0, p_ref = 0, level = 0;
  int tank = 0;  // tank number from 1; 0 for none
};
struct GroupDef {
  int type = 0;
  double level = 0;
  std::vector<int> members;  // thruster numbers from 1
};
struct FlareDef {
  int thruster = 0;  // thruster number from 1; 0 for none
  double lscale = 0, wscale = 0;
  VECTOR3 pos{}, dir{};
};
struct ComponentDef {
  int number = 0;
  double state0 = 0, state1 = 0;
  int parent = 0;  // component number from 1; 0 for none
  bool has_record = false;
  int rec = 0;  // the record's number, as the trace names it
  int kind = 0;
  unsigned mesh = 0;
  std::vector<unsigned> groups;
  VECTOR3 ref{}, axis{}, shift{};
  double angle = 0;
};
struct AnimationDef {
  double initial_state = 0, state = 0;
  std::vector<ComponentDef> components;
};
struct MeshDef {
  std::string file;  // empty when the vessel's mesh has no file
  std::optional<VECTOR3> offset;
  std::optional<int> visibility;
};
struct Parameter {
  std::string name;
  std::vector<double> values;  // one for a number, three for a vector, four for cw
  bool boolean = false;        // a yes/no setting, held as 0 or 1
};
struct VesselDef {
  std::string name;
  int flight_model = 1;
  bool alive = true;
  std::vector<Parameter> params;  // only those set, in a fixed order
  std::optional<ContactSet> contact;
  std::optional<std::array<VECTOR3, 3>> dock;  // position, direction, rotation
  bool ground_contact = false;
  int attitude_mode = 0;
  bool attitude_lock = false;
  std::vector<TankDef> tanks;
  std::vector<ThrusterDef> thrusters;
  std::vector<GroupDef> groups;
  std::vector<FlareDef> flares;
  std::vector<AnimationDef> animations;
  std::vector<MeshDef> meshes;
};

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
  // Every thruster's level and every tank's mass at once, in creation order
  // (valid until the vessel's next definition change).
  std::span<const double> ThrusterLevels() const;
  std::span<const double> TankMasses() const;
  double TankCapacity(std::size_t index) const;  // the tank's maximum mass
  double ThrusterLevel(std::size_t index) const;
  double GroupLevel(std::size_t index) const;
  int GroupType(std::size_t index) const;
  // The members of a group, in the order the module gave them: how many, and
  // the index (from 0) of member `k` among the vessel's thrusters, or -1 for
  // a member that is none of them.
  std::size_t GroupMemberCount(std::size_t index) const;
  long long GroupMember(std::size_t index, std::size_t k) const;
  // The level of the first group of the type, or null when there is none.
  const double* GroupLevelOfType(int type) const;
  double AnimationState(std::size_t index) const;
  // The frame number of the animation's last SetAnimation in a frame, 0 if none.
  std::uint64_t AnimationStamp(std::size_t index) const;

  bool GroundContact() const;  // what GroundContact reports
  int AttitudeMode() const;
  bool AttitudeLock() const;  // while true SetAttitudeMode refuses every mode
  const ContactParameters& Contact() const;
  // The motion items read from the vessel's scenario block or set since.
  const MotionItems& Motion() const;
  // The class parameters the flight needs, as last set (empty when unset).
  std::optional<double> EmptyMass() const;
  std::optional<VECTOR3> PrincipalMoments() const;
  // The contact set in force, when touchdown points or friction were set.
  std::optional<ContactSet> ContactInForce() const;

  // The whole definition, read while the module's instance is alive: the
  // animation records are the module's own and are read through the host.
  VesselDef Definition() const;

 private:
  const HostVessel* v_;
};

}  // namespace headless
