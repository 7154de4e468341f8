// A vessel class's definition as the definition checks read it: every number
// a module gave the host while defining the class, with what it left unset
// empty. The numbers are those of the setters of host/vessel_api.h and of the
// transform records (host/transform_records.h); lint/number_table.h says what
// each must be.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "physics/craft.h"
#include "physics/vec3.h"

namespace lint {

using physics::Vec3;

// Position, direction, maximum thrust, exhaust speed and tank index (-1 for
// none), as the physics model takes them.
using Thruster = physics::Thruster;

// What a thruster has besides what the physics takes: its exhaust speed at a
// reference pressure, and that pressure.
struct ThrusterReference {
  double isp_ref = 0;  // m/s
  double p_ref = 0;    // Pa
};

struct Group {
  int type = 0;              // the host's group type, 0 to 14
  std::vector<int> members;  // thruster indices
};

// Longitudinal and lateral friction coefficients.
using Friction = std::array<double, 2>;

// One set of touchdown points, named for the report ("class", "gear up", ...),
// with the friction in force when it was seen.
struct ContactSet {
  std::string name;
  std::array<Vec3, 3> points{};
  std::optional<Friction> friction;
};

struct DockingPort {
  Vec3 position;
  Vec3 direction;
  Vec3 rotation;
};

// An exhaust flare.
struct Exhaust {
  int thruster = -1;  // thruster index; -1 for none
  double length = 0;  // m (lscale)
  double width = 0;   // m (wscale)
  Vec3 position;
  Vec3 direction;
};

// A mesh of the vessel, by its index.
struct Mesh {
  std::optional<Vec3> offset;
};

// One animation component and the transform record it was given.
struct Component {
  double state0 = 0;
  double state1 = 1;
  bool has_record = false;
  int kind = 0;  // 0 plain, 1 rotation, 2 translation (host/transform_records.h)
  unsigned mesh = 0;
  std::vector<unsigned> groups;
  Vec3 ref;          // rotation: a point on the axis, m
  Vec3 axis;         // rotation: the axis
  double angle = 0;  // rotation: radians
  Vec3 shift;        // translation: m
};

struct Animation {
  double initial_state = 0;
  std::vector<Component> components;
};

struct Definition {
  std::optional<double> empty_mass;  // kg
  std::optional<Vec3> pmi;           // principal moments over the mass, m²
  std::optional<double> size;        // m
  // Drag coefficients: forward, backward, sideways, vertical.
  std::optional<std::array<double, 4>> cw;
  std::optional<double> wing_aspect;
  std::optional<double> wing_effectiveness;
  std::optional<Vec3> cross_sections;  // m², seen along x, y and z
  std::optional<Vec3> rot_drag;
  std::optional<double> max_wheelbrake_force;  // N
  std::optional<double> trim_scale;
  std::optional<Vec3> camera_offset;  // m
  std::optional<Friction> friction;   // the class's, in force after the definition
  std::vector<double> tank_capacity;  // kg, per tank
  // Per tank, in the order of tank_capacity (empty when not known): the mass
  // it started with (an initial mass below 0 fills it) and its efficiency.
  std::vector<double> tank_initial_mass;
  std::vector<double> tank_efficiency;
  std::vector<Thruster> thrusters;
  // Per thruster, in the order of thrusters (empty when not known).
  std::vector<ThrusterReference> thruster_reference;
  std::vector<Group> groups;
  std::vector<Exhaust> exhausts;
  std::vector<ContactSet> contact_sets;  // none: the points were never set
  std::optional<DockingPort> dock;
  std::vector<Mesh> meshes;
  std::vector<Animation> animations;
};

}  // namespace lint
