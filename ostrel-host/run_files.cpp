// Listing a run's files with what each is to the run.
#include "ostrel-host/run_files.h"

#include "headless/file_writer.h"
#include "headless/output_text.h"

namespace headless {
namespace {

// An output of the whole run, named by its option; none when not asked for.
void AddOutput(std::vector<RunFile>* files, const std::string& path, const std::string& option) {
  if (!path.empty()) files->push_back({path, "the " + option + " file", option});
}

std::string At(const FlightScript& script, const FlightCommand& c) {
  return script.file_name + ":" + std::to_string(c.line);
}

}  // namespace

std::vector<RunFile> FlightFiles(const FlightOptions& options, const FlightScript& script,
                                 const std::string& module_path) {
  std::vector<RunFile> files;
  if (options.script != "-") files.push_back({options.script, "the flight script", ""});
  files.push_back({module_path, "the module library", ""});
  for (const FlightCommand& c : script.commands) {
    if (c.op == FlightOp::VesselFrom) files.push_back({c.path, "read by " + At(script, c), ""});
    if (c.op == FlightOp::Save) files.push_back({c.path, "saved by " + At(script, c), ""});
  }
  AddOutput(&files, options.trace, "--trace");
  AddOutput(&files, options.timeline, "--timeline");
  AddOutput(&files, options.state, "--state");
  return files;
}

std::vector<RunFile> ValidateFiles(const validator::ValidateOptions& options) {
  std::vector<RunFile> files = {{options.module, "the module library", ""}};
  AddOutput(&files, options.json, "--json");
  AddOutput(&files, options.junit, "--junit");
  return files;
}

std::vector<RunFile> FuzzFiles(const validator::FuzzOptions& options) {
  std::vector<RunFile> files = {{options.module, "the module library", ""}};
  AddOutput(&files, options.trace, "--trace");
  return files;
}

bool OutputsReplaceable(const std::vector<RunFile>& files, std::string* error) {
  for (const RunFile& f : files) {
    if (f.option.empty() || IsStreamTarget(f.path)) continue;
    if (!CanReplace(f.path, error)) return false;
  }
  return true;
}

bool SavesSpareTheScript(const FlightScript& script, const std::string& script_path,
                         std::string* error) {
  if (script_path == "-") return true;
  for (const FlightCommand& c : script.commands) {
    if (c.op == FlightOp::Save && SameFile(c.path, script_path)) {
      *error = At(script, c) + ": " + c.file + ": cannot save over the flight script";
      return false;
    }
  }
  return true;
}

}  // namespace headless
