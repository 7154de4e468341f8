/*
 * Plays the commands of a flight script on a session, one at a time, until one fails. Run passes
 * each command to Do, which handles it directly or through CreateVessel, Frames, Key or Save; then
 * the observers are told, and new warnings and violations are printed. Commands that change a
 * vessel's settings act on current_, which creating, choosing and exiting vessels update. The
 * trace writer belongs to a function-level static, not to the runner: the constructor installs it
 * in the host, and FlushTrace detaches and destroys it.
 */
#include "ostrel-host/flight_runner.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <variant>

#include "headless/callback_fault.h"
#include "headless/file_writer.h"
#include "headless/scenario_file.h"
#include "headless/trace_json.h"
#include "ostrel-host/account.h"
#include "ostrel-host/vessel_class.h"

namespace headless {
namespace {

// The trace of the running flight. It outlives the runner, so that the calls
// made when the session ends (ovcExit of the vessels still alive) are
// written too; FlushTrace writes the rest and closes it.
std::unique_ptr<TraceWriter>& OpenTrace() {
  static std::unique_ptr<TraceWriter> writer;
  return writer;
}

}  // namespace

FlightRunner::FlightRunner(Session& session, FlightOutput out)
    : session_(session), out_(std::move(out)) {
  // The static is shared by the whole process, so a new runner replaces an earlier one's writer.
  // The host gets a plain pointer, null when no trace is wanted.
  std::unique_ptr<TraceWriter>& writer = OpenTrace();
  writer.reset();
  if (out_.trace != nullptr) writer = std::make_unique<TraceWriter>(*out_.trace);
  session_.host().SetTrace(writer.get());
  session_.host().SetChecking(out_.check);
}

void FlightRunner::FlushTrace(std::ostream* trace) {
  std::unique_ptr<TraceWriter>& writer = OpenTrace();
  if (writer != nullptr) writer->Flush();
  if (trace != nullptr) trace->flush();
  // Called last, once the session is gone: the writer is no longer needed,
  // and must not outlive the stream it writes to.
  if (writer != nullptr) {
    // Detached only if the host still points at this writer, and before reset destroys it;
    // otherwise the host would keep a pointer to freed memory.
    if (Host::instance().Trace() == writer.get()) Host::instance().SetTrace(nullptr);
    writer.reset();
  }
}

bool FlightRunner::Run(const FlightScript& script) {
  file_name_ = script.file_name;
  for (const FlightCommand& c : script.commands) {
    bool ok = false;
    // An exception out of a callback is the module's fault, reported with
    // where it was thrown from; files saved before stay as they were.
    try {
      ok = Do(c);
    } catch (const std::exception& e) {
      ok = ModuleThrew(c, e.what());
    } catch (...) {
      ok = ModuleThrew(c, nullptr);
    }
    // This part runs for a failed command too, so its frames are counted and the breaches it
    // caused are printed before the run stops.
    tally_.frames = session_.FrameCount();
    for (FlightObserver* o : out_.observers) o->Command(session_, c, tally_.frames);
    PrintWarnings();
    PrintViolations(c);
    if (!ok) return false;
  }
  if (OpenTrace() != nullptr) OpenTrace()->Flush();
  return session_.host().Violations().Errors() == 0;
}

bool FlightRunner::ModuleThrew(const FlightCommand& c, const char* what) {
  const std::string where = CallbackInProgress();
  // A bare throw passes on the exception being handled, so this works only inside a handler. The
  // exception leaves Run at once, skipping the observers and the printing for this command.
  if (where.empty()) throw;  // the host's own: not the module's doing
  ClearCallbackMark();
  std::string message = "the module threw an exception from " + where;
  if (what != nullptr) message += std::string(": ") + what;
  return Fail(c, message);
}

bool FlightRunner::Fail(const FlightCommand& c, const std::string& message) {
  if (out_.errors != nullptr) {
    *out_.errors << file_name_ << ':' << c.line << ": " << message << std::endl;
  }
  return false;
}

bool FlightRunner::NeedCurrent(const FlightCommand& c) {
  if (current_ != nullptr) return true;
  return Fail(c, "no current vessel");
}

void FlightRunner::PrintWarnings() {
  const auto& warnings = session_.host().Warnings();
  // warnings_seen_ moves on even when nothing is printed, so each warning is considered once: with
  // 3 seen and 5 in the list, only indexes 3 and 4 are handled.
  for (; warnings_seen_ < warnings.size(); ++warnings_seen_) {
    if (out_.warnings && out_.errors != nullptr) {
      *out_.errors << "warning: " << warnings[warnings_seen_] << std::endl;
    }
  }
}

void FlightRunner::PrintViolations(const FlightCommand& c) {
  const ViolationLog& log = session_.host().Violations();
  const std::vector<Violation>& kept = log.Kept();
  for (; violations_seen_ < kept.size(); ++violations_seen_) {
    const Violation& v = kept[violations_seen_];
    if (out_.errors == nullptr) continue;
    if (v.severity == Severity::Warning && !out_.warnings) continue;
    *out_.errors << file_name_ << ':' << c.line << ": contract violation: " << Describe(v)
                 << std::endl;
  }
  // The log can count more breaches than it keeps. told_dropped_ limits this notice to one per
  // runner, however many later commands add to the count.
  if (log.Count() > kept.size() && !told_dropped_ && out_.errors != nullptr) {
    told_dropped_ = true;
    *out_.errors << file_name_ << ':' << c.line << ": more contract violations than "
                 << ViolationLog::kKept << "; the rest are counted, not shown" << std::endl;
  }
}

bool FlightRunner::Do(const FlightCommand& c) {
  // Commands that need no current vessel return from this switch. The rest pass the NeedCurrent
  // check, which the second switch relies on when it uses current_.
  switch (c.op) {
    case FlightOp::Vessel:
    case FlightOp::VesselFrom:
      return CreateVessel(c);
    case FlightOp::Use: {
      Session::Vessel* v = session_.Find(c.name);
      if (v == nullptr) return Fail(c, "unknown vessel '" + c.name + "'");
      current_ = v;
      if (Account()) *Account() << "current vessel " << c.name << '\n';
      return true;
    }
    case FlightOp::Exit: {
      Session::Vessel* v = session_.Find(c.name);
      if (v == nullptr) return Fail(c, "unknown vessel '" + c.name + "'");
      // Cleared first, so that current_ does not go on pointing at a vessel that has exited.
      if (current_ == v) current_ = nullptr;
      for (FlightObserver* o : out_.observers) o->Exiting(session_, c.name, session_.FrameCount());
      session_.Exit(*v);
      if (Account()) *Account() << c.name << ": exited\n";
      return true;
    }
    case FlightOp::Save:
      return Save(c);
    case FlightOp::Frames:
      return Frames(c);
    default:
      break;
  }
  if (!NeedCurrent(c)) return false;
  HostVessel& v = *current_->state;
  const std::string& name = current_->name;
  std::ostream* a = Account();
  switch (c.op) {
    case FlightOp::Ground:
      v.ground_contact = c.on;
      if (a) account::GroundContact(*a, name, c.on);
      return true;
    case FlightOp::Attitude:
      v.attitude_mode = c.mode;
      if (a) account::AttitudeMode(*a, name, c.mode);
      return true;
    case FlightOp::AttitudeLock:
      v.attitude_lock = c.on;
      if (a) account::AttitudeLock(*a, name, c.on);
      return true;
    case FlightOp::Level: {
      double* level = v.GroupLevelOfType(c.group);
      if (level == nullptr) {
        return Fail(c, "vessel " + name + " has no group of type " + std::to_string(c.group));
      }
      *level = c.value;
      if (a) account::GroupLevel(*a, name, c.group, c.value);
      return true;
    }
    case FlightOp::Mass: {
      // The script counts tanks from 1, so tank 3 is index 2. Numbers below 1 would wrap to a huge
      // index in the cast; the test of c.tank itself rejects them.
      const auto index = static_cast<std::size_t>(c.tank - 1);
      if (c.tank < 1 || index >= v.TankCount()) {
        return Fail(c, "vessel " + name + " has no tank " + std::to_string(c.tank));
      }
      const double before = v.TankMass(index);
      v.TankMass(index) = c.value;
      if (a) account::TankMass(*a, name, index, before, c.value);
      return true;
    }
    case FlightOp::Key:
      return Key(c);
    case FlightOp::Status:
      if (a) account::Status(*a, name, session_.host().SimTime(), v);
      return true;
    default:
      return true;
  }
}

bool FlightRunner::CreateVessel(const FlightCommand& c) {
  if (session_.Has(c.name)) return Fail(c, "vessel name '" + c.name + "' is in use");
  // Declared outside the if because block comes from it and is read again after the vessel is
  // made. The file and block are checked before that, so a bad path or name creates no vessel.
  std::optional<ScenarioFile> scenario;
  const ScenarioBlock* block = nullptr;
  if (c.op == FlightOp::VesselFrom) {
    std::string error;
    scenario = ReadScenarioFile(c.path, &error);
    if (!scenario) return Fail(c, error);
    block = scenario->Find(c.name);
    if (block == nullptr) {
      return Fail(c, "scenario file " + c.file + " has no block for vessel " + c.name);
    }
  }
  const int flight_model = c.op == FlightOp::Vessel ? c.flight_model : 1;
  Session::Vessel* v = session_.CreateVessel(c.name, flight_model);
  if (v == nullptr) {
    // No instance: said as an error, but the run goes on without the vessel.
    Fail(c, "module returned no instance for vessel " + c.name);
    // Without this, later commands would act on the vessel that was current before. Setting a mass
    // next now stops the run with "no current vessel".
    current_ = nullptr;
    return true;
  }
  current_ = v;
  tally_.vessels.push_back(c.name);
  std::string how;
  std::vector<Call> load_calls;
  if (block != nullptr) {
    // The account tells which items the module read itself: the calls of
    // the load are recorded for it.
    Host& host = session_.host();
    if (Account() != nullptr) host.SetRecording(true);
    session_.Load(*v, scenario->file_name, block->lines);
    if (Account() != nullptr) {
      load_calls = host.Recent();
      host.SetRecording(false);
    }
    how = "loaded from " + c.file + " (block at line " + std::to_string(block->begin_line) + ", " +
          std::to_string(block->lines.size()) + " lines)";
  } else {
    how = "created (flight model " + std::to_string(flight_model) + ")";
  }
  if (std::ostream* a = Account()) {
    account::NewVessel(*a, c.name, how, *v->state, block != nullptr, load_calls);
  }
  return true;
}

bool FlightRunner::Frames(const FlightCommand& c) {
  Host& host = session_.host();
  std::ostream* a = Account();
  if (a == nullptr) {
    // With neither account nor observers the session runs all frames in one call; observers must
    // hear of each frame, so they need the loop.
    if (out_.observers.empty()) {
      session_.Frames(c.count, c.step);
      return true;
    }
    for (long long frame = 1; frame <= c.count; ++frame) {
      session_.Frame(c.step);
      for (FlightObserver* o : out_.observers) o->Frame(session_, session_.FrameCount());
    }
    return true;
  }
  // The account tells what each vessel did over the frames: the gear's
  // movement comes from the host's stamps of its last SetAnimation, so that
  // nothing needs to watch the calls as they are made.
  const double t0 = host.SimTime();
  const std::vector<Session::Vessel*> vessels = session_.Vessels();
  std::vector<account::FrameWatch> watch;
  watch.reserve(vessels.size());
  for (const Session::Vessel* v : vessels) {
    watch.push_back(account::StartWatch(v->name, *v->state, c.count, c.step));
  }
  const std::uint64_t first = host.FrameNumber() + 1;
  for (std::int64_t frame = 1; frame <= c.count; ++frame) {
    // Sampled just before the last frame, so the account has the gear's state from one frame
    // earlier. With a count of 0 the loop never gets here.
    if (frame == c.count) {
      for (std::size_t i = 0; i < vessels.size(); ++i) {
        watch[i].gear_before_last =
            account::AnimationState(*vessels[i]->state, vessel_class::kGearAnimation);
      }
    }
    session_.Frame(c.step);
    for (FlightObserver* o : out_.observers) o->Frame(session_, session_.FrameCount());
  }
  const std::uint64_t last = host.FrameNumber();
  for (std::size_t i = 0; i < vessels.size(); ++i) {
    const HostVessel& state = *vessels[i]->state;
    if (vessel_class::kGearAnimation >= state.AnimationCount()) continue;
    const std::uint64_t stamp = state.AnimationStamp(vessel_class::kGearAnimation);
    // Stamps below first date from before this command. If the frames ran from 101 to 150, a stamp
    // of 120 gives gear_last_frame 20 and gear_moved_last false, 150 gives 50 and true, and 100 is
    // skipped.
    if (c.count <= 0 || stamp < first) continue;
    watch[i].gear_moved = true;
    watch[i].gear_moved_last = stamp == last;
    watch[i].gear_last_frame = static_cast<int>(stamp - first + 1);
  }
  account::FramesHeader(*a, c.count, c.step, t0, host.SimTime());
  for (std::size_t i = 0; i < vessels.size(); ++i) {
    account::FrameVessel(*a, watch[i], *vessels[i]->state);
  }
  return true;
}

bool FlightRunner::Key(const FlightCommand& c) {
  Session::Vessel& v = *current_;
  std::ostream* a = Account();
  Host& host = session_.host();
  // Read before the key is sent, since the callback may change the mode and the account is given
  // both values.
  const int attitude_before = v.state->attitude_mode;
  // The account shows the host calls the key made: recorded for this
  // callback only.
  if (a != nullptr) host.SetRecording(true);
  const int result = session_.Key(v, c.key, c.down, c.held);
  if (a != nullptr) {
    const std::vector<Call> calls = host.Recent();
    host.SetRecording(false);
    account::Key(*a, v.name, c, result, calls, attitude_before, v.state->attitude_mode);
  }
  return true;
}

bool FlightRunner::Save(const FlightCommand& c) {
  const std::vector<ScenarioBlock> blocks = session_.SaveAll();
  std::string error;
  // The file enters the tally and the account only after the write has succeeded, so the summary
  // never lists a failed save.
  if (!WriteFileAtomically(c.path, FormatScenario(blocks), &error)) return Fail(c, error);
  tally_.files.push_back(c.file);
  if (std::ostream* a = Account()) account::Saved(*a, c.file, blocks);
  return true;
}

}  // namespace headless
