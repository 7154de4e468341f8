// ostrel-host: runs the vessel module without the simulator.
//
//   ostrel-host [--module PATH] [--labels FILE] [--trace FILE] [--timeline FILE.csv]
//               [--state FILE.json] [--quiet] [--check] [--physics] SCRIPT
//   ostrel-host validate [options] MODULE
//   ostrel-host fuzz [options] MODULE
//   ostrel-host lint [options] MODULE
//
// Loads the module library, runs a flight script on a headless session,
// prints what the vessels did, and can write every call between host and
// module as JSON Lines, a timeline of every frame as CSV and the vessels'
// state at the end as JSON; or validates, fuzzes or checks the class
// definition of a module library. Exit status:
// 0 success, 1 an error in the script or a file (also a violation of the
// host's contract, a failed write to a standard stream, or no memory), 2
// wrong usage.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "files/output_clash.h"
#include "files/output_text.h"
#include "files/save_signals.h"
#include "files/start_folder.h"
#include "headless/file_reader.h"
#include "headless/module_library.h"
#include "headless/printable.h"
#include "headless/read_folder.h"
#include "headless/session.h"
#include "ostrel-host/account.h"
#include "ostrel-host/class_description.h"
#include "ostrel-host/command_line.h"
#include "ostrel-host/flight_runner.h"
#include "ostrel-host/flight_script.h"
#include "ostrel-host/host_view.h"
#include "ostrel-host/physics_script.h"
#include "ostrel-host/physics_stage.h"
#include "ostrel-host/preflight.h"
#include "ostrel-host/run_files.h"
#include "ostrel-host/run_outputs.h"
#include "validator/fuzz.h"
#include "validator/lint_command.h"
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
  std::string folder = ostrel_host::ProgramFolder();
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

// Tells a clash found before the run, as "ostrel-host: MESSAGE": on standard
// error, unless that is itself one of the run's files, then on standard
// output, unless that is too, then nowhere.
void TellClash(const files::RunFiles& files, const std::string& clash, std::ostream& out,
               std::ostream& err) {
  std::ostream* to = !ostrel_host::StreamTaken(files, 2)   ? &err
                     : !ostrel_host::StreamTaken(files, 1) ? &out
                                                           : nullptr;
  if (to != nullptr) *to << "ostrel-host: " << clash << '\n';
}

// The class description of a flight: --labels, else the one beside the
// module library when there is one; "" for none.
std::string LabelsPath(const ostrel_host::FlightOptions& options, const std::string& module_path) {
  if (!options.labels.empty()) return options.labels;
  std::string beside = ostrel_host::DescriptionBeside(module_path);
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(beside), ec) ? beside : std::string();
}

int Run(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto command_line = ostrel_host::ParseCommandLine(argc, argv, &error);
  if (!command_line) {
    err << "ostrel-host: " << error << '\n' << ostrel_host::UsageText() << '\n';
    return kUsage;
  }
  using Command = ostrel_host::CommandLine::Command;
  const std::string default_module =
      ostrel_host::DefaultModulePath(ProgramFolder(argc > 0 ? argv[0] : nullptr));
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
    case Command::Fuzz:
    case Command::Lint: {
      // Its reports are written at the end: one that is another file of the
      // run, or that could not replace its file, is told before anything runs.
      const Command command = command_line->command;
      const files::RunFiles list(
          command == Command::Validate ? ostrel_host::ValidateFiles(command_line->validate)
          : command == Command::Fuzz   ? ostrel_host::FuzzFiles(command_line->fuzz)
                                       : ostrel_host::LintFiles(command_line->lint));
      if (const auto clash = list.FirstClash()) {
        TellClash(list, *clash, out, err);
        return kUsage;
      }
      if (!ostrel_host::OutputsReplaceable(list.files(), &error)) {
        err << error << '\n';
        return kError;
      }
      // Checked again as each report replaces its file.
      files::CheckOutputsAgainst(&list, "ostrel-host: ");
      if (command == Command::Validate)
        return validator::RunValidate(command_line->validate, out, err);
      if (command == Command::Fuzz) return validator::RunFuzz(command_line->fuzz, out, err);
      return validator::RunLint(command_line->lint, out, err);
    }
    case Command::Flight:
      break;
  }
  const ostrel_host::FlightOptions* options = &command_line->flight;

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
  auto script = ostrel_host::ParseFlightScript(script_name, *text, &error);
  if (!script || (options->physics && !ostrel_host::CheckPhysicsScript(*script, &error))) {
    err << error << '\n';
    return kError;
  }
  text.reset();
  const std::string read_folder = from_stdin ? "" : ostrel_host::ScriptFolder(options->script);
  ostrel_host::ResolveFiles(&*script, read_folder);
  // No output of the run may be one of its inputs or another output, nor
  // may a standard stream it writes to: found before any file is opened for
  // writing, and again as each output is opened or replaced.
  const std::string module_path = options->module.empty() ? default_module : options->module;
  const std::string labels_path = LabelsPath(*options, module_path);
  files::RunFiles run_files(ostrel_host::FlightFiles(*options, *script, module_path, labels_path));
  if (const auto clash = run_files.FirstClash()) {
    TellClash(run_files, *clash, out, err);
    return kUsage;
  }
  if (!ostrel_host::SavesSpareTheScript(*script, options->script, &error) ||
      !ostrel_host::CheckFiles(*script, &error)) {
    err << error << '\n';
    return kError;
  }
  std::optional<ostrel_host::ClassDescription> description;
  if (!labels_path.empty()) {
    description = ostrel_host::ReadClassDescription(labels_path, &error);
    if (!description) {
      err << error << '\n';
      return kError;
    }
  }

  const auto module = headless::ModuleLibrary::Open(module_path, &error);
  if (!module) {
    err << error << '\n';
    return kError;
  }

  std::optional<ostrel_host::PhysicsStage> physics;
  if (options->physics) physics.emplace();
  ostrel_host::RunOutputs outputs;
  if (physics && description) physics->SetDescription(&*description);
  if (!outputs.Open(*options, out, err, physics ? &*physics : nullptr,
                    description ? &*description : nullptr, &run_files)) {
    return kError;
  }
  const ostrel_host::FlightOutput& flight = outputs.flight();

  bool ok = false;
  bool files_ok = true;
  ostrel_host::FlightTally tally;
  double sim_time = 0;
  {
    headless::Session session(*module);
    // The summary counts the host calls; with no account nothing asks.
    session.host().SetCounting(flight.account != nullptr);
    ostrel_host::FlightRunner runner(session, flight);
    ok = runner.Run(*script);
    tally = runner.tally();
    sim_time = ostrel_host::view::SimTime(session);
    files_ok = outputs.EndRun(session, tally.frames, script_name);
    if (session.host().Violations().Errors() > 0) ok = false;
  }
  if (!outputs.Close()) return kError;
  if (!files_ok) return kError;
  if (flight.account != nullptr) {
    ostrel_host::account::Summary(*flight.account, tally, outputs.Files(tally), sim_time,
                                  outputs.TraceLines(), headless::Host::instance().HostCalls());
    flight.account->flush();
  }
  return ok ? kOk : kError;
}

int Main(int argc, char** argv) {
  // Every relative name is taken in the folder the program starts in,
  // whatever a module later does to the working folder.
  files::HoldStartFolder();
#if defined(_WIN32)
  headless::ReadNamesIn(-1, files::StartFolderName());
#else
  headless::ReadNamesIn(files::StartFolder(), files::StartFolderName());
#endif
  files::InstallSaveSignalHandlers();  // a save cut short leaves no temporary file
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
