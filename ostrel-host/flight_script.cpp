/*
 * Turns the text of a flight script into a list of commands, or into one error message with file
 * and line. ParseFlightScript walks the text line by line, cuts comments, and gives each line's
 * words to a LineParser, which picks the command by its first word and fills a FlightCommand
 * through small helpers that check one word each. Limits that concern the script as a whole, such
 * as the vessels, the frames and the clock, are summed across lines here, so a script beyond them
 * is refused before any command runs. The help text at the end describes the same grammar and must
 * change with it.
 */
#include "ostrel-host/flight_script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string_view>
#include <system_error>
#include <utility>

#include "headless/printable.h"
#include "headless/text_words.h"
#include "host/key_codes.h"
#include "ostrel-host/group_types.h"
#include "ostrel-host/host_names.h"

namespace ostrel_host {
namespace {

// Every key of host/key_codes.h by the name given there.
struct NamedKey {
  std::string_view name;
  std::uint32_t code;
};
// The key lists in host/key_codes.h are macros that apply their argument to each entry; this one
// keeps the name and the code and drops the constant. The table thus follows that header without a
// second list to maintain.
#define OSTREL_NAMED_KEY(constant, name, code) NamedKey{name, code},
// Ordinary keys and modifier keys share one table, so a modifier key can also be the KEY of an
// event, apart from being held during one.
constexpr NamedKey kKeys[] = {HOST_KEY_CODES(OSTREL_NAMED_KEY)
                                  HOST_MODIFIER_KEYS(OSTREL_NAMED_KEY)};
#undef OSTREL_NAMED_KEY

struct NamedModifier {
  std::string_view name;
  Modifier modifier;
};
// These are the words for modifiers held during a key event, in the spelling the script must use;
// the comparison is case-sensitive.
constexpr std::array<NamedModifier, 4> kModifiers{{{"lshift", Modifier::LeftShift},
                                                   {"rshift", Modifier::RightShift},
                                                   {"lctrl", Modifier::LeftCtrl},
                                                   {"rctrl", Modifier::RightCtrl}}};

// The words of one line, the comment removed.
std::vector<std::string_view> CommandWords(std::string_view line) {
  // The comment starts at the first '#', even inside a word: "save a#b" is read as "save a". A
  // file or vessel name therefore cannot contain one.
  if (const auto hash = line.find('#'); hash != std::string_view::npos) {
    line = line.substr(0, hash);
  }
  return detail::SplitWords(line);
}

// The whole word as a decimal integer of type T, or nothing.
template <typename T>
std::optional<T> ParseInteger(std::string_view word, int base = 10) {
  // from_chars stops at the first character that does not fit, so the end pointer must be compared
  // too: "12x" reads 12 but is refused. A leading '+' is refused as well, and a value outside T's
  // range gives an error, not a wrapped number.
  T value{};
  const char* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, value, base);
  if (word.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// The whole word as a finite decimal number, or nothing ("nan", "inf" and
// values beyond the range of a double are refused).
std::optional<double> ParseFinite(std::string_view word) {
  double value = 0;
  const char* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, value);
  // from_chars itself accepts "nan" and "inf", so only the isfinite test refuses them. Exponents
  // are allowed: "1e3" is 1000.
  if (word.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Parses a single line and is then thrown away. The helpers return false after setting the error,
// and the && chains stop at the first false, so the message is about the first thing wrong.
class LineParser {
 public:
  LineParser(const std::string& file_name, int line, std::vector<std::string_view> words,
             std::string* error)
      : file_name_(file_name), line_(line), words_(std::move(words)), error_(error) {}

  std::optional<FlightCommand> Parse() {
    FlightCommand c;
    c.line = line_;
    // The words must not be empty; ParseFlightScript skips blank lines and pure comments before it
    // gets here.
    const std::string_view cmd = words_[0];
    bool ok = false;
    if (cmd == "vessel") {
      ok = ParseVessel(c);
    } else if (cmd == "use") {
      // Count stands first in each chain because the helpers after it index words_ without a check
      // of their own.
      ok = Count(2, "use NAME") && Name(1, c, FlightOp::Use);
    } else if (cmd == "ground") {
      c.op = FlightOp::Ground;
      ok = Count(2, "ground on|off") && OnOff(1, &c.on);
    } else if (cmd == "attitude") {
      c.op = FlightOp::Attitude;
      ok = Count(2, "attitude N") && Integer(1, "attitude mode", &c.mode);
    } else if (cmd == "attitude-lock") {
      c.op = FlightOp::AttitudeLock;
      ok = Count(2, "attitude-lock on|off") && OnOff(1, &c.on);
    } else if (cmd == "level") {
      c.op = FlightOp::Level;
      ok = Count(3, "level GROUP X") && Group(1, &c.group) && Finite(2, "level", &c.value);
    } else if (cmd == "mass") {
      c.op = FlightOp::Mass;
      ok = Count(3, "mass TANK KG") && Tank(1, &c.tank) && Finite(2, "mass", &c.value);
    } else if (cmd == "frames") {
      c.op = FlightOp::Frames;
      // Anything beyond three words is taken as an attempt at a condition, so "frames 10 0.1 0.2"
      // is answered with the longer usage text that shows the until forms.
      ok = words_.size() > 3
               ? ParseUntil(c)
               : Count(3, "frames N STEP") && FrameCount(1, &c.count) && Step(2, &c.step);
    } else if (cmd == "key") {
      ok = ParseKey(c);
    } else if (cmd == "save") {
      c.op = FlightOp::Save;
      ok = Count(2, "save FILE");
      // Both fields start out equal: the runner writes to c.path and lists c.file in its tally.
      if (ok) c.file = c.path = std::string(words_[1]);
    } else if (cmd == "exit") {
      ok = Count(2, "exit NAME") && Name(1, c, FlightOp::Exit);
    } else if (cmd == "gravity") {
      c.op = FlightOp::Gravity;
      ok = Count(2, "gravity G") && Finite(1, "gravity", &c.value);
    } else if (cmd == "altitude") {
      c.op = FlightOp::Altitude;
      ok = Count(2, "altitude H") && Finite(1, "altitude", &c.value);
    } else if (cmd == "velocity") {
      c.op = FlightOp::Velocity;
      ok = Count(4, "velocity VX VY VZ") && Finite(1, "velocity", &c.velocity[0]) &&
           Finite(2, "velocity", &c.velocity[1]) && Finite(3, "velocity", &c.velocity[2]);
    } else if (cmd == "status") {
      c.op = FlightOp::Status;
      ok = Count(1, "status");
    } else {
      return Fail("unknown command '" + std::string(cmd) + "'");
    }
    if (!ok) return std::nullopt;
    return c;
  }

 private:
  // Returning nullopt_t lets Parse return the failure directly as an empty optional; Error wraps
  // it for the helpers, which return bool.
  std::nullopt_t Fail(const std::string& message) {
    *error_ = file_name_ + ":" + std::to_string(line_) + ": " + message;
    return std::nullopt;
  }
  bool Error(const std::string& message) {
    Fail(message);
    return false;
  }
  std::string Word(std::size_t i) const { return std::string(words_[i]); }

  bool Count(std::size_t n, const char* usage) {
    if (words_.size() == n) return true;
    return Error(std::string("wrong number of words, expected: ") + usage);
  }

  bool Name(std::size_t i, FlightCommand& c, FlightOp op) {
    c.op = op;
    c.name = Word(i);
    return ValidName(c.name);
  }

  // A name that is not UTF-8 could look like another in the trace, where
  // bytes that do not decode are shown as the same replacement character.
  bool ValidName(const std::string& name) {
    // The limit counts bytes, not characters: a name of accented letters reaches it sooner, as
    // each such letter takes two bytes or more in UTF-8.
    if (name.size() > kMaxVesselName) {
      return Error("vessel name of " + std::to_string(name.size()) + " bytes is longer than " +
                   std::to_string(kMaxVesselName) + ", the longest a vessel name is");
    }
    if (IsValidUtf8(name)) return true;
    return Error("vessel name '" + name + "' is not valid UTF-8");
  }

  bool OnOff(std::size_t i, bool* on) {
    if (words_[i] == "on" || words_[i] == "off") {
      *on = words_[i] == "on";
      return true;
    }
    return Error("expected on or off, not '" + Word(i) + "'");
  }

  bool Integer(std::size_t i, const char* what, int* out) {
    if (const auto v = ParseInteger<int>(words_[i])) {
      *out = *v;
      return true;
    }
    return Error(std::string(what) + " '" + Word(i) + "' is not an integer");
  }

  bool Finite(std::size_t i, const char* what, double* out) {
    if (const auto v = ParseFinite(words_[i])) {
      *out = *v;
      return true;
    }
    return Error(std::string(what) + " '" + Word(i) + "' is not a finite number");
  }

  bool Group(std::size_t i, int* type) {
    // Names are tried before numbers, and a name's position in kNames is the group's number, so
    // both spellings give the same type. A number must lie from 0 to kCount - 1.
    const std::string_view w = words_[i];
    for (int t = 0; t < group_types::kCount; ++t) {
      if (w == group_types::kNames[t]) {
        *type = t;
        return true;
      }
    }
    if (const auto v = ParseInteger<int>(w); v && *v >= 0 && *v < group_types::kCount) {
      *type = *v;
      return true;
    }
    return Error("unknown group '" + Word(i) +
                 "' (a group type's name, such as main, retro, hover or pitch_up, or its "
                 "number 0 to 14)");
  }

  bool Tank(std::size_t i, int* tank) {
    const auto v = ParseInteger<int>(words_[i]);
    if (!v) return Error("tank '" + Word(i) + "' is not an integer");
    // The number is stored as written, counted from 1; code that indexes tanks from 0 must
    // subtract 1.
    if (*v < 1) return Error("tank " + Word(i) + " out of range (tanks are counted from 1)");
    *tank = *v;
    return true;
  }

  bool FrameCount(std::size_t i, std::int64_t* count) {
    const auto v = ParseInteger<std::int64_t>(words_[i]);
    // A word of digits alone that still did not parse can only have overflowed 64 bits, so it gets
    // the "more than" message. 99999999999999999999 is such a word; "abc" goes on to the next
    // test, and "-5" parses but is refused there as negative.
    if (!v && words_[i].find_first_not_of("0123456789") == std::string_view::npos) {
      return Error("frame count '" + Word(i) + "' is more than " + std::to_string(kMaxFrames) +
                   ", the most a script runs");
    }
    if (!v || *v < 0) {
      return Error("frame count '" + Word(i) + "' is not a whole number 0 or more");
    }
    if (*v > kMaxFrames) {
      return Error("frame count '" + Word(i) + "' is more than " + std::to_string(kMaxFrames) +
                   ", the most a script runs");
    }
    *count = *v;
    return true;
  }

  bool Step(std::size_t i, double* step) {
    const auto v = ParseFinite(words_[i]);
    // A step of 0 is allowed: the frames run but add nothing to the simulation time.
    if (!v || *v < 0) {
      return Error("step '" + Word(i) + "' is not a finite number of seconds 0 or more");
    }
    *step = *v;
    return true;
  }

  // frames N STEP until touchdown|liftoff|altitude above|below H|speed above|below V|empty TANK
  bool ParseUntil(FlightCommand& c) {
    constexpr const char* kUsage =
        "frames N STEP until touchdown|liftoff|altitude above H|altitude below H|"
        "speed above V|speed below V|empty TANK";
    // Parse has already set the operation and made sure of at least four words, so words_[3]
    // exists.
    if (words_[3] != "until")
      return Error(std::string("wrong number of words, expected: ") + kUsage);
    // Needed before words_[4] is read: "frames 10 0.1 until" has only four words.
    if (words_.size() < 5) return Error(std::string("expected a condition: ") + kUsage);
    if (!FrameCount(1, &c.count) || !Step(2, &c.step)) return false;
    const std::string_view what = words_[4];
    if (what == "touchdown" || what == "liftoff") {
      c.until = what == "touchdown" ? FrameCondition::Touchdown : FrameCondition::Liftoff;
      // Each condition has its own total length: 5 words for "touchdown", 6 for "empty 2" and 7
      // for "altitude below 10".
      return Count(5, kUsage);
    }
    if (what == "empty") {
      c.until = FrameCondition::TankEmpty;
      return Count(6, kUsage) && Tank(5, &c.tank);
    }
    if (what == "altitude" || what == "speed") {
      // The length is checked first because words_[5] and words_[6] are read below.
      if (!Count(7, kUsage)) return false;
      const bool altitude = what == "altitude";
      if (words_[5] == "above") {
        c.until = altitude ? FrameCondition::AltitudeAbove : FrameCondition::SpeedAbove;
      } else if (words_[5] == "below") {
        c.until = altitude ? FrameCondition::AltitudeBelow : FrameCondition::SpeedBelow;
      } else {
        return Error("expected above or below, not '" + Word(5) + "'");
      }
      return Finite(6, altitude ? "altitude" : "speed", &c.until_value);
    }
    return Error("unknown condition '" + Word(4) + "': " + kUsage);
  }

  bool ParseVessel(FlightCommand& c) {
    // Only four words with "from" in third place load a file. "vessel A from" has three words, so
    // "from" is then read as a flight model and refused as not an integer.
    if (words_.size() == 4 && words_[2] == "from") {
      c.op = FlightOp::VesselFrom;
      c.name = Word(1);
      c.file = c.path = Word(3);
      return ValidName(c.name);
    }
    if (words_.size() != 2 && words_.size() != 3) {
      return Error(
          "wrong number of words, expected: vessel NAME [FLIGHTMODEL] or vessel NAME from FILE");
    }
    c.op = FlightOp::Vessel;
    c.name = Word(1);
    if (!ValidName(c.name)) return false;
    // With two words c.flight_model keeps the default of FlightCommand.
    return words_.size() == 2 || Integer(2, "flight model", &c.flight_model);
  }

  // Reads the key first, then any modifiers, then an optional "up". "key L lshift up" gives the
  // code of L, LeftShift as held and down as false.
  bool ParseKey(FlightCommand& c) {
    c.op = FlightOp::Key;
    if (words_.size() < 2) return Error("wrong number of words, expected: key KEY [MOD ...] [up]");
    const std::string_view key = words_[1];
    c.key_name = Word(1);
    const auto named = std::find_if(std::begin(kKeys), std::end(kKeys),
                                    [&](const NamedKey& k) { return k.name == key; });
    // Names win over codes, so "key 7" is the key named 7; a numeric code has to be written with
    // 0x.
    if (named != std::end(kKeys)) {
      c.key = named->code;
    } else if (key.size() > 2 && key[0] == '0' && (key[1] == 'x' || key[1] == 'X')) {
      const auto code = ParseInteger<std::uint32_t>(key.substr(2), 16);
      if (!code) return Error("key code '" + Word(1) + "' is not a 32-bit hexadecimal number");
      c.key = *code;
    } else {
      return Error("unknown key '" + Word(1) +
                   "' (a name of host/key_codes.h such as L, 7, F1, NUMPAD_DIVIDE, ARROW_UP, or a "
                   "code such as 0x22)");
    }
    for (std::size_t i = 2; i < words_.size(); ++i) {
      if (words_[i] == "up") {
        // "up" ends the command, so "key L up lshift" is refused rather than read with the
        // modifier.
        if (i + 1 != words_.size()) return Error("'up' must be the last word of a key command");
        c.down = false;
        continue;
      }
      const auto m = std::find_if(kModifiers.begin(), kModifiers.end(),
                                  [&](const NamedModifier& n) { return n.name == words_[i]; });
      if (m == kModifiers.end()) {
        return Error("unknown modifier '" + Word(i) + "' (lshift, rshift, lctrl, rctrl)");
      }
      // Each modifier may be held once, so held has at most four entries, in the order written.
      if (std::find(c.held.begin(), c.held.end(), m->modifier) != c.held.end()) {
        return Error("modifier " + Word(i) + " given twice");
      }
      c.held.push_back(m->modifier);
    }
    return true;
  }

  // A reference, like the views in words_, which point into the script's text: the parser must not
  // outlive either. ParseFlightScript uses it as a temporary within one statement, while both
  // exist.
  const std::string& file_name_;
  int line_;
  std::vector<std::string_view> words_;
  std::string* error_;
};

}  // namespace

std::optional<FlightScript> ParseFlightScript(const std::string& file_name, const std::string& text,
                                              std::string* error) {
  FlightScript script;
  script.file_name = file_name;
  std::string_view rest(text);
  int line = 0;
  std::int64_t frames = 0;   // frames of the commands so far
  double simt = 0;           // the simulation time they reach
  std::int64_t vessels = 0;  // vessels created by the commands so far
  while (!rest.empty()) {
    // Counted before blank lines are skipped, so that messages give the line as an editor shows
    // it.
    ++line;
    const auto nl = rest.find('\n');
    // Without a final newline nl is npos, and substr then takes all that is left, so the last line
    // is read like the others.
    const std::string_view this_line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    auto words = CommandWords(this_line);
    if (words.empty()) continue;
    auto command = LineParser(file_name, line, std::move(words), error).Parse();
    // The parser has already written *error. Parsing stops at the first bad line, and the commands
    // read so far are discarded.
    if (!command) return std::nullopt;
    if (command->op == FlightOp::Vessel || command->op == FlightOp::VesselFrom) {
      // Counts creations, not vessels alive at one time: creating A, letting it exit and creating
      // it again counts as two.
      if (++vessels > kMaxVessels) {
        *error = file_name + ":" + std::to_string(line) + ": the script would create more than " +
                 std::to_string(kMaxVessels) + " vessels, the most a run creates";
        return std::nullopt;
      }
    }
    if (command->op == FlightOp::Frames) {
      // Both bounded before anything runs: a script that could not end, or
      // whose clock would stop being a number, is refused whole.
      const std::string at = file_name + ":" + std::to_string(line) + ": ";
      // A frames command with a condition counts with its full maximum, as nobody can know here
      // how early it will end.
      frames += command->count;  // each count is at most kMaxFrames: no overflow
      if (frames > kMaxFrames) {
        *error =
            at + "the script would run more than " + std::to_string(kMaxFrames) + " frames in all";
        return std::nullopt;
      }
      // The time is summed the same way, with the full count. "frames 10 1e308" is refused, since
      // the product exceeds the largest double and becomes infinite; so are two lines of "frames 1
      // 1e308", whose sum does.
      simt += static_cast<double>(command->count) * command->step;
      if (!std::isfinite(simt)) {
        *error = at + "the simulation time would no longer be a finite number";
        return std::nullopt;
      }
    }
    script.commands.push_back(std::move(*command));
  }
  return script;
}

const char* FlightScriptCommandHelp() {
  // A raw string, so line breaks and indentation are printed exactly as they stand here. The
  // defaults and ranges in it are plain text, not taken from the constants the parser uses, and
  // have to be kept in step by hand.
  return R"(Script commands (one a line; words separated by blanks; '#' starts a comment):
  vessel NAME [FLIGHTMODEL]  create a vessel (ovcInit, flight model default 1, then
                             ovcSetClassCaps); NAME becomes the current vessel
  vessel NAME from FILE      the same, then ovcLoadStateEx with NAME's block of the
                             scenario file FILE
  use NAME                   make NAME the current vessel
  ground on|off              what GroundContact reports from now on (new vessel: off)
  attitude N                 set the attitude mode, host side (new vessel: 1)
  attitude-lock on|off       while on, SetAttitudeMode refuses every mode
  level GROUP X              the level GetThrusterGroupLevel reports for GROUP,
                             and of its thrusters: a group type by name (main,
                             retro, hover, pitch_up, ...) or number 0 to 14
  mass TANK KG               set tank TANK (from 1, in creation order) to KG
  frames N STEP              N frames of STEP seconds: ovcTimestep for every live
                             vessel in creation order, oapiGetSimStep returns STEP
  frames N STEP until COND   the same, ending before a frame once COND holds for
                             the current vessel (0 frames if it already does):
                             empty TANK; with --physics also touchdown, liftoff,
                             altitude above|below H, speed above|below V
  key KEY [MOD ...] [up]     one buffered key event: KEY is a key's name in
                             host/key_codes.h (A to Z, 0 to 9, F1 to F12, NUMPAD_7,
                             NUMPAD_DIVIDE, ARROW_UP, PAGE_DOWN, ...) or a code such
                             as 0x22; MOD is lshift, rshift, lctrl, rctrl;
                             up makes it a release
  save FILE                  write a scenario file, one block per live vessel
  exit NAME                  ovcExit for that vessel; it is gone
  status                     print the current vessel's host-side state
With --physics only:
  gravity G                  gravity from now on, m/s² (default 9.80665)
  altitude H                 the current vessel's centre of mass at H m above the
                             ground
  velocity VX VY VZ          the current vessel's velocity, m/s, world frame (y up)
)";
}

}  // namespace ostrel_host
