// ostrel-host: runs the vessel module without the simulator.
//
//   ostrel-host [--module PATH] [--trace FILE] [--timeline FILE.csv]
//               [--state FILE.json] [--quiet] SCRIPT
//
// Loads the module library, runs a flight script on a headless session,
// prints what the vessels did, and can write every call between host and
// module as JSON Lines, a timeline of every frame as CSV and the vessels'
// state at the end as JSON. Exit status: 0 success, 1 an error in the script or a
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
#include "ostrel-host/account.h"
#include "ostrel-host/flight_runner.h"
#include "ostrel-host/flight_script.h"
#include "ostrel-host/host_view.h"
#include "ostrel-host/line_counter.h"
#include "ostrel-host/state_json.h"
#include "ostrel-host/timeline.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr int kOk = 0;
constexpr int kError = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageLine =
    "usage: ostrel-host [--module PATH] [--trace FILE] [--timeline FILE.csv] [--state FILE.json] "
    "[--quiet] SCRIPT";

void PrintHelp(std::ostream& out) {
  out << kUsageLine << R"(

Runs the flight script SCRIPT ('-' reads standard input) on vessels of the
module library, prints what the vessels did, and stops at the first error.

Options:
  --module PATH  the module library (default: )"
      << headless::DefaultModuleFileName() << R"( beside this program)
  --trace FILE   write the call trace as JSON Lines ('-' for standard output;
                 the account then goes to standard error)
  --timeline FILE
                 write one CSV row per vessel per frame to FILE
  --state FILE   write every vessel's definition and state at the end of
                 the run to FILE, as JSON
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
  std::string timeline;
  std::string state;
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
  bool have_timeline = false;
  bool have_state = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--module" || arg == "--trace" || arg == "--timeline" || arg == "--state") {
      if (i + 1 >= argc) {
        *error = std::string(arg) + " needs a value";
        return std::nullopt;
      }
      bool& seen = arg == "--module"     ? have_module
                   : arg == "--trace"    ? have_trace
                   : arg == "--timeline" ? have_timeline
                                         : have_state;
      if (seen) {
        *error = std::string(arg) + " given twice";
        return std::nullopt;
      }
      seen = true;
      std::string& value = arg == "--module"     ? o.module
                           : arg == "--trace"    ? o.trace
                           : arg == "--timeline" ? o.timeline
                                                 : o.state;
      value = argv[++i];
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
          ? ProgramFolder(argc > 0 ? argv[0] : nullptr) + headless::DefaultModuleFileName()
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

  // The trace goes through a counter of its lines, for the summary.
  std::optional<headless::LineCounter> trace_counter;
  std::optional<std::ostream> counted_trace;
  std::ostream* trace_target = trace;
  if (trace != nullptr) {
    trace_counter.emplace(trace->rdbuf());
    counted_trace.emplace(&*trace_counter);
    trace = &*counted_trace;
  }

  std::unique_ptr<headless::Timeline> timeline;
  if (!options->timeline.empty()) {
    timeline = headless::Timeline::Open(options->timeline, &error);
    if (!timeline) {
      std::cerr << error << '\n';
      return kError;
    }
  }
  std::optional<headless::StateFile> state;
  if (!options->state.empty()) state.emplace(options->state);

  headless::FlightOutput out;
  out.trace = trace;
  out.errors = &std::cerr;
  out.warnings = !options->quiet;
  if (!options->quiet) out.account = trace_target == &std::cout ? &std::cerr : &std::cout;
  if (timeline) out.observers.push_back(timeline.get());
  if (state) out.observers.push_back(&*state);

  bool ok = false;
  bool files_ok = true;
  headless::FlightTally tally;
  double sim_time = 0;
  {
    headless::Session session(*module);
    // The summary counts the host calls; with no account nothing asks.
    session.host().SetCounting(out.account != nullptr);
    headless::FlightRunner runner(session, out);
    ok = runner.Run(*script);
    // The state at the end of the run (also of a run that stopped), taken
    // while the instances are alive.
    if (state && !state->Write(session, runner.tally().frames, &error)) {
      std::cerr << error << '\n';
      files_ok = false;
    }
    tally = runner.tally();
    sim_time = headless::view::SimTime(session);
  }
  // The session's end calls ovcExit for the vessels still alive.
  headless::FlightRunner::FlushTrace(trace);
  if (trace != nullptr && (!*trace || !*trace_target)) {
    std::cerr << (options->trace == "-" ? std::string("standard output") : options->trace)
              << ": cannot write trace file\n";
    return kError;
  }
  if (timeline && !timeline->Close(&error)) {
    std::cerr << error << '\n';
    files_ok = false;
  }
  if (!files_ok) return kError;
  if (out.account != nullptr) {
    std::vector<std::string> files = tally.files;
    if (trace_target == &trace_file) files.push_back(options->trace);
    if (timeline) files.push_back(options->timeline);
    if (state) files.push_back(options->state);
    std::optional<long long> trace_lines;
    if (trace_counter) trace_lines = trace_counter->Lines();
    headless::account::Summary(*out.account, tally, files, sim_time, trace_lines,
                               headless::Host::instance().HostCalls());
    out.account->flush();
  }
  return ok ? kOk : kError;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
