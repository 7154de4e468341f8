#include "ostrel-host/flight_runner.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>
#include <variant>

#include "files/file_writer.h"
#include "headless/command_apply.h"
#include "headless/scenario_file.h"
#include "headless/trace_json.h"
#include "ostrel-host/account.h"
#include "ostrel-host/vessel_class.h"

namespace headless {

FlightRunner::FlightRunner(Session& session, FlightOutput out)
    : session_(session), out_(std::move(out)), violations_(out_.errors, out_.warnings) {
  session_.host().SetTrace(out_.trace);
  session_.host().SetChecking(out_.check);
}

bool FlightRunner::Run(const FlightScript& script) {
  file_name_ = script.file_name;
  for (const FlightCommand& c : script.commands) {
    const bool ok = Do(c);
    tally_.frames = session_.FrameCount();
    for (FlightObserver* o : out_.observers) o->Command(session_, c, tally_.frames);
    PrintWarnings();
    PrintViolations(c);
    if (!ok) return false;
  }
  if (out_.trace != nullptr) out_.trace->Flush();
  return session_.host().Violations().Errors() == 0;
}

bool FlightRunner::Fail(const FlightCommand& c, const std::string& message) {
  if (out_.errors != nullptr) {
    *out_.errors << file_name_ << ':' << c.line << ": " << message << std::endl;
  }
  return false;
}

void FlightRunner::PrintWarnings() {
  const auto& warnings = session_.host().Warnings();
  for (; warnings_seen_ < warnings.size(); ++warnings_seen_) {
    if (out_.warnings && out_.errors != nullptr) {
      *out_.errors << "warning: " << warnings[warnings_seen_] << std::endl;
    }
  }
}

void FlightRunner::PrintViolations(const FlightCommand& c) {
  violations_.Tell(session_.host().Violations(), file_name_ + ':' + std::to_string(c.line), true,
                   true);
}

namespace {

// What the runner needs around the module's callbacks of one command: the
// calls of a load or a key recorded for the account, the observers told of
// each frame and of an exit, and the gear's position before the last frame.
class RunHook : public CommandHook {
 public:
  RunHook(Session& session, const FlightCommand& c, std::ostream* account,
          const std::vector<FlightObserver*>& observers)
      : session_(session), c_(c), account_(account), observers_(observers) {}

  void Around(const char* callback, const CallbackRun& call) override {
    const std::string_view name = callback;
    if (name == "ovcTimestep") {
      ++frame_;
      if (frame_ == c_.count && watch != nullptr) {
        for (std::size_t i = 0; i < vessels->size(); ++i) {
          (*watch)[i].gear_before_last =
              account::AnimationState(session_.View(*(*vessels)[i]), vessel_class::kGearAnimation);
        }
      }
      call();
      for (FlightObserver* o : observers_) o->Frame(session_, session_.FrameCount());
      return;
    }
    if (name == "ovcExit") {
      for (FlightObserver* o : observers_) o->Exiting(session_, c_.name, session_.FrameCount());
      call();
      return;
    }
    // The account tells which items the module read itself and which host
    // calls a key made: the calls of the callback are recorded for it.
    const bool record =
        account_ != nullptr && (name == "ovcLoadStateEx" || name == "ovcConsumeBufferedKey");
    if (!record) {
      call();
      return;
    }
    Host& host = session_.host();
    host.SetRecording(true);
    call();
    calls = host.Recent();
    host.SetRecording(false);
  }

  std::vector<Call> calls;  // of the load or the key, when recorded
  // Frames with an account: the vessels watched and their watches.
  const std::vector<Session::Vessel*>* vessels = nullptr;
  std::vector<account::FrameWatch>* watch = nullptr;

 private:
  Session& session_;
  const FlightCommand& c_;
  std::ostream* account_;
  const std::vector<FlightObserver*>& observers_;
  std::int64_t frame_ = 0;
};

}  // namespace

bool FlightRunner::Do(const FlightCommand& c) {
  std::ostream* a = Account();
  Host& host = session_.host();
  RunHook hook(session_, c, a, out_.observers);
  CommandHook* h = a != nullptr || !out_.observers.empty() ? &hook : nullptr;

  // The state before the command, for the account.
  std::optional<double> mass_before;
  int attitude_before = 0;
  double t0 = 0;
  std::uint64_t first = 0;
  std::vector<Session::Vessel*> vessels;
  std::vector<account::FrameWatch> watch;
  if (a != nullptr) {
    Session::Vessel* current = scope_.current;
    if (c.op == FlightOp::Mass && current != nullptr) {
      const VesselView view = session_.View(*current);
      const auto index = static_cast<std::size_t>(c.tank - 1);
      if (c.tank >= 1 && index < view.TankCount()) mass_before = view.TankMass(index);
    } else if (c.op == FlightOp::Key && current != nullptr) {
      attitude_before = session_.View(*current).AttitudeMode();
    } else if (c.op == FlightOp::Frames) {
      // The account tells what each vessel did over the frames: the gear's
      // movement comes from the host's stamps of its last SetAnimation, so
      // that nothing needs to watch the calls as they are made.
      t0 = host.SimTime();
      vessels = session_.Vessels();
      watch.reserve(vessels.size());
      for (const Session::Vessel* v : vessels) {
        watch.push_back(account::StartWatch(v->name, session_.View(*v), c.count, c.step));
      }
      first = host.FrameNumber() + 1;
      hook.vessels = &vessels;
      hook.watch = &watch;
    }
  }

  const CommandResult r = ApplyCommand(session_, c, scope_, h);
  if (!r.ok) return Fail(c, r.error);
  switch (c.op) {
    case FlightOp::Vessel:
    case FlightOp::VesselFrom: {
      if (r.vessel == nullptr) {
        // No instance: said as an error, but the run goes on without the vessel.
        Fail(c, r.error);
        return true;
      }
      tally_.vessels.push_back(c.name);
      if (a == nullptr) return true;
      const bool loaded = c.op == FlightOp::VesselFrom;
      const std::string how =
          loaded ? "loaded from " + c.file + " (block at line " + std::to_string(r.block_line) +
                       ", " + std::to_string(r.block_lines) + " lines)"
                 : "created (flight model " + std::to_string(c.flight_model) + ")";
      account::NewVessel(*a, c.name, how, session_.View(*r.vessel), loaded, hook.calls);
      return true;
    }
    case FlightOp::Save:
      return Save(c, r.saved);
    default:
      break;
  }
  if (a == nullptr) return true;
  const std::string& name = r.vessel != nullptr ? r.vessel->name : c.name;
  switch (c.op) {
    case FlightOp::Use:
      *a << "current vessel " << c.name << '\n';
      break;
    case FlightOp::Exit:
      *a << c.name << ": exited\n";
      break;
    case FlightOp::Ground:
      account::GroundContact(*a, name, c.on);
      break;
    case FlightOp::Attitude:
      account::AttitudeMode(*a, name, c.mode);
      break;
    case FlightOp::AttitudeLock:
      account::AttitudeLock(*a, name, c.on);
      break;
    case FlightOp::Level:
      account::GroupLevel(*a, name, c.group, c.value);
      break;
    case FlightOp::Mass:
      account::TankMass(*a, name, static_cast<std::size_t>(c.tank - 1), *mass_before, c.value);
      break;
    case FlightOp::Key:
      account::Key(*a, name, c, r.key_result, hook.calls, attitude_before,
                   session_.View(*r.vessel).AttitudeMode());
      break;
    case FlightOp::Status:
      account::Status(*a, name, host.SimTime(), session_.View(*r.vessel));
      break;
    case FlightOp::Frames: {
      const std::uint64_t last = host.FrameNumber();
      for (std::size_t i = 0; i < vessels.size(); ++i) {
        const VesselView state = session_.View(*vessels[i]);
        if (vessel_class::kGearAnimation >= state.AnimationCount()) continue;
        const std::uint64_t stamp = state.AnimationStamp(vessel_class::kGearAnimation);
        if (c.count <= 0 || stamp < first) continue;
        watch[i].gear_moved = true;
        watch[i].gear_moved_last = stamp == last;
        watch[i].gear_last_frame = static_cast<int>(stamp - first + 1);
      }
      account::FramesHeader(*a, c.count, c.step, t0, host.SimTime());
      for (std::size_t i = 0; i < vessels.size(); ++i) {
        account::FrameVessel(*a, watch[i], session_.View(*vessels[i]));
      }
      break;
    }
    default:
      break;
  }
  return true;
}

bool FlightRunner::Save(const FlightCommand& c, const std::vector<ScenarioBlock>& blocks) {
  std::string error;
  if (!files::WriteFileAtomically(c.path, FormatScenario(blocks), &error)) return Fail(c, error);
  tally_.files.push_back(c.file);
  if (std::ostream* a = Account()) account::Saved(*a, c.file, blocks);
  return true;
}

}  // namespace headless
