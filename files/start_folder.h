// The working folder the program started in, held from its start: every
// relative name the user gives (a script, an output, a script's save, a
// report) is taken there, whatever a module does to the process's working
// folder later (a module may call chdir() in any callback).
//
// On POSIX the folder is held as an open descriptor and names are handed to
// the *at() calls with it, so that even a folder renamed meanwhile is the
// same folder. Windows has no such calls: there a relative name is joined to
// the folder's absolute name, taken at the start.
//
// A program that never calls HoldStartFolder (a test, a benchmark) takes
// names in the working folder of the moment, as the system does.
#pragma once

#include <string>

namespace files {

// Holds the working folder; called once, first thing in main, before any
// module is loaded. Later calls change nothing.
void HoldStartFolder();

#if !defined(_WIN32)
// The descriptor to hand openat() and its kin for a name the user gave:
// the folder held, or AT_FDCWD when none is.
int StartFolder();
#endif

// The folder's absolute name, "" when none is held or the system cannot say.
const std::string& StartFolderName();

// The name to hand the system for `name`, a name the user gave: on Windows a
// relative name joined to the folder held; elsewhere `name` itself, which is
// then taken relative to StartFolder().
std::string SystemName(const std::string& name);

// Why `name`, taken in the start folder, is not a folder that files can be
// made in: the system's error code (ENOTDIR for a file), or 0 when it is one.
int NotAFolder(const std::string& name);

// Whether `name`, taken in the start folder, is a folder.
inline bool IsFolder(const std::string& name) { return NotAFolder(name) == 0; }

}  // namespace files
