// Stopping the validator: SIGINT, SIGTERM and SIGHUP are recorded, and the
// parent's polling loops, seeing one, end every child, remove their
// temporary folder and exit with 128 + the signal's number.
#pragma once

#include <string>

namespace validator {

// Installs the handlers (once); each only records its signal.
void CatchStopSignals();

// The stop signal received, or 0.
int StopSignal();

// Reports the stop on standard error, removes `folder` (if not empty) and
// exits with 128 + sig. The children must have been ended first.
[[noreturn]] void StopNow(int sig, const std::string& folder);

}  // namespace validator
