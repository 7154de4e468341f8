// The physics mode's stage of a run: after each frame's module callbacks it
// moves every vessel of the run under gravity, its thrust and the ground
// (physics/), and tells the host what followed from the flight: whether the
// vessel touches the ground, the propellant left in its tanks.
//
// It reads a vessel only through its public description and changes it
// only through the session's setters. A thruster pushes at its level, the
// last one set: by a script's group level (the runner sets the group's
// members, as in the scripted mode) or by the module on the thruster itself;
// GetThrusterGroupLevel still reports what the script set.
//
// Every number it takes from the module is checked against its range
// (physics/ranges.h) when it is read: a level outside 0 to 1 is used clamped,
// anything else outside its range (or not a number) stops the run with an
// error naming the vessel, the frame and the quantity. So does a motion that
// leaves its range; the vessel then keeps its last motion within range.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "headless/session.h"
#include "ostrel-host/class_description.h"
#include "ostrel-host/host_names.h"
#include "physics/contact.h"
#include "physics/craft.h"
#include "physics/step.h"

namespace ostrel_host {

// One vessel's motion as the outputs show it after a frame.
struct Motion {
  physics::State state;
  double mass = 0;
  std::array<double, 3> load{};  // normal force at each touchdown point, N
};

class PhysicsStage {
 public:
  // Gravity, m/s², until the script sets another.
  void SetGravity(double g) { world_.gravity = g; }
  double Gravity() const { return world_.gravity; }

  // After a vessel's class definition and load: takes it into the flight,
  // at rest on its touchdown points, or as its scenario block's motion items
  // say (each item read replaces the resting state's). False, with *error
  // naming what the vessel lacks (empty mass, principal moments, touchdown
  // points) or which number is out of its range, when it cannot fly. A craft
  // that cannot stand may still fly from the air: that it cannot is an error
  // at its first frame if it would start it resting (no POSITION item, no
  // altitude set before).
  bool Start(Session& s, Session::Vessel& v, std::string* error);
  // The vessel is about to exit or has exited: it leaves the flight.
  void Forget(const std::string& name);

  // The class description whose tank names the account's lines use (null:
  // tanks by number).
  void SetDescription(const ClassDescription* d) { description_ = d; }
  // The centre of mass's height, m, and the velocity in the world frame.
  void SetAltitude(Session& s, Session::Vessel& v, double altitude);
  void SetVelocity(const Session::Vessel& v, const physics::Vec3& velocity);

  // After the script set a tank's mass: false, with *error, when the total
  // mass left its range.
  bool MassInRange(const Session& s, const Session::Vessel& v, std::string* error) const;

  // Hands every vessel's motion to the host as its motion items, for a save.
  void Record(Session& s) const;

  // After frame `frame` (counted over the run from 1) of `dt` seconds. On an
  // error (Failed) the vessels keep their motion of the frame before.
  void Frame(Session& s, double dt, long long frame);
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

  // The motion of a vessel of the flight, or null.
  const Motion* Of(const std::string& name) const;
  // The physics lines of `status`: position, altitude, velocity, attitude,
  // angular velocity and rest.
  void Status(std::ostream& a, const std::string& name) const;
  // What the flight did since the last call, as lines of the account
  // ("NAME: lifted off at frame N"), in order.
  std::vector<std::string> TakeEvents();

 private:
  struct Flying {
    std::string name;
    Session::Vessel* vessel = nullptr;  // valid until the vessel exits (Forget); null: gone
    std::vector<physics::Thruster> thrusters;
    std::vector<double> levels;
    std::vector<double> tanks;
    double empty_mass = 0;
    physics::Vec3 pmi;
    std::size_t groups = 0;  // the group count read with the definition
    std::array<physics::Vec3, 3> touchdown{};
    physics::Friction friction;
    physics::SpringShape shape;  // of the touchdown points and moments above
    bool contact = false;
    // Starts its first frame resting: whether it can, and why not.
    bool first_rest = false;
    std::string cannot_stand;
    Motion motion;
  };
  Flying* Find(const std::string& name);
  const Flying* Find(const std::string& name) const;
  // The definition's numbers: empty mass, moments, thrusters, groups, tanks.
  // False with error_ set when one is out of range (`frame` 0: at start).
  bool ReadDefinition(const Session& s, const Session::Vessel& v, Flying& f, long long frame);
  // The vessel's craft for a step, its levels, tanks and contact set read now.
  // False with error_ set when a number is out of its range.
  bool Read(Session& s, const Session::Vessel& v, Flying& f, long long frame, bool* points_moved,
            std::array<physics::Vec3, 3>* before, physics::Craft* craft);
  // Whether a module's number lies in its range; else error_ says so,
  // naming it `what`, then `number` (when above 0), then `rest`.
  bool InRange(const Flying& f, long long frame, physics::Quantity q, double value,
               const char* what, std::size_t number = 0, const char* rest = "");
  bool MotionInRange(const Flying& f, long long frame, const physics::State& st);
  void Event(const Flying& f, const std::string& what);
  std::string TankName(std::size_t index) const;

  physics::World world_;
  std::vector<Flying> flying_;                          // in creation order, gone ones kept
  std::unordered_map<std::string, std::size_t> index_;  // name -> flying_
  std::size_t gone_ = 0;                                // entries of flying_ gone
  std::vector<std::string> events_;
  std::vector<double> tanks_before_;  // a frame's scratch
  const ClassDescription* description_ = nullptr;
  std::string error_;
};

}  // namespace ostrel_host
