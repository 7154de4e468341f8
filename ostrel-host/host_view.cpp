// Snapshots of the host-side state for the timeline, the state file and the
// summary: the only place where those writers touch the host's records.
#include "ostrel-host/host_view.h"

#include <cstddef>
#include <stdexcept>

#include "ostrel-host/vessel_class.h"

namespace headless::view {
namespace {

bool Same(const VECTOR3& a, const VECTOR3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The number the trace gives a handle (index + 1), 0 for none.
template <typename Handle>
int NumberOf(Handle h) {
  return h != nullptr ? Host::Ref(h).number : 0;
}

void Add(std::vector<Parameter>& out, const char* name, const std::optional<double>& v) {
  if (v) out.push_back({name, {*v}});
}
void Add(std::vector<Parameter>& out, const char* name, const std::optional<VECTOR3>& v) {
  if (v) out.push_back({name, {v->x, v->y, v->z}});
}

}  // namespace

bool ContactSet::operator==(const ContactSet& o) const {
  for (std::size_t i = 0; i < touchdown.size(); ++i) {
    if (!Same(touchdown[i], o.touchdown[i])) return false;
  }
  return friction == o.friction;
}

std::vector<std::string> LiveVessels(const Session& s) { return s.Names(); }
double SimTime(const Session& s) { return s.host().SimTime(); }
double SimStep(const Session& s) { return s.host().SimStep(); }

namespace {

const HostVessel& StateOf(const Session& s, const std::string& vessel) {
  const Session::Vessel* v = s.Find(vessel);
  if (v == nullptr) throw std::out_of_range("no live vessel " + vessel);
  return *v->state;
}

std::optional<ContactSet> Contact(const HostVessel& v) {
  const ContactParameters& c = v.cold->contact;
  if (!c.touchdown_points && !c.friction) return std::nullopt;
  ContactSet set;
  if (c.touchdown_points) set.touchdown = *c.touchdown_points;
  if (c.friction) set.friction = *c.friction;
  return set;
}

}  // namespace

FrameState ReadFrame(const Session& s, const std::string& vessel) {
  const HostVessel& v = StateOf(s, vessel);
  FrameState f;
  f.animations.reserve(v.AnimationCount());
  for (std::size_t i = 0; i < v.AnimationCount(); ++i) f.animations.push_back(v.AnimationState(i));
  f.contact = Contact(v);
  f.ground_contact = v.ground_contact;
  f.tank_masses.reserve(v.TankCount());
  for (std::size_t i = 0; i < v.TankCount(); ++i) f.tank_masses.push_back(v.TankMass(i));
  f.groups.reserve(v.GroupCount());
  for (std::size_t i = 0; i < v.GroupCount(); ++i) {
    f.groups.push_back({v.cold->groups[i].type, v.GroupLevel(i)});
  }
  for (std::size_t i = vessel_class::kFirstBeacon;
       i <= vessel_class::kLastBeacon && i < v.ThrusterCount(); ++i) {
    if (v.ThrusterLevel(i) == 1.0) {
      f.beacons_lit.push_back(static_cast<int>(i - vessel_class::kFirstBeacon + 1));
    }
  }
  f.attitude_mode = v.attitude_mode;
  return f;
}

VesselDef ReadDefinition(const Session& s, const std::string& vessel) {
  const HostVessel& v = StateOf(s, vessel);
  const VesselCold& cold = *v.cold;
  VesselDef d;
  d.name = cold.name;
  d.flight_model = cold.flight_model;
  d.alive = true;  // only live vessels are read
  const ClassParameters& p = cold.params;
  Add(d.params, "size", p.size);
  Add(d.params, "empty_mass", p.empty_mass);
  if (p.cw) d.params.push_back({"cw", {(*p.cw)[0], (*p.cw)[1], (*p.cw)[2], (*p.cw)[3]}});
  Add(d.params, "wing_aspect", p.wing_aspect);
  Add(d.params, "wing_effectiveness", p.wing_effectiveness);
  Add(d.params, "cross_sections", p.cross_sections);
  Add(d.params, "rot_drag", p.rot_drag);
  Add(d.params, "max_wheelbrake_force", p.max_wheelbrake_force);
  Add(d.params, "pmi", p.pmi);
  Add(d.params, "trim_scale", p.trim_scale);
  Add(d.params, "camera_offset", p.camera_offset);
  if (p.transponder) d.params.push_back({"transponder", {*p.transponder ? 1.0 : 0.0}, true});
  if (p.nav_radios) d.params.push_back({"nav_radios", {static_cast<double>(*p.nav_radios)}});

  d.contact = Contact(v);
  d.dock = cold.contact.dock_params;
  d.ground_contact = v.ground_contact;
  d.attitude_mode = v.attitude_mode;
  d.attitude_lock = v.attitude_lock;
  for (std::size_t i = 0; i < v.TankCount(); ++i) {
    d.tanks.push_back({cold.tanks[i].max_mass, v.TankMass(i), cold.tanks[i].efficiency});
  }
  for (std::size_t i = 0; i < v.ThrusterCount(); ++i) {
    const ThrusterInfo& t = cold.thrusters[i];
    d.thrusters.push_back({t.pos, t.dir, t.max_thrust, t.isp, t.isp_ref, t.p_ref,
                           v.ThrusterLevel(i), NumberOf(t.tank)});
  }
  for (std::size_t i = 0; i < v.GroupCount(); ++i) {
    GroupDef gd{cold.groups[i].type, v.GroupLevel(i), {}};
    const GroupInfo& g = cold.groups[i];
    for (std::uint32_t m = g.first; m < g.first + g.count; ++m) {
      gd.members.push_back(NumberOf(cold.group_members[m]));
    }
    d.groups.push_back(std::move(gd));
  }
  for (const ExhaustRecord& e : cold.exhausts) {
    d.flares.push_back({NumberOf(e.thruster), e.lscale, e.wscale, e.pos, e.dir});
  }
  Host& host = s.host();
  for (std::size_t i = 0; i < v.AnimationCount() && i < cold.animations.size(); ++i) {
    const AnimationInfo& a = cold.animations[i];
    AnimationDef ad{a.initial_state, v.AnimationState(i), {}};
    // An animation's components are those created for its id, in creation order.
    const unsigned int id = host.AnimationIdBase() + static_cast<unsigned int>(i);
    for (std::size_t index = 0; index < cold.components.size(); ++index) {
      const ComponentInfo& c = cold.components[index];
      if (c.anim != id) continue;
      ComponentDef cd;
      cd.number = static_cast<int>(index) + 1;
      cd.state0 = c.state0;
      cd.state1 = c.state1;
      cd.parent = NumberOf(c.parent);
      if (c.transform != nullptr) {
        const TransformRef r = host.ReadTransform(c.transform);
        cd.has_record = true;
        cd.rec = r.rec;
        cd.kind = r.kind;
        cd.mesh = r.mesh;
        cd.groups.assign(r.groups.begin(), r.groups.end());
        cd.ref = r.ref;
        cd.axis = r.axis;
        cd.angle = r.angle;
        cd.shift = r.shift;
      }
      ad.components.push_back(std::move(cd));
    }
    d.animations.push_back(std::move(ad));
  }
  for (const MeshRecord& m : cold.meshes) {
    MeshDef md;
    if (const HostMeshRecord* mesh = host.Mesh(m.mesh)) md.file = mesh->file_name;
    if (m.has_offset) md.offset = m.offset;
    if (m.visibility_mode) md.visibility = *m.visibility_mode;
    d.meshes.push_back(std::move(md));
  }
  return d;
}

}  // namespace headless::view
