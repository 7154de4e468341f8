// ostrel-host: runs the vessel module without the simulator.
//
//   ostrel-host [--module PATH] [--trace FILE] [--quiet] [--check] SCRIPT
//   ostrel-host validate [options] MODULE
//   ostrel-host fuzz [options] MODULE
//
// Loads the module library, runs a flight script on a headless session,
// prints what the vessels did, and can write every call between host and
// module as JSON Lines; or validates or fuzzes a module library. Exit status:
// 0 success, 1 an error in the script or a file, 2 wrong usage.
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "headless/module_library.h"
#include "headless/session.h"
#include "headless/violations.h"
#include "ostrel-host/command_line.h"
#include "ostrel-host/flight_runner.h"
#include "ostrel-host/flight_script.h"
#include "validator/fuzz.h"
#include "validator/validate.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr int kOk = 0;
constexpr int kError = 1;
constexpr int kUsage = 2;

// The folder of the running program, with a trailing separator, or "";
// argv[0]'s folder when the system cannot say.
std::string ProgramFolder(const char* argv0) {
  std::string folder = headless::ProgramFolder();
  if (folder.empty() && argv0 != nullptr) {
    const std::string path = argv0;
    const auto slash = path.find_last_of("/\\");
    if (slash != std::string::npos) folder = path.substr(0, slash + 1);
  }
  return folder;
}

std::optional<std::string> ReadAll(std::istream& in) {
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

int Main(int argc, char** argv) {
#if defined(_WIN32)
  // The standard streams in binary mode: the program writes "\n" line ends
  // and reads a script from standard input byte for byte, so its account and
  // its traces are the same bytes on Windows as elsewhere.
  (void)_setmode(_fileno(stdin), _O_BINARY);
  (void)_setmode(_fileno(stdout), _O_BINARY);
  (void)_setmode(_fileno(stderr), _O_BINARY);
#endif
  std::string error;
  const auto command_line = headless::ParseCommandLine(argc, argv, &error);
  if (!command_line) {
    std::cerr << "ostrel-host: " << error << '\n' << headless::UsageText() << '\n';
    return kUsage;
  }
  using Command = headless::CommandLine::Command;
  const std::string default_module =
      ProgramFolder(argc > 0 ? argv[0] : nullptr) + headless::DefaultModuleFileName();
  switch (command_line->command) {
    case Command::Help:
      std::cout << command_line->help;
      return kOk;
    case Command::Version:
      std::cout << "ostrel-host " << OSTREL_VERSION << "\nmodule library: "
                << (command_line->flight.module.empty() ? default_module
                                                        : command_line->flight.module)
                << '\n';
      return kOk;
    case Command::Validate:
      return validator::RunValidate(command_line->validate, std::cout, std::cerr);
    case Command::Fuzz:
      return validator::RunFuzz(command_line->fuzz, std::cout, std::cerr);
    case Command::Flight:
      break;
  }
  const headless::FlightOptions* options = &command_line->flight;

  // The script first: a bad script needs no module.
  std::optional<std::string> text;
  std::string script_name = options->script;
  if (options->script == "-") {
    script_name = "<stdin>";
    text = ReadAll(std::cin);
  } else if (std::ifstream in(options->script, std::ios::binary); in) {
    text = ReadAll(in);
  }
  if (!text) {
    std::cerr << options->script << ": cannot read flight script\n";
    return kError;
  }
  const auto script = headless::ParseFlightScript(script_name, *text, &error);
  if (!script) {
    std::cerr << error << '\n';
    return kError;
  }

  const std::string module_path = options->module.empty() ? default_module : options->module;
  const auto module = headless::ModuleLibrary::Open(module_path, &error);
  if (!module) {
    std::cerr << error << '\n';
    return kError;
  }

  std::ofstream trace_file;
  std::ostream* trace = nullptr;
  if (options->trace == "-") {
    trace = &std::cout;
  } else if (!options->trace.empty()) {
    trace_file.open(options->trace, std::ios::binary | std::ios::trunc);
    if (!trace_file) {
      std::cerr << options->trace << ": cannot write trace file\n";
      return kError;
    }
    trace = &trace_file;
  }

  headless::FlightOutput out;
  out.trace = trace;
  out.errors = &std::cerr;
  out.warnings = !options->quiet;
  out.check = options->check;
  if (!options->quiet) out.account = trace == &std::cout ? &std::cerr : &std::cout;

  bool ok = false;
  {
    headless::Session session(*module);
    headless::FlightRunner runner(session, out);
    ok = runner.Run(*script);
    // The runner has told the violations of every command; the vessels still
    // alive exit now, so that what their ovcExit does is told and counted too.
    const headless::ViolationLog& log = session.host().Violations();
    const std::size_t told = log.Kept().size();
    for (const std::string& name : session.Names()) session.Exit(name);
    for (std::size_t i = told; i < log.Kept().size(); ++i) {
      const headless::Violation& v = log.Kept()[i];
      if (v.severity == headless::Severity::Warning && options->quiet) continue;
      std::cerr << script_name
                << ": at the end of the run: contract violation: " << headless::Describe(v) << '\n';
    }
    if (log.Errors() > 0) ok = false;
  }
  // The trace's last lines: the closing ovcExit calls.
  headless::FlightRunner::FlushTrace(trace);
  if (trace != nullptr && !*trace) {
    std::cerr << (options->trace == "-" ? std::string("standard output") : options->trace)
              << ": cannot write trace file\n";
    return kError;
  }
  if (out.account != nullptr) out.account->flush();
  return ok ? kOk : kError;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
