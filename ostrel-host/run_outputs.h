// The outputs of one run of a flight script, owned in one place: the trace
// (its file, its line count and the writer the host streams calls to), the
// timeline and the state file, and the printer of contract violations. It
// opens them before the run, hands the runner what it writes to, and
// flushes, counts and closes them after; the summary takes its list of files
// from here.
//
// The trace and the timeline are written as the run goes into temporary
// files beside their targets (or straight to a stream: a device, a FIFO,
// /dev/stdout), put in place when the run ends, whether it succeeded or
// stopped at an error; the state file is written whole at the end. So only a
// killed run or a failed write leaves an old file as it was.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "files/output_clash.h"
#include "files/output_stream.h"
#include "headless/session.h"
#include "headless/trace_json.h"
#include "ostrel-host/class_description.h"
#include "ostrel-host/command_line.h"
#include "ostrel-host/flight_memory.h"
#include "ostrel-host/flight_runner.h"
#include "ostrel-host/flight_tally.h"
#include "ostrel-host/host_names.h"
#include "ostrel-host/state_json.h"
#include "ostrel-host/timeline.h"
#include "ostrel-host/violation_teller.h"

namespace ostrel_host {

class RunOutputs {
 public:
  RunOutputs() = default;
  RunOutputs(const RunOutputs&) = delete;
  RunOutputs& operator=(const RunOutputs&) = delete;
  ~RunOutputs();

  // Opens what the options ask for; the account goes to `out` (to `err`
  // when the trace takes standard output) unless quiet. False, with the
  // reason printed to `err`, when one cannot be opened or, for the state
  // file written at the end, could not be replaced.
  // Under --physics, `physics` is the run's physics stage, which the runner
  // calls and the timeline and the state file read; it must outlive them.
  // `description` is the class description (null for none), which every
  // output reads; it must outlive them too. `files` is the run's files
  // (run_files.h): every output, and every save the runner makes, is checked
  // against them again when it is opened or replaced; it must outlive the run.
  bool Open(const FlightOptions& options, std::ostream& out, std::ostream& err,
            PhysicsStage* physics = nullptr, const ClassDescription* description = nullptr,
            files::RunFiles* files = nullptr);
  // Streams of the caller's own instead (tests, fuzzing): any may be null.
  void Use(std::ostream* account, std::ostream* trace, std::ostream* errors, bool check = false);

  // What the runner writes to.
  const FlightOutput& flight() const { return flight_; }

  // After the runner, while the session lives: writes the state file, then
  // ends the vessels still alive and prints the violations of their ovcExit
  // as "SCRIPT: at the end of the run: ...". False when the state file
  // could not be written (said on the error stream).
  bool EndRun(Session& session, long long frames, const std::string& script_name);
  // After the session is gone: the trace's last lines (the closing ovcExit
  // calls) written, and the trace and the timeline put in place. False, said
  // on the error stream (each failure with the system's reason), when either
  // failed.
  bool Close();

  // The files the run wrote, for the summary: the scenario files saved, then
  // the trace (to a file), the timeline and the state file.
  std::vector<std::string> Files(const FlightTally& tally) const;
  // Lines written to the trace, when there is one.
  std::optional<long long> TraceLines() const;

 private:
  FlightOutput flight_;
  const FlightOptions* options_ = nullptr;
  files::RunFiles* run_files_ = nullptr;
  std::ostream* errors_ = nullptr;
  std::unique_ptr<files::OutputStream> trace_file_;  // the trace to a file
  std::ostream* trace_target_ = nullptr;             // where the trace goes
  std::unique_ptr<TraceWriter> writer_;
  std::optional<long long> trace_lines_;  // the trace's lines, as its writer counted them
  FlightMemory memory_;  // what the run showed, for the timeline and the state file
  std::unique_ptr<files::OutputStream> timeline_file_;
  std::unique_ptr<Timeline> timeline_;
  std::optional<StateFile> state_;
  std::unique_ptr<ViolationTeller> teller_;
};

}  // namespace ostrel_host
