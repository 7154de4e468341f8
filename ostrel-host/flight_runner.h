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
#include <string>
#include <vector>

#include "headless/session.h"
#include "ostrel-host/flight_observer.h"
#include "ostrel-host/flight_script.h"

namespace headless {

struct FlightOutput {
  std::ostream* account = nullptr;  // readable account; null prints none
  std::ostream* trace = nullptr;    // JSON Lines call trace; null writes none
  std::ostream* errors = nullptr;   // errors, and warnings unless quiet
  bool warnings = true;             // print host warnings about scenario items
  // Check every call of the module against the host's contract (the
  // checked host); each breach is printed and fails the run.
  bool check = false;
  // Told of every command, frame and exit (the timeline, the state file).
  std::vector<FlightObserver*> observers;
};

// What a run did, for the closing summary.
struct FlightTally {
  long long frames = 0;              // frames run, over the whole run
  std::vector<std::string> vessels;  // every vessel created, in creation order
  std::vector<std::string> files;    // every scenario file saved, in order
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

  // Hands what the trace holds to its stream. Call it once more after the
  // session is gone, for the closing ovcExit calls.
  static void FlushTrace(std::ostream* trace);

  const FlightTally& tally() const { return tally_; }

 private:
  bool Do(const FlightCommand& c);
  bool Fail(const FlightCommand& c, const std::string& message);
  bool NeedCurrent(const FlightCommand& c);
  bool CreateVessel(const FlightCommand& c);
  bool Frames(const FlightCommand& c);
  bool Key(const FlightCommand& c);
  bool Save(const FlightCommand& c);
  // Called inside a handler: reports an exception the module threw out of
  // a callback (`what` its text, if it has one) and returns false; one the
  // host threw outside any callback is thrown on.
  bool ModuleThrew(const FlightCommand& c, const char* what);
  void PrintWarnings();
  void PrintViolations(const FlightCommand& c);
  std::ostream* Account() const { return out_.account; }

  Session& session_;
  FlightOutput out_;
  std::string file_name_;
  Session::Vessel* current_ = nullptr;  // the current vessel, or none
  std::size_t warnings_seen_ = 0;
  std::size_t violations_seen_ = 0;
  bool told_dropped_ = false;
  FlightTally tally_;
};

}  // namespace headless
