/*
 * Carries out a flight script against a session of vessels, one command at a time, and writes an
 * account of what changed. Many commands act on a current vessel, remembered by name, which
 * creating or choosing a vessel sets and which its exit clears. The account draws on two sources:
 * the host's vessel records, compared before and after, and the host's call log. The log is
 * emptied after a command, and within a frames command after a frame, so it must be read before
 * that. The first command that fails ends the run.
 */
#include "headless/flight_runner.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>
#include <type_traits>
#include <utility>
#include <variant>

#include "headless/scenario_file.h"
#include "headless/trace_json.h"

namespace headless {
namespace {

// Which of the module's creations the account and status refer to, by
// creation order: animations gear, spin, three indicators, two gauges, cycle;
// tanks main, attitude, beacon, fourth; thrusters 1 to 8 light the beacon ring.
constexpr std::size_t kGearAnimation = 0;
constexpr std::size_t kSpinAnimation = 1;
// Position from 0: gear 0, spin 1, indicators 2 to 4, gauges 5 and 6, then cycle. A module that
// creates them in another order would have the wrong one reported.
constexpr std::size_t kCycleAnimation = 7;
// Indexes into the vessel's thrusters, which count from 0; the thruster at 0 is outside the ring.
constexpr std::size_t kFirstBeacon = 1;
constexpr std::size_t kLastBeacon = 8;
constexpr const char* kTankNames[] = {"main", "attitude", "beacon", "fourth"};

// Numbers for people: up to ten significant digits, no trailing zeros.
std::string Num(double v) {
  // Ten digits hide rounding noise: 0.1 + 0.2 prints as 0.3. From 1e10 up the exponent form
  // appears, 12345678901 as 1.23456789e+10.
  char buf[64];
  (void)std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

std::string Vec(const VECTOR3& v) {
  return "(" + Num(v.x) + ", " + Num(v.y) + ", " + Num(v.z) + ")";
}

std::string TankName(std::size_t index) {
  // People count tanks from 1: index 0 gives "tank 1 (main)", and index 4, past the names, gives
  // "tank 5".
  std::string s = "tank " + std::to_string(index + 1);
  if (index < std::size(kTankNames)) s += std::string(" (") + kTankNames[index] + ")";
  return s;
}

std::string Show(const Value& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        // if constexpr drops the branches that do not fit T; with a plain if, calls such as
        // std::to_string(v) would have to compile for a VECTOR3 too.
        if constexpr (std::is_same_v<T, Null>) {
          return "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, long long>) {
          return std::to_string(v);
        } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
          return Num(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return "\"" + v + "\"";
        } else if constexpr (std::is_same_v<T, VECTOR3>) {
          return Vec(v);
        } else if constexpr (std::is_same_v<T, HandleRef>) {
          return v.number == 0 ? std::string("null") : v.kind + std::to_string(v.number);
        } else if constexpr (std::is_same_v<T, std::vector<HandleRef>>) {
          std::string s = "[";
          for (std::size_t i = 0; i < v.size(); ++i) {
            s += (i > 0 ? ", " : "") + v[i].kind + std::to_string(v[i].number);
          }
          return s + "]";
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          std::string s = "[";
          for (std::size_t i = 0; i < v.size(); ++i) s += (i > 0 ? ", " : "") + v[i];
          return s + "]";
        } else if constexpr (std::is_same_v<T, TransformRef>) {
          return "rec" + std::to_string(v.rec);
        } else {
          return "?";
        }
      },
      value);
}

// "Name(arg, arg) = ret" for one host call.
std::string ShowCall(const Call& call) {
  std::string s = call.name + "(";
  for (std::size_t i = 0; i < call.args.size(); ++i) s += (i > 0 ? ", " : "") + Show(call.args[i]);
  s += ")";
  if (call.ret) s += " = " + Show(*call.ret);
  return s;
}

std::optional<double> AnimationState(const HostVessel& v, std::size_t index) {
  // A vessel may have fewer animations than the index asks for; nullopt keeps that apart from a
  // state of 0.
  if (index >= v.animations.size()) return std::nullopt;
  return v.animations[index].state;
}

std::string ShowState(const HostVessel& v, std::size_t index) {
  const auto s = AnimationState(v, index);
  return s ? Num(*s) : std::string("none");
}

std::string LitBeacons(const HostVessel& v) {
  std::string s;
  // Stops early for a vessel with fewer thrusters. With thrusters 3 and 5 at level 1 the result is
  // th_beacon[3 5]; a beacon at a partial level counts as dark.
  for (std::size_t i = kFirstBeacon; i <= kLastBeacon && i < v.thrusters.size(); ++i) {
    if (v.thrusters[i].level == 1.0) s += (s.empty() ? "" : " ") + std::to_string(i);
  }
  return s.empty() ? "none" : "th_beacon[" + s + "]";
}

// The contact set in force, as a short text: touchdown height and frictions.
std::string ContactText(const HostVessel& v) {
  std::string s = "touchdown height ";
  // The height is the y of the first touchdown point. Frames compares two of these texts to find a
  // change, so only what is printed here counts as one.
  s += v.contact.touchdown_points ? Num((*v.contact.touchdown_points)[0].y) + " m" : "not set";
  s += ", friction ";
  s += v.contact.friction ? Num((*v.contact.friction)[0]) + " longitudinal, " +
                                Num((*v.contact.friction)[1]) + " lateral"
                          : "not set";
  return s;
}

bool IsGearCall(const Call& call, const std::string& vessel, long long gear_id) {
  if (call.kind != Call::Kind::Operation || call.name != "SetAnimation" || call.vessel != vessel ||
      call.args.empty()) {
    return false;
  }
  // get_if gives null, not an exception, when the first argument holds another type; the id must
  // therefore be logged as a long long to match.
  const auto* id = std::get_if<long long>(&call.args[0]);
  return id != nullptr && *id == gear_id;
}

// What one vessel did over the frames of one command, for the account.
struct FrameWatch {
  std::string name;
  // Empty when the vessel had no gear animation as the frames began.
  std::optional<double> gear_start;
  // Taken anew before each frame, so after the loop it is the state before the last one; against
  // the final state it tells raising from lowering.
  std::optional<double> gear_before_last;
  bool gear_moved = false;       // the module sent the gear state in some frame
  bool gear_moved_last = false;  // ... in the last frame
  int gear_last_frame = 0;       // the last frame that sent it, from 1
  std::string contact_start;
  std::vector<double> tanks_start;
  std::string beacons_start;
};

}  // namespace

FlightRunner::FlightRunner(Session& session, FlightOutput out) : session_(session), out_(out) {}

void FlightRunner::FlushTrace(std::ostream* trace) {
  Host& host = Host::instance();
  if (trace != nullptr) {
    for (const Call& call : host.Log()) *trace << TraceLine(call) << '\n';
    trace->flush();
  }
  // Cleared even without a trace: Key and Frames rely on the log holding just the calls made since
  // the last flush.
  host.ClearLog();
}

bool FlightRunner::Run(const FlightScript& script) {
  file_name_ = script.file_name;
  for (const FlightCommand& c : script.commands) {
    const bool ok = Do(c);
    // Done before the check of ok, so that the calls and warnings of a failed command are still
    // written.
    FlushTrace(out_.trace);
    PrintWarnings();
    if (!ok) return false;
  }
  return true;
}

bool FlightRunner::Fail(const FlightCommand& c, const std::string& message) {
  if (out_.errors != nullptr) {
    *out_.errors << file_name_ << ':' << c.line << ": " << message << std::endl;
  }
  // False with or without an error stream, so a command can return Fail(...) directly.
  return false;
}

bool FlightRunner::NeedCurrent(const FlightCommand& c) {
  if (!current_.empty()) return true;
  return Fail(c, "no current vessel");
}

void FlightRunner::PrintWarnings() {
  const auto& warnings = session_.host().Warnings();
  // The count moves on even when printing is off, and it carries over between commands, so a
  // warning is shown at most once.
  for (; warnings_seen_ < warnings.size(); ++warnings_seen_) {
    if (out_.warnings && out_.errors != nullptr) {
      *out_.errors << "warning: " << warnings[warnings_seen_] << std::endl;
    }
  }
}

bool FlightRunner::Do(const FlightCommand& c) {
  // These commands work without a current vessel; the second switch handles those that need one.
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
      session_.Exit(c.name);
      // Without this, later commands would ask the session for the state of a vessel that has
      // left.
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
      if (a) *a << current_ << ": ground contact " << (c.on ? "on" : "off") << '\n';
      return true;
    case FlightOp::Attitude:
      v.attitude_mode = c.mode;
      if (a) *a << current_ << ": attitude mode " << c.mode << '\n';
      return true;
    case FlightOp::AttitudeLock:
      v.attitude_lock = c.on;
      if (a) {
        *a << current_ << ": attitude mode " << (c.on ? "locked" : "unlocked") << '\n';
      }
      return true;
    case FlightOp::Level: {
      HostThrusterGroup* g = v.GroupOfType(c.group);
      if (g == nullptr) {
        return Fail(c, "vessel " + current_ + " has no group of type " + std::to_string(c.group));
      }
      g->level = c.value;
      if (a)
        *a << current_ << ": " << GroupName(c.group) << " group level " << Num(c.value) << '\n';
      return true;
    }
    case FlightOp::Mass: {
      // Tank 1 is index 0. A tank of 0 becomes -1 and wraps to the largest size_t, so the one
      // check below refuses it too.
      const auto index = static_cast<std::size_t>(c.tank - 1);
      if (index >= v.tanks.size()) {
        return Fail(c, "vessel " + current_ + " has no tank " + std::to_string(c.tank));
      }
      const double before = v.tanks[index].mass;
      v.tanks[index].mass = c.value;
      if (a) {
        *a << current_ << ": " << TankName(index) << ' ' << Num(before) << " -> " << Num(c.value)
           << " kg\n";
      }
      return true;
    }
    case FlightOp::Key:
      return Key(c);
    case FlightOp::Status:
      Status();
      return true;
    default:
      return true;
  }
}

bool FlightRunner::CreateVessel(const FlightCommand& c) {
  if (session_.Has(c.name)) return Fail(c, "vessel name '" + c.name + "' is in use");
  // Declared out here because block points into it and is used after the vessel is created.
  std::optional<ScenarioFile> scenario;
  const ScenarioBlock* block = nullptr;
  // The file is read and the block found before Create, so a bad file or a missing block leaves no
  // vessel behind.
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
    // A later command that needs a current vessel then stops the run with "no current vessel",
    // unless a vessel or use command has set one first.
    current_.clear();
    return true;
  }
  current_ = c.name;
  if (block != nullptr) {
    session_.Load(c.name, scenario->file_name, block->lines);
    DescribeNewVessel(c.name, "loaded from " + c.file + " (block at line " +
                                  std::to_string(block->begin_line) + ", " +
                                  std::to_string(block->lines.size()) + " lines)");
  } else {
    DescribeNewVessel(c.name, "created (flight model " + std::to_string(flight_model) + ")");
  }
  return true;
}

void FlightRunner::DescribeNewVessel(const std::string& name, const std::string& how) {
  std::ostream* a = Account();
  if (a == nullptr) return;
  const HostVessel& v = session_.State(name);
  *a << "vessel " << name << ' ' << how << ": " << v.tanks.size() << " tanks, "
     << v.thrusters.size() << " thrusters, " << v.groups.size() << " groups, "
     << v.animations.size() << " animations\n"
     << "  gear " << ShowState(v, kGearAnimation) << ", " << ContactText(v) << "\n"
     << "  ground contact " << (v.ground_contact ? "on" : "off") << ", attitude mode "
     << v.attitude_mode << '\n';
}

bool FlightRunner::Frames(const FlightCommand& c) {
  Host& host = session_.host();
  const double t0 = host.SimTime();
  // The id is the host's base plus the animation's position: with a base of 100 the gear is 100.
  // The sum is a long long to match the logged argument.
  const long long gear_id =
      static_cast<long long>(host.AnimationIdBase()) + static_cast<long long>(kGearAnimation);
  std::vector<FrameWatch> watch;
  for (const std::string& name : session_.Names()) {
    const HostVessel& v = session_.State(name);
    FrameWatch w;
    w.name = name;
    w.gear_start = AnimationState(v, kGearAnimation);
    w.contact_start = ContactText(v);
    for (const HostPropellant& p : v.tanks) w.tanks_start.push_back(p.mass);
    w.beacons_start = LitBeacons(v);
    watch.push_back(std::move(w));
  }
  for (int frame = 1; frame <= c.count; ++frame) {
    for (FrameWatch& w : watch) {
      w.gear_before_last = AnimationState(session_.State(w.name), kGearAnimation);
      w.gear_moved_last = false;
    }
    session_.Frame(c.step);
    // The log is scanned before FlushTrace empties it. A frame that sends the state it already had
    // counts as a move, as the call and not the value is tested.
    for (const Call& call : host.Log()) {
      for (FrameWatch& w : watch) {
        if (IsGearCall(call, w.name, gear_id)) {
          w.gear_moved = w.gear_moved_last = true;
          w.gear_last_frame = frame;
        }
      }
    }
    // Flushing here limits the log to one frame's calls, which gear_last_frame depends on, and
    // keeps it from growing over a long run.
    FlushTrace(out_.trace);
  }
  std::ostream* a = Account();
  if (a == nullptr) return true;
  *a << "frames " << c.count << " x " << Num(c.step) << " s: simulation time " << Num(t0) << " -> "
     << Num(host.SimTime()) << " s\n";
  for (const FrameWatch& w : watch) {
    HostVessel& v = session_.State(w.name);
    const auto gear = AnimationState(v, kGearAnimation);
    *a << "  " << w.name << ": gear ";
    if (!gear || !w.gear_start) {
      *a << "none\n";
    } else if (!w.gear_moved) {
      *a << "at rest at " << Num(*gear) << '\n';
    } else {
      *a << Num(*w.gear_start) << " -> " << Num(*gear);
      // If the last call came in frame 7 of 10, this prints "at rest since frame 7".
      if (!w.gear_moved_last) {
        *a << ", at rest since frame " << w.gear_last_frame;
      } else if (w.gear_before_last && *gear > *w.gear_before_last) {
        *a << ", raising";
      } else if (w.gear_before_last && *gear < *w.gear_before_last) {
        *a << ", lowering";
      } else if (*gear == 1.0) {
        *a << ", up";
      } else if (*gear == 0.0) {
        *a << ", down";
      } else {
        *a << ", moving";
      }
      *a << '\n';
    }
    if (const std::string contact = ContactText(v); contact != w.contact_start) {
      *a << "    contact set now: " << contact << '\n';
    }
    // A tank made during the frames has no starting mass and is passed over.
    for (std::size_t i = 0; i < v.tanks.size() && i < w.tanks_start.size(); ++i) {
      if (v.tanks[i].mass != w.tanks_start[i]) {
        *a << "    " << TankName(i) << ' ' << Num(w.tanks_start[i]) << " -> "
           << Num(v.tanks[i].mass) << " kg\n";
      }
    }
    std::string firing;
    // Group types 0 to 2 are the engines here and in Status. A group that is missing or at level 0
    // is left out here, while Status prints it.
    for (int type = 0; type < 3; ++type) {
      const HostThrusterGroup* g = v.GroupOfType(type);
      if (g != nullptr && g->level > 0) {
        firing += (firing.empty() ? "" : ", ") + GroupName(type) + " " + Num(g->level);
      }
    }
    if (!firing.empty()) *a << "    engines firing: " << firing << '\n';
    *a << "    beacon lit: " << LitBeacons(v) << '\n';
  }
  return true;
}

bool FlightRunner::Key(const FlightCommand& c) {
  // Read before the key is sent, as the module may change the mode while handling it.
  const int attitude_before = session_.State(current_).attitude_mode;
  const int result = session_.Key(current_, c.key, c.down, c.held);
  std::ostream* a = Account();
  if (a == nullptr) return true;
  *a << current_ << ": key " << c.key_name;
  for (Modifier m : c.held) *a << ' ' << ModifierName(m);
  *a << (c.down ? " down" : " up") << ": " << (result == 1 ? "consumed" : "not consumed") << " ("
     << result << ")";
  std::string calls;
  // The log still holds this key's calls, as Run flushes after the command. Calls of other kinds
  // than Operation are passed over.
  for (const Call& call : session_.host().Log()) {
    if (call.kind == Call::Kind::Operation) calls += (calls.empty() ? "" : ", ") + ShowCall(call);
  }
  *a << "; " << (calls.empty() ? "no host calls" : "host calls: " + calls);
  const int attitude_after = session_.State(current_).attitude_mode;
  if (attitude_after != attitude_before) {
    *a << "; attitude mode " << attitude_before << " -> " << attitude_after;
  }
  *a << '\n';
  return true;
}

bool FlightRunner::Save(const FlightCommand& c) {
  const std::vector<ScenarioBlock> blocks = session_.SaveAll();
  std::string error;
  // The account is written after the file is in place, so it does not report a save that failed.
  if (!WriteFileAtomically(c.file, FormatScenario(blocks), &error)) return Fail(c, error);
  if (std::ostream* a = Account()) {
    *a << "saved " << blocks.size() << (blocks.size() == 1 ? " vessel" : " vessels");
    // The opening bracket comes before the first name, so two vessels A and B read (A, B) and an
    // empty save has no brackets.
    for (std::size_t i = 0; i < blocks.size(); ++i) *a << (i > 0 ? ", " : " (") << blocks[i].vessel;
    *a << (blocks.empty() ? "" : ")") << " to " << c.file << '\n';
    for (const ScenarioBlock& b : blocks) {
      for (const ScenarioLine& line : b.lines) *a << "  " << b.vessel << ": " << line.text << '\n';
    }
  }
  return true;
}

void FlightRunner::Status() {
  std::ostream* a = Account();
  if (a == nullptr) return;
  HostVessel& v = session_.State(current_);
  const auto& cp = v.contact;
  *a << "status of " << current_ << '\n'
     << "  simulation time   " << Num(session_.host().SimTime()) << " s\n"
     << "  ground contact    " << (v.ground_contact ? "on" : "off") << '\n'
     << "  attitude mode     " << v.attitude_mode << (v.attitude_lock ? " (locked)" : "") << '\n'
     << "  gear animation    " << ShowState(v, kGearAnimation) << '\n'
     << "  touchdown points  ";
  if (cp.touchdown_points) {
    const auto& p = *cp.touchdown_points;
    *a << Vec(p[0]) << ' ' << Vec(p[1]) << ' ' << Vec(p[2]) << '\n';
  } else {
    *a << "not set\n";
  }
  *a << "  friction          ";
  if (cp.friction) {
    *a << Num((*cp.friction)[0]) << " longitudinal, " << Num((*cp.friction)[1]) << " lateral\n";
  } else {
    *a << "not set\n";
  }
  *a << "  docking port      ";
  if (cp.dock_params) {
    const auto& d = *cp.dock_params;
    *a << "position " << Vec(d[0]) << ", direction " << Vec(d[1]) << ", rotation " << Vec(d[2])
       << '\n';
  } else {
    *a << "not set\n";
  }
  for (std::size_t i = 0; i < v.tanks.size(); ++i) {
    std::string label = TankName(i);
    // Pads to the column of the other rows. "tank 2 (attitude)" has 17 characters and gets one
    // space; max keeps resize from cutting a longer label.
    label.resize(std::max<std::size_t>(label.size(), 18), ' ');
    *a << "  " << label << Num(v.tanks[i].mass) << " kg\n";
  }
  *a << "  engine groups    ";
  for (int type = 0; type < 3; ++type) {
    const HostThrusterGroup* g = v.GroupOfType(type);
    *a << (type > 0 ? ", " : " ") << GroupName(type) << ' '
       << (g ? Num(g->level) : std::string("none"));
  }
  *a << '\n'
     << "  beacons lit       " << LitBeacons(v) << '\n'
     << "  spin animation    " << ShowState(v, kSpinAnimation) << '\n'
     << "  cycle animation   " << ShowState(v, kCycleAnimation) << '\n';
}

}  // namespace headless
