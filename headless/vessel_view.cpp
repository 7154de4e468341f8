// Reading a vessel's record through its public description.
#include "headless/vessel_view.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <utility>

#include "headless/host.h"
#include "headless/vessel_record.h"

namespace headless {

namespace {

// Answers queries about a live vessel from its record and can copy the whole record out as a
// definition. Levels, masses and states come from the frame's block, while capacities, types,
// members and parameters come from the cold record, and the two are matched by index. Definition
// joins both sides and asks the host for transforms, mesh files and the base of the animation ids.
// The single queries partly return spans, pointers or references into the record, whereas
// Definition builds a separate description.
bool Same(const VECTOR3& a, const VECTOR3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// An unset parameter adds no entry, which keeps it distinct from one set to 0.
void Add(std::vector<Parameter>& out, const char* name, const std::optional<double>& v) {
  if (v) out.push_back({name, {*v}});
}
void Add(std::vector<Parameter>& out, const char* name, const std::optional<VECTOR3>& v) {
  if (v) out.push_back({name, {v->x, v->y, v->z}});
}

}  // namespace

// Touchdown points are compared in order and without tolerance, so the same points in another
// order make the sets differ.
bool ContactSet::operator==(const ContactSet& o) const {
  for (std::size_t i = 0; i < touchdown.size(); ++i) {
    if (!Same(touchdown[i], o.touchdown[i])) return false;
  }
  return friction == o.friction;
}

const std::string& VesselView::Name() const { return v_->name(); }
std::size_t VesselView::TankCount() const { return v_->TankCount(); }
std::size_t VesselView::ThrusterCount() const { return v_->ThrusterCount(); }
std::size_t VesselView::GroupCount() const { return v_->GroupCount(); }
std::size_t VesselView::AnimationCount() const { return v_->AnimationCount(); }

double VesselView::TankMass(std::size_t index) const { return v_->TankMass(index); }
// The capacity lies in the cold list, not in the frame's block, so it needs a bounds check of its
// own.
double VesselView::TankCapacity(std::size_t index) const {
  const std::span<const TankInfo> tanks = v_->cold->lists.Tanks();
  if (index >= tanks.size()) throw std::out_of_range("no tank");
  return tanks[index].max_mass;
}
double VesselView::ThrusterLevel(std::size_t index) const { return v_->ThrusterLevel(index); }
// A window onto the block itself, not a copy: it shows later changes of level, but must be fetched
// again once the block has moved, as when a thruster is added to a full section.
std::span<const double> VesselView::ThrusterLevels() const {
  return {v_->thruster_level, v_->thruster_count};
}
std::span<const double> VesselView::TankMasses() const { return {v_->tank_mass, v_->tank_count}; }
double VesselView::GroupLevel(std::size_t index) const { return v_->GroupLevel(index); }
int VesselView::GroupType(std::size_t index) const {
  const std::span<const GroupInfo> groups = v_->cold->lists.Groups();
  if (index >= groups.size()) throw std::out_of_range("no group");
  return groups[index].type;
}
std::size_t VesselView::GroupMemberCount(std::size_t index) const {
  const std::span<const GroupInfo> groups = v_->cold->lists.Groups();
  if (index >= groups.size()) throw std::out_of_range("no group");
  return groups[index].count;
}
long long VesselView::GroupMember(std::size_t index, std::size_t k) const {
  // GroupMemberCount throws for a bad group index, so this one line covers both arguments before
  // the lists are indexed.
  if (k >= GroupMemberCount(index)) throw std::out_of_range("no member");
  const GroupInfo& g = v_->cold->lists.Groups()[index];
  // A group's members are the vessel's own thrusters, kept by number.
  const std::uint32_t number = v_->cold->lists.GroupMembers()[g.first + k];
  // Stored numbers start at 1 and the result at 0: with five thrusters, number 3 gives 2, while 0
  // or 6 gives -1.
  const bool thruster = number >= 1 && number <= v_->ThrusterCount();
  return thruster ? static_cast<long long>(number) - 1 : -1;
}
const double* VesselView::GroupLevelOfType(int type) const { return v_->GroupLevelOfType(type); }
double VesselView::AnimationState(std::size_t index) const { return v_->AnimationState(index); }
std::uint64_t VesselView::AnimationStamp(std::size_t index) const {
  return v_->AnimationStamp(index);
}

bool VesselView::GroundContact() const { return v_->ground_contact; }
int VesselView::AttitudeMode() const { return v_->attitude_mode; }
bool VesselView::AttitudeLock() const { return v_->attitude_lock; }
// A reference into the cold record, so its contents change when VesselCold::Clear resets the
// contact parameters.
const ContactParameters& VesselView::Contact() const { return v_->cold->contact; }
const MotionItems& VesselView::Motion() const { return v_->cold->motion; }
std::optional<double> VesselView::EmptyMass() const { return v_->cold->params.empty_mass; }
std::optional<VECTOR3> VesselView::PrincipalMoments() const { return v_->cold->params.pmi; }

std::optional<ContactSet> VesselView::ContactInForce() const {
  const ContactParameters& c = v_->cold->contact;
  if (!c.touchdown_points && !c.friction) return std::nullopt;
  // Reached when at least one of the two was set; the other keeps the value a new ContactSet has.
  // With neither set the result is empty, not a set of defaults.
  ContactSet set;
  if (c.touchdown_points) set.touchdown = *c.touchdown_points;
  if (c.friction) set.friction = *c.friction;
  return set;
}

VesselDef VesselView::Definition() const {
  const HostVessel& v = *v_;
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
  // Parameter values are doubles, so the flag is written as 1 or 0; one set to false still gets an
  // entry, unlike one never set.
  if (p.transponder) d.params.push_back({"transponder", {*p.transponder ? 1.0 : 0.0}, true});
  if (p.nav_radios) d.params.push_back({"nav_radios", {static_cast<double>(*p.nav_radios)}});

  d.contact = ContactInForce();
  d.dock = cold.contact.dock_params;
  d.ground_contact = v.ground_contact;
  d.attitude_mode = v.attitude_mode;
  d.attitude_lock = v.attitude_lock;
  const VesselLists& lists = cold.lists;
  const std::span<const TankInfo> tanks = lists.Tanks();
  // The count comes from the frame's state and the capacity from the cold list, so the list must
  // hold at least as many tanks as the count says. The thruster and group loops rest on the same
  // rule.
  for (std::size_t i = 0; i < v.TankCount(); ++i) {
    d.tanks.push_back({tanks[i].max_mass, v.TankMass(i), tanks[i].efficiency});
  }
  const std::span<const ThrusterInfo> thrusters = lists.Thrusters();
  for (std::size_t i = 0; i < v.ThrusterCount(); ++i) {
    const ThrusterInfo& t = thrusters[i];
    d.thrusters.push_back({t.pos, t.dir, t.max_thrust, t.isp, t.isp_ref, t.p_ref,
                           v.ThrusterLevel(i), static_cast<int>(t.tank)});
  }
  const std::span<const GroupInfo> groups = lists.Groups();
  const std::span<const std::uint32_t> members = lists.GroupMembers();
  for (std::size_t i = 0; i < v.GroupCount(); ++i) {
    const GroupInfo& g = groups[i];
    GroupDef gd{g.type, v.GroupLevel(i), {}};
    for (std::uint32_t m = g.first; m < g.first + g.count; ++m) {
      // Members stay as the stored numbers, counted from 1, whereas GroupMember returns an index
      // from 0: a stored 3 is 3 here and 2 there.
      gd.members.push_back(static_cast<int>(members[m]));
    }
    d.groups.push_back(std::move(gd));
  }
  for (const ExhaustRecord& e : lists.Exhausts()) {
    d.flares.push_back({static_cast<int>(e.thruster), e.lscale, e.wscale, e.pos, e.dir});
  }
  Host& host = Host::instance();
  const std::span<const AnimationInfo> animations = lists.Animations();
  const std::span<const ComponentInfo> components = lists.Components();
  // Bounded by both the state count and the list, so an animation is described only if it has an
  // entry in each.
  for (std::size_t i = 0; i < v.AnimationCount() && i < animations.size(); ++i) {
    const AnimationInfo& a = animations[i];
    AnimationDef ad{a.initial_state, v.AnimationState(i), {}};
    // An animation's components are those created for its id, in creation order.
    const unsigned int id = host.AnimationIdBase() + static_cast<unsigned int>(i);
    for (std::size_t index = 0; index < components.size(); ++index) {
      const ComponentInfo& c = components[index];
      if (c.anim != id) continue;
      ComponentDef cd;
      // The number is the place in the vessel's whole component list, not within this animation,
      // so an animation's first component may well be number 4.
      cd.number = static_cast<int>(index) + 1;
      cd.state0 = c.state0;
      cd.state1 = c.state1;
      cd.parent = static_cast<int>(c.parent);
      // A component without a transform is still listed, with has_record and the fields below left
      // as a new ComponentDef has them.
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
  const std::span<const MeshRecord> meshes = lists.Meshes();
  for (std::uint32_t index = 0; index < meshes.size(); ++index) {
    const MeshRecord& m = meshes[index];
    MeshDef md;
    // A mesh the host cannot find still gets its entry, without a file name from here, so later
    // meshes keep their positions in the list.
    if (const HostMeshRecord* mesh = host.Mesh(m.mesh)) md.file = mesh->file_name;
    if (m.has_offset) md.offset = m.offset;
    // Visibility is looked up by the mesh's index in this vessel's list, not by its mesh handle,
    // and is filled in only where a mode exists.
    if (const std::optional<std::uint16_t> mode = lists.MeshVisibility(index))
      md.visibility = *mode;
    d.meshes.push_back(std::move(md));
  }
  return d;
}

}  // namespace headless
