/*
 * Writes the plain-text account of a flight: its functions turn a vessel's state, or the host
 * calls its module made, into lines on the stream they are given. A run of frames needs an order:
 * StartWatch records the state before, WatchLevels then follows the engine levels frame by frame,
 * and FrameVessel tells what differs from the start. The other reports stand alone. Tanks,
 * animations and gears take their names from the class description, with numbers in place of
 * missing names for tanks and animations.
 */
#include "ostrel-host/account.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <variant>

#include "ostrel-host/group_levels.h"
#include "ostrel-host/group_types.h"
#include "ostrel-host/host_names.h"

namespace ostrel_host::account {
namespace {

// How many changes of an engine's level over one command are told one by one.
constexpr std::size_t kToldChanges = 4;

std::string Vec(const VECTOR3& v) {
  return "(" + Num(v.x) + ", " + Num(v.y) + ", " + Num(v.z) + ")";
}

// "tank 1 (main)" by the description's name, else "tank 1 (capacity 800 kg)".
std::string TankName(const VesselView& v, std::size_t index, const ClassDescription& words) {
  std::string s = "tank " + std::to_string(index + 1);
  const std::string& name = words.TankName(index);
  if (!name.empty()) return s + " (" + name + ")";
  return s + " (capacity " + Num(v.TankCapacity(index)) + " kg)";
}

// std::visit hands over the alternative held, and the constexpr chain keeps only the branch for
// its type, so each branch needs to compile for its own type alone. An alternative without a
// branch shows as "?".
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
          // Quoted, so that the text null differs from a null handle.
          return "\"" + v + "\"";
        } else if constexpr (std::is_same_v<T, VECTOR3>) {
          return Vec(v);
        } else if constexpr (std::is_same_v<T, HandleRef>) {
          // Number 0 stands for the null handle; others show as kind and number.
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

// Why the module turned a key's request down, from the calls it made in the
// key callback: it asked for ground contact, heard yes, and moved no
// animation; or it asked the host for an attitude mode and was refused.
std::string Refusal(const std::vector<Call>& calls) {
  // Whether the module moved an animation decides what a yes on ground contact means: a yes with
  // no SetAnimation among the calls is told as a refusal, a yes with one, in either order, is not.
  bool on_ground = false;
  bool moved = false;
  std::string refused_mode;
  for (const Call& call : calls) {
    if (call.kind != Call::Kind::Operation) continue;
    // The type is tested before std::get, which throws when the variant holds another alternative.
    if (call.name == "GroundContact" && call.ret && std::holds_alternative<bool>(*call.ret) &&
        std::get<bool>(*call.ret)) {
      on_ground = true;
    } else if (call.name == "SetAnimation") {
      moved = true;
    } else if (call.name == "SetAttitudeMode" && call.ret &&
               std::holds_alternative<bool>(*call.ret) && !std::get<bool>(*call.ret)) {
      refused_mode = call.args.empty() ? std::string("?") : Show(call.args[0]);
    }
  }
  // A refused mode is told first, and then the ground is not mentioned.
  if (!refused_mode.empty())
    return "; refused: the host kept its attitude mode, not " + refused_mode;
  if (on_ground && !moved) return "; refused: on the ground";
  return "";
}

// A gear position with two decimals.
std::string Fixed2(double v) {
  char buf[64];
  (void)std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string ShowState(const VesselView& v, std::size_t index) {
  const auto s = AnimationState(v, index);
  return s ? Num(*s) : std::string("none");
}

// A gear's position in its class's words: "extended", "retracted" or
// "part-way at X".
std::string GearWords(const GearRole& gear, double state) {
  // Exact comparison: only a state of exactly 0 or 1 is an end, so 0.999 reads as part-way.
  if (state == 0.0) return gear.at_0;
  if (state == 1.0) return gear.at_1;
  return "part-way at " + Num(state);
}

// A label of `status`, padded so that the values line up.
std::string Label(std::string label) {
  // Pads to 18 columns, the width of the fixed labels in Status. "gear animation" has 14
  // characters and gets 4 spaces; a label of 20 grows to 21, so at least one space always remains.
  label.resize(std::max<std::size_t>(label.size() + 1, 18), ' ');
  return label;
}

// The name `status` gives an animation.
std::string AnimationLabel(std::size_t index, const ClassDescription& words) {
  const std::string& name = words.AnimationName(index);
  return name.empty() ? "animation " + std::to_string(index) : name + " animation";
}

// "1 tank", "4 tanks".
std::string Counted(std::size_t n, const char* noun) {
  return std::to_string(n) + ' ' + noun + (n == 1 ? "" : "s");
}

// An animation by its name in the class description, else by its number.
std::string AnimationWord(std::size_t index, const ClassDescription& words) {
  const std::string& name = words.AnimationName(index);
  return name.empty() ? std::to_string(index) : name;
}

// How an animation moved over a command: "retracting 0.30 -> 1.00,
// retracted since frame 235" for a gear, "0 rising 0.00 -> 0.50, still
// moving" (or "mast rising ...", named) for another.
std::string Moved(const AnimationWatch& w, double now, const GearRole* gear,
                  const ClassDescription& words) {
  // The direction of the last frame that moved it while it still moves,
  // of the whole command once it has come to rest.
  const double from = w.moved_last && w.before_last ? *w.before_last : w.start;
  std::string s;
  if (gear != nullptr) {
    // The direction comes from the last step while the animation still moves. Start 0.00, last
    // step 0.80 to 0.70: from is 0.80, so it reads as falling, although the line then shows 0.00
    // -> 0.70.
    s = now > from ? gear->towards_1 : now < from ? gear->towards_0 : "moving";
  } else {
    s = AnimationWord(w.index, words) + (now > from   ? " rising"
                                         : now < from ? " falling"
                                                      : " moving");
  }
  s += " " + Fixed2(w.start) + " -> " + Fixed2(now);
  if (w.moved_last) return s + ", still moving";
  // Only a gear has words for its ends; a gear that stopped at 0.5, or another animation at 1, is
  // "at rest".
  const bool end = gear != nullptr && (now == 0.0 || now == 1.0);
  return s + ", " + (end ? GearWords(*gear, now) : std::string("at rest")) + " since frame " +
         std::to_string(w.last_frame);
}

// An engine's level over the command: "hover engine at 100% for 5 s" when it
// held, "hover engine at 100% from frame 1, 0% from frame 12" when it changed.
std::string Firing(const LevelWatch& e, const FrameWatch& w) {
  const std::string engine = group_types::Name(e.type) + " engine at ";
  // No change after the first level: the duration is that of the whole command, so 100 frames of
  // 0.05 s read "for 5 s".
  if (e.changes == 0) {
    return engine + Num(e.level * 100) + "% for " + Num(static_cast<double>(w.count) * w.step) +
           " s";
  }
  std::string s = engine;
  for (std::size_t i = 0; i < e.told.size(); ++i) {
    s += (i > 0 ? ", " : "") + Num(e.told[i].second * 100) + "% from frame " +
         std::to_string(e.told[i].first);
  }
  // The levels seen number changes + 1, the first included. After 6 changes that is 7; told holds
  // 4, so 3 more are reported, and the last level is added because the told ones end before it.
  const long long more = e.changes + 1 - static_cast<long long>(e.told.size());
  if (more > 0) {
    s += ", and " + std::to_string(more) + (more == 1 ? " change" : " changes") + " more, " +
         Num(e.level * 100) + "% at the end";
  }
  return s;
}

// The thrusters whose level is not their group's (the first group that lists
// each), and the lit thrusters of no group outside the light: what the module
// did to its thrusters itself.
void OwnThrusterLevels(std::ostream& a, const VesselView& v, const ClassDescription& words) {
  // Marks each thruster once a group has claimed it, so a later group listing it is passed over
  // and its level is not compared twice. The second loop takes the unmarked ones as belonging to
  // no group.
  std::vector<bool> grouped(v.ThrusterCount(), false);
  std::string off;
  for (std::size_t g = 0; g < v.GroupCount(); ++g) {
    const double level = v.GroupLevel(g);
    for (std::size_t k = 0; k < v.GroupMemberCount(g); ++k) {
      const long long t = v.GroupMember(g, k);
      // A negative member number names no thruster and must not be used as an index.
      if (t < 0 || grouped[static_cast<std::size_t>(t)]) continue;
      grouped[static_cast<std::size_t>(t)] = true;
      const double own = v.ThrusterLevel(static_cast<std::size_t>(t));
      if (own == level) continue;
      off += (off.empty() ? "" : ", ") + std::to_string(t + 1) + " at " + Num(own) + " (" +
             group_types::Name(v.GroupType(g)) + " group at " + Num(level) + ")";
    }
  }
  std::string alone;
  for (std::size_t t = 0; t < v.ThrusterCount(); ++t) {
    if (grouped[t] || v.ThrusterLevel(t) == 0) continue;
    // Thrusters the light numbers are left out; FrameVessel tells them on a line of their own.
    if (words.light && words.light->NumberOf(t) != 0) continue;
    alone += (alone.empty() ? "" : ", ") + std::to_string(t + 1) + " at " + Num(v.ThrusterLevel(t));
  }
  if (!off.empty()) a << "    thrusters not at their group's level: " << off << '\n';
  if (!alone.empty()) a << "    thrusters of no group firing: " << alone << '\n';
}

// The lit thrusters of the class's light: "th_beacon[1 2]" or "none".
std::string LitText(const VesselView& v, const LightRole& light) {
  std::vector<int> lit;
  for (std::size_t n = 0; n < light.thrusters.size(); ++n) {
    const std::size_t t = light.thrusters[n];
    // Lit means exactly at the light's level, so a thruster burning at another level is not
    // counted. An index past the vessel's thrusters is skipped before it is read.
    if (t < v.ThrusterCount() && v.ThrusterLevel(t) == light.lit_level) {
      // The number is the position in the light's own list, from 1, not the thruster's index.
      lit.push_back(static_cast<int>(n + 1));
    }
  }
  return light.Shown(lit);
}

}  // namespace

// Ten significant digits with trailing zeros dropped: 0.1 + 0.2 shows as 0.3 and 800.0 as 800, so
// rounding in the last binary digits stays out of the account.
std::string Num(double v) {
  char buf[64];
  (void)std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// Empty for an index the vessel does not have, which a class description may name; callers then
// write "none".
std::optional<double> AnimationState(const VesselView& v, std::size_t index) {
  if (index >= v.AnimationCount()) return std::nullopt;
  return v.AnimationState(index);
}

// FrameVessel compares two of these texts to see whether contact was set anew, so only what is
// written here counts: the y of the first touchdown point and the two friction values, to ten
// digits.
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

// Must run before the first frame, as the start values recorded here are what FrameVessel later
// compares with.
FrameWatch StartWatch(const std::string& name, const VesselView& v, long long count, double step,
                      const ClassDescription& words) {
  FrameWatch w;
  w.name = name;
  w.count = count;
  w.step = step;
  auto watch = [&](std::size_t index) {
    AnimationWatch a;
    a.index = index;
    a.start = v.AnimationState(index);
    w.animations.push_back(a);
  };
  const std::size_t animations = v.AnimationCount();
  // With a gear, its animation alone is watched, and FrameVessel relies on it being entry 0. If
  // the description names an animation the vessel lacks, the list stays empty and the gear reads
  // "none".
  if (words.gear) {
    if (words.gear->animation < animations) watch(words.gear->animation);
  } else {
    for (std::size_t i = 0; i < animations; ++i) watch(i);
  }
  w.contact_start = ContactText(v);
  for (std::size_t i = 0; i < v.TankCount(); ++i) w.tanks_start.push_back(v.TankMass(i));
  for (int type = 0; type < group_types::kEngineTypes; ++type) {
    // Each engine type is followed through its first group; a negative result means the vessel has
    // no group of that type.
    const long long g = levels::FirstOfType(v, type);
    if (g < 0) continue;
    LevelWatch e;
    e.type = type;
    e.group = static_cast<std::size_t>(g);
    e.level = levels::Actual(v, e.group);  // what a command of no frames tells
    e.fired = e.level != 0;
    w.engines.push_back(e);
  }
  return w;
}

// Expects one call per frame, with that frame's number; a change is a difference from the level at
// the call before.
void WatchLevels(FrameWatch& w, const VesselView& v, std::int64_t frame) {
  for (LevelWatch& e : w.engines) {
    const double level = levels::Actual(v, e.group);
    // The first call replaces the level read by StartWatch without counting a change: an engine
    // off before the command and at 1 from its first frame on reads as held at 100% throughout.
    if (!e.seen) {
      e.seen = true;
      e.level = level;
      e.fired = level != 0;
      e.told.emplace_back(frame, level);
      continue;
    }
    if (level == e.level) continue;
    ++e.changes;
    // The first level takes one of the kToldChanges places, so three changes can follow; later
    // ones are only counted.
    if (e.told.size() < kToldChanges) e.told.emplace_back(frame, level);
    e.level = level;
    // Once set, fired stays, so an engine that is off again at the end is still told.
    e.fired = e.fired || level != 0;
  }
}

// Tells the vessel's make-up and state; for a loaded one it adds the tank masses and the scenario
// lines the module kept, worked out from the calls made during the load.
void NewVessel(std::ostream& a, const std::string& name, const std::string& how,
               const VesselView& v, bool loaded, const std::vector<Call>& calls,
               const ClassDescription& words) {
  a << "vessel " << name << ' ' << how << ": " << Counted(v.TankCount(), "tank") << ", "
    << Counted(v.ThrusterCount(), "thruster") << ", " << Counted(v.GroupCount(), "group") << ", "
    << Counted(v.AnimationCount(), "animation") << '\n';
  a << "  " << (loaded ? "came back with " : "");
  if (words.gear) {
    const auto gear = AnimationState(v, words.gear->animation);
    a << words.gear->name << ' '
      << (gear ? GearWords(*words.gear, *gear) + " (" + Num(*gear) + ")" : std::string("none"));
  } else if (v.AnimationCount() == 0) {
    a << "no animations";
  } else {
    for (std::size_t i = 0; i < v.AnimationCount(); ++i) {
      const std::string& name = words.AnimationName(i);
      a << (i > 0 ? ", " : "") << (name.empty() ? "animation " + std::to_string(i) : name) << " at "
        << Num(v.AnimationState(i));
    }
  }
  a << ", " << ContactText(v) << "\n"
    << "  ground contact " << (v.GroundContact() ? "on" : "off") << ", attitude mode "
    << v.AttitudeMode() << '\n';
  if (!loaded) return;
  a << "  tanks:";
  for (std::size_t i = 0; i < v.TankCount(); ++i) {
    a << (i > 0 ? ", " : " ") << TankName(v, i, words) << ' ' << Num(v.TankMass(i)) << " kg";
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
      if (const auto* line = std::get_if<std::string>(&call.args[0])) to_host.push_back(*line);
    }
  }
  std::string own;
  for (const std::string& line : handed) {
    // Each line handed to the host cancels one equal line read. If "A", "B", "A" were read and "A"
    // handed over once, "B" and the second "A" are left as the module's own.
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

void GroupLevel(std::ostream& a, const std::string& name, int group, double level) {
  a << name << ": " << group_types::Name(group) << " group level " << Num(level) << '\n';
}

void TankMass(std::ostream& a, const std::string& name, const VesselView& v, std::size_t index,
              double before, double after, const ClassDescription& words) {
  a << name << ": " << TankName(v, index, words) << ' ' << Num(before) << " -> " << Num(after)
    << " kg, set by the script\n";
}

void FramesHeader(std::ostream& a, long long count, double step, double t0, double t1) {
  a << "frames " << count << " x " << Num(step) << " s: simulation time " << Num(t0) << " -> "
    << Num(t1) << " s\n";
}

void FrameVessel(std::ostream& a, const FrameWatch& w, const VesselView& v,
                 const ClassDescription& words) {
  a << "  " << w.name << ": ";
  const GearRole* gear = words.gear ? &*words.gear : nullptr;
  if (gear != nullptr) {
    const auto now = AnimationState(v, gear->animation);
    a << gear->name << ' ';
    if (!now || w.animations.empty()) {
      a << "none";
    } else if (!w.animations[0].moved) {
      a << (*now == 0.0 || *now == 1.0 ? GearWords(*gear, *now) + " at rest"
                                       : "at rest at " + Num(*now));
    } else {
      a << Moved(w.animations[0], *now, gear, words);
    }
  } else if (w.animations.empty()) {
    a << "no animations";
  } else {
    // "animations 0 rising ...; 1 falling ...", or by their names where the
    // description gives every one that moved: "mast rising ...".
    std::string moved;
    int count = 0;
    bool named = true;
    for (const AnimationWatch& an : w.animations) {
      // The index is checked again here, since the count may differ from the one StartWatch saw.
      if (!an.moved || an.index >= v.AnimationCount()) continue;
      moved += (moved.empty() ? "" : "; ") + Moved(an, v.AnimationState(an.index), nullptr, words);
      // One unnamed animation among those that moved is enough to bring the leading "animation" or
      // "animations" back.
      named = named && !words.AnimationName(an.index).empty();
      ++count;
    }
    // A count of 0 is tested first because named is still true when nothing moved.
    a << (count == 0 ? std::string("animations at rest")
          : named    ? moved
                     : (count == 1 ? "animation " : "animations ") + moved);
  }
  a << '\n';
  if (const std::string contact = ContactText(v); contact != w.contact_start) {
    a << "    contact set now: " << contact << '\n';
  }
  // Both limits are needed: a tank created during the frames has no starting mass to compare with.
  for (std::size_t i = 0; i < v.TankCount() && i < w.tanks_start.size(); ++i) {
    if (v.TankMass(i) != w.tanks_start[i]) {
      a << "    " << TankName(v, i, words) << ' ' << Num(w.tanks_start[i]) << " -> "
        << Num(v.TankMass(i))
        << (w.physics ? " kg, drawn by the thrusters and set by the module\n"
                      : " kg, set by the module\n");
    }
  }
  std::string firing;
  for (const LevelWatch& e : w.engines) {
    if (e.fired) firing += (firing.empty() ? "" : ", ") + Firing(e, w);
  }
  if (!firing.empty()) a << "    engines firing: " << firing << '\n';
  OwnThrusterLevels(a, v, words);
  if (words.light) a << "    " << words.light->name << " lit: " << LitText(v, *words.light) << '\n';
}

// The module's answer counts as consumed only when it is exactly 1; the raw number follows in
// brackets so that other values can be seen. The attitude mode is told when it differs before and
// after the key, whichever call changed it.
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
  a << Refusal(calls) << '\n';
}

void Saved(std::ostream& a, const std::string& file, const std::vector<ScenarioBlock>& blocks) {
  a << "saved " << blocks.size() << (blocks.size() == 1 ? " vessel" : " vessels");
  // The first name opens the bracket, so with no blocks neither it nor the closing one is written.
  for (std::size_t i = 0; i < blocks.size(); ++i) a << (i > 0 ? ", " : " (") << blocks[i].vessel;
  a << (blocks.empty() ? "" : ")") << " to " << file << '\n';
  for (const ScenarioBlock& b : blocks) {
    for (const ScenarioLine& line : b.lines) a << "  " << b.vessel << ": " << line.text << '\n';
  }
}

// Reads the vessel as it is now and changes nothing; contact, friction and docking values that
// were never set are written as "not set", so that their lines keep their place.
void Status(std::ostream& a, const std::string& name, double simt, const VesselView& v,
            const ClassDescription& words) {
  const auto& cp = v.Contact();
  a << "status of " << name << '\n'
    << "  simulation time   " << Num(simt) << " s\n"
    << "  ground contact    " << (v.GroundContact() ? "on" : "off") << '\n'
    << "  attitude mode     " << v.AttitudeMode() << (v.AttitudeLock() ? " (locked)" : "") << '\n';
  if (words.gear) {
    a << "  " << Label(words.gear->name + " animation") << ShowState(v, words.gear->animation)
      << '\n';
  }
  a << "  touchdown points  ";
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
    a << "  " << Label(TankName(v, i, words)) << Num(v.TankMass(i)) << " kg\n";
  }
  // One space short of the fixed labels' width, since the first group writes a space before its
  // name.
  a << "  engine groups    ";
  for (int type = 0; type < group_types::kEngineTypes; ++type) {
    const long long g = levels::FirstOfType(v, type);
    a << (type > 0 ? ", " : " ") << group_types::Name(type) << ' '
      << (g >= 0 ? Num(levels::Actual(v, static_cast<std::size_t>(g))) : std::string("none"));
  }
  a << '\n';
  if (words.light) {
    a << "  " << Label(words.light->plural + " lit") << LitText(v, *words.light) << '\n';
  }
  // A list given by the description decides alone, even when empty; without one, each animation
  // but the gear's is shown.
  if (words.status_given) {
    for (std::size_t index : words.status) {
      a << "  " << Label(AnimationLabel(index, words)) << ShowState(v, index) << '\n';
    }
  } else {
    for (std::size_t i = 0; i < v.AnimationCount(); ++i) {
      if (words.gear && words.gear->animation == i) continue;
      a << "  " << Label(AnimationLabel(i, words)) << ShowState(v, i) << '\n';
    }
  }
}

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
  // An empty optional means no trace was kept, which differs from a trace of 0 lines.
  if (trace_lines) {
    a << *trace_lines;
  } else {
    a << "none (no --trace)";
  }
  a << ", host calls: " << host_calls << '\n';
}

}  // namespace ostrel_host::account
