// ostrel-host: runs the vessel module without the simulator.
//
//   ostrel-host [--module PATH] [--trace FILE] [--timeline FILE.csv]
//               [--state FILE.json] [--quiet] [--check] SCRIPT
//   ostrel-host validate [options] MODULE
//   ostrel-host fuzz [options] MODULE
//
// Loads the module library, runs a flight script on a headless session,
// prints what the vessels did, and can write every call between host and
// module as JSON Lines, a timeline of every frame as CSV and the vessels'
// state at the end as JSON; or validates or fuzzes a module library. Exit status:
// 0 success, 1 an error in the script or a file (also a violation of the
// host's contract, a failed write to a standard stream, or no memory), 2
// wrong usage.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "headless/file_reader.h"
#include "headless/file_writer.h"
#include "headless/module_library.h"
#include "headless/output_clash.h"
#include "headless/printable.h"
#include "headless/save_signals.h"
#include "headless/session.h"
#include "headless/violations.h"
#include "ostrel-host/account.h"
#include "ostrel-host/command_line.h"
#include "ostrel-host/flight_runner.h"
#include "ostrel-host/flight_script.h"
#include "ostrel-host/host_view.h"
#include "ostrel-host/line_counter.h"
#include "ostrel-host/preflight.h"
#include "ostrel-host/run_files.h"
#include "ostrel-host/run_output.h"
#include "ostrel-host/state_json.h"
#include "ostrel-host/timeline.h"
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

// Whether everything written to a standard stream reached it; flushes it.
// On failure sets *reason to the system's reason, when it is known.
bool Flushed(std::ostream& text, headless::PrintableBuf& buf, std::FILE* file,
             std::string* reason) {
  text.flush();
  const bool finished = buf.Finish();
  errno = 0;
  const bool ok = text.good() && finished && std::fflush(file) == 0 && std::ferror(file) == 0;
  if (!ok) {
    const int err = buf.error_number() != 0 ? buf.error_number() : errno;
    *reason = err != 0 ? std::strerror(err) : "the write failed";
  }
  return ok;
}

int Run(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto command_line = headless::ParseCommandLine(argc, argv, &error);
  if (!command_line) {
    err << "ostrel-host: " << error << '\n' << headless::UsageText() << '\n';
    return kUsage;
  }
  using Command = headless::CommandLine::Command;
  const std::string default_module =
      headless::DefaultModulePath(ProgramFolder(argc > 0 ? argv[0] : nullptr));
  switch (command_line->command) {
    case Command::Help:
      out << command_line->help;
      return kOk;
    case Command::Version:
      out << "ostrel-host " << OSTREL_VERSION << "\nmodule library: "
          << (command_line->flight.module.empty() ? default_module : command_line->flight.module)
          << '\n';
      return kOk;
    case Command::Validate:
    case Command::Fuzz: {
      // Its reports are written at the end: one that is another file of the
      // run, or that could not replace its file, is told before anything runs.
      const bool validate = command_line->command == Command::Validate;
      const auto files = validate ? headless::ValidateFiles(command_line->validate)
                                  : headless::FuzzFiles(command_line->fuzz);
      if (const auto clash = headless::FindClash(files)) {
        err << "ostrel-host: " << *clash << '\n';
        return kUsage;
      }
      if (!headless::OutputsReplaceable(files, &error)) {
        err << error << '\n';
        return kError;
      }
      return validate ? validator::RunValidate(command_line->validate, out, err)
                      : validator::RunFuzz(command_line->fuzz, out, err);
    }
    case Command::Flight:
      break;
  }
  const headless::FlightOptions* options = &command_line->flight;

  // The script first: a bad script needs no module. Its files are checked
  // before the module is loaded, so that nothing runs when one is wrong.
  const bool from_stdin = options->script == "-";
  const std::string script_name = from_stdin ? "<stdin>" : options->script;
  const char* const what = "read flight script";
  std::optional<std::string> text =
      from_stdin ? headless::ReadBoundedDescriptor(0, script_name, what, &error)
                 : headless::ReadBoundedFile(options->script, what, &error);
  if (!text) {
    err << error << '\n';
    return kError;
  }
  auto script = headless::ParseFlightScript(script_name, *text, &error);
  if (!script) {
    err << error << '\n';
    return kError;
  }
  text.reset();
  const std::string read_folder = from_stdin ? "" : headless::ScriptFolder(options->script);
  headless::ResolveFiles(&*script, read_folder);
  // No output of the run may be one of its inputs or another output: found
  // before any file is opened for writing.
  const std::string module_path = options->module.empty() ? default_module : options->module;
  if (const auto clash =
          headless::FindClash(headless::FlightFiles(*options, *script, module_path))) {
    err << "ostrel-host: " << *clash << '\n';
    return kUsage;
  }
  if (!headless::SavesSpareTheScript(*script, options->script, &error) ||
      !headless::CheckFiles(*script, &error)) {
    err << error << '\n';
    return kError;
  }

  const auto module = headless::ModuleLibrary::Open(module_path, &error);
  if (!module) {
    err << error << '\n';
    return kError;
  }

  std::unique_ptr<headless::RunOutput> trace_file;
  std::ostream* trace = nullptr;
  if (options->trace == "-") {
    trace = &std::cout;
  } else if (!options->trace.empty()) {
    trace_file = headless::RunOutput::Open(options->trace, "trace file", &error);
    if (!trace_file) {
      err << error << '\n';
      return kError;
    }
    trace = &trace_file->stream();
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
      err << error << '\n';
      return kError;
    }
  }
  std::optional<headless::StateFile> state;
  if (!options->state.empty()) {
    // Written at the end of the run: a folder that is not there is told
    // before anything runs.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(options->state).parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
      err << options->state << ": cannot write the state file: no folder " << folder.string()
          << '\n';
      return kError;
    }
    if (!headless::CanReplace(options->state, &error)) {
      err << error << '\n';
      return kError;
    }
    state.emplace(options->state);
  }

  headless::FlightOutput flight;
  flight.trace = trace;
  flight.errors = &err;
  flight.warnings = !options->quiet;
  flight.check = options->check;
  if (!options->quiet) flight.account = trace_target == &std::cout ? &err : &out;
  if (timeline) flight.observers.push_back(timeline.get());
  if (state) flight.observers.push_back(&*state);

  bool ok = false;
  bool files_ok = true;
  headless::FlightTally tally;
  double sim_time = 0;
  {
    headless::Session session(*module);
    // The summary counts the host calls; with no account nothing asks.
    session.host().SetCounting(flight.account != nullptr);
    headless::FlightRunner runner(session, flight);
    ok = runner.Run(*script);
    // The state at the end of the run (also of a run that stopped), taken
    // while the instances are alive.
    if (state && !state->Write(session, runner.tally().frames, &error)) {
      err << error << '\n';
      files_ok = false;
    }
    tally = runner.tally();
    sim_time = headless::view::SimTime(session);
    // The runner has told the violations of every command; the vessels still
    // alive exit now, so that what their ovcExit does is told and counted too.
    const headless::ViolationLog& log = session.host().Violations();
    const std::size_t told = log.Kept().size();
    for (const std::string& name : session.Names()) session.Exit(name);
    for (std::size_t i = told; i < log.Kept().size(); ++i) {
      const headless::Violation& violation = log.Kept()[i];
      if (violation.severity == headless::Severity::Warning && options->quiet) continue;
      err << script_name
          << ": at the end of the run: contract violation: " << headless::Describe(violation)
          << '\n';
    }
    if (log.Errors() > 0) ok = false;
  }
  // The trace's last lines: the closing ovcExit calls.
  headless::FlightRunner::FlushTrace(trace);
  if (trace_file) {
    // Put in place whatever the run's end: the trace of a failed run is what
    // its user debugs with.
    if (!trace_file->Close(&error)) {
      err << error << '\n';
      files_ok = false;
    }
  } else if (trace != nullptr && (!*trace || !*trace_target)) {
    err << "standard output: cannot write trace file\n";
    return kError;
  }
  if (timeline && !timeline->Close(&error)) {
    err << error << '\n';
    files_ok = false;
  }
  if (!files_ok) return kError;
  if (flight.account != nullptr) {
    std::vector<std::string> files = tally.files;
    if (trace_file) files.push_back(options->trace);
    if (timeline) files.push_back(options->timeline);
    if (state) files.push_back(options->state);
    std::optional<long long> trace_lines;
    if (trace_counter) trace_lines = trace_counter->Lines();
    headless::account::Summary(*flight.account, tally, files, sim_time, trace_lines,
                               headless::Host::instance().HostCalls());
    flight.account->flush();
  }
  return ok ? kOk : kError;
}

int Main(int argc, char** argv) {
  headless::InstallSaveSignalHandlers();  // a save cut short leaves no temporary file
#if !defined(_WIN32)
  // A reader that stops reading (`| head -1`) makes a write fail with EPIPE,
  // told as any failed write to a standard stream, not end the program
  // unheard by SIGPIPE.
  (void)std::signal(SIGPIPE, SIG_IGN);
#endif
#if defined(_WIN32)
  // The standard streams in binary mode: the program writes "\n" line ends
  // and reads a script from standard input byte for byte, so its account and
  // its traces are the same bytes on Windows as elsewhere.
  (void)_setmode(_fileno(stdin), _O_BINARY);
  (void)_setmode(_fileno(stdout), _O_BINARY);
  (void)_setmode(_fileno(stderr), _O_BINARY);
#endif
  // The account and the messages hold names and words from files: they are
  // written through filters that show control bytes and bytes that are not
  // UTF-8 escaped. The trace to standard output is JSON, escaped already,
  // and goes to std::cout itself.
  headless::PrintableBuf out_buf(std::cout.rdbuf());
  headless::PrintableBuf err_buf(std::cerr.rdbuf());
  std::ostream out(&out_buf);
  std::ostream err(&err_buf);
  err.setf(std::ios::unitbuf);
  err.tie(&out);  // what the account said comes before an error about it

  int status = Run(argc, argv, out, err);

  // A write to a standard stream that failed (a full disk, a closed pipe) is
  // an error: the account or the messages were lost.
  std::string reason;
  std::cout.flush();
  if (!Flushed(out, out_buf, stdout, &reason)) {
    err << "ostrel-host: cannot write standard output: " << reason << '\n';
    status = kError;
  }
  if (!Flushed(err, err_buf, stderr, &reason)) status = kError;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Out of memory is told and ends the run like any other error; the
  // session's vessels have been closed by then, as the stack unwound.
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("ostrel-host: out of memory\n", stderr);
    return kError;
  }
}
