#include "ostrel-host/flight_runner.h"

#include <optional>
#include <ostream>
#include <utility>
#include <variant>

#include "headless/file_writer.h"
#include "headless/scenario_file.h"
#include "headless/trace_json.h"
#include "ostrel-host/account.h"
#include "ostrel-host/vessel_class.h"

namespace headless {
namespace {

bool IsGearCall(const Call& call, const std::string& vessel, long long gear_id) {
  if (call.kind != Call::Kind::Operation || call.name != "SetAnimation" || call.vessel != vessel ||
      call.args.empty()) {
    return false;
  }
  const auto* id = std::get_if<long long>(&call.args[0]);
  return id != nullptr && *id == gear_id;
}

}  // namespace

FlightRunner::FlightRunner(Session& session, FlightOutput out) : session_(session), out_(out) {}

void FlightRunner::FlushTrace(std::ostream* trace, FlightTally* tally) {
  Host& host = Host::instance();
  if (tally != nullptr) {
    for (const Call& call : host.Log()) {
      if (call.kind == Call::Kind::Operation) ++tally->host_calls;
    }
    if (trace != nullptr) tally->trace_lines += static_cast<long long>(host.Log().size());
  }
  if (trace != nullptr) {
    for (const Call& call : host.Log()) *trace << TraceLine(call) << '\n';
    trace->flush();
  }
  host.ClearLog();
}

bool FlightRunner::Run(const FlightScript& script) {
  file_name_ = script.file_name;
  for (const FlightCommand& c : script.commands) {
    const bool ok = Do(c);
    FlushTrace(out_.trace, &tally_);
    for (FlightObserver* o : out_.observers) o->Command(session_, c, tally_.frames);
    PrintWarnings();
    if (!ok) return false;
  }
  return true;
}

bool FlightRunner::Fail(const FlightCommand& c, const std::string& message) {
  if (out_.errors != nullptr) {
    *out_.errors << file_name_ << ':' << c.line << ": " << message << std::endl;
  }
  return false;
}

bool FlightRunner::NeedCurrent(const FlightCommand& c) {
  if (!current_.empty()) return true;
  return Fail(c, "no current vessel");
}

void FlightRunner::PrintWarnings() {
  const auto& warnings = session_.host().Warnings();
  for (; warnings_seen_ < warnings.size(); ++warnings_seen_) {
    if (out_.warnings && out_.errors != nullptr) {
      *out_.errors << "warning: " << warnings[warnings_seen_] << std::endl;
    }
  }
}

bool FlightRunner::Do(const FlightCommand& c) {
  switch (c.op) {
    case FlightOp::Vessel:
    case FlightOp::VesselFrom:
      return CreateVessel(c);
    case FlightOp::Use:
      if (!session_.Has(c.name)) return Fail(c, "unknown vessel '" + c.name + "'");
      current_ = c.name;
      if (Account()) *Account() << "current vessel " << c.name << '\n';
      return true;
    case FlightOp::Exit:
      if (!session_.Has(c.name)) return Fail(c, "unknown vessel '" + c.name + "'");
      for (FlightObserver* o : out_.observers) o->Exiting(session_, c.name, tally_.frames);
      session_.Exit(c.name);
      if (current_ == c.name) current_.clear();
      if (Account()) *Account() << c.name << ": exited\n";
      return true;
    case FlightOp::Save:
      return Save(c);
    case FlightOp::Frames:
      return Frames(c);
    default:
      break;
  }
  if (!NeedCurrent(c)) return false;
  HostVessel& v = session_.State(current_);
  std::ostream* a = Account();
  switch (c.op) {
    case FlightOp::Ground:
      v.ground_contact = c.on;
      if (a) account::GroundContact(*a, current_, c.on);
      return true;
    case FlightOp::Attitude:
      v.attitude_mode = c.mode;
      if (a) account::AttitudeMode(*a, current_, c.mode);
      return true;
    case FlightOp::AttitudeLock:
      v.attitude_lock = c.on;
      if (a) account::AttitudeLock(*a, current_, c.on);
      return true;
    case FlightOp::Level: {
      HostThrusterGroup* g = v.GroupOfType(c.group);
      if (g == nullptr) {
        return Fail(c, "vessel " + current_ + " has no group of type " + std::to_string(c.group));
      }
      g->level = c.value;
      if (a) account::GroupLevel(*a, current_, c.group, c.value);
      return true;
    }
    case FlightOp::Mass: {
      const auto index = static_cast<std::size_t>(c.tank - 1);
      if (index >= v.tanks.size()) {
        return Fail(c, "vessel " + current_ + " has no tank " + std::to_string(c.tank));
      }
      const double before = v.tanks[index].mass;
      v.tanks[index].mass = c.value;
      if (a) account::TankMass(*a, current_, index, before, c.value);
      return true;
    }
    case FlightOp::Key:
      return Key(c);
    case FlightOp::Status:
      if (a) account::Status(*a, current_, session_.host().SimTime(), v);
      return true;
    default:
      return true;
  }
}

bool FlightRunner::CreateVessel(const FlightCommand& c) {
  if (session_.Has(c.name)) return Fail(c, "vessel name '" + c.name + "' is in use");
  std::optional<ScenarioFile> scenario;
  const ScenarioBlock* block = nullptr;
  if (c.op == FlightOp::VesselFrom) {
    std::string error;
    scenario = ReadScenarioFile(c.file, &error);
    if (!scenario) return Fail(c, error);
    block = scenario->Find(c.name);
    if (block == nullptr) {
      return Fail(c, "scenario file " + c.file + " has no block for vessel " + c.name);
    }
  }
  const int flight_model = c.op == FlightOp::Vessel ? c.flight_model : 1;
  if (session_.Create(c.name, flight_model) == nullptr) {
    // No instance: said as an error, but the run goes on without the vessel.
    Fail(c, "module returned no instance for vessel " + c.name);
    current_.clear();
    return true;
  }
  current_ = c.name;
  tally_.vessels.push_back(c.name);
  std::string how;
  if (block != nullptr) {
    session_.Load(c.name, scenario->file_name, block->lines);
    how = "loaded from " + c.file + " (block at line " + std::to_string(block->begin_line) + ", " +
          std::to_string(block->lines.size()) + " lines)";
  } else {
    how = "created (flight model " + std::to_string(flight_model) + ")";
  }
  if (std::ostream* a = Account()) {
    account::NewVessel(*a, c.name, how, session_.State(c.name), block != nullptr,
                       session_.host().Log());
  }
  return true;
}

bool FlightRunner::Frames(const FlightCommand& c) {
  Host& host = session_.host();
  const double t0 = host.SimTime();
  const long long gear_id = static_cast<long long>(host.AnimationIdBase()) +
                            static_cast<long long>(vessel_class::kGearAnimation);
  std::vector<account::FrameWatch> watch;
  for (const std::string& name : session_.Names()) {
    watch.push_back(account::StartWatch(name, session_.State(name), c.count, c.step));
  }
  for (int frame = 1; frame <= c.count; ++frame) {
    for (account::FrameWatch& w : watch) {
      w.gear_before_last =
          account::AnimationState(session_.State(w.name), vessel_class::kGearAnimation);
      w.gear_moved_last = false;
    }
    session_.Frame(c.step);
    for (const Call& call : host.Log()) {
      for (account::FrameWatch& w : watch) {
        if (IsGearCall(call, w.name, gear_id)) {
          w.gear_moved = w.gear_moved_last = true;
          w.gear_last_frame = frame;
        }
        account::WatchCall(w, call, frame);
      }
    }
    FlushTrace(out_.trace, &tally_);
    ++tally_.frames;
    for (FlightObserver* o : out_.observers) o->Frame(session_, tally_.frames);
  }
  std::ostream* a = Account();
  if (a == nullptr) return true;
  account::FramesHeader(*a, c.count, c.step, t0, host.SimTime());
  for (const account::FrameWatch& w : watch) account::FrameVessel(*a, w, session_.State(w.name));
  return true;
}

bool FlightRunner::Key(const FlightCommand& c) {
  const int attitude_before = session_.State(current_).attitude_mode;
  const int result = session_.Key(current_, c.key, c.down, c.held);
  if (std::ostream* a = Account()) {
    account::Key(*a, current_, c, result, session_.host().Log(), attitude_before,
                 session_.State(current_).attitude_mode);
  }
  return true;
}

bool FlightRunner::Save(const FlightCommand& c) {
  const std::vector<ScenarioBlock> blocks = session_.SaveAll();
  std::string error;
  if (!WriteFileAtomically(c.file, FormatScenario(blocks), &error)) return Fail(c, error);
  tally_.files.push_back(c.file);
  if (std::ostream* a = Account()) account::Saved(*a, c.file, blocks);
  return true;
}

}  // namespace headless
