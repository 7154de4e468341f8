// The command line of ostrel-host: one description of every option of the
// flight runner and of the validate, fuzz and lint commands, from which both the
// parsing and the help text come.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "ostrel-host/host_names.h"
#include "validator/fuzz.h"
#include "validator/lint_command.h"
#include "validator/validate.h"

namespace ostrel_host {

struct FlightOptions {
  std::string module;
  std::string labels;  // --labels: the class description (default: beside the module)
  std::string trace;
  std::string timeline;  // --timeline: one CSV row per vessel per frame
  std::string state;     // --state: the vessels' definition and state, as JSON
  std::string script;
  bool quiet = false;
  bool check = false;
  bool physics = false;  // --physics: the vessels fly under gravity, thrust and the ground
};

struct CommandLine {
  enum class Command { Flight, Validate, Fuzz, Lint, Help, Version };
  Command command = Command::Flight;
  FlightOptions flight;
  validator::ValidateOptions validate;
  validator::FuzzOptions fuzz;
  validator::LintOptions lint;
  std::string help;  // the help text, for Command::Help
};

// The usage lines printed after a usage error.
const char* UsageText();

// Parses the arguments. On wrong usage returns nothing and sets *error to
// the message (without the program's name).
std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv, std::string* error);

}  // namespace ostrel_host
