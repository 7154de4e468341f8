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

#include "headless/flight_command.h"
#include "ostrel-host/host_names.h"

namespace ostrel_host {

// The most frames one script runs, over all its frames commands.
inline constexpr std::int64_t kMaxFrames = 1'000'000'000;

// The longest vessel name, in bytes: a name fits a file name on every system,
// and a trace line per vessel and frame stays short.
inline constexpr std::size_t kMaxVesselName = 255;

// The most vessels one script creates (vessel lines, live or exited later):
// the host's handles have room for 2^20 - 1 at once, and docs/benchmarks.md
// gives the memory and trace bytes of each.
inline constexpr std::int64_t kMaxVessels = 1'000'000;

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

}  // namespace ostrel_host
