// Carrying out a flight script on a headless session.
//
// The runner performs each command on the session, writes every new entry of
// the host's call log to the trace as it happens (one JSON line per entry, in
// order) and hands what each command did to the account (account.h), which
// tells a person about it. Log entries are dropped once written, so a long flight keeps
// no more than one frame's calls in memory.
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
  // Told of every command, frame and exit (the timeline, the state file).
  std::vector<FlightObserver*> observers;
};

// What a run did, counted as it goes, for the closing summary.
struct FlightTally {
  long long frames = 0;      // frames run, over the whole run
  long long host_calls = 0;  // host calls the module made
  long long trace_lines = 0;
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
  // without a vessel of that name.
  bool Run(const FlightScript& script);

  // Writes the log entries not yet written to the trace and drops them,
  // counting them in the tally when one is given. Call it once more after the
  // session is gone, for the closing ovcExit calls.
  static void FlushTrace(std::ostream* trace, FlightTally* tally = nullptr);

  FlightTally& tally() { return tally_; }

 private:
  bool Do(const FlightCommand& c);
  bool Fail(const FlightCommand& c, const std::string& message);
  bool NeedCurrent(const FlightCommand& c);
  bool CreateVessel(const FlightCommand& c);
  bool Frames(const FlightCommand& c);
  bool Key(const FlightCommand& c);
  bool Save(const FlightCommand& c);
  void PrintWarnings();
  std::ostream* Account() const { return out_.account; }

  Session& session_;
  FlightOutput out_;
  std::string file_name_;
  std::string current_;  // the current vessel; empty when there is none
  std::size_t warnings_seen_ = 0;
  FlightTally tally_;
};

}  // namespace headless
