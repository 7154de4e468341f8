// The one applier of flight commands.
#include "headless/command_apply.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <utility>

#include "headless/callback_fault.h"

namespace headless {
namespace {

template <typename F>
void Around(CommandHook* hook, const char* callback, F&& code) {
  if (hook != nullptr) {
    hook->Around(callback, CallbackRun(code));
  } else {
    code();
  }
}

CommandResult Failed(std::string error) {
  CommandResult r;
  r.ok = false;
  r.error = std::move(error);
  return r;
}

CommandResult CreateVessel(Session& s, const FlightCommand& c, CommandScope& scope,
                           CommandHook* hook) {
  if (s.Has(c.name)) return Failed("vessel name '" + c.name + "' is in use");
  std::optional<ScenarioFile> scenario;
  const ScenarioBlock* block = nullptr;
  if (c.op == FlightOp::VesselFrom) {
    std::string error;
    if (scope.scenarios != nullptr) {
      block = scope.scenarios->Find(c.path, c.name, &error);
      if (block == nullptr && !error.empty()) return Failed(error);
    } else {
      scenario = ReadScenarioFile(c.path, &error);
      if (!scenario) return Failed(error);
      block = scenario->Find(c.name);
    }
    if (block == nullptr) {
      return Failed("scenario file " + c.file + " has no block for vessel " + c.name);
    }
  }
  const int flight_model = c.op == FlightOp::Vessel ? c.flight_model : 1;
  Session::Vessel* v = nullptr;
  Around(hook, "ovcInit", [&] { v = s.CreateVessel(c.name, flight_model); });
  CommandResult r;
  scope.current = v;
  if (v == nullptr) {
    // No instance: said as an error, but the run goes on without the vessel.
    r.error = "module returned no instance for vessel " + c.name;
    return r;
  }
  r.vessel = v;
  if (block != nullptr) {
    // The file's name as the command gave it, as the file was read by.
    Around(hook, "ovcLoadStateEx", [&] { s.Load(*v, c.path, block->lines); });
    r.block_line = block->begin_line;
    r.block_lines = block->lines.size();
  }
  return r;
}

// The vessel of a command that needs one: by index for a drawn flight, by
// name when the command names one, else the current vessel. Null with `r` set when there is none.
Session::Vessel* VesselOf(Session& s, const FlightCommand& c, const CommandScope& scope,
                          CommandResult& r) {
  if (c.vessel >= 0) {
    const std::vector<std::string>* names = scope.names;
    Session::Vessel* v = nullptr;
    if (names != nullptr && static_cast<std::size_t>(c.vessel) < names->size()) {
      v = s.Find((*names)[static_cast<std::size_t>(c.vessel)]);
    }
    if (v == nullptr) r.passed_over = true;
    return v;
  }
  if (!c.name.empty()) {
    Session::Vessel* v = s.Find(c.name);
    if (v == nullptr) r = Failed("unknown vessel '" + c.name + "'");
    return v;
  }
  if (scope.current == nullptr) r = Failed("no current vessel");
  return scope.current;
}

CommandResult Apply(Session& s, const FlightCommand& c, CommandScope& scope, CommandHook* hook) {
  switch (c.op) {
    case FlightOp::Vessel:
    case FlightOp::VesselFrom:
      return CreateVessel(s, c, scope, hook);
    case FlightOp::Use: {
      Session::Vessel* v = s.Find(c.name);
      if (v == nullptr) return Failed("unknown vessel '" + c.name + "'");
      scope.current = v;
      CommandResult r;
      r.vessel = v;
      return r;
    }
    case FlightOp::Exit: {
      Session::Vessel* v = s.Find(c.name);
      if (v == nullptr) return Failed("unknown vessel '" + c.name + "'");
      if (scope.current == v) scope.current = nullptr;
      Around(hook, "ovcExit", [&] { s.Exit(*v); });
      return {};
    }
    case FlightOp::Frames:
      if (hook == nullptr) {
        s.Frames(c.count, c.step);
      } else {
        for (std::int64_t frame = 1; frame <= c.count; ++frame) {
          if (hook->EndFrames()) break;
          auto one = [&] { s.Frame(c.step); };
          hook->Around("ovcTimestep", CallbackRun(one));
        }
      }
      return {};
    case FlightOp::Gravity:  // the physics stage's, which concerns no vessel
      return {};
    case FlightOp::Save:
      if (c.vessel < 0 && c.name.empty()) {  // a script's save: every vessel
        CommandResult r;
        Around(hook, "ovcSaveState", [&] { r.saved = s.SaveAll(); });
        return r;
      }
      break;
    default:
      break;
  }
  CommandResult r;
  Session::Vessel* found = VesselOf(s, c, scope, r);
  if (found == nullptr) return r;
  Session::Vessel& v = *found;
  r.vessel = &v;
  switch (c.op) {
    case FlightOp::Ground:
      s.SetGroundContact(v, c.on);
      break;
    case FlightOp::Attitude:
      s.SetAttitudeMode(v, c.mode);
      break;
    case FlightOp::AttitudeLock:
      s.SetAttitudeLock(v, c.on);
      break;
    case FlightOp::Level:
      if (c.index >= 0) {
        const std::size_t groups = s.View(v).GroupCount();
        if (groups > 0) s.SetGroupLevel(v, static_cast<std::size_t>(c.index) % groups, c.value);
      } else if (!s.SetGroupLevelOfType(v, c.group, c.value)) {
        return Failed("vessel " + v.name + " has no group of type " + std::to_string(c.group));
      }
      break;
    case FlightOp::Mass: {
      const VesselView view = s.View(v);
      if (c.index >= 0) {
        if (view.TankCount() > 0) {
          const std::size_t tank = static_cast<std::size_t>(c.index) % view.TankCount();
          s.SetTankMass(v, tank, c.value * view.TankCapacity(tank));
        }
        break;
      }
      const auto index = static_cast<std::size_t>(c.tank - 1);
      if (c.tank < 1 || index >= view.TankCount()) {
        return Failed("vessel " + v.name + " has no tank " + std::to_string(c.tank));
      }
      s.SetTankMass(v, index, c.value);
      break;
    }
    case FlightOp::Key:
      Around(hook, "ovcConsumeBufferedKey",
             [&] { r.key_result = s.Key(v, c.key, c.down, c.held); });
      break;
    case FlightOp::Save: {
      // Only the callback within the hook: a hook may count what it allocates.
      std::vector<ScenarioLine> lines;
      Around(hook, "ovcSaveState", [&] { lines = s.Save(v); });
      r.saved.push_back({v.name, 0, std::move(lines)});
      break;
    }
    case FlightOp::Load:
      Around(hook, "ovcLoadStateEx", [&] { s.LoadText(v.name, c.lines); });
      break;
    default:  // Status changes nothing; Altitude and Velocity are the physics stage's
      break;
  }
  return r;
}

// Called inside a handler: the command failed by the module's exception, or
// the host's own exception goes on.
CommandResult ModuleThrew(const char* what) {
  std::optional<std::string> message = ModuleException(what);
  if (!message) throw;
  CommandResult r = Failed(std::move(*message));
  r.module_threw = true;
  return r;
}

}  // namespace

// The one place where a module's exception out of any callback of any
// driver is caught: the host keeps the mark of the callback it left.
CommandResult ApplyCommand(Session& s, const FlightCommand& c, CommandScope& scope,
                           CommandHook* hook) {
  try {
    return Apply(s, c, scope, hook);
  } catch (const std::exception& e) {
    return ModuleThrew(e.what());
  } catch (...) {
    return ModuleThrew(nullptr);
  }
}

}  // namespace headless
