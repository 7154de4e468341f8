// Opening, counting and closing a run's outputs.
#include "ostrel-host/run_outputs.h"

#include <filesystem>
#include <iostream>

#include "files/file_writer.h"
#include "files/start_folder.h"
#include "headless/host.h"
#include "ostrel-host/host_names.h"
#include "ostrel-host/run_files.h"

namespace ostrel_host {

RunOutputs::~RunOutputs() {
  // The writer must not outlive the stream it writes to, nor stay with the host.
  if (writer_ != nullptr && Host::instance().Trace() == writer_.get()) {
    Host::instance().SetTrace(nullptr);
  }
}

bool RunOutputs::Open(const FlightOptions& options, std::ostream& out, std::ostream& err,
                      PhysicsStage* physics, const ClassDescription* description,
                      files::RunFiles* run_files) {
  options_ = &options;
  run_files_ = run_files;
  memory_.SetDescription(description);
  std::string error;
  std::ostream* trace = nullptr;
  if (options.trace == "-") {
    trace = &std::cout;
  } else if (!options.trace.empty()) {
    trace_file_ = files::OutputStream::Open(options.trace, "trace file", &error,
                                            OutputCheck(run_files, "--trace"));
    if (!trace_file_) {
      err << error << '\n';
      return false;
    }
    trace = &trace_file_->stream();
  }

  if (!options.timeline.empty()) {
    timeline_file_ = files::OutputStream::Open(options.timeline, "the timeline", &error,
                                               OutputCheck(run_files, "--timeline"));
    if (!timeline_file_) {
      err << error << '\n';
      return false;
    }
    timeline_ = std::make_unique<Timeline>(timeline_file_->stream(), memory_, physics, description,
                                           options.quiet ? nullptr : &err);
  }
  if (!options.state.empty()) {
    // Written at the end of the run: a folder that is not there is told
    // before anything runs.
    const std::filesystem::path folder = std::filesystem::path(options.state).parent_path();
    if (!folder.empty() && !files::IsFolder(folder.string())) {
      err << options.state << ": cannot write the state file: no folder " << folder.string()
          << '\n';
      return false;
    }
    if (!files::CanReplace(options.state, &error)) {
      err << error << '\n';
      return false;
    }
    state_.emplace(options.state, memory_, physics, description);
  }

  std::ostream* account = nullptr;
  if (!options.quiet) account = trace == &std::cout ? &err : &out;
  Use(account, trace, &err, options.check);
  flight_.warnings = !options.quiet;
  flight_.physics = physics;
  flight_.files = run_files;
  flight_.description = description;
  // The memory first: the timeline and the state file read what it noted.
  if (timeline_ || state_) flight_.observers.push_back(&memory_);
  if (timeline_) flight_.observers.push_back(timeline_.get());
  if (state_) flight_.observers.push_back(&*state_);
  return true;
}

void RunOutputs::Use(std::ostream* account, std::ostream* trace, std::ostream* errors, bool check) {
  errors_ = errors;
  flight_.account = account;
  flight_.errors = errors;
  flight_.check = check;
  trace_target_ = trace;
  if (trace != nullptr) {
    // The writer counts the trace's lines, for the summary.
    writer_ = std::make_unique<TraceWriter>(*trace);
    trace_lines_ = 0;
  }
  flight_.trace = writer_.get();
}

bool RunOutputs::EndRun(Session& session, long long frames, const std::string& script_name) {
  bool ok = true;
  // A run that defined no vessel still gets its timeline's header.
  if (timeline_) timeline_->Finish();
  // The state at the end of the run (also of a run that stopped), taken
  // while the instances are alive.
  std::string error;
  if (state_ && !state_->Write(session, frames, &error, OutputCheck(run_files_, "--state"))) {
    if (errors_ != nullptr) *errors_ << error << '\n';
    ok = false;
  }
  // The runner has told the violations of every command; the vessels still
  // alive exit now, so that what their ovcExit does is told and counted too.
  const ViolationLog& log = session.host().Violations();
  ViolationTeller teller(errors_, flight_.warnings);
  teller.Skip(log);
  for (const std::string& name : session.Names()) session.Exit(name);
  teller.Tell(log, script_name + ": at the end of the run", false, false);
  return ok;
}

bool RunOutputs::Close() {
  bool ok = true;
  std::string error;
  auto tell = [&](const std::string& message) {
    if (errors_ != nullptr) *errors_ << message << '\n';
    ok = false;
  };
  if (writer_ != nullptr) {
    writer_->Flush();
    trace_lines_ = writer_->Lines();
    if (Host::instance().Trace() == writer_.get()) Host::instance().SetTrace(nullptr);
    writer_.reset();
    if (trace_file_) {
      // Put in place whatever the run's end: the trace of a failed run is
      // what its user debugs with.
      if (!trace_file_->Close(&error)) tell(error);
    } else if (!*trace_target_) {
      tell("standard output: cannot write trace file");
    }
  }
  if (timeline_file_ && !timeline_file_->Close(&error)) tell(error);
  return ok;
}

std::vector<std::string> RunOutputs::Files(const FlightTally& tally) const {
  std::vector<std::string> files = tally.files;
  if (options_ != nullptr) {
    if (trace_file_) files.push_back(options_->trace);
    if (timeline_) files.push_back(options_->timeline);
    if (state_) files.push_back(options_->state);
  }
  return files;
}

std::optional<long long> RunOutputs::TraceLines() const {
  if (writer_ != nullptr) return writer_->Lines();
  return trace_lines_;
}

}  // namespace ostrel_host
