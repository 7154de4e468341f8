// Listing a run's files with what each is to the run.
#include "ostrel-host/run_files.h"

#include "files/file_writer.h"
#include "files/output_clash.h"
#include "files/output_text.h"

namespace ostrel_host {
namespace {

// These three texts are both the description put in a run's list and the key that StreamTaken and
// SaveCheck look the entry up by, so listing and lookup must share the one constant.
constexpr const char* kScript = "the flight script";
constexpr const char* kStandardOutput = "standard output";
constexpr const char* kStandardError = "standard error";

// The text doubles as the key OutputCheck finds the output by: "--trace" gives "the --trace file"
// in both places.
std::string OutputWhat(const std::string& option) { return "the " + option + " file"; }

// An output of the whole run, named by its option; none when not asked for.
void AddOutput(std::vector<files::RunFile>* list, const std::string& path,
               const std::string& option) {
  // The option is kept beside the text because OutputsReplaceable picks out the outputs of the
  // whole run by its not being empty.
  if (!path.empty()) list->push_back({path, OutputWhat(option), option});
}

std::string At(const FlightScript& script, const FlightCommand& c) {
  return script.file_name + ":" + std::to_string(c.line);
}

std::string SaveWhat(const FlightScript& script, const FlightCommand& c) {
  return "saved by " + At(script, c);
}

}  // namespace

std::vector<files::RunFile> FlightFiles(const FlightOptions& options, const FlightScript& script,
                                        const std::string& module_path,
                                        const std::string& labels_path) {
  std::vector<files::RunFile> list;
  // A script from standard input has no file to compare, so it gets no entry, and SaveCheck then
  // finds no index for it.
  if (options.script != "-") list.push_back({options.script, kScript, ""});
  list.push_back({module_path, "the module library", ""});
  if (!labels_path.empty()) list.push_back({labels_path, "the class description", ""});
  for (const FlightCommand& c : script.commands) {
    if (c.op == FlightOp::VesselFrom) list.push_back({c.path, "read by " + At(script, c), ""});
    if (c.op == FlightOp::Save) list.push_back({c.path, SaveWhat(script, c), "", -1, true});
  }
  AddOutput(&list, options.trace, "--trace");
  AddOutput(&list, options.timeline, "--timeline");
  AddOutput(&list, options.state, "--state");
  // With --trace - the trace takes standard output even under --quiet, which silences only the
  // account; so either condition alone lists the stream.
  AddStandardStreams(&list, !options.quiet || options.trace == "-", true);
  return list;
}

namespace {

// The inputs of a validate or fuzz run: the module library, or the shares'
// reports that --join reads in its place.
std::vector<files::RunFile> Inputs(const std::string& module, bool join,
                                   const std::vector<std::string>& shares) {
  std::vector<files::RunFile> list;
  // With --join a module that was also named is left out, since the reports are read in its place.
  if (!join && !module.empty()) list.push_back({module, "the module library", ""});
  if (join) {
    for (const std::string& share : shares) list.push_back({share, "a share's report to join", ""});
  }
  return list;
}

}  // namespace

std::vector<files::RunFile> ValidateFiles(const validator::ValidateOptions& options) {
  std::vector<files::RunFile> list = Inputs(options.module, options.join, options.join_files);
  AddOutput(&list, options.json, "--json");
  AddOutput(&list, options.junit, "--junit");
  AddStandardStreams(&list, true, true);
  return list;
}

std::vector<files::RunFile> FuzzFiles(const validator::FuzzOptions& options) {
  std::vector<files::RunFile> list = Inputs(options.module, options.join, options.join_files);
  AddOutput(&list, options.trace, "--trace");
  AddOutput(&list, options.json, "--json");
  AddStandardStreams(&list, true, true);
  return list;
}

std::vector<files::RunFile> LintFiles(const validator::LintOptions& options) {
  std::vector<files::RunFile> list = Inputs(options.module, false, {});
  AddOutput(&list, options.json, "--json");
  AddStandardStreams(&list, true, true);
  return list;
}

void AddStandardStreams(std::vector<files::RunFile>* list, bool out, bool err) {
  // A stream has no path; its descriptor number stands in for one. The empty option keeps
  // OutputsReplaceable from testing it as a file.
  if (out) list->push_back({"", kStandardOutput, "", 1});
  if (err) list->push_back({"", kStandardError, "", 2});
}

// Any descriptor but 1 is taken as standard error. A stream that was not listed, such as standard
// output under --quiet without --trace -, yields false.
bool StreamTaken(const files::RunFiles& files, int descriptor) {
  const auto index = files.Find(descriptor == 1 ? kStandardOutput : kStandardError);
  return index && files.CheckAgain(*index, files::IdentifyDescriptor(descriptor));
}

files::TargetCheck OutputCheck(const files::RunFiles* files, const std::string& option) {
  if (files == nullptr) return {};
  const auto index = files->Find(OutputWhat(option));
  if (!index) return {};
  // The index is copied but `files` is held by pointer, so the list must outlive the returned
  // check. In return, the check sees what SaveWritten has recorded by the time it is called.
  return [files, i = *index](const files::FileId& target) -> std::optional<std::string> {
    if (auto clash = files->CheckAgain(i, target)) return "ostrel-host: " + *clash;
    return std::nullopt;
  };
}

// Both entries are looked up now and compared when the target is opened. *clash is only ever set
// to true, so the caller must initialise it and keep it alive as long as the check. The name is
// copied, so `c` need not live on.
files::TargetCheck SaveCheck(const files::RunFiles* files, const FlightScript& script,
                             const FlightCommand& c, bool* clash) {
  if (files == nullptr) return {};
  const auto index = files->Find(SaveWhat(script, c));
  const auto script_index = files->Find(kScript);
  if (!index) return {};
  return [files, clash, i = *index, script_index,
          name = c.file](const files::FileId& target) -> std::optional<std::string> {
    // Tested first and without setting *clash, which keeps this refusal, an error of the script's
    // line, apart from a clash with an output of the whole run.
    if (script_index && files->Is(*script_index, target)) {
      return name + ": cannot save over the flight script";
    }
    if (auto found = files->CheckAgain(i, target)) {
      *clash = true;
      return "ostrel-host: " + *found;
    }
    return std::nullopt;
  };
}

void SaveWritten(files::RunFiles* files, const FlightScript& script, const FlightCommand& c) {
  if (files == nullptr) return;
  // The entry is found by the same text FlightFiles listed it under; a save that has no entry is
  // passed over.
  if (const auto index = files->Find(SaveWhat(script, c))) files->Wrote(*index);
}

bool OutputsReplaceable(const std::vector<files::RunFile>& list, std::string* error) {
  for (const files::RunFile& f : list) {
    // Inputs, a script's saves and the standard streams all carry an empty option, so only outputs
    // named by an option go on to be tested.
    if (f.option.empty() || files::IsStreamTarget(f.path)) continue;
    if (!files::CanReplace(f.path, error)) return false;
  }
  return true;
}

bool SavesSpareTheScript(const FlightScript& script, const std::string& script_path,
                         std::string* error) {
  // A script read from standard input has no path that a save could name.
  if (script_path == "-") return true;
  for (const FlightCommand& c : script.commands) {
    // Compares the files rather than the spellings of their paths, and stops at the first
    // offending line in script order.
    if (c.op == FlightOp::Save && files::SameFile(c.path, script_path)) {
      *error = At(script, c) + ": " + c.file + ": cannot save over the flight script";
      return false;
    }
  }
  return true;
}

}  // namespace ostrel_host
