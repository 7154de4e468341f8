// The record of what a child process was doing when it crashed: a page of
// shared memory (a file mapped MAP_SHARED, so that it outlives the process)
// that the parent reads when the child dies by a signal.
#pragma once

#include <cstddef>
#include <string>

#include "host/host_api.h"

namespace headless {

inline constexpr std::size_t kCrashRecordBytes = 4096;

// Maps the file at `path` (made kCrashRecordBytes long) as this process's
// crash record, and has every fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) write into it, on a stack of its own, what the host was running:
// "in CALLBACK of vessel V in frame N", and during a load ", at line L of
// its block: "TEXT"" (the line's bytes that are not printable ASCII shown as
// \xHH, at most 160 of them). The signal then ends the process as it would
// have. False, with *error set, when the record cannot be made; on Windows
// nothing is done and true returned.
HOST_API bool OpenCrashRecord(const std::string& path, std::string* error);

// The record a dead child left in the file at `path`, or "".
HOST_API std::string ReadCrashRecord(const std::string& path);

}  // namespace headless
