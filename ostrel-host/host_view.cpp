// Snapshots of the host-side state for the timeline, the state file and the
// summary: the only place where those writers touch the host's records.
#include "ostrel-host/host_view.h"

#include <cstddef>

#include "ostrel-host/vessel_class.h"

namespace headless::view {
namespace {

bool Same(const VECTOR3& a, const VECTOR3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

template <typename Handle>
int NumberOf(Handle h) {
  return h != nullptr ? h->number : 0;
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

std::optional<ContactSet> Contact(const HostVessel& v) {
  if (!v.contact.touchdown_points && !v.contact.friction) return std::nullopt;
  ContactSet c;
  if (v.contact.touchdown_points) c.touchdown = *v.contact.touchdown_points;
  if (v.contact.friction) c.friction = *v.contact.friction;
  return c;
}

}  // namespace

FrameState ReadFrame(const Session& s, const std::string& vessel) {
  const HostVessel& v = s.State(vessel);
  FrameState f;
  f.animations.reserve(v.animations.size());
  for (const AnimationRecord& a : v.animations) f.animations.push_back(a.state);
  f.contact = Contact(v);
  f.ground_contact = v.ground_contact;
  f.tank_masses.reserve(v.tanks.size());
  for (const HostPropellant& p : v.tanks) f.tank_masses.push_back(p.mass);
  f.groups.reserve(v.groups.size());
  for (const HostThrusterGroup& g : v.groups) f.groups.push_back({g.type, g.level});
  for (std::size_t i = vessel_class::kFirstBeacon;
       i <= vessel_class::kLastBeacon && i < v.thrusters.size(); ++i) {
    if (v.thrusters[i].level == 1.0) {
      f.beacons_lit.push_back(static_cast<int>(i - vessel_class::kFirstBeacon + 1));
    }
  }
  f.attitude_mode = v.attitude_mode;
  return f;
}

VesselDef ReadDefinition(const Session& s, const std::string& vessel) {
  const HostVessel& v = s.State(vessel);
  VesselDef d;
  d.name = v.name;
  d.flight_model = v.flight_model;
  d.alive = v.alive;
  const ClassParameters& p = v.params;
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
  d.dock = v.contact.dock_params;
  d.ground_contact = v.ground_contact;
  d.attitude_mode = v.attitude_mode;
  d.attitude_lock = v.attitude_lock;
  for (const HostPropellant& t : v.tanks) d.tanks.push_back({t.max_mass, t.mass, t.efficiency});
  for (const HostThruster& t : v.thrusters) {
    d.thrusters.push_back(
        {t.pos, t.dir, t.max_thrust, t.isp, t.isp_ref, t.p_ref, t.level, NumberOf(t.tank)});
  }
  for (const HostThrusterGroup& g : v.groups) {
    GroupDef gd{g.type, g.level, {}};
    for (ThrusterHandle th : g.members) gd.members.push_back(NumberOf(th));
    d.groups.push_back(std::move(gd));
  }
  for (const ExhaustRecord& e : v.exhausts) {
    d.flares.push_back({NumberOf(e.thruster), e.lscale, e.wscale, e.pos, e.dir});
  }
  Host& host = s.host();
  for (const AnimationRecord& a : v.animations) {
    AnimationDef ad{a.initial_state, a.state, {}};
    for (AnimationComponentHandle c : a.components) {
      ComponentDef cd;
      cd.number = c->number;
      cd.state0 = c->state0;
      cd.state1 = c->state1;
      cd.parent = NumberOf(c->parent);
      if (c->transform != nullptr) {
        const TransformRef r = host.ReadTransform(c->transform);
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
  for (const MeshRecord& m : v.meshes) {
    MeshDef md;
    if (m.mesh != nullptr) md.file = m.mesh->file_name;
    if (m.has_offset) md.offset = m.offset;
    if (m.visibility_mode) md.visibility = *m.visibility_mode;
    d.meshes.push_back(std::move(md));
  }
  return d;
}

}  // namespace headless::view
