// ostrel-host: runs the vessel module without the simulator.
//
//   ostrel-host [--module PATH] [--trace FILE] [--quiet] SCRIPT
//
// Loads the module library, runs a flight script on a headless session,
// prints what the vessels did, and can write every call between host and
// module as JSON Lines. Exit status: 0 success, 1 an error in the script or a
// file, 2 wrong usage.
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
#include "ostrel-host/flight_runner.h"
#include "ostrel-host/flight_script.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr int kOk = 0;
constexpr int kError = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageLine =
    "usage: ostrel-host [--module PATH] [--trace FILE] [--quiet] SCRIPT";

void PrintHelp(std::ostream& out) {
  out << kUsageLine << R"(

Runs the flight script SCRIPT ('-' reads standard input) on vessels of the
module library, prints what the vessels did, and stops at the first error.

Options:
  --module PATH  the module library (default: )"
      << headless::DefaultModuleFileName() << R"( beside this program)
  --trace FILE   write the call trace as JSON Lines ('-' for standard output;
                 the account then goes to standard error)
  --quiet        print nothing but errors
  --help         print this text

Exit status: 0 success, 1 an error in the script or a file, 2 wrong usage.
Errors go to standard error as FILE:LINE: message. A vessel for which the
module returns no instance is reported as such an error, and the run goes on
without a vessel of that name (commands for it then find no current vessel).

)" << headless::FlightScriptCommandHelp();
}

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

struct Options {
  std::string module;
  std::string trace;
  std::string script;
  bool quiet = false;
  bool help = false;
};

// Parses the command line; on wrong usage returns nothing and sets *error.
std::optional<Options> ParseArgs(int argc, char** argv, std::string* error) {
  Options o;
  bool have_script = false;
  bool have_module = false;
  bool have_trace = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--module" || arg == "--trace") {
      if (i + 1 >= argc) {
        *error = std::string(arg) + " needs a value";
        return std::nullopt;
      }
      bool& seen = arg == "--module" ? have_module : have_trace;
      if (seen) {
        *error = std::string(arg) + " given twice";
        return std::nullopt;
      }
      seen = true;
      (arg == "--module" ? o.module : o.trace) = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option " + std::string(arg);
      return std::nullopt;
    } else if (have_script) {
      *error = "more than one script given";
      return std::nullopt;
    } else {
      o.script = std::string(arg);
      have_script = true;
    }
  }
  if (!o.help && !have_script) {
    *error = "no script given";
    return std::nullopt;
  }
  return o;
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
  const auto options = ParseArgs(argc, argv, &error);
  if (!options) {
    std::cerr << "ostrel-host: " << error << '\n' << kUsageLine << '\n';
    return kUsage;
  }
  if (options->help) {
    PrintHelp(std::cout);
    return kOk;
  }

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

  const std::string module_path =
      options->module.empty()
          ? headless::DefaultModulePath(ProgramFolder(argc > 0 ? argv[0] : nullptr))
          : options->module;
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
  if (!options->quiet) out.account = trace == &std::cout ? &std::cerr : &std::cout;

  bool ok = false;
  {
    headless::Session session(*module);
    headless::FlightRunner runner(session, out);
    ok = runner.Run(*script);
  }
  // The session's end calls ovcExit for the vessels still alive.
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
