// Flight scripts: the commands that the host program carries out, one a line.
//
//   # comment                  ('#' starts a comment anywhere in a line)
//   vessel A                   (words are separated by blanks and tabs)
//   ground on
//   frames 50 0.02
//
// Parsing checks every command completely (its words, numbers, groups, tanks,
// keys and modifiers) and needs nothing but the text, so a script can be
// checked without a module. The script as a whole is bounded too: at most
// kMaxFrames frames in all, and a simulation time (the sum of count x step)
// that stays finite, and at most kMaxVessels vessels. Vessel names are valid
// UTF-8 of at most kMaxVesselName bytes. The files a script reads
// and writes are checked before it runs (preflight.h); what depends on the
// vessels that exist (names in use, unknown vessels, groups and tanks a
// vessel lacks) is checked when the command runs (see flight_runner.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "headless/session.h"

namespace headless {

// The most frames one script runs, over all its frames commands.
inline constexpr std::int64_t kMaxFrames = 1'000'000'000;

// The longest vessel name, in bytes: a name fits a file name on every system,
// and a trace line per vessel and frame stays short.
inline constexpr std::size_t kMaxVesselName = 255;

// The most vessels one script creates (vessel lines, live or exited later):
// the host's handles have room for 2^20 - 1 at once, and docs/benchmarks.md
// gives the memory and trace bytes of each.
inline constexpr std::int64_t kMaxVessels = 1'000'000;

enum class FlightOp {
  Vessel,        // vessel NAME [FLIGHTMODEL]
  VesselFrom,    // vessel NAME from FILE
  Use,           // use NAME
  Ground,        // ground on|off
  Attitude,      // attitude N
  AttitudeLock,  // attitude-lock on|off
  Level,         // level GROUP X
  Mass,          // mass TANK KG
  Frames,        // frames N STEP
  Key,           // key KEY [MOD ...] [up]
  Save,          // save FILE
  Exit,          // exit NAME
  Status,        // status
};

// One command with its operands; only the fields of its op are used.
struct FlightCommand {
  FlightOp op = FlightOp::Status;
  int line = 0;                // line number in the script, from 1
  std::string name;            // Vessel, VesselFrom, Use, Exit: the vessel name
  std::string file;            // VesselFrom, Save: the scenario file, as written
  std::string path;            // VesselFrom, Save: the file as opened (preflight.h)
  int flight_model = 1;        // Vessel
  bool on = false;             // Ground, AttitudeLock
  int mode = 0;                // Attitude
  int group = 0;               // Level: the group type, 0 to 14
  int tank = 0;                // Mass: 1 to 4, in creation order
  double value = 0;            // Level: the level; Mass: the mass in kg
  std::int64_t count = 0;      // Frames: number of frames, 0 to kMaxFrames
  double step = 0;             // Frames: seconds of simulation time per frame
  std::uint32_t key = 0;       // Key: the key code
  std::string key_name;        // Key: the key as written (G, K, NUMPAD_DIVIDE, 0x22)
  bool down = true;            // Key: false for a release ("up")
  std::vector<Modifier> held;  // Key: modifiers held, in the order written
};

struct FlightScript {
  std::string file_name;
  std::vector<FlightCommand> commands;
};

// Parses script text ("\n" or "\r\n" line endings). On the first bad line
// returns nothing and sets *error to "FILE:LINE: message".
std::optional<FlightScript> ParseFlightScript(const std::string& file_name, const std::string& text,
                                              std::string* error);

// One line per command form, for the program's help text.
const char* FlightScriptCommandHelp();

}  // namespace headless
