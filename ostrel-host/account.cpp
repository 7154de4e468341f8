/*
 * Writes a readable account of a run to a stream, from the vessels' current state and the recorded
 * host calls. The small formatters at the top turn numbers, tanks, values and calls into text, and
 * the public functions build their lines from them. Stretches of frames work in two steps:
 * StartWatch keeps the state at the start, and FrameVessel compares it with the state afterwards,
 * so the watch must be taken before the frames run. Nothing here changes a vessel.
 */
#include "ostrel-host/account.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <variant>

#include "ostrel-host/host_names.h"
#include "ostrel-host/vessel_class.h"

namespace ostrel_host::account {
namespace {

using vessel_class::GroupName;

std::string Vec(const VECTOR3& v) {
  return "(" + Num(v.x) + ", " + Num(v.y) + ", " + Num(v.z) + ")";
}

// Tanks are numbered from 1, and the class's own name follows in brackets where kTankNames has one
// for that index. A tank beyond that table shows its number alone.
std::string TankName(std::size_t index) {
  std::string s = "tank " + std::to_string(index + 1);
  if (index < std::size(vessel_class::kTankNames)) {
    s += std::string(" (") + vessel_class::kTankNames[index] + ")";
  }
  return s;
}

// The branch is picked at compile time for the alternative that the variant holds. A new
// alternative in Value compiles without a branch of its own and then prints as "?".
std::string Show(const Value& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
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
          // Number 0 marks a null handle; otherwise kind and number are joined, so kind "tank" and
          // number 2 give "tank2".
          return v.number == 0 ? std::string("null") : v.kind + std::to_string(v.number);
        } else if constexpr (std::is_same_v<T, std::vector<HandleRef>>) {
          // Inside a list the number is printed as it is, with no special wording for 0.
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
  std::string s = std::string(call.name) + "(";
  for (std::size_t i = 0; i < call.args.size(); ++i) s += (i > 0 ? ", " : "") + Show(call.args[i]);
  s += ")";
  // A call recorded without a result ends at the bracket, which sets it apart from one that
  // returned null and shows " = null".
  if (call.ret) s += " = " + Show(*call.ret);
  return s;
}

// Why the module turned a key's request down, from the calls it made in the
// key callback: it asked for ground contact, heard yes, and moved no
// animation; or it asked the host for an attitude mode and was refused.
std::string Refusal(const std::vector<Call>& calls) {
  bool on_ground = false;
  bool moved = false;
  std::string refused_mode;
  for (const Call& call : calls) {
    // Entries of other kinds are not calls that the module made on the host's operations, so they
    // give no evidence of a refusal.
    if (call.kind != Call::Kind::Operation) continue;
    if (call.name == "GroundContact" && call.ret && std::holds_alternative<bool>(*call.ret) &&
        std::get<bool>(*call.ret)) {
      on_ground = true;
    } else if (call.name == "SetAnimation") {
      moved = true;
    } else if (call.name == "SetAttitudeMode" && call.ret &&
               std::holds_alternative<bool>(*call.ret) && !std::get<bool>(*call.ret)) {
      // With several refused modes the last one is named.
      refused_mode = call.args.empty() ? std::string("?") : Show(call.args[0]);
    }
  }
  // A refused attitude mode takes precedence over the ground contact reason. Both texts begin with
  // "; " because Key appends them to a line already under way.
  if (!refused_mode.empty())
    return "; refused: the host kept its attitude mode, not " + refused_mode;
  // A yes to ground contact is a refusal only if no animation was set; a SetAnimation call shows
  // that the request was carried out.
  if (on_ground && !moved) return "; refused: on the ground";
  return "";
}

// A gear position with two decimals.
std::string Fixed2(double v) {
  char buf[64];
  (void)std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// An animation that the vessel does not have reads "none", as distinct from one at state 0.
std::string ShowState(const VesselView& v, std::size_t index) {
  const auto s = AnimationState(v, index);
  return s ? Num(*s) : std::string("none");
}

}  // namespace

// Ten significant digits without trailing zeros: 0.1 prints as "0.1" and a third as
// "0.3333333333". Two values that differ only beyond the tenth digit therefore look alike in the
// account.
std::string Num(double v) {
  char buf[64];
  (void)std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// The ends are compared exactly, so 0.25 reads "part-way at 0.25" and even 0.9999 is still
// part-way.
std::string GearWords(double state) {
  if (state == 0.0) return "extended";
  if (state == 1.0) return "retracted";
  return "part-way at " + Num(state);
}

// The index is checked against the vessel's count first, so callers can ask for an animation of
// the class before knowing that this vessel has it.
std::optional<double> AnimationState(const VesselView& v, std::size_t index) {
  if (index >= v.AnimationCount()) return std::nullopt;
  return v.AnimationState(index);
}

std::string LitBeacons(const VesselView& v) {
  std::string s;
  // The thruster count also bounds the loop, for a vessel with fewer thrusters than the beacon
  // range expects. Only a level of exactly 1 counts as lit; if that holds for 2 and 3 in the
  // range, the text is "th_beacon[2 3]".
  for (std::size_t i = vessel_class::kFirstBeacon;
       i <= vessel_class::kLastBeacon && i < v.ThrusterCount(); ++i) {
    if (v.ThrusterLevel(i) == 1.0) s += (s.empty() ? "" : " ") + std::to_string(i);
  }
  return s.empty() ? "none" : "th_beacon[" + s + "]";
}

// The height is the y of the first touchdown point. FrameVessel compares two of these texts to
// notice a change, so what is printed here also decides what counts as one.
std::string ContactText(const VesselView& v) {
  std::string s = "touchdown height ";
  const ContactParameters& contact = v.Contact();
  s += contact.touchdown_points ? Num((*contact.touchdown_points)[0].y) + " m" : "not set";
  s += ", friction ";
  s += contact.friction ? Num((*contact.friction)[0]) + " longitudinal, " +
                              Num((*contact.friction)[1]) + " lateral"
                        : "not set";
  return s;
}

// The gear state, the contact text, the tank masses and the lit beacons are copied, not referred
// to, since the view will show later values once frames have run.
FrameWatch StartWatch(const std::string& name, const VesselView& v, long long count, double step) {
  FrameWatch w;
  w.name = name;
  w.count = count;
  w.step = step;
  w.gear_start = AnimationState(v, vessel_class::kGearAnimation);
  w.contact_start = ContactText(v);
  for (std::size_t i = 0; i < v.TankCount(); ++i) w.tanks_start.push_back(v.TankMass(i));
  w.beacons_start = LitBeacons(v);
  return w;
}

void NewVessel(std::ostream& a, const std::string& name, const std::string& how,
               const VesselView& v, bool loaded, const std::vector<Call>& calls) {
  a << "vessel " << name << ' ' << how << ": " << v.TankCount() << " tanks, " << v.ThrusterCount()
    << " thrusters, " << v.GroupCount() << " groups, " << v.AnimationCount() << " animations\n";
  const auto gear = AnimationState(v, vessel_class::kGearAnimation);
  a << "  " << (loaded ? "came back with gear " : "gear ")
    << (gear ? GearWords(*gear) + " (" + Num(*gear) + ")" : std::string("none")) << ", "
    << ContactText(v) << "\n"
    << "  ground contact " << (v.GroundContact() ? "on" : "off") << ", attitude mode "
    << v.AttitudeMode() << '\n';
  // The tanks and the scenario items are told only for a vessel that came from a scenario; for any
  // other the account ends here.
  if (!loaded) return;
  a << "  tanks:";
  for (std::size_t i = 0; i < v.TankCount(); ++i) {
    a << (i > 0 ? ", " : " ") << TankName(i) << ' ' << Num(v.TankMass(i)) << " kg";
  }
  a << '\n';
  // The block's lines that the module read and did not hand to the host: its
  // own items.
  std::vector<std::string> handed;
  std::vector<std::string> to_host;
  for (const Call& call : calls) {
    if (call.kind != Call::Kind::Operation) continue;
    if (call.name == "oapiReadScenario_nextline" && call.line) handed.push_back(*call.line);
    if (call.name == "ParseScenarioLineEx" && !call.args.empty()) {
      // A first argument that is not a string is passed over.
      if (const auto* line = std::get_if<std::string>(&call.args[0])) to_host.push_back(*line);
    }
  }
  std::string own;
  for (const std::string& line : handed) {
    // Each line handed to the host cancels one line read, so repeated lines pair off one by one.
    // Reading A, A, B and passing on A, B leaves one A as the module's own.
    const auto it = std::find(to_host.begin(), to_host.end(), line);
    if (it != to_host.end()) {
      to_host.erase(it);
    } else {
      own += (own.empty() ? "" : ", ") + line;
    }
  }
  a << "  items the module read itself: " << (own.empty() ? "none" : own) << '\n';
}

void GroundContact(std::ostream& a, const std::string& name, bool on) {
  a << name << ": ground contact " << (on ? "on" : "off") << '\n';
}

void AttitudeMode(std::ostream& a, const std::string& name, int mode) {
  a << name << ": attitude mode " << mode << '\n';
}

void AttitudeLock(std::ostream& a, const std::string& name, bool on) {
  a << name << ": attitude mode " << (on ? "locked" : "unlocked") << '\n';
}

// The level is printed as a fraction here, 0.5, where FrameVessel writes 50%.
void GroupLevel(std::ostream& a, const std::string& name, int group, double level) {
  a << name << ": " << GroupName(group) << " group level " << Num(level) << '\n';
}

void TankMass(std::ostream& a, const std::string& name, std::size_t index, double before,
              double after) {
  a << name << ": " << TankName(index) << ' ' << Num(before) << " -> " << Num(after)
    << " kg, set by the script\n";
}

// FrameVessel's lines are indented to stand beneath this one, so the header has to be written
// first.
void FramesHeader(std::ostream& a, long long count, double step, double t0, double t1) {
  a << "frames " << count << " x " << Num(step) << " s: simulation time " << Num(t0) << " -> "
    << Num(t1) << " s\n";
}

void FrameVessel(std::ostream& a, const FrameWatch& w, const VesselView& v) {
  const auto gear = AnimationState(v, vessel_class::kGearAnimation);
  a << "  " << w.name << ": gear ";
  // The gear needs a state at both ends of the stretch; without either there is no motion to
  // describe.
  if (!gear || !w.gear_start) {
    a << "none\n";
  } else if (!w.gear_moved) {
    // At either end the gear is named in words; a gear stopped between them shows its figure, as
    // "at rest at 0.4".
    a << (*gear == 0.0 || *gear == 1.0 ? GearWords(*gear) + " at rest" : "at rest at " + Num(*gear))
      << '\n';
  } else {
    // The direction of the last frame that moved it while it still moves,
    // of the whole command once it has come to rest.
    const double from =
        w.gear_moved_last && w.gear_before_last ? *w.gear_before_last : *w.gear_start;
    // The verb and the figures can cover different spans. A gear that started at 0.2, stood at 0.6
    // before the last frame and is now at 0.5, still moving, reads "extending 0.20 -> 0.50".
    const char* verb = *gear > from ? "retracting " : *gear < from ? "extending " : "moving ";
    a << verb << Fixed2(*w.gear_start) << " -> " << Fixed2(*gear);
    if (!w.gear_moved_last) {
      a << ", " << (*gear == 0.0 || *gear == 1.0 ? GearWords(*gear) : "at rest") << " since frame "
        << w.gear_last_frame;
    } else {
      a << ", still moving";
    }
    a << '\n';
  }
  // The contact line appears only when the text differs from the one taken at the start.
  if (const std::string contact = ContactText(v); contact != w.contact_start) {
    a << "    contact set now: " << contact << '\n';
  }
  // Both bounds are needed, since the vessel may have more or fewer tanks now than when the watch
  // was taken. Only tanks whose mass changed get a line, and the wording depends on whether
  // physics ran.
  for (std::size_t i = 0; i < v.TankCount() && i < w.tanks_start.size(); ++i) {
    if (v.TankMass(i) != w.tanks_start[i]) {
      a << "    " << TankName(i) << ' ' << Num(w.tanks_start[i]) << " -> " << Num(v.TankMass(i))
        << (w.physics ? " kg, drawn by the thrusters and set by the module\n"
                      : " kg, set by the module\n");
    }
  }
  std::string firing;
  for (int type = 0; type < vessel_class::kEngineGroups; ++type) {
    const double* level = v.GroupLevelOfType(type);
    // The pointer is null when the vessel has no group of that type. A level of 0.5 over 100
    // frames of 0.1 s reads "engine at 50% for 10 s".
    if (level != nullptr && *level != 0) {
      // The host reports a group's level as the script set it, so it held
      // for the whole command.
      firing += (firing.empty() ? "" : ", ") + GroupName(type) + " engine at " + Num(*level * 100) +
                "% for " + Num(static_cast<double>(w.count) * w.step) + " s";
    }
  }
  if (!firing.empty()) a << "    engines firing: " << firing << '\n';
  a << "    beacon lit: " << LitBeacons(v) << '\n';
}

void Key(std::ostream& a, const std::string& name, const FlightCommand& c, int result,
         const std::vector<Call>& calls, int attitude_before, int attitude_after) {
  a << name << ": key " << c.key_name;
  for (Modifier m : c.held) a << ' ' << ModifierName(m);
  // Only a result of 1 reads as consumed; the number itself follows in brackets, so other values
  // stay visible.
  a << (c.down ? " down" : " up") << ": " << (result == 1 ? "consumed" : "not consumed") << " ("
    << result << ")";
  std::string shown;
  for (const Call& call : calls) {
    if (call.kind == Call::Kind::Operation) shown += (shown.empty() ? "" : ", ") + ShowCall(call);
  }
  a << "; " << (shown.empty() ? "no host calls" : "host calls: " + shown);
  // The mode is mentioned only if it changed while the key was handled, which the caller shows by
  // passing the values from before and after.
  if (attitude_after != attitude_before) {
    a << "; attitude mode " << attitude_before << " -> " << attitude_after;
  }
  a << Refusal(calls) << '\n';
}

void Saved(std::ostream& a, const std::string& file, const std::vector<ScenarioBlock>& blocks) {
  a << "saved " << blocks.size() << (blocks.size() == 1 ? " vessel" : " vessels");
  // The opening bracket comes with the first name and the closing one only if there are blocks, so
  // an empty save reads "saved 0 vessels to" and the file.
  for (std::size_t i = 0; i < blocks.size(); ++i) a << (i > 0 ? ", " : " (") << blocks[i].vessel;
  a << (blocks.empty() ? "" : ")") << " to " << file << '\n';
  for (const ScenarioBlock& b : blocks) {
    for (const ScenarioLine& line : b.lines) a << "  " << b.vessel << ": " << line.text << '\n';
  }
}

// A full snapshot of one vessel, in contrast to FrameVessel, which tells changes. Each optional
// part prints "not set" or "none", so the same rows appear for every vessel apart from one row per
// tank.
void Status(std::ostream& a, const std::string& name, double simt, const VesselView& v) {
  const auto& cp = v.Contact();
  a << "status of " << name << '\n'
    << "  simulation time   " << Num(simt) << " s\n"
    << "  ground contact    " << (v.GroundContact() ? "on" : "off") << '\n'
    << "  attitude mode     " << v.AttitudeMode() << (v.AttitudeLock() ? " (locked)" : "") << '\n'
    << "  gear animation    " << ShowState(v, vessel_class::kGearAnimation) << '\n'
    << "  touchdown points  ";
  if (cp.touchdown_points) {
    const auto& p = *cp.touchdown_points;
    a << Vec(p[0]) << ' ' << Vec(p[1]) << ' ' << Vec(p[2]) << '\n';
  } else {
    a << "not set\n";
  }
  a << "  friction          ";
  if (cp.friction) {
    a << Num((*cp.friction)[0]) << " longitudinal, " << Num((*cp.friction)[1]) << " lateral\n";
  } else {
    a << "not set\n";
  }
  a << "  docking port      ";
  if (cp.dock_params) {
    const auto& d = *cp.dock_params;
    a << "position " << Vec(d[0]) << ", direction " << Vec(d[1]) << ", rotation " << Vec(d[2])
      << '\n';
  } else {
    a << "not set\n";
  }
  for (std::size_t i = 0; i < v.TankCount(); ++i) {
    std::string label = TankName(i);
    // Pads the label to 18 characters to line the masses up with the rows above. Taking the larger
    // size keeps a longer name whole, because resize to 18 would cut it.
    label.resize(std::max<std::size_t>(label.size(), 18), ' ');
    a << "  " << label << Num(v.TankMass(i)) << " kg\n";
  }
  a << "  engine groups    ";
  for (int type = 0; type < vessel_class::kEngineGroups; ++type) {
    const double* level = v.GroupLevelOfType(type);
    a << (type > 0 ? ", " : " ") << GroupName(type) << ' '
      << (level ? Num(*level) : std::string("none"));
  }
  a << '\n'
    << "  beacons lit       " << LitBeacons(v) << '\n'
    << "  spin animation    " << ShowState(v, vessel_class::kSpinAnimation) << '\n'
    << "  cycle animation   " << ShowState(v, vessel_class::kCycleAnimation) << '\n';
}

// Closes the account with the totals of the run. A count of 1 takes the singular for frames and
// vessels.
void Summary(std::ostream& a, const FlightTally& tally, const std::vector<std::string>& files,
             double simt, std::optional<long long> trace_lines, unsigned long long host_calls) {
  a << "end of run: " << tally.frames << (tally.frames == 1 ? " frame" : " frames")
    << ", simulation time " << Num(simt) << " s, " << tally.vessels.size()
    << (tally.vessels.size() == 1 ? " vessel" : " vessels");
  for (std::size_t i = 0; i < tally.vessels.size(); ++i) {
    a << (i > 0 ? ", " : " (") << tally.vessels[i];
  }
  a << (tally.vessels.empty() ? "" : ")") << '\n' << "  files written: ";
  if (files.empty()) a << "none";
  for (std::size_t i = 0; i < files.size(); ++i) a << (i > 0 ? ", " : "") << files[i];
  a << '\n' << "  trace lines: ";
  // An empty optional means that no trace was asked for, which reads differently from a trace of 0
  // lines.
  if (trace_lines) {
    a << *trace_lines;
  } else {
    a << "none (no --trace)";
  }
  a << ", host calls: " << host_calls << '\n';
}

}  // namespace ostrel_host::account
