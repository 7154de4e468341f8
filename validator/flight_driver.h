// Drives module vessels for the validator's tests: a headless session on the
// checked host, and each vessel's calls kept as normalised text so that runs
// can be compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "headless/command_apply.h"
#include "headless/flight_command.h"
#include "headless/module_library.h"
#include "headless/session.h"
#include "validator/violation_summary.h"

namespace validator {

// One step of a flight: the host's one command type, drawn commands naming
// their vessel by index into the flight's names.
using Command = headless::FlightCommand;

// A random flight over `vessels` vessels with about `frames` frames: frames
// of random and extreme steps (0 among them), keys of random codes with
// random modifiers, ground contact, attitude mode and lock, group levels,
// tank masses and saves.
std::vector<Command> RandomFlight(std::mt19937_64& rng, int vessels, int frames);

// Frames of an hour, a day and a year, three of each, for every vessel.
std::vector<Command> LongFrames();

// No modifier, then each modifier alone: the keys held of a key sweep.
const std::vector<std::vector<headless::Modifier>>& KeyHelds();

// Every key code, pressed and released, alone and with each modifier, each
// followed by a frame.
std::vector<Command> KeySweep(int vessel);

// The module threw an exception out of a callback of a driven command: the
// test or sequence ends there. what() is the command's error ("the module
// threw an exception from CALLBACK of vessel V in frame N: TEXT").
class ModuleFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FlightDriver : headless::CommandHook {
 public:
  // Resets the host and turns its checked mode on.
  explicit FlightDriver(const headless::ModuleLibrary& module);
  // Whether the drivers made from now on compare the wide process state
  // (Linux: threads, descriptors, signal dispositions) after every callback:
  // on for the tests of `validate`, off for fuzzing, whose throughput it
  // would cost.
  static void SetWideChecks(bool on);

  // ovcInit and ovcSetClassCaps; false when the module returned no instance.
  bool Create(const std::string& name);
  void Exit(const std::string& name);
  void Frame(double step);
  int Key(const std::string& name, std::uint32_t key, bool down,
          const std::vector<headless::Modifier>& held = {});
  std::vector<ScenarioLine> Save(const std::string& name);
  void Load(const std::string& name, const std::vector<std::string>& lines);

  // Carries out a command (ApplyCommand); names[c.vessel] is the vessel it
  // concerns. A command for a name not alive is ignored. Throws ModuleFault
  // when the module threw out of one of the command's callbacks.
  headless::CommandResult Apply(const Command& c, const std::vector<std::string>& names = {});
  void Run(const std::vector<Command>& flight, const std::vector<std::string>& names);

  // Whether to keep each vessel's calls (off by default: long flights); the
  // host's log is on while they are kept.
  void KeepCalls(bool on);
  // The vessel's callbacks and host calls so far, one normalised trace line
  // each: the vessel's name left out, the handles the host numbers per run
  // (configuration, scenario, status, transform record) renumbered in the
  // order this vessel first met them.
  const std::vector<std::string>& Calls(const std::string& name) { return calls_[name]; }
  // Every trace line so far, as written (only while keeping calls).
  const std::vector<std::string>& Trace() const { return trace_; }

  // What the checked host recorded so far.
  ViolationSummary violations() const { return ViolationSummary::Now(); }
  headless::Session& session() { return session_; }
  long long frames() const { return session_.FrameCount(); }
  // The timesteps of vessels in the frames of commands so far.
  long long vessel_frames() const { return vessel_frames_; }

 private:
  // Takes the calls the host logged into the vessels' lists.
  void Drain();
  // After each callback of a command, its calls are taken.
  void Around(const char* callback, const headless::CallbackRun& call) override;
  std::string Normalise(const headless::Call& call, const std::string& vessel);

  headless::Session session_;
  bool keep_ = false;
  std::map<std::string, std::vector<std::string>> calls_;
  std::map<std::string, std::map<std::string, int>> renumber_;  // vessel -> "kind:n" -> n'
  std::vector<std::string> trace_;
  long long vessel_frames_ = 0;
};

// The first line at which two call lists differ, for a failure message.
// Lines are the same when `same` says so (by default when they are equal).
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b,
                            const std::string& a_name, const std::string& b_name,
                            bool (*same)(const std::string&, const std::string&) = nullptr);

}  // namespace validator
