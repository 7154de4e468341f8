// Moving the vessels of a physics run, frame by frame.
#include "ostrel-host/physics_stage.h"

#include <algorithm>
#include <utility>

#include "ostrel-host/account.h"
#include "physics/contact.h"
#include "physics/rest.h"

namespace ostrel_host {
namespace {

physics::Vec3 V(const VECTOR3& v) { return {v.x, v.y, v.z}; }

const Parameter* ParameterOf(const VesselDef& d, const char* name) {
  for (const Parameter& p : d.params) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

}  // namespace

std::string PhysicsStage::TankName(std::size_t index) const {
  const std::string& name = description_ != nullptr ? description_->TankName(index) : std::string();
  return name.empty() ? "tank " + std::to_string(index + 1) : name + " tank";
}

bool PhysicsStage::Start(Session& s, Session::Vessel& v, std::string* error) {
  const VesselView view = s.View(v);
  const VesselDef d = view.Definition();
  const Parameter* empty_mass = ParameterOf(d, "empty_mass");
  const Parameter* pmi = ParameterOf(d, "pmi");
  const ContactParameters& contact = view.Contact();
  std::vector<std::string> missing;
  if (empty_mass == nullptr) missing.emplace_back("empty mass");
  if (pmi == nullptr) missing.emplace_back("principal moments of inertia");
  if (!contact.touchdown_points) missing.emplace_back("touchdown points");
  if (empty_mass == nullptr || pmi == nullptr || !contact.touchdown_points) {
    std::string list;
    for (std::size_t i = 0; i < missing.size(); ++i) {
      list += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    }
    *error = "vessel " + v.name + " cannot fly with --physics: the module set no " + list;
    return false;
  }
  if (empty_mass->values.at(0) <= 0 || pmi->values.at(0) <= 0 || pmi->values.at(1) <= 0 ||
      pmi->values.at(2) <= 0) {
    *error = "vessel " + v.name +
             " cannot fly with --physics: its empty mass and principal moments must be above 0";
    return false;
  }
  Forget(v.name);
  Flying f;
  f.name = v.name;
  f.vessel = &v;
  f.empty_mass = empty_mass->values.at(0);
  f.pmi = {pmi->values.at(0), pmi->values.at(1), pmi->values.at(2)};
  for (const ThrusterDef& t : d.thrusters) {
    f.thrusters.push_back({V(t.pos), V(t.dir), t.max_thrust, t.isp, t.tank - 1});
  }
  f.levels.resize(f.thrusters.size());
  f.tanks.resize(d.tanks.size());
  bool moved = false;
  std::array<physics::Vec3, 3> before{};
  const physics::Craft craft = Read(s, v, f, &moved, &before);
  f.motion.state = physics::RestingState(craft, world_);
  const MotionItems& items = view.Motion();
  physics::State& st = f.motion.state;
  if (items.position)
    st.position = {(*items.position)[0], (*items.position)[1], (*items.position)[2]};
  if (items.velocity)
    st.velocity = {(*items.velocity)[0], (*items.velocity)[1], (*items.velocity)[2]};
  if (items.attitude) {
    const auto& q = *items.attitude;
    st.attitude = physics::Normalised({q[0], q[1], q[2], q[3]});
  }
  if (items.angular_velocity) {
    const auto& w = *items.angular_velocity;
    st.omega = {w[0], w[1], w[2]};
  }
  f.motion.mass = physics::MassOf(craft);
  f.contact = physics::Touching(f.touchdown, f.motion.state);
  s.SetGroundContact(v, f.contact);
  flying_.push_back(std::move(f));
  return true;
}

void PhysicsStage::Forget(const std::string& name) {
  flying_.erase(std::remove_if(flying_.begin(), flying_.end(),
                               [&](const Flying& f) { return f.name == name; }),
                flying_.end());
}

PhysicsStage::Flying* PhysicsStage::Find(const std::string& name) {
  for (Flying& f : flying_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

const PhysicsStage::Flying* PhysicsStage::Find(const std::string& name) const {
  for (const Flying& f : flying_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

const Motion* PhysicsStage::Of(const std::string& name) const {
  const Flying* f = Find(name);
  return f != nullptr ? &f->motion : nullptr;
}

void PhysicsStage::SetAltitude(Session& s, Session::Vessel& v, double altitude) {
  Flying* f = Find(v.name);
  if (f == nullptr) return;
  f->motion.state.position.y = altitude;
  f->contact = physics::Touching(f->touchdown, f->motion.state);
  s.SetGroundContact(v, f->contact);
}

void PhysicsStage::Record(Session& s) const {
  for (const Flying& f : flying_) {
    Session::Vessel* v = f.vessel;
    const physics::State& st = f.motion.state;
    MotionItems m;
    m.position = {st.position.x, st.position.y, st.position.z};
    m.velocity = {st.velocity.x, st.velocity.y, st.velocity.z};
    m.attitude = {st.attitude.w, st.attitude.x, st.attitude.y, st.attitude.z};
    m.angular_velocity = {st.omega.x, st.omega.y, st.omega.z};
    s.SetMotion(*v, m);
  }
}

void PhysicsStage::SetVelocity(const Session::Vessel& v, const physics::Vec3& velocity) {
  if (Flying* f = Find(v.name)) f->motion.state.velocity = velocity;
}

physics::Craft PhysicsStage::Read(Session& s, const Session::Vessel& v, Flying& f,
                                  bool* points_moved, std::array<physics::Vec3, 3>* before) {
  const VesselView view = s.View(v);
  const std::size_t thrusters = std::min(f.levels.size(), view.ThrusterCount());
  for (std::size_t i = 0; i < thrusters; ++i) f.levels[i] = view.ThrusterLevel(i);
  const std::size_t tanks = std::min(f.tanks.size(), view.TankCount());
  for (std::size_t i = 0; i < tanks; ++i) f.tanks[i] = view.TankMass(i);
  const ContactParameters& c = view.Contact();
  *before = f.touchdown;
  *points_moved = false;
  if (c.touchdown_points) {
    std::array<physics::Vec3, 3> now{};
    for (std::size_t i = 0; i < 3; ++i) now[i] = V((*c.touchdown_points)[i]);
    for (std::size_t i = 0; i < 3; ++i) {
      if (now[i].x != f.touchdown[i].x || now[i].y != f.touchdown[i].y ||
          now[i].z != f.touchdown[i].z) {
        *points_moved = true;
      }
    }
    f.touchdown = now;
  }
  if (c.friction) f.friction = {(*c.friction)[0], (*c.friction)[1]};
  physics::Craft craft;
  craft.empty_mass = f.empty_mass;
  craft.pmi = f.pmi;
  craft.thrusters = f.thrusters;
  craft.levels = f.levels;
  craft.tank_mass = f.tanks;
  craft.touchdown = f.touchdown;
  craft.friction = f.friction;
  return craft;
}

void PhysicsStage::Event(const Flying& f, const std::string& what) {
  events_.push_back(f.name + ": " + what);
}

void PhysicsStage::Frame(Session& s, double dt, long long frame) {
  auto at = [frame] { return " at frame " + std::to_string(frame); };
  for (Flying& f : flying_) {
    Session::Vessel* v = f.vessel;
    bool moved = false;
    std::array<physics::Vec3, 3> before{};
    const physics::Craft craft = Read(s, *v, f, &moved, &before);
    if (moved && f.contact) {
      // The module moved its touchdown points under the standing craft (the
      // gear lowered on the ground): the craft stands on the new points
      // rather than being thrown by springs pressed metres deep.
      const double raised = physics::LiftOntoPoints(f.motion.state, before, f.touchdown);
      if (raised > 0) {
        Event(f, "lifted onto its new touchdown points by " + account::Num(raised) + " m" + at());
      }
    }
    tanks_before_.assign(f.tanks.begin(), f.tanks.end());
    const physics::StepReport r = physics::Step(craft, world_, f.motion.state, dt);
    for (std::size_t i = 0; i < f.tanks.size(); ++i) {
      if (f.tanks[i] != tanks_before_[i]) s.SetTankMass(*v, i, f.tanks[i]);
    }
    f.motion.mass = physics::MassOf(craft);
    f.motion.load = r.load;
    if (r.contact != f.contact) {
      if (r.contact && r.touchdown) {
        Event(f, "touched down" + at() + " at " + account::Num(r.touchdown->speed) + " m/s");
      } else if (r.contact) {
        Event(f, "touched down" + at());
      } else {
        Event(f, "lifted off" + at());
      }
      f.contact = r.contact;
      s.SetGroundContact(*v, f.contact);
    }
    for (int tank : r.emptied) {
      Event(f, TankName(static_cast<std::size_t>(tank)) + " empty" + at());
    }
  }
}

std::vector<std::string> PhysicsStage::TakeEvents() { return std::exchange(events_, {}); }

}  // namespace ostrel_host
