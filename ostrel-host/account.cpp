#include "ostrel-host/account.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <variant>

#include "ostrel-host/vessel_class.h"

namespace headless::account {
namespace {

using vessel_class::GroupName;

std::string Vec(const VECTOR3& v) {
  return "(" + Num(v.x) + ", " + Num(v.y) + ", " + Num(v.z) + ")";
}

std::string TankName(std::size_t index) {
  std::string s = "tank " + std::to_string(index + 1);
  if (index < std::size(vessel_class::kTankNames)) {
    s += std::string(" (") + vessel_class::kTankNames[index] + ")";
  }
  return s;
}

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
  std::string s = std::string(call.name) + "(";
  for (std::size_t i = 0; i < call.args.size(); ++i) s += (i > 0 ? ", " : "") + Show(call.args[i]);
  s += ")";
  if (call.ret) s += " = " + Show(*call.ret);
  return s;
}

std::string ShowState(const HostVessel& v, std::size_t index) {
  const auto s = AnimationState(v, index);
  return s ? Num(*s) : std::string("none");
}

}  // namespace

std::string Num(double v) {
  char buf[64];
  (void)std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

std::optional<double> AnimationState(const HostVessel& v, std::size_t index) {
  if (index >= v.AnimationCount()) return std::nullopt;
  return v.AnimationState(index);
}

std::string LitBeacons(const HostVessel& v) {
  std::string s;
  for (std::size_t i = vessel_class::kFirstBeacon;
       i <= vessel_class::kLastBeacon && i < v.ThrusterCount(); ++i) {
    if (v.ThrusterLevel(i) == 1.0) s += (s.empty() ? "" : " ") + std::to_string(i);
  }
  return s.empty() ? "none" : "th_beacon[" + s + "]";
}

std::string ContactText(const HostVessel& v) {
  const ContactParameters& contact = v.cold->contact;
  std::string s = "touchdown height ";
  s += contact.touchdown_points ? Num((*contact.touchdown_points)[0].y) + " m" : "not set";
  s += ", friction ";
  s += contact.friction ? Num((*contact.friction)[0]) + " longitudinal, " +
                              Num((*contact.friction)[1]) + " lateral"
                        : "not set";
  return s;
}

FrameWatch StartWatch(const std::string& name, const HostVessel& v) {
  FrameWatch w;
  w.name = name;
  w.gear_start = AnimationState(v, vessel_class::kGearAnimation);
  w.contact_start = ContactText(v);
  for (std::size_t i = 0; i < v.TankCount(); ++i) w.tanks_start.push_back(v.TankMass(i));
  w.beacons_start = LitBeacons(v);
  return w;
}

void NewVessel(std::ostream& a, const std::string& name, const std::string& how,
               const HostVessel& v) {
  a << "vessel " << name << ' ' << how << ": " << v.TankCount() << " tanks, " << v.ThrusterCount()
    << " thrusters, " << v.GroupCount() << " groups, " << v.AnimationCount() << " animations\n"
    << "  gear " << ShowState(v, vessel_class::kGearAnimation) << ", " << ContactText(v) << "\n"
    << "  ground contact " << (v.ground_contact ? "on" : "off") << ", attitude mode "
    << v.attitude_mode << '\n';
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

void GroupLevel(std::ostream& a, const std::string& name, int group, double level) {
  a << name << ": " << GroupName(group) << " group level " << Num(level) << '\n';
}

void TankMass(std::ostream& a, const std::string& name, std::size_t index, double before,
              double after) {
  a << name << ": " << TankName(index) << ' ' << Num(before) << " -> " << Num(after) << " kg\n";
}

void FramesHeader(std::ostream& a, long long count, double step, double t0, double t1) {
  a << "frames " << count << " x " << Num(step) << " s: simulation time " << Num(t0) << " -> "
    << Num(t1) << " s\n";
}

void FrameVessel(std::ostream& a, const FrameWatch& w, const HostVessel& v) {
  const auto gear = AnimationState(v, vessel_class::kGearAnimation);
  a << "  " << w.name << ": gear ";
  if (!gear || !w.gear_start) {
    a << "none\n";
  } else if (!w.gear_moved) {
    a << "at rest at " << Num(*gear) << '\n';
  } else {
    a << Num(*w.gear_start) << " -> " << Num(*gear);
    if (!w.gear_moved_last) {
      a << ", at rest since frame " << w.gear_last_frame;
    } else if (w.gear_before_last && *gear > *w.gear_before_last) {
      a << ", raising";
    } else if (w.gear_before_last && *gear < *w.gear_before_last) {
      a << ", lowering";
    } else if (*gear == 1.0) {
      a << ", up";
    } else if (*gear == 0.0) {
      a << ", down";
    } else {
      a << ", moving";
    }
    a << '\n';
  }
  if (const std::string contact = ContactText(v); contact != w.contact_start) {
    a << "    contact set now: " << contact << '\n';
  }
  for (std::size_t i = 0; i < v.TankCount() && i < w.tanks_start.size(); ++i) {
    if (v.TankMass(i) != w.tanks_start[i]) {
      a << "    " << TankName(i) << ' ' << Num(w.tanks_start[i]) << " -> " << Num(v.TankMass(i))
        << " kg\n";
    }
  }
  std::string firing;
  for (int type = 0; type < vessel_class::kEngineGroups; ++type) {
    const double* level = v.GroupLevelOfType(type);
    if (level != nullptr && *level > 0) {
      firing += (firing.empty() ? "" : ", ") + GroupName(type) + " " + Num(*level);
    }
  }
  if (!firing.empty()) a << "    engines firing: " << firing << '\n';
  a << "    beacon lit: " << LitBeacons(v) << '\n';
}

void Key(std::ostream& a, const std::string& name, const FlightCommand& c, int result,
         const std::vector<Call>& calls, int attitude_before, int attitude_after) {
  a << name << ": key " << c.key_name;
  for (Modifier m : c.held) a << ' ' << ModifierName(m);
  a << (c.down ? " down" : " up") << ": " << (result == 1 ? "consumed" : "not consumed") << " ("
    << result << ")";
  std::string shown;
  for (const Call& call : calls) {
    if (call.kind == Call::Kind::Operation) shown += (shown.empty() ? "" : ", ") + ShowCall(call);
  }
  a << "; " << (shown.empty() ? "no host calls" : "host calls: " + shown);
  if (attitude_after != attitude_before) {
    a << "; attitude mode " << attitude_before << " -> " << attitude_after;
  }
  a << '\n';
}

void Saved(std::ostream& a, const std::string& file, const std::vector<ScenarioBlock>& blocks) {
  a << "saved " << blocks.size() << (blocks.size() == 1 ? " vessel" : " vessels");
  for (std::size_t i = 0; i < blocks.size(); ++i) a << (i > 0 ? ", " : " (") << blocks[i].vessel;
  a << (blocks.empty() ? "" : ")") << " to " << file << '\n';
  for (const ScenarioBlock& b : blocks) {
    for (const ScenarioLine& line : b.lines) a << "  " << b.vessel << ": " << line.text << '\n';
  }
}

void Status(std::ostream& a, const std::string& name, double simt, const HostVessel& v) {
  const auto& cp = v.cold->contact;
  a << "status of " << name << '\n'
    << "  simulation time   " << Num(simt) << " s\n"
    << "  ground contact    " << (v.ground_contact ? "on" : "off") << '\n'
    << "  attitude mode     " << v.attitude_mode << (v.attitude_lock ? " (locked)" : "") << '\n'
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

}  // namespace headless::account
