// The files a run of ostrel-host reads and writes, listed for the check that
// no output of the whole run is one of its inputs or another output, made
// before anything runs and again as each output is opened or replaced.
#pragma once

#include <string>
#include <vector>

#include "files/file_writer.h"
#include "files/output_clash.h"
#include "ostrel-host/command_line.h"
#include "ostrel-host/flight_script.h"

namespace ostrel_host {

// A flight's files: the script, the module library, its class description
// (`labels_path`, "" for none), every file a line of the script reads or
// saves, then the outputs --trace, --timeline and --state, then the standard
// streams the flight writes to: standard output when the account or the
// trace (--trace -) goes there, and standard error, where errors go whatever
// the options. Call it once the script's files have their paths
// (ResolveFiles).
std::vector<files::RunFile> FlightFiles(const FlightOptions& options, const FlightScript& script,
                                        const std::string& module_path,
                                        const std::string& labels_path);

// The validator's files: the module library (or, with --join, the shares'
// reports), then --json and --junit, then both standard streams (as for the
// fuzzer and lint: each command prints to both).
std::vector<files::RunFile> ValidateFiles(const validator::ValidateOptions& options);

// The fuzzer's files: the module library (or the shares' reports), then
// --trace and --json.
std::vector<files::RunFile> FuzzFiles(const validator::FuzzOptions& options);

// Lint's files: the module library, then --json.
std::vector<files::RunFile> LintFiles(const validator::LintOptions& options);

// The standard streams, named "standard output" and "standard error" (each
// when `out` or `err` is set), added to a run's files as outputs: each is
// compared as the file it writes to when that is a regular file.
void AddStandardStreams(std::vector<files::RunFile>* list, bool out, bool err);

// Whether a standard stream of the run (1 or 2) is itself one of its other
// files, so that nothing may be written to it, not even the message saying so.
bool StreamTaken(const files::RunFiles& files, int descriptor);

// The check of an output of the whole run ("--trace") made again when it is
// opened or replaced: a clash said as at the start, "ostrel-host: --state:
// st.json is the flight script". None without `files`.
files::TargetCheck OutputCheck(const files::RunFiles* files, const std::string& option);

// The same for a script's save on line `c`: its clash with an output of the
// whole run ("ostrel-host: --trace: t is saved by s.flight:4", *clash set),
// or, as SavesSpareTheScript says, "NAME: cannot save over the flight
// script" (the caller adds "FILE:LINE: ").
files::TargetCheck SaveCheck(const files::RunFiles* files, const FlightScript& script,
                             const FlightCommand& c, bool* clash);

// The save on line `c` has written its file: the outputs of the whole run
// are compared with that file from now on. Nothing without `files`.
void SaveWritten(files::RunFiles* files, const FlightScript& script, const FlightCommand& c);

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
