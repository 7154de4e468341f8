// Moving the vessels of a physics run, frame by frame.
#include "ostrel-host/physics_stage.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <span>
#include <utility>

#include "ostrel-host/account.h"
#include "physics/attitude.h"
#include "physics/contact.h"
#include "physics/ranges.h"
#include "physics/rest.h"

namespace ostrel_host {
namespace {

using physics::Quantity;

physics::Vec3 V(const VECTOR3& v) { return {v.x, v.y, v.z}; }

std::string Vec(const physics::Vec3& v) {
  return "(" + account::Num(v.x) + ", " + account::Num(v.y) + ", " + account::Num(v.z) + ")";
}

// "its empty mass 1e+308 kg is outside its range 0 to 1e+10 kg"
std::string OutOfRange(Quantity q, double value, const std::string& what) {
  const physics::Range& r = physics::RangeOf(q);
  const std::string unit = r.unit.empty() ? "" : " " + std::string(r.unit);
  return what + " " + account::Num(value) + unit + " is outside its range " + account::Num(r.low) +
         " to " + account::Num(r.high) + unit;
}

std::string PointsText(const std::array<physics::Vec3, 3>& p, physics::Friction mu) {
  return "touchdown points " + Vec(p[0]) + " " + Vec(p[1]) + " " + Vec(p[2]) + ", friction " +
         account::Num(mu.longitudinal) + " longitudinal, " + account::Num(mu.lateral) + " lateral";
}

constexpr double kDegrees = 180 / 3.14159265358979323846;

}  // namespace

// The index counts from 0 and the names shown from 1: index 0 with no description, or with an
// empty name in it, is "tank 1".
std::string PhysicsStage::TankName(std::size_t index) const {
  const std::string& name = description_ != nullptr ? description_->TankName(index) : std::string();
  return name.empty() ? "tank " + std::to_string(index + 1) : name + " tank";
}

// Puts a number out of range into error_ as a full sentence and returns false, so that callers can
// chain calls with || and stop at the first. Frame 0 stands for the start and picks the "cannot
// fly" wording. A number of 0 is left out of the name, so callers pass i + 1: "thruster ", 2, "
// isp" reads "thruster 2 isp".
bool PhysicsStage::InRange(const Flying& f, long long frame, Quantity q, double value,
                           const char* what, std::size_t number, const char* rest) {
  if (physics::Within(q, value)) return true;
  // The message is made only for a number out of range: a frame reads many.
  const std::string name =
      std::string(what) + (number > 0 ? std::to_string(number) : std::string()) + rest;
  error_ = frame == 0 ? "vessel " + f.name + " cannot fly with --physics: its " +
                            OutOfRange(q, value, name)
                      : "vessel " + f.name + " at frame " + std::to_string(frame) + ": its " +
                            OutOfRange(q, value, name);
  return false;
}

// Start calls this once, and Read again when the definition has changed. The empty mass and
// principal moments must be set, for they are dereferenced unasked. On false, error_ holds the
// reason and f may be half updated.
bool PhysicsStage::ReadDefinition(const Session& s, const Session::Vessel& v, Flying& f,
                                  long long frame) {
  const VesselView view = s.View(v);
  const VesselDef d = view.Definition();
  const VECTOR3 pmi = *view.PrincipalMoments();
  f.empty_mass = *view.EmptyMass();
  f.pmi = V(pmi);
  if (!InRange(f, frame, Quantity::EmptyMass, f.empty_mass, "empty mass") ||
      !InRange(f, frame, Quantity::Moment, pmi.x, "principal moment x") ||
      !InRange(f, frame, Quantity::Moment, pmi.y, "principal moment y") ||
      !InRange(f, frame, Quantity::Moment, pmi.z, "principal moment z")) {
    return false;
  }
  f.thrusters.clear();
  for (std::size_t i = 0; i < d.thrusters.size(); ++i) {
    const ThrusterDef& t = d.thrusters[i];
    const std::size_t n = i + 1;
    const physics::Vec3 dir = V(t.dir);
    if (!InRange(f, frame, Quantity::ThrusterPosition, t.pos.x, "thruster ", n, " position x") ||
        !InRange(f, frame, Quantity::ThrusterPosition, t.pos.y, "thruster ", n, " position y") ||
        !InRange(f, frame, Quantity::ThrusterPosition, t.pos.z, "thruster ", n, " position z") ||
        !InRange(f, frame, Quantity::ThrusterDirection, physics::Norm(dir), "thruster ", n,
                 " direction's length") ||
        !InRange(f, frame, Quantity::MaxThrust, t.max_thrust, "thruster ", n, " maximum thrust") ||
        !InRange(f, frame, Quantity::Isp, t.isp, "thruster ", n, " isp")) {
      return false;
    }
    // The definition counts tanks from 1 and the mass list from 0: tank 2 becomes index 1, and a 0
    // becomes -1, which is no entry.
    f.thrusters.push_back({V(t.pos), dir, t.max_thrust, t.isp, t.tank - 1});
  }
  f.groups = d.groups.size();
  f.levels.resize(f.thrusters.size());
  f.tanks.resize(d.tanks.size());
  return true;
}

// Checks that the module set what the physics needs, reads the definition, finds a resting state,
// lays the scenario's motion items over it and only then adds the vessel to the list. A failure
// returns before that, with the reason in *error. The address of v is kept until Forget, so v must
// stay in place while it flies.
bool PhysicsStage::Start(Session& s, Session::Vessel& v, std::string* error) {
  const VesselView view = s.View(v);
  const ContactParameters& contact = view.Contact();
  const bool has_mass = view.EmptyMass().has_value();
  const bool has_pmi = view.PrincipalMoments().has_value();
  if (!has_mass || !has_pmi || !contact.touchdown_points) {
    std::vector<std::string> missing;
    if (!has_mass) missing.emplace_back("empty mass");
    if (!has_pmi) missing.emplace_back("principal moments of inertia");
    if (!contact.touchdown_points) missing.emplace_back("touchdown points");
    std::string list;
    for (std::size_t i = 0; i < missing.size(); ++i) {
      list += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    }
    *error = "vessel " + v.name + " cannot fly with --physics: the module set no " + list;
    return false;
  }
  // A name has at most one live entry: one from an earlier start goes first, and stays gone even
  // if this start fails further down.
  Forget(v.name);
  Flying f;
  f.name = v.name;
  f.vessel = &v;
  error_.clear();
  bool moved = false;
  std::array<physics::Vec3, 3> before{};
  physics::Craft craft;
  // At frame 0 Read has no earlier definition to compare with. The message moves from error_ to
  // the caller, so a refused start leaves no error behind for Frame.
  if (!ReadDefinition(s, v, f, 0) || !Read(s, v, f, 0, &moved, &before, &craft)) {
    *error = std::exchange(error_, {});
    return false;
  }
  physics::State& st = f.motion.state;
  std::string why;
  if (auto rest = physics::RestingState(craft, world_, 0, 0, &why)) {
    st = *rest;
  } else {
    // Upright, its lowest point on the ground: where it stands if it is
    // given no motion, which is then an error at its first frame.
    st.position.y = -std::min({f.touchdown[0].y, f.touchdown[1].y, f.touchdown[2].y});
    f.cannot_stand = why;
  }
  f.first_rest = true;
  // Each item replaces its own part of the state and leaves the others: with VELOCITY alone the
  // craft starts from its resting place. A value out of range refuses the start.
  const MotionItems& items = view.Motion();
  auto item = [&](Quantity q, double value, const char* name) {
    if (physics::Within(q, value)) return true;
    *error = "vessel " + v.name + " cannot fly with --physics: its scenario item " +
             OutOfRange(q, value, name);
    return false;
  };
  if (items.position) {
    const auto& p = *items.position;
    if (!item(Quantity::Position, p[0], "POSITION x") ||
        !item(Quantity::Altitude, p[1], "POSITION y") ||
        !item(Quantity::Position, p[2], "POSITION z")) {
      return false;
    }
    st.position = {p[0], p[1], p[2]};
    // A given position also drops the demand that the craft can stand. The other items do not, so
    // cannot_stand still counts with them.
    f.first_rest = false;
  }
  if (items.velocity) {
    const auto& w = *items.velocity;
    for (int i = 0; i < 3; ++i) {
      if (!item(Quantity::Velocity, w[i], "VELOCITY component")) return false;
    }
    st.velocity = {w[0], w[1], w[2]};
  }
  if (items.attitude) {
    const auto& q = *items.attitude;
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // Checked before normalising, which divides by this length.
    if (!item(Quantity::AttitudeNorm, norm, "ATTITUDE quaternion's length")) return false;
    st.attitude = physics::Normalised({q[0], q[1], q[2], q[3]});
  }
  if (items.angular_velocity) {
    const auto& w = *items.angular_velocity;
    for (int i = 0; i < 3; ++i) {
      if (!item(Quantity::AngularVelocity, w[i], "ANGULAR_VELOCITY component")) return false;
    }
    st.omega = {w[0], w[1], w[2]};
  }
  // The presence of an item ends the resting state, not its value: a velocity of zero does so too.
  if (items.position || items.velocity || items.attitude || items.angular_velocity) {
    st.resting = false;
  }
  // craft points into f, so its mass is taken before f is moved into the list.
  f.motion.mass = physics::MassOf(craft);
  // Worked out after the items, which may have raised or turned the craft.
  f.contact = physics::Touching(f.touchdown, f.motion.state);
  s.SetGroundContact(v, f.contact);
  index_[f.name] = flying_.size();
  flying_.push_back(std::move(f));
  return true;
}

// Ends a vessel's flight; a name that does not fly is ignored. The entry stays as a gap with a
// null vessel, which the loops skip, so the other indices hold. With 4 entries two gaps stay (2 *
// 2 <= 4); a third makes 6 > 4, and the one left moves to a new list with a new index.
void PhysicsStage::Forget(const std::string& name) {
  const auto it = index_.find(name);
  if (it == index_.end()) return;
  flying_[it->second].vessel = nullptr;
  index_.erase(it);
  // Gone entries are dropped once they are half of the list: each start
  // and end costs the same however many vessels fly.
  if (++gone_ * 2 <= flying_.size()) return;
  std::vector<Flying> kept;
  kept.reserve(flying_.size() - gone_);
  for (Flying& f : flying_) {
    if (f.vessel == nullptr) continue;
    index_[f.name] = kept.size();
    kept.push_back(std::move(f));
  }
  flying_ = std::move(kept);
  gone_ = 0;
}

// The pointer is good only until the next Start or Forget, as either can move the entries.
PhysicsStage::Flying* PhysicsStage::Find(const std::string& name) {
  const auto it = index_.find(name);
  return it != index_.end() ? &flying_[it->second] : nullptr;
}

const PhysicsStage::Flying* PhysicsStage::Find(const std::string& name) const {
  const auto it = index_.find(name);
  return it != index_.end() ? &flying_[it->second] : nullptr;
}

const Motion* PhysicsStage::Of(const std::string& name) const {
  const Flying* f = Find(name);
  return f != nullptr ? &f->motion : nullptr;
}

// Changes the height and keeps velocity and attitude. The craft counts as placed, so it need not
// be able to stand at its first frame. The contact is settled here, so the next frame does not
// tell the jump itself as a lift-off.
void PhysicsStage::SetAltitude(Session& s, Session::Vessel& v, double altitude) {
  Flying* f = Find(v.name);
  if (f == nullptr) return;
  f->motion.state.position.y = altitude;
  f->motion.state.resting = false;
  f->first_rest = false;
  f->contact = physics::Touching(f->touchdown, f->motion.state);
  s.SetGroundContact(v, f->contact);
}

// Uses the same four items that Start reads, the quaternion with w first. Mass, load and the
// resting mark are not among them.
void PhysicsStage::Record(Session& s) const {
  for (const Flying& f : flying_) {
    Session::Vessel* v = f.vessel;
    if (v == nullptr) continue;
    const physics::State& st = f.motion.state;
    MotionItems m;
    m.position = {st.position.x, st.position.y, st.position.z};
    m.velocity = {st.velocity.x, st.velocity.y, st.velocity.z};
    m.attitude = {st.attitude.w, st.attitude.x, st.attitude.y, st.attitude.z};
    m.angular_velocity = {st.omega.x, st.omega.y, st.omega.z};
    s.SetMotion(*v, m);
  }
}

// Leaves position, contact and first_rest alone: a craft that cannot stand is still refused at its
// first frame, whatever its velocity.
void PhysicsStage::SetVelocity(const Session::Vessel& v, const physics::Vec3& velocity) {
  if (Flying* f = Find(v.name)) {
    f->motion.state.velocity = velocity;
    f->motion.state.resting = false;
  }
}

// Brings f up to date with what the module has set and fills *craft for the step. *before gets the
// touchdown points as they were, and *points_moved tells whether they differ now. On false, error_
// holds the reason and *craft is not ready for use.
bool PhysicsStage::Read(Session& s, const Session::Vessel& v, Flying& f, long long frame,
                        bool* points_moved, std::array<physics::Vec3, 3>* before,
                        physics::Craft* craft) {
  const VesselView view = s.View(v);
  bool definition_changed = false;
  // A change of the definition since it was read (a module that stages):
  // read again and told.
  if (frame > 0) {
    // An empty mass or moments that the view no longer has count as unchanged. Thrusters, tanks
    // and groups are compared by their number.
    const double mass = view.EmptyMass().value_or(f.empty_mass);
    const physics::Vec3 pmi = view.PrincipalMoments() ? V(*view.PrincipalMoments()) : f.pmi;
    const bool changed = mass != f.empty_mass || pmi.x != f.pmi.x || pmi.y != f.pmi.y ||
                         pmi.z != f.pmi.z || view.ThrusterCount() != f.thrusters.size() ||
                         view.TankCount() != f.tanks.size() || view.GroupCount() != f.groups;
    if (changed) {
      const double mass0 = f.empty_mass;
      const physics::Vec3 pmi0 = f.pmi;
      const std::size_t thrusters0 = f.thrusters.size();
      const std::size_t tanks0 = f.tanks.size();
      const std::size_t groups0 = f.groups;
      if (!ReadDefinition(s, v, f, frame)) return false;
      std::string told;
      auto add = [&](const std::string& what) { told += (told.empty() ? "" : ", ") + what; };
      if (f.empty_mass != mass0) {
        add("empty mass " + account::Num(mass0) + " -> " + account::Num(f.empty_mass) + " kg");
      }
      if (f.pmi.x != pmi0.x || f.pmi.y != pmi0.y || f.pmi.z != pmi0.z) {
        add("principal moments " + Vec(pmi0) + " -> " + Vec(f.pmi) + " m2");
      }
      if (f.thrusters.size() != thrusters0) {
        add("thrusters " + std::to_string(thrusters0) + " -> " +
            std::to_string(f.thrusters.size()));
      }
      if (f.tanks.size() != tanks0) {
        add("tanks " + std::to_string(tanks0) + " -> " + std::to_string(f.tanks.size()));
      }
      if (f.groups != groups0) {
        add("thruster groups " + std::to_string(groups0) + " -> " + std::to_string(f.groups));
      }
      Event(f, "definition changed at frame " + std::to_string(frame) + ": " + told);
      // The rest was found with the old definition and no longer holds.
      f.motion.state.resting = false;
      definition_changed = true;
    }
  }
  const std::span<const double> levels = view.ThrusterLevels();
  const std::size_t thrusters = std::min(f.levels.size(), levels.size());
  for (std::size_t i = 0; i < thrusters; ++i) {
    const double level = levels[i];
    // std::clamp hands NaN back unchanged, since it compares false with both ends, so NaN goes to
    // the range check instead. Other levels are clamped: 1.2 flies as 1.
    if (std::isnan(level)) {
      return InRange(f, frame, Quantity::Level, level, "thruster ", i + 1, " level");
    }
    f.levels[i] = std::clamp(level, 0.0, 1.0);  // the contract's rule reports it
  }
  const std::span<const double> masses = view.TankMasses();
  const std::size_t tanks = std::min(f.tanks.size(), masses.size());
  double total = f.empty_mass;
  for (std::size_t i = 0; i < tanks; ++i) {
    f.tanks[i] = masses[i];
    if (!InRange(f, frame, Quantity::TankMass, f.tanks[i], "tank ", i + 1, " mass")) {
      return false;
    }
    total += f.tanks[i];
  }
  // Tanks that are each in range can still add up to too much, so the sum has its own check.
  if (!InRange(f, frame, Quantity::TotalMass, total, "total mass")) return false;
  const ContactParameters& c = view.Contact();
  *before = f.touchdown;
  *points_moved = false;
  if (c.touchdown_points) {
    std::array<physics::Vec3, 3> now{};
    for (std::size_t i = 0; i < 3; ++i) {
      now[i] = V((*c.touchdown_points)[i]);
      for (double x : {now[i].x, now[i].y, now[i].z}) {
        if (!InRange(f, frame, Quantity::TouchdownPoint, x, "touchdown point ", i + 1,
                     " component")) {
          return false;
        }
      }
    }
    for (std::size_t i = 0; i < 3; ++i) {
      if (now[i].x != f.touchdown[i].x || now[i].y != f.touchdown[i].y ||
          now[i].z != f.touchdown[i].z) {
        *points_moved = true;
      }
    }
    f.touchdown = now;
  }
  if (c.friction) {
    if (!InRange(f, frame, Quantity::FrictionCoefficient, (*c.friction)[0],
                 "longitudinal friction") ||
        !InRange(f, frame, Quantity::FrictionCoefficient, (*c.friction)[1], "lateral friction")) {
      return false;
    }
    f.friction = {(*c.friction)[0], (*c.friction)[1]};
  }
  // craft refers to data inside f: the step drains f.tanks through it, and its shape is a pointer.
  // It must not be used once f has moved or its lists have changed size.
  craft->empty_mass = f.empty_mass;
  craft->pmi = f.pmi;
  craft->thrusters = f.thrusters;
  craft->levels = f.levels;
  craft->tank_mass = f.tanks;
  craft->touchdown = f.touchdown;
  craft->friction = f.friction;
  // The shape is made from the moments and touchdown points alone, so an ordinary frame reuses the
  // last one.
  if (frame == 0 || *points_moved || definition_changed) {
    f.shape = physics::ShapeOf(f.pmi, f.touchdown);
    // Written as a negated >= so that a NaN step is refused too.
    if (!(f.shape.step >= physics::kMinContactStep)) {
      error_ = "vessel " + f.name + (frame == 0 ? "" : " at frame " + std::to_string(frame)) +
               " cannot fly with --physics: its contact would need sub-steps of " +
               account::Num(f.shape.step) + " s, below the floor of " +
               account::Num(physics::kMinContactStep) +
               " s (touchdown points far out against small principal moments)";
      return false;
    }
  }
  craft->shape = &f.shape;
  return true;
}

// Judges the state after a step, before anything of that step reaches the session. The chain stops
// at the first value out of range, which goes into error_.
bool PhysicsStage::MotionInRange(const Flying& f, long long frame, const physics::State& st) {
  auto check = [&](Quantity q, double value, const char* what) {
    if (physics::Within(q, value)) return true;
    error_ = "vessel " + f.name + " at frame " + std::to_string(frame) + ": its " +
             OutOfRange(q, value, what);
    return false;
  };
  const physics::Quat& q = st.attitude;
  const double norm = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  return check(Quantity::Position, st.position.x, "position x") &&
         check(Quantity::Altitude, st.position.y, "altitude") &&
         check(Quantity::Position, st.position.z, "position z") &&
         check(Quantity::Velocity, st.velocity.x, "velocity x") &&
         check(Quantity::Velocity, st.velocity.y, "velocity y") &&
         check(Quantity::Velocity, st.velocity.z, "velocity z") &&
         check(Quantity::AngularVelocity, st.omega.x, "angular velocity x") &&
         check(Quantity::AngularVelocity, st.omega.y, "angular velocity y") &&
         check(Quantity::AngularVelocity, st.omega.z, "angular velocity z") &&
         check(Quantity::AttitudeNorm, norm, "attitude quaternion's length");
}

void PhysicsStage::Event(const Flying& f, const std::string& what) {
  events_.push_back(f.name + ": " + what);
}

// Takes the vessels in list order: read, step, check, then tell the session. frame must be above
// 0, because 0 means a start to Read and InRange. An error ends the frame at that vessel: those
// before it have already moved, those after it have not.
void PhysicsStage::Frame(Session& s, double dt, long long frame) {
  if (Failed()) return;
  auto at = [frame] { return " at frame " + std::to_string(frame); };
  for (Flying& f : flying_) {
    Session::Vessel* v = f.vessel;
    if (v == nullptr) continue;
    if (f.first_rest && !f.cannot_stand.empty()) {
      error_ = "vessel " + f.name + " cannot start its flight at rest: " + f.cannot_stand +
               " (a POSITION item or an altitude starts it in the air)";
      return;
    }
    f.first_rest = false;
    bool moved = false;
    std::array<physics::Vec3, 3> before{};
    physics::Craft craft;
    if (!Read(s, *v, f, frame, &moved, &before, &craft)) return;
    if (moved && f.contact) {
      // The module moved its touchdown points under the standing craft (the
      // gear lowered on the ground): the craft stands on the new points
      // rather than being thrown by springs pressed metres deep.
      f.motion.state.resting = false;
      // Read has already stored the new points in f.touchdown, so the old ones come from before.
      const double raised = physics::LiftOntoPoints(f.motion.state, before, f.touchdown);
      if (raised > 0) {
        Event(f, "lifted onto its new touchdown points by " + account::Num(raised) + " m" + at());
      }
    }
    // Taken after Read, which loads the module's masses, and before Step, which burns from them.
    tanks_before_.assign(f.tanks.begin(), f.tanks.end());
    const physics::State kept = f.motion.state;
    const physics::StepReport r = physics::Step(craft, world_, f.motion.state, dt);
    // A step that ends out of range is taken back, so Status and Record show the last motion in
    // range. The session has not been given the burnt tank masses by then.
    if (!MotionInRange(f, frame, f.motion.state)) {
      f.motion.state = kept;
      return;
    }
    for (std::size_t i = 0; i < f.tanks.size(); ++i) {
      // Only a mass the step changed is written back; other tanks keep what the module set.
      if (f.tanks[i] != tanks_before_[i]) s.SetTankMass(*v, i, f.tanks[i]);
    }
    f.motion.mass = physics::MassOf(craft);
    f.motion.load = r.load;
    // Only a change is told, so a craft that stays down or stays up adds no event. The speeds are
    // given when the step recorded them.
    if (r.contact != f.contact) {
      if (r.contact && r.touchdown) {
        Event(f, "touched down" + at() + " at " + account::Num(r.touchdown->speed) +
                     " m/s, sinking at " + account::Num(r.touchdown->sink) + " m/s, on " +
                     PointsText(f.touchdown, f.friction));
      } else if (r.contact) {
        Event(f, "touched down" + at() + " on " + PointsText(f.touchdown, f.friction));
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

void PhysicsStage::Status(std::ostream& a, const std::string& name) const {
  const Flying* f = Find(name);
  if (f == nullptr) return;
  const physics::State& st = f->motion.state;
  const physics::Angles angles = physics::AnglesOf(st.attitude);
  // Adding 0.0 turns a negative zero into plain zero, so a level craft does not show "-0" degrees.
  a << "  position          " << Vec(st.position) << " m\n"
    << "  altitude          " << account::Num(st.position.y) << " m (centre of mass)\n"
    << "  velocity          " << Vec(st.velocity) << " m/s, speed "
    << account::Num(physics::Norm(st.velocity)) << " m/s\n"
    << "  attitude          pitch " << account::Num(angles.pitch * kDegrees + 0.0) << ", bank "
    << account::Num(angles.bank * kDegrees + 0.0) << ", heading "
    << account::Num(angles.heading * kDegrees + 0.0) << " degrees\n"
    << "  angular velocity  " << Vec(st.omega) << " rad/s\n"
    << "  at rest           " << (st.resting ? "yes" : "no") << '\n';
}

// Adds up the session's present tank masses, not those in f, which are refreshed only at a frame:
// a mass set between frames counts at once. A vessel that does not fly passes.
bool PhysicsStage::MassInRange(const Session& s, const Session::Vessel& v,
                               std::string* error) const {
  const Flying* f = Find(v.name);
  if (f == nullptr) return true;
  const VesselView view = s.View(v);
  double total = f->empty_mass;
  for (std::size_t i = 0; i < view.TankCount(); ++i) total += view.TankMass(i);
  if (physics::Within(Quantity::TotalMass, total)) return true;
  *error = "vessel " + v.name + ": its " + OutOfRange(Quantity::TotalMass, total, "total mass");
  return false;
}

// Hands over the waiting events in the order they were added and leaves the list empty, so each is
// told once.
std::vector<std::string> PhysicsStage::TakeEvents() { return std::exchange(events_, {}); }

}  // namespace ostrel_host
