// The timeline: one CSV row per vessel per frame, written as the frames run.
//
// Every value is host-side state after the frame: what the module set
// (animation states, contact set, tank masses, thruster levels) and what the
// host reported to it (ground contact, group levels, attitude mode). Under
// --physics the vessel's motion follows: position, velocity, attitude,
// angular velocity, mass and the touchdown points' loads. The columns are
// listed in docs/host-program.md; Columns() gives them in order.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "ostrel-host/flight_memory.h"
#include "ostrel-host/flight_observer.h"
#include "ostrel-host/host_names.h"
#include "ostrel-host/physics_stage.h"

namespace ostrel_host {

class Timeline : public FlightObserver {
 public:
  // Writes the header row to `out`, the timeline's file, which its owner
  // (the run's outputs) opens and puts in place; `memory` is the run's
  // memory, told of the run before the timeline; `physics` the physics stage
  // of a physics run, else null.
  Timeline(std::ostream& out, const FlightMemory& memory, const PhysicsStage* physics = nullptr);

  void Command(const Session& s, const FlightCommand& c, long long frames) override;
  void Frame(const Session& s, long long frame) override;
  void Exiting(const Session& s, const std::string& vessel, long long frames) override;

  long long Rows() const { return rows_; }

  static std::vector<std::string> Columns(bool physics = false);

 private:
  std::ostream& file_;
  const FlightMemory& memory_;
  const PhysicsStage* physics_;
  long long rows_ = 0;
};

}  // namespace ostrel_host
