// Carrying out a flight script on a headless session.
//
// The runner performs each command on the session, has the host stream every
// call to the trace as it is made (one JSON line per call, in order), hands
// what each command did to the account (account.h), which tells a person
// about it, and prints each breach of the host's contract that the host
// recorded. Each command resolves its vessel's name once; the host keeps no
// log of the calls.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "files/output_clash.h"
#include "headless/command_apply.h"
#include "headless/scenario_store.h"
#include "headless/session.h"
#include "headless/trace_json.h"
#include "ostrel-host/account_observer.h"
#include "ostrel-host/class_description.h"
#include "ostrel-host/flight_observer.h"
#include "ostrel-host/flight_script.h"
#include "ostrel-host/flight_tally.h"
#include "ostrel-host/host_names.h"
#include "ostrel-host/physics_stage.h"
#include "ostrel-host/violation_teller.h"

namespace ostrel_host {

struct FlightOutput {
  std::ostream* account = nullptr;  // readable account; null prints none
  TraceWriter* trace = nullptr;     // the JSON Lines call trace (RunOutputs); null writes none
  std::ostream* errors = nullptr;   // errors, and warnings unless quiet
  bool warnings = true;             // print host warnings about scenario items
  // Check every call of the module against the host's contract (the
  // checked host); each breach is printed and fails the run.
  bool check = false;
  // Told of every command, frame and exit (the timeline, the state file).
  std::vector<FlightObserver*> observers;
  // The physics mode: moves the vessels after each frame's callbacks, before
  // the account and the observers are told of the frame. Null: the scripted
  // mode, where ground contact, levels and tank masses are what the script says.
  PhysicsStage* physics = nullptr;
  // The run's files (run_files.h): each save is checked against them again
  // just before it replaces its file. Null: no such check.
  files::RunFiles* files = nullptr;
  // The class description: the class's own words in the account (null for
  // none: neutral words).
  const ClassDescription* description = nullptr;
};

class FlightRunner {
 public:
  // The session must outlive the runner.
  FlightRunner(Session& session, FlightOutput out);

  // Runs the commands in order. At the first error writes "FILE:LINE:
  // message" to the error stream and returns false. A vessel for which the
  // module returns no instance is reported the same way, but the run goes on
  // without a vessel of that name. Every violation of the host's contract is
  // written as "FILE:LINE: contract violation: ..." after the command that
  // made it; a run with any (warnings aside) returns false at its end.
  bool Run(const FlightScript& script);

  const FlightTally& tally() const { return tally_; }

 private:
  bool Do(const FlightCommand& c);
  // The physics mode's part of a command, before and after it runs. False
  // when the command failed (said on the error stream).
  bool PhysicsBefore(const FlightCommand& c);
  bool PhysicsAfter(const FlightCommand& c, const CommandResult& r);
  bool Fail(const FlightCommand& c, const std::string& message);
  // The vessels that `c`, which ran (`ok`) or failed, may have changed.
  Touched TouchedBy(const FlightCommand& c, bool ok);
  // A frames command's condition can be checked (its mode, its vessel, its tank).
  bool UntilReady(const FlightCommand& c);
  // The physics stage's lines since the last, into the account.
  void TellPhysics();
  bool Save(const FlightCommand& c, const std::vector<ScenarioBlock>& blocks);
  void PrintWarnings();
  void PrintViolations(const FlightCommand& c);

  Session& session_;
  FlightOutput out_;
  std::string file_name_;
  const FlightScript* script_ = nullptr;  // the script being run
  ScenarioStore scenarios_;               // the files its lines load vessels from
  CommandScope scope_;                    // the current vessel, or none
  std::size_t warnings_seen_ = 0;
  ViolationTeller violations_;
  std::optional<AccountObserver> account_;  // when there is an account
  FlightTally tally_;
};

}  // namespace ostrel_host
