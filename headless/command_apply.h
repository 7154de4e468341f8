// Carrying out one flight command (flight_command.h) on a session: the one
// place where a script's commands, the validator's drawn flights and its
// fuzzing change what the host reports and call the module.
#pragma once

#include <string>
#include <vector>

#include "headless/flight_command.h"
#include "headless/scenario_file.h"
#include "headless/scenario_store.h"
#include "headless/session.h"
#include "host/host_api.h"

namespace headless {

// Where a command finds its vessel: a script's current vessel (Vessel and
// Use change it, Exit of it clears it), and the names a drawn flight picks by
// index.
struct CommandScope {
  Session::Vessel* current = nullptr;
  const std::vector<std::string>* names = nullptr;
  // Where `vessel NAME from FILE` finds its block: each file read once per
  // version. Null: the file is read for every such command.
  ScenarioStore* scenarios = nullptr;
};

// A callback to make, by reference to the code that makes it (nothing is
// copied or allocated).
class CallbackRun {
 public:
  template <typename F>
  explicit CallbackRun(F& f) : code_(&f), run_([](void* code) { (*static_cast<F*>(code))(); }) {}
  void operator()() const { run_(code_); }

 private:
  void* code_;
  void (*run_)(void*);
};

// Told around every module callback a command makes: `call` makes it (for
// Frames, one frame; for Save, every block saved) and must be run once.
class CommandHook {
 public:
  virtual void Around(const char* callback, const CallbackRun& call) = 0;
  // Asked before each frame of a Frames command: true ends the command there.
  virtual bool EndFrames() { return false; }

 protected:
  ~CommandHook() = default;
};

// What a command did.
struct CommandResult {
  bool ok = true;     // false: the command failed and did nothing more
  std::string error;  // why it failed; also set when a vessel got no instance (ok stays true)
  bool passed_over = false;           // a drawn command whose vessel is not alive did nothing
  Session::Vessel* vessel = nullptr;  // the vessel it concerned, when it had one and it lives
  int key_result = 0;                 // Key: what ovcConsumeBufferedKey returned
  std::vector<ScenarioBlock> saved;   // Save: the blocks saved, in creation order
  int block_line = 0;                 // VesselFrom: the line of the block loaded
  std::size_t block_lines = 0;        // VesselFrom: its lines
  // The module threw an exception out of one of the command's callbacks
  // (ok is false; `error` names the callback, the vessel and the frame).
  bool module_threw = false;
};

// Carries out `c`. Script commands report an unknown vessel, group or tank
// (and a vessel name in use, a scenario file without the vessel's block) as
// an error; drawn ones pass over a vessel that is gone. Save makes the
// blocks and leaves writing them to the caller. An exception the module
// throws out of a callback fails the command (module_threw), and the caller
// goes on; one the host throws outside any callback is passed on.
HOST_API CommandResult ApplyCommand(Session& session, const FlightCommand& c, CommandScope& scope,
                                    CommandHook* hook = nullptr);

}  // namespace headless
