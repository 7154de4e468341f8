// The checks made on a script's files before it runs.
//
// A file a script reads (vessel NAME from FILE) lies beside the script: a
// relative name is taken in the script's own folder, so that a flight finds
// the scenario files that come with it wherever it is run from. A file a
// script writes (save FILE) is taken in the working folder, as a compiler's
// output is, so that a flight kept in a folder of its own writes where it is
// run and never beside itself.
//
// Before anything runs, every file read must exist and be readable, unless an
// earlier line of the script writes it, and every folder written into must
// exist; so a run never fails late on a file it could have told at the start.
#pragma once

#include <string>

#include "ostrel-host/flight_script.h"
#include "ostrel-host/host_names.h"

namespace ostrel_host {

// Sets the path of every command that names a file (see FlightCommand::path).
// `read_folder` is the folder that relative names of files read are taken
// in, "" for the working folder (a script from standard input).
void ResolveFiles(FlightScript* script, const std::string& read_folder);

// Checks the files at their paths as above. On the first failure returns
// false and sets *error to "FILE:LINE: message".
bool CheckFiles(const FlightScript& script, std::string* error);

// The folder that a script's files read are taken in: the folder of
// `script_path`, or "" when that is the working folder.
std::string ScriptFolder(const std::string& script_path);

}  // namespace ostrel_host
