// What the timeline, the state file and the account's summary read of the
// host-side state, gathered in one place.
//
// These writers never read the host's own records directly: they read the
// plain snapshots below, so that a change of how the host keeps its state is
// an edit of host_view.cpp alone. Everything here is what the module set or
// what the host reported, never the module's own memory.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "headless/session.h"
#include "host/host_types.h"

namespace headless::view {

// The ground-contact set in force: three touchdown points and the
// longitudinal and lateral friction.
struct ContactSet {
  std::array<VECTOR3, 3> touchdown{};
  std::array<double, 2> friction{};
  bool operator==(const ContactSet& o) const;
};

// What one frame shows of a vessel.
struct FrameState {
  std::vector<double> animations;  // animation states, in creation order
  std::optional<ContactSet> contact;
  bool ground_contact = false;
  std::vector<double> tank_masses;  // in creation order
  struct GroupLevel {
    int type = 0;
    double level = 0;
  };
  std::vector<GroupLevel> groups;  // in creation order
  std::vector<int> beacons_lit;    // beacon numbers 1 to 8 whose thruster stands at level 1
  int attitude_mode = 0;
};

// The live vessels in creation order.
std::vector<std::string> LiveVessels(const Session& s);
double SimTime(const Session& s);
double SimStep(const Session& s);
FrameState ReadFrame(const Session& s, const std::string& vessel);

// The vessel's whole host-side definition and state, for the state file.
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
// Reads the definition while the module's instance is alive: the animation
// records are the module's own and are read through the host.
VesselDef ReadDefinition(const Session& s, const std::string& vessel);

}  // namespace headless::view
