// The physics mode's stage of a run: after each frame's module callbacks it
// moves every vessel of the run under gravity, its thrust and the ground
// (physics/), and tells the host what followed from the flight: whether the
// vessel touches the ground, the propellant left in its tanks.
//
// It reads a vessel only through its public description and changes it
// only through the session's setters. A thruster pushes at its level, the
// last one set: by a script's group level (the runner sets the group's
// members, as in the scripted mode) or by the module on the thruster itself.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "headless/session.h"
#include "ostrel-host/class_description.h"
#include "ostrel-host/host_names.h"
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
  // say (each item read replaces the resting state's). False, with *error naming what the
  // vessel lacks (empty mass, principal moments, touchdown points), when it
  // cannot fly.
  bool Start(Session& s, Session::Vessel& v, std::string* error);
  // The vessel is about to exit or has exited: it leaves the flight.
  void Forget(const std::string& name);

  // The class description whose tank names the account's lines use (null:
  // tanks by number).
  void SetDescription(const ClassDescription* d) { description_ = d; }
  // The centre of mass's height, m, and the velocity in the world frame.
  void SetAltitude(Session& s, Session::Vessel& v, double altitude);
  void SetVelocity(const Session::Vessel& v, const physics::Vec3& velocity);

  // Hands every vessel's motion to the host as its motion items, for a save.
  void Record(Session& s) const;

  // After frame `frame` (counted over the run from 1) of `dt` seconds.
  void Frame(Session& s, double dt, long long frame);

  // The motion of a vessel of the flight, or null.
  const Motion* Of(const std::string& name) const;
  // What the flight did since the last call, as lines of the account
  // ("NAME: lifted off at frame N"), in order.
  std::vector<std::string> TakeEvents();

 private:
  struct Flying {
    std::string name;
    Session::Vessel* vessel = nullptr;  // valid until the vessel exits (Forget)
    std::vector<physics::Thruster> thrusters;
    std::vector<double> levels;
    std::vector<double> tanks;
    double empty_mass = 0;
    physics::Vec3 pmi;
    std::array<physics::Vec3, 3> touchdown{};
    physics::Friction friction;
    bool contact = false;
    Motion motion;
  };
  Flying* Find(const std::string& name);
  const Flying* Find(const std::string& name) const;
  // The vessel's craft for a step, its levels, tanks and contact set read now.
  physics::Craft Read(Session& s, const Session::Vessel& v, Flying& f, bool* points_moved,
                      std::array<physics::Vec3, 3>* before);
  void Event(const Flying& f, const std::string& what);
  std::string TankName(std::size_t index) const;

  physics::World world_;
  std::vector<Flying> flying_;
  std::vector<std::string> events_;
  std::vector<double> tanks_before_;  // a frame's scratch
  const ClassDescription* description_ = nullptr;
};

}  // namespace ostrel_host
