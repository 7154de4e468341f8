/*
 * Runs a parsed flight script against a session, one command after another. Each command goes
 * through Do, which lets the physics stage prepare or refuse it, applies it with a hook around the
 * module's callbacks, and then hands the result to the physics, the files and the account. Run
 * then tells the observers what may have changed and prints warnings and violations, also when the
 * command failed. Frames and exits reach the observers from inside the callbacks, since one frames
 * command may run many frames before it returns. The current vessel in scope_ and the tally carry
 * over between commands.
 */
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
#include "ostrel-host/account_observer.h"
#include "ostrel-host/group_levels.h"
#include "ostrel-host/host_names.h"
#include "ostrel-host/run_files.h"
#include "physics/vec3.h"

namespace ostrel_host {

namespace {

// The word of a script's command, naming it in a violation.
const char* CommandWord(FlightOp op) {
  // Both ways of creating a vessel share one word, as they do in a script. The switch has no
  // default, so an operation without a case of its own falls through to "command".
  switch (op) {
    case FlightOp::Vessel:
    case FlightOp::VesselFrom:
      return "vessel";
    case FlightOp::Use:
      return "use";
    case FlightOp::Ground:
      return "ground";
    case FlightOp::Attitude:
      return "attitude";
    case FlightOp::AttitudeLock:
      return "attitude-lock";
    case FlightOp::Level:
      return "level";
    case FlightOp::Mass:
      return "mass";
    case FlightOp::Frames:
      return "frames";
    case FlightOp::Key:
      return "key";
    case FlightOp::Save:
      return "save";
    case FlightOp::Exit:
      return "exit";
    case FlightOp::Status:
      return "status";
    case FlightOp::Load:
      return "load";
    case FlightOp::Gravity:
      return "gravity";
    case FlightOp::Altitude:
      return "altitude";
    case FlightOp::Velocity:
      return "velocity";
  }
  return "command";
}

}  // namespace

// violations_ is built from out_, not from the moved-from parameter; this works because out_ is
// declared before it in the class, and members are initialised in that order.
FlightRunner::FlightRunner(Session& session, FlightOutput out)
    : session_(session), out_(std::move(out)), violations_(out_.errors, out_.warnings) {
  if (out_.account != nullptr) {
    account_.emplace(*out_.account, out_.physics != nullptr, out_.description);
  }
  session_.host().SetTrace(out_.trace);
  session_.host().SetChecking(out_.check);
}

bool FlightRunner::Run(const FlightScript& script) {
  file_name_ = script.file_name;
  script_ = &script;
  // Of each scenario file only the blocks that the script loads are kept.
  for (const FlightCommand& c : script.commands) {
    // The store must know all wanted blocks before the first command runs, hence a pass of its own
    // over the script.
    if (c.op == FlightOp::VesselFrom) scenarios_.Want(c.path, c.name);
  }
  scope_.scenarios = &scenarios_;
  for (const FlightCommand& c : script.commands) {
    // Checked, the process state a command's callbacks leave is compared as
    // it ends (on Linux: threads, descriptors, signal dispositions).
    if (out_.check) session_.host().BeginCommand();
    // The failure is held back in ok until the check has ended, the observers have been told and
    // the messages are printed; only then does the run stop.
    const bool ok = Do(c);
    if (out_.check) session_.host().EndCommand(CommandWord(c.op));
    tally_.frames = session_.FrameCount();
    if (!out_.observers.empty()) {
      const Touched touched = TouchedBy(c, ok);
      for (FlightObserver* o : out_.observers) o->Command(session_, c, touched, tally_.frames);
    }
    PrintWarnings();
    PrintViolations(c);
    if (!ok) return false;
  }
  if (out_.trace != nullptr) out_.trace->Flush();
  // A violation does not stop the script where it occurs; it only turns the result of a completed
  // run to false.
  return session_.host().Violations().Errors() == 0;
}

// Chooses how much the observers must look at again. A failed command may have stopped halfway, so
// nothing narrower than all vessels can be claimed for it.
Touched FlightRunner::TouchedBy(const FlightCommand& c, bool ok) {
  if (!ok) return {nullptr, true};
  switch (c.op) {
    case FlightOp::Vessel:
    case FlightOp::VesselFrom:
      return {session_.Find(c.name), false};
    case FlightOp::Save:
      return {nullptr, true};
    case FlightOp::Use:
    case FlightOp::Frames:
    case FlightOp::Exit:
    case FlightOp::Gravity:
    case FlightOp::Status:
      return {};
    default:
      break;
  }
  // The order matters: a set c.vessel widens the answer to every live vessel, a name narrows it to
  // that vessel, and a command with neither, such as mass, acted on the current one.
  if (c.vessel >= 0) return {nullptr, true};
  if (!c.name.empty()) return {session_.Find(c.name), false};
  return {scope_.current, false};
}

bool FlightRunner::Fail(const FlightCommand& c, const std::string& message) {
  if (out_.errors != nullptr) {
    *out_.errors << file_name_ << ':' << c.line << ": " << message << std::endl;
  }
  return false;
}

// The position advances even when warnings are not printed, so each warning is considered once and
// the next command starts after those already passed.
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
// calls of a load or a key recorded for the account, and the observers told
// of each frame and of an exit.
class RunHook : public CommandHook {
 public:
  // The hook keeps references to the command and the observer list, so it must not outlive them;
  // Do makes one per command on its stack.
  RunHook(Session& session, const FlightCommand& c, AccountObserver* account,
          const std::vector<FlightObserver*>& observers, PhysicsStage* physics,
          const Session::Vessel* current)
      : session_(session),
        c_(c),
        account_(account),
        observers_(observers),
        physics_(physics),
        current_(current) {}

  // True ends the frames command. A failed physics stage ends it with met_ still as it was, so Do
  // can tell a failure from a condition that was met.
  bool EndFrames() override {
    if (physics_ != nullptr && physics_->Failed()) return true;
    if (c_.until == FrameCondition::None || current_ == nullptr) return false;
    met_ = Holds();
    return met_;
  }

  // Each callback must be made exactly once by call(), on whichever path is taken. Timesteps and
  // exits are wrapped for the observers, loads and keys for the account, and the rest pass
  // straight through.
  void Around(const char* callback, const CallbackRun& call) override {
    const std::string_view name = callback;
    if (name == "ovcTimestep") {
      ++frame_;
      call();
      if (physics_ != nullptr) {
        // The physics moves the vessels after the module's timestep and before anyone is told, so
        // the account and the observers see the frame's final state.
        physics_->Frame(session_, c_.step, session_.FrameCount());
        // A frame the physics could not finish is told to no output.
        if (physics_->Failed()) return;
      }
      if (account_ != nullptr) account_->FrameDone(session_, frame_);
      for (FlightObserver* o : observers_) o->Frame(session_, session_.FrameCount());
      return;
    }
    if (name == "ovcExit") {
      // The observers come before the callback, because afterwards the module's instance is gone
      // and its last state could no longer be read.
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
    // The calls are copied into the hook while recording is still on; Do passes them to the
    // account after the command.
    calls = host.Recent();
    host.SetRecording(false);
  }

  std::vector<Call> calls;  // of the load or the key, when recorded
  std::int64_t Frames() const { return frame_; }
  bool Met() const { return met_; }

 private:
  // The frames command's condition on the current vessel, now.
  bool Holds() const {
    const VesselView view = session_.View(*current_);
    if (c_.until == FrameCondition::TankEmpty) {
      // Tanks count from 1 in a script and from 0 in the view: "empty 2" reads index 1. An index
      // beyond the vessel's tanks counts as not empty.
      const auto tank = static_cast<std::size_t>(c_.tank - 1);
      return tank < view.TankCount() && view.TankMass(tank) <= 0;
    }
    const Motion* m = physics_ != nullptr ? physics_->Of(current_->name) : nullptr;
    // Without a motion for the vessel there is nothing to compare, so the condition does not hold
    // and the frames go on.
    if (m == nullptr) return false;
    const physics::State& st = m->state;
    const double speed = physics::Norm(st.velocity);
    switch (c_.until) {
      case FrameCondition::Touchdown:
        return view.GroundContact();
      case FrameCondition::Liftoff:
        return !view.GroundContact();
      case FrameCondition::AltitudeAbove:
        // The comparisons are strict: "altitude below 10" does not hold at exactly 10 m but does
        // at 9.99 m. Speed is the length of the velocity, whatever its direction.
        return st.position.y > c_.until_value;
      case FrameCondition::AltitudeBelow:
        return st.position.y < c_.until_value;
      case FrameCondition::SpeedAbove:
        return speed > c_.until_value;
      case FrameCondition::SpeedBelow:
        return speed < c_.until_value;
      default:
        return false;
    }
  }

  Session& session_;
  const FlightCommand& c_;
  AccountObserver* account_;
  const std::vector<FlightObserver*>& observers_;
  PhysicsStage* physics_;
  const Session::Vessel* current_;
  std::int64_t frame_ = 0;
  bool met_ = false;
};

// "touchdown", "altitude below 10", "tank 2 empty": a condition in words.
std::string ConditionWords(const FlightCommand& c) {
  const std::string value = account::Num(c.until_value);
  switch (c.until) {
    case FrameCondition::Touchdown:
      return "touchdown";
    case FrameCondition::Liftoff:
      return "liftoff";
    case FrameCondition::AltitudeAbove:
      return "altitude above " + value + " m";
    case FrameCondition::AltitudeBelow:
      return "altitude below " + value + " m";
    case FrameCondition::SpeedAbove:
      return "speed above " + value + " m/s";
    case FrameCondition::SpeedBelow:
      return "speed below " + value + " m/s";
    case FrameCondition::TankEmpty:
      return "tank " + std::to_string(c.tank) + " empty";
    case FrameCondition::None:
      break;
  }
  return "";
}

}  // namespace

// Carries out one command; false stops the run, with the error already printed. The refusals come
// first, so that a command unfit for the mode or the current vessel never reaches the session.
bool FlightRunner::Do(const FlightCommand& c) {
  AccountObserver* account = account_ ? &*account_ : nullptr;
  if (!PhysicsBefore(c)) return false;
  const bool until = c.op == FlightOp::Frames && c.until != FrameCondition::None;
  if (until && !UntilReady(c)) return false;
  RunHook hook(session_, c, account, out_.observers, out_.physics, scope_.current);
  // The hook is passed only when someone needs it: an account, an observer, the physics or a
  // condition. Otherwise the command runs without one.
  CommandHook* h = account != nullptr || !out_.observers.empty() || out_.physics != nullptr || until
                       ? &hook
                       : nullptr;
  if (account != nullptr) account->About(session_, c, scope_.current);
  const CommandResult r = ApplyCommand(session_, c, scope_, h);
  if (!r.ok) return Fail(c, r.error);
  // The hook can only end the frames, not report why, so a physics failure is picked up here. The
  // stage's pending lines are told first, so the account holds them before the run stops.
  if (out_.physics != nullptr && out_.physics->Failed()) {
    TellPhysics();
    return Fail(c, out_.physics->Error());
  }
  // A script's level drives the group's thrusters, in both modes, as a
  // simulator's control of a group does; the module sees only the group's
  // level, which is the script's.
  if (c.op == FlightOp::Level && r.vessel != nullptr && c.index < 0) {
    // Only a level meant for a whole group is spread over its thrusters; a command with an index
    // of 0 or more is left as ApplyCommand carried it out.
    levels::Drive(session_, *r.vessel, c.group, c.value);
  }
  if (!PhysicsAfter(c, r)) return false;
  switch (c.op) {
    case FlightOp::Vessel:
    case FlightOp::VesselFrom:
      // The command counts as carried out, yet there is no vessel: Fail is used only for its
      // message and its result is dropped. The vessel stays out of the tally.
      if (r.vessel == nullptr) {
        // No instance: said as an error, but the run goes on without the vessel.
        Fail(c, r.error);
        return true;
      }
      tally_.vessels.push_back(c.name);
      break;
    case FlightOp::Save:
      if (!Save(c, r.saved)) return false;
      break;
    default:
      break;
  }
  if (account != nullptr) {
    if (until) {
      // The account tells the frames that ran.
      FlightCommand ran = c;
      // If "frames 100 0.1 until touchdown" ends after 40 frames, the account's record gets a
      // count of 40, while the closing sentence below still names the maximum of 100 from c.
      ran.count = hook.Frames();
      account->Done(session_, ran, r, hook.calls);
    } else {
      account->Done(session_, c, r, hook.calls);
    }
    if (c.op == FlightOp::Status && out_.physics != nullptr && r.vessel != nullptr) {
      out_.physics->Status(account->out(), r.vessel->name);
    }
  }
  // Told after the command's own account, so the events follow the command that caused them.
  TellPhysics();
  if (until && account != nullptr) {
    const std::string& name = scope_.current != nullptr ? scope_.current->name : c.name;
    account->out() << name << ": frames until " << ConditionWords(c)
                   << (hook.Met()
                           ? " ended by the condition after " + std::to_string(hook.Frames()) +
                                 " of at most " + std::to_string(c.count) + " frames"
                           : " reached the maximum of " + std::to_string(c.count) +
                                 " frames without the condition")
                   << '\n';
  }
  return true;
}

void FlightRunner::TellPhysics() {
  if (out_.physics == nullptr) return;
  AccountObserver* account = account_ ? &*account_ : nullptr;
  // The events are taken even when there is no account to write them to; they are then dropped.
  for (const std::string& line : out_.physics->TakeEvents()) {
    if (account != nullptr) account->out() << line << '\n';
  }
}

// Checks in the order the later tests depend on: first the mode, then that there is a current
// vessel, and only then that vessel's tanks.
bool FlightRunner::UntilReady(const FlightCommand& c) {
  const bool physics_condition = c.until != FrameCondition::TankEmpty;
  if (physics_condition && out_.physics == nullptr) {
    return Fail(c, "frames until " + ConditionWords(c) +
                       " needs --physics (a scripted run does not move vessels)");
  }
  if (scope_.current == nullptr) return Fail(c, "frames until needs a current vessel");
  if (c.until == FrameCondition::TankEmpty &&
      static_cast<std::size_t>(c.tank) > session_.View(*scope_.current).TankCount()) {
    // Holds treats a missing tank as not empty, so without this refusal a wrong tank number would
    // just let the frames run on. With two tanks, "empty 3" is refused.
    return Fail(c, "vessel " + scope_.current->name + " has no tank " + std::to_string(c.tank));
  }
  return true;
}

bool FlightRunner::PhysicsBefore(const FlightCommand& c) {
  const bool physics_op =
      c.op == FlightOp::Gravity || c.op == FlightOp::Altitude || c.op == FlightOp::Velocity;
  if (out_.physics == nullptr) {
    if (!physics_op) return true;
    const char* word = c.op == FlightOp::Gravity    ? "gravity"
                       : c.op == FlightOp::Altitude ? "altitude"
                                                    : "velocity";
    return Fail(c, std::string(word) + " needs --physics (a scripted run does not move vessels)");
  }
  if (c.op == FlightOp::Ground) {
    return Fail(c, "ground is not set by the script under --physics: it follows the flight");
  }
  if (c.op == FlightOp::Gravity) out_.physics->SetGravity(c.value);
  // The stage records its state into the session before ApplyCommand gathers the blocks, so that
  // what it records can be in the saved file.
  if (c.op == FlightOp::Save) out_.physics->Record(session_);
  return true;
}

// Brings the physics in line with a command that has run. r.vessel may be null, as when the module
// gave no instance, so each use of it is tested.
bool FlightRunner::PhysicsAfter(const FlightCommand& c, const CommandResult& r) {
  PhysicsStage* physics = out_.physics;
  if (physics == nullptr) return true;
  switch (c.op) {
    case FlightOp::Vessel:
    case FlightOp::VesselFrom:
      if (r.vessel != nullptr) {
        std::string error;
        if (!physics->Start(session_, *r.vessel, &error)) return Fail(c, error);
      }
      break;
    case FlightOp::Altitude:
      if (r.vessel != nullptr) physics->SetAltitude(session_, *r.vessel, c.value);
      break;
    case FlightOp::Velocity:
      if (r.vessel != nullptr) {
        physics->SetVelocity(*r.vessel, {c.velocity[0], c.velocity[1], c.velocity[2]});
      }
      break;
    case FlightOp::Mass:
      if (r.vessel != nullptr) {
        std::string error;
        // The mass is already set when it is checked; a refusal does not take it back but ends the
        // run.
        if (!physics->MassInRange(session_, *r.vessel, &error)) return Fail(c, error);
      }
      break;
    case FlightOp::Exit:
      // The exit has already run, so the motion is dropped by name rather than through a vessel.
      physics->Forget(c.name);
      break;
    default:
      break;
  }
  return true;
}

bool FlightRunner::Save(const FlightCommand& c, const std::vector<ScenarioBlock>& blocks) {
  std::string error;
  bool clash = false;  // with an output of the whole run: said as before the run
  // The check is handed to the writer, which is to apply it before replacing the target; clash
  // tells afterwards whether the save collided with an output of the run itself.
  const files::TargetCheck check = SaveCheck(out_.files, *script_, c, &clash);
  if (!files::WriteFileAtomically(c.path, FormatScenario(blocks), &error, check)) {
    if (!clash) return Fail(c, error);
    // A clash is printed without the script's file and line, unlike other errors, which go through
    // Fail.
    if (out_.errors != nullptr) *out_.errors << error << std::endl;
    return false;
  }
  SaveWritten(out_.files, *script_, c);
  // Reached only after a successful write: the store must learn that the file has new contents,
  // since a later "vessel NAME from FILE" may load from the same path.
  scenarios_.Replaced(c.path);
  tally_.files.push_back(c.file);
  return true;
}

}  // namespace ostrel_host
