// The files a run of ostrel-host reads and writes, listed for the check that
// no output of the whole run is one of its inputs or another output.
#pragma once

#include <string>
#include <vector>

#include "files/output_clash.h"
#include "ostrel-host/command_line.h"
#include "ostrel-host/flight_script.h"

namespace ostrel_host {

// A flight's files: the script, the module library, its class description
// (`labels_path`, "" for none), every file a line of the script reads or
// saves, then the outputs --trace, --timeline and --state. Call it once the
// script's files have their paths (ResolveFiles).
std::vector<files::RunFile> FlightFiles(const FlightOptions& options, const FlightScript& script,
                                        const std::string& module_path,
                                        const std::string& labels_path);

// The validator's files: the module library (or, with --join, the shares'
// reports), then --json and --junit.
std::vector<files::RunFile> ValidateFiles(const validator::ValidateOptions& options);

// The fuzzer's files: the module library (or the shares' reports), then
// --trace and --json.
std::vector<files::RunFile> FuzzFiles(const validator::FuzzOptions& options);

// Lint's files: the module library, then --json.
std::vector<files::RunFile> LintFiles(const validator::LintOptions& options);

// Whether every output of the whole run in `list` that is not a stream may
// be replaced as a save replaces a file; otherwise sets *error to the first
// refusal ("PATH: cannot replace the file: it is read-only"). Lets a report
// written at the end be refused before the run.
bool OutputsReplaceable(const std::vector<files::RunFile>& list, std::string* error);

// A script's save may name a file the script reads (saved, then loaded
// again), but never the script itself. On such a save returns false and sets
// *error to "FILE:LINE: NAME: cannot save over the flight script".
bool SavesSpareTheScript(const FlightScript& script, const std::string& script_path,
                         std::string* error);

}  // namespace ostrel_host
