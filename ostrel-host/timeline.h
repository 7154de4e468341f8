// The timeline: one CSV row per vessel per frame, written as the frames run.
//
// Every value is host-side state after the frame: what the module set
// (animation states, contact set, tank masses, thruster levels) and what the
// host reported to it (ground contact, attitude mode); a group's level is its
// actual level, the mean of its thrusters'. Under --physics the vessel's
// motion follows: position, velocity, attitude, angular velocity, mass and
// the touchdown points' loads.
//
// The columns are fixed when the first vessel has been defined: one per
// animation, tank and group type of that vessel, named from the class
// description where it names them and neutrally where not, and one for the
// class's light if it has one. A later vessel with more is told once as a
// warning. The columns are listed in docs/host-program.md.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "ostrel-host/class_description.h"
#include "ostrel-host/flight_memory.h"
#include "ostrel-host/flight_observer.h"
#include "ostrel-host/host_names.h"
#include "ostrel-host/host_view.h"
#include "ostrel-host/physics_stage.h"

namespace ostrel_host {

class Timeline : public FlightObserver {
 public:
  // Writes to `out`, the timeline's file, which its owner (the run's
  // outputs) opens and puts in place; `memory` is the run's memory, told of
  // the run before the timeline; `physics` the physics stage of a physics
  // run, else null; `description` the class description, else null;
  // `warnings` where the warning of a vessel with more than the columns goes
  // (null: nowhere).
  Timeline(std::ostream& out, const FlightMemory& memory, const PhysicsStage* physics = nullptr,
           const ClassDescription* description = nullptr, std::ostream* warnings = nullptr);

  // Fixes the columns, and writes the header, after the first vessel is defined.
  void Command(const Session& s, const FlightCommand& c, const Touched& touched,
               long long frames) override;
  void Frame(const Session& s, long long frame) override;
  void Exiting(const Session& s, const std::string& vessel, long long frames) override;
  // At the end of the run: the header of a run that defined no vessel.
  void Finish();

  long long Rows() const { return rows_; }

 private:
  void Fix(const VesselView* first);
  void Check(const VesselView& v);
  // Hands the rows written so far to the file.
  void Hand();
  static constexpr std::size_t kHandAt = std::size_t{64} * 1024;

  std::ostream& file_;
  const FlightMemory& memory_;
  const PhysicsStage* physics_;
  const ClassDescription* description_;
  const LightRole* light_;
  std::ostream* warnings_;
  bool fixed_ = false;
  bool warned_ = false;
  std::string first_vessel_;
  std::size_t animations_ = 0;
  std::size_t tanks_ = 0;
  std::vector<int> group_types_;   // ascending, one column each
  std::vector<double> group_row_;  // a row's scratch, by column
  std::vector<bool> group_seen_;
  view::FrameState frame_;  // a row's state, its lists kept from row to row
  std::string text_;        // rows not yet handed to the file
  std::string lit_;         // a row's lit beacons
  long long rows_ = 0;
};

}  // namespace ostrel_host
