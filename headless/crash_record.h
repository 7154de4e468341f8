// The record of what a child process was doing when it crashed, written by
// its fatal-signal handler into its channel to the parent (the descriptor
// the parent handed it), so that the parent reads it beside the child's
// other messages and only when the child did die by a signal.
#pragma once

#include <cstddef>
#include <string>

#include "host/host_api.h"

namespace headless {

inline constexpr std::size_t kCrashRecordBytes = 4096;

// Has every fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) write on
// descriptor `fd`, from a stack of its own, one line "TOKEN crash TEXT"
// (the token the parent gave the child, up to 64 bytes of it): what the
// host was running, "in CALLBACK of vessel V in frame N", and during a load
// ", at line L of its block: "TEXT"" (the line's bytes that are not
// printable ASCII shown as \xHH, at most 160 of them); then where: "; at
// module+0xOFFSET" when the faulting instruction is in the module, or ";
// outside the module, called from module+0xOFFSET" with the
// first frame on the stack in the module (for a crash inside the C library,
// say). The signal then ends the process as it would have. The same
// descriptor carries ReportEnd's line. On Windows only the descriptor is
// kept.
HOST_API void SetCrashChannel(int fd, const std::string& token);

// Notes the loaded module library holding `in_module` (an address in it),
// for the crash record's offsets and InModule.
HOST_API void NoteCrashModule(const void* in_module);

// Whether `address` is in the module library noted last.
HOST_API bool InModule(const void* address);

// Writes "TOKEN ended TEXT" as one line on the crash channel, if one is set: how
// the module ended the process other than by a signal (an exit from a
// callback). Safe where the process is ending: it only writes.
HOST_API void ReportEnd(const char* text, std::size_t n);

}  // namespace headless
