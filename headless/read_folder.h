// The folder the host library takes relative names in when it reads a file
// (a flight script, a scenario file) or loads a module library: the working
// folder of the moment, unless the program hands it the folder it started in
// (files/start_folder.h), as ostrel-host does first thing, so that a module
// that changes the process's working folder moves no name the user gave.
#pragma once

#include <string>

#include "host/host_api.h"

namespace headless {

// From now on relative names are taken in `folder` (POSIX: a descriptor of
// it, kept open by the caller; ignored on Windows), whose absolute name is
// `folder_name` (for the module loader, and for every name on Windows).
HOST_API void ReadNamesIn(int folder, const std::string& folder_name);

#if !defined(_WIN32)
// The descriptor to hand openat() and its kin: the folder given, or AT_FDCWD.
int ReadFolder();
#endif

// The name to hand the system for `name`: on Windows a relative name joined
// to the folder given; elsewhere `name` itself, taken relative to ReadFolder().
std::string ReadName(const std::string& name);

// The name to load a module library by: `name` itself, unless it is relative
// and the working folder is no longer the folder given, when it is joined to
// that folder's absolute name.
std::string LibraryName(const std::string& name);

}  // namespace headless
