// Fuzz target: the host program's flight-script parser on arbitrary text.
//
// Checked on every input: a refused script says where, as "FILE:LINE: ..."
// with a line of the text; an accepted one holds only commands whose operands
// are in the ranges the commands allow, on lines of the text in increasing
// order, and parsing the same text again gives the same result.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "ostrel-host/flight_script.h"

namespace {

const std::string kFileName = "fuzz.flight";

int LineCount(const std::string& text) {
  const auto newlines = std::count(text.begin(), text.end(), '\n');
  const bool open_last = !text.empty() && text.back() != '\n';
  return static_cast<int>(newlines) + (open_last ? 1 : 0);
}

bool IsWord(const std::string& w) {
  return !w.empty() && w.find_first_of(" \t\r\n#") == std::string::npos;
}

void CheckError(const std::string& error, int lines) {
  const std::string prefix = kFileName + ":";
  if (error.compare(0, prefix.size(), prefix) != 0)
    fuzz_support::Fail("error without file: " + error);
  std::size_t at = prefix.size();
  int line = 0;
  while (at < error.size() && error[at] >= '0' && error[at] <= '9' && line <= lines) {
    line = line * 10 + (error[at] - '0');
    ++at;
  }
  if (line < 1 || line > lines || error.compare(at, 2, ": ") != 0 || error.size() <= at + 2) {
    fuzz_support::Fail("error without a line of the text: " + error);
  }
}

void CheckCommand(const headless::FlightCommand& c) {
  using headless::FlightOp;
  switch (c.op) {
    case FlightOp::Vessel:
    case FlightOp::Use:
    case FlightOp::Exit:
      if (!IsWord(c.name)) fuzz_support::Fail("vessel name \"" + c.name + "\"");
      break;
    case FlightOp::VesselFrom:
      if (!IsWord(c.name) || !IsWord(c.file)) fuzz_support::Fail("vessel from \"" + c.file + "\"");
      break;
    case FlightOp::Save:
      if (!IsWord(c.file)) fuzz_support::Fail("save file \"" + c.file + "\"");
      break;
    case FlightOp::Level:
      if (c.group < 0 || c.group > 14 || !std::isfinite(c.value)) {
        fuzz_support::Fail("level of group " + std::to_string(c.group));
      }
      break;
    case FlightOp::Mass:
      if (c.tank < 1 || c.tank > 4 || !std::isfinite(c.value)) {
        fuzz_support::Fail("mass of tank " + std::to_string(c.tank));
      }
      break;
    case FlightOp::Frames:
      if (c.count < 0 || !std::isfinite(c.step) || c.step < 0) {
        fuzz_support::Fail("frames " + std::to_string(c.count));
      }
      break;
    case FlightOp::Key: {
      if (!IsWord(c.key_name)) fuzz_support::Fail("key \"" + c.key_name + "\"");
      std::vector<headless::Modifier> held = c.held;
      std::sort(held.begin(), held.end());
      if (held.size() > 4 || std::adjacent_find(held.begin(), held.end()) != held.end()) {
        fuzz_support::Fail("modifiers of key " + c.key_name);
      }
      break;
    }
    case FlightOp::Ground:
    case FlightOp::Attitude:
    case FlightOp::AttitudeLock:
    case FlightOp::Status:
      break;
  }
}

bool SameCommand(const headless::FlightCommand& a, const headless::FlightCommand& b) {
  return a.op == b.op && a.line == b.line && a.name == b.name && a.file == b.file &&
         a.flight_model == b.flight_model && a.on == b.on && a.mode == b.mode &&
         a.group == b.group && a.tank == b.tank && a.value == b.value && a.count == b.count &&
         a.step == b.step && a.key == b.key && a.key_name == b.key_name && a.down == b.down &&
         a.held == b.held;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int lines = LineCount(text);

  std::string error;
  const auto script = headless::ParseFlightScript(kFileName, text, &error);
  std::string error_again;
  const auto again = headless::ParseFlightScript(kFileName, text, &error_again);
  if (script.has_value() != again.has_value() || error != error_again) {
    fuzz_support::Fail("two parses of one text differ");
  }
  if (!script) {
    CheckError(error, lines);
    return 0;
  }

  if (script->commands.size() != again->commands.size())
    fuzz_support::Fail("command counts differ");
  int last_line = 0;
  for (std::size_t i = 0; i < script->commands.size(); ++i) {
    const headless::FlightCommand& c = script->commands[i];
    if (c.line <= last_line || c.line > lines) {
      fuzz_support::Fail("command on line " + std::to_string(c.line) + " after line " +
                         std::to_string(last_line) + " of " + std::to_string(lines));
    }
    last_line = c.line;
    CheckCommand(c);
    if (!SameCommand(c, again->commands[i])) fuzz_support::Fail("two parses of one command differ");
  }
  return 0;
}
