// The program's _exit and _Exit: the module's call of either from inside a
// callback ends the process as the host's guard of exit() does (callback
// _fault.h), reporting which callback of which vessel called it, with exit
// status 1 whatever status the module gave; so that a child that the module
// ends "successfully" is not taken for one that finished. Every other call
// (the host's own, the C library's, and any in a copy of the process)
// ends the process as asked.
//
// The program is linked with its symbols exported, so that the module binds
// to these definitions when it is loaded. The system's exit_group call made
// directly is not seen (docs/validator.md, Containment).
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "headless/callback_fault.h"
#include "headless/crash_record.h"

namespace {

[[noreturn]] void EndProcess(int status) {
  for (;;) ::syscall(SYS_exit_group, status);
}

// The program's own process: a copy the module forked (or a fresh run's)
// ends as asked, unreported, as the module's own business.
const pid_t g_program = ::getpid();

[[noreturn]] void EndFromModule(const char* name, int status, const void* caller) {
  if (!headless::InModule(caller) || ::getpid() != g_program) EndProcess(status);
  const std::string where = headless::CallbackInProgress();
  char text[512];
  const int n =
      std::snprintf(text, sizeof text, "ostrel-host: the module called %s(%d) %s%.300s\n", name,
                    status, where.empty() ? "outside any callback" : "from ", where.c_str());
  if (n > 0) {
    const std::size_t bytes =
        static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text - 1;
    const ssize_t written = ::write(2, text, bytes);
    (void)written;
    headless::ReportEnd(text, bytes);
  }
  EndProcess(1);
}

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier, cert-dcl37-c, cert-dcl51-cpp)
extern "C" {
// Declared by the C library without return, as these never return.
void _exit(int status) { EndFromModule("_exit", status, __builtin_return_address(0)); }
void _Exit(int status) noexcept { EndFromModule("_Exit", status, __builtin_return_address(0)); }
}
// NOLINTEND(bugprone-reserved-identifier, cert-dcl37-c, cert-dcl51-cpp)
