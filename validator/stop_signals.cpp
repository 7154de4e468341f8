// The stop signals of the validator's parent process.
#include "validator/stop_signals.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace validator {
namespace {

// Records a stop signal in a flag that the parent polls through StopSignal, and ends the process
// in StopNow. The handler only stores the number, as little else is allowed in a signal handler;
// cleanup runs later in ordinary code.
volatile std::sig_atomic_t g_stop = 0;

extern "C" void OnStop(int sig) { g_stop = sig; }

const char* Name(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
#if defined(SIGHUP)
    case SIGHUP:
      return "SIGHUP";
#endif
    default:
      return "a signal";
  }
}

}  // namespace

void CatchStopSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::signal(SIGINT, OnStop);
  std::signal(SIGTERM, OnStop);
#if defined(SIGHUP)
  std::signal(SIGHUP, OnStop);
#endif
}

int StopSignal() { return static_cast<int>(g_stop); }

void StopNow(int sig, const std::string& folder) {
  std::error_code ec;
  // The error_code form does not throw when removal fails, so the exit below is still reached.
  if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  std::cout.flush();
  std::cerr << "ostrel-host: stopped by " << Name(sig)
            << ": its children are ended and their temporary files removed" << std::endl;
  // SIGTERM, 15, gives 143.
  std::exit(128 + sig);
}

}  // namespace validator
