// The state file: at the end of a run, every vessel's host-side definition
// and state as one JSON document, with what only the run showed (the contact
// sets in the order they were first in force, the order in which the
// thrusters of the class's light were first lit). The format is described in docs/host-program.md.
//
// The document is written as a stream, vessel by vessel, laid out as
// nlohmann::json's dump(2) lays it out, and what a class defines alike for
// its vessels is formatted once (vessel_json.h).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "files/file_writer.h"
#include "ostrel-host/class_description.h"
#include "ostrel-host/flight_memory.h"
#include "ostrel-host/flight_observer.h"
#include "ostrel-host/host_names.h"
#include "ostrel-host/physics_stage.h"

namespace ostrel_host {

class VesselWriter;

class StateFile : public FlightObserver {
 public:
  // `memory` is the run's memory, told of the run before the state file;
  // `physics` the physics stage of a physics run (each vessel's final
  // motion is written), else null.
  // `description` the class description (null: none), for the names of
  // tanks and animations and the light's thrusters.
  StateFile(std::string path, FlightMemory& memory, const PhysicsStage* physics = nullptr,
            const ClassDescription* description = nullptr);
  ~StateFile() override;

  void Command(const Session& s, const FlightCommand& c, const Touched& touched,
               long long frames) override;
  void Frame(const Session& s, long long frame) override;
  // Takes the vessel's record now, while its instance is alive.
  void Exiting(const Session& s, const std::string& vessel, long long frames) override;

  // Writes the file (through a temporary file renamed into place) with the
  // vessels that exited and those still alive, in creation order. Call it
  // before the session ends; `check` judges the file it replaces
  // (files/file_writer.h). False with *error set when it cannot be written.
  bool Write(const Session& s, long long frames, std::string* error,
             const files::TargetCheck& check = {});

 private:
  struct Taken {
    std::size_t order = 0;
    std::string json;  // the vessel's object, as the file holds it
  };
  std::string path_;
  FlightMemory& memory_;
  const PhysicsStage* physics_;
  std::unique_ptr<VesselWriter> writer_;
  std::vector<Taken> exited_;
};

}  // namespace ostrel_host
