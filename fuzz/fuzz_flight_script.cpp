// Fuzz target: the host program's flight-script parser on arbitrary text,
// and the run of the scripts it accepts.
//
// Checked on every input: a refused script says where, as "FILE:LINE: ..."
// with a line of the text; an accepted one holds only commands whose operands
// are in the ranges the commands allow, on lines of the text in increasing
// order, and parsing the same text again gives the same result.
//
// An accepted script that stays small (a few vessels, a few hundred frames)
// is then run on the module, as the host program runs it: its files checked
// first, then its commands. Every file it names is taken to a file of a
// temporary folder made for the input and removed after it, so that no
// fuzzed save or load reaches a file outside that folder. Each error of the
// run names a line of the text, and each file saved reads back.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "headless/module_library.h"
#include "headless/scenario_file.h"
#include "headless/session.h"
#include "ostrel-host/flight_runner.h"
#include "ostrel-host/flight_script.h"
#include "ostrel-host/preflight.h"
#include "ostrel-host/run_outputs.h"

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
      // A tank the vessel lacks is the run's to find, not the parser's.
      if (c.tank < 1 || !std::isfinite(c.value)) {
        fuzz_support::Fail("mass of tank " + std::to_string(c.tank));
      }
      break;
    case FlightOp::Frames:
      if (c.count < 0 || c.count > ostrel_host::kMaxFrames || !std::isfinite(c.step) ||
          c.step < 0) {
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
    case FlightOp::Gravity:
    case FlightOp::Altitude:
      if (!std::isfinite(c.value)) fuzz_support::Fail("physics value");
      break;
    case FlightOp::Velocity:
      for (double v : c.velocity) {
        if (!std::isfinite(v)) fuzz_support::Fail("velocity");
      }
      break;
    case FlightOp::Load:  // drawn flights only; no script line makes one
      fuzz_support::Fail("a script made a load command");
      break;
  }
}

bool SameCommand(const headless::FlightCommand& a, const headless::FlightCommand& b) {
  return a.op == b.op && a.line == b.line && a.name == b.name && a.file == b.file &&
         a.path == b.path && a.flight_model == b.flight_model && a.on == b.on && a.mode == b.mode &&
         a.group == b.group && a.tank == b.tank && a.value == b.value && a.velocity == b.velocity &&
         a.count == b.count && a.step == b.step && a.key == b.key && a.key_name == b.key_name &&
         a.down == b.down && a.held == b.held;
}

// The bounds of a script that is run.
constexpr int kMaxVessels = 4;
constexpr std::int64_t kMaxRunFrames = 300;

const headless::ModuleLibrary& Module() {
  static const std::unique_ptr<headless::ModuleLibrary> module = [] {
    std::string error;
    auto m = headless::ModuleLibrary::Open(fuzz_support::ModulePath(), &error);
    if (m == nullptr) fuzz_support::Fail("cannot load the module: " + error);
    return m;
  }();
  return *module;
}

bool SmallEnough(const ostrel_host::FlightScript& script) {
  int vessels = 0;
  std::int64_t frames = 0;
  for (const headless::FlightCommand& c : script.commands) {
    if (c.op == headless::FlightOp::Vessel || c.op == headless::FlightOp::VesselFrom) ++vessels;
    if (c.op == headless::FlightOp::Frames) frames += c.count;
  }
  return vessels <= kMaxVessels && frames <= kMaxRunFrames;
}

// A folder of its own for one input, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const auto p = std::filesystem::temp_directory_path() /
                     ("ostrel-fuzz-flight-" + std::to_string(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(p, ec)) path_ = p;
    }
    if (path_.empty()) fuzz_support::Fail("cannot make a temporary folder");
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs a small accepted script inside a temporary folder.
void RunScript(ostrel_host::FlightScript script, int lines) {
  using headless::FlightOp;
  TempFolder folder;
  // Each file name of the script stands for a file of the folder; a file
  // read before any line saves it is made, with a block for every vessel the
  // script names, so that loading is reached too.
  std::map<std::string, std::string> files;
  std::set<std::string> names;
  for (const headless::FlightCommand& c : script.commands) {
    if (!c.name.empty()) names.insert(c.name);
  }
  std::set<std::string> saved;
  for (headless::FlightCommand& c : script.commands) {
    if (c.op != FlightOp::VesselFrom && c.op != FlightOp::Save) continue;
    auto [it, added] = files.try_emplace(c.file, "");
    if (added)
      it->second = (folder.path() / ("f" + std::to_string(files.size()) + ".scn")).string();
    c.path = it->second;
    if (c.op == FlightOp::Save) saved.insert(c.path);
    if (c.op == FlightOp::VesselFrom && saved.count(c.path) == 0 && added) {
      std::ofstream out(c.path, std::ios::binary);
      for (const std::string& name : names) {
        out << "BEGIN_VESSEL " << name << "\n  STATUS LANDED\n  ATTMODE 0\n  PRPMASS 1 4000\n"
            << "  GEAR 3 0.5000\nEND_VESSEL\n";
      }
    }
  }
  std::string error;
  if (!ostrel_host::CheckFiles(script, &error)) {
    CheckError(error, lines);
    return;
  }

  std::ostringstream account;
  std::ostringstream errors;
  std::ostringstream trace;
  ostrel_host::RunOutputs outputs;
  outputs.Use(&account, &trace, &errors);
  {
    headless::Session session(Module());
    ostrel_host::FlightRunner runner(session, outputs.flight());
    runner.Run(script);
  }
  outputs.Close();
  std::istringstream messages(errors.str());
  for (std::string message; std::getline(messages, message);) {
    if (message.rfind("warning: ", 0) == 0) continue;
    CheckError(message, lines);
  }
  for (const std::string& path : saved) {
    if (!std::filesystem::exists(path)) continue;
    if (!headless::ReadScenarioFile(path, &error)) {
      fuzz_support::Fail("a saved file does not read back: " + error);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int lines = LineCount(text);

  std::string error;
  const auto script = ostrel_host::ParseFlightScript(kFileName, text, &error);
  std::string error_again;
  const auto again = ostrel_host::ParseFlightScript(kFileName, text, &error_again);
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
  if (SmallEnough(*script)) RunScript(*script, lines);
  return 0;
}
