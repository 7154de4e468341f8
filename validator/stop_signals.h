// Stopping the validator: SIGINT, SIGTERM and SIGHUP are recorded, and the
// parent's polling loops, seeing one, end every child, remove their
// temporary folder and exit with 128 + the signal's number. On Linux a stop
// signal sent by a process below the validator (its sender told by
// SA_SIGINFO) is not a stop: it is kept apart, for the run to report as a
// finding of the child it came from, and otherwise ignored.
#pragma once

#include <string>

namespace validator {

// Installs the handlers (once); each only records its signal.
void CatchStopSignals();

// The stop signal received, or 0.
int StopSignal();

// A stop signal a descendant sent: the signal, its sender, and the child of
// the validator the sender descends from (the sender itself when it is one).
struct DescendantSignal {
  int sig = 0;
  int sender = 0;
  int child = 0;
};
// The oldest such signal not yet taken; false when there is none.
bool TakeDescendantSignal(DescendantSignal* out);
// "SIGTERM", "SIGINT", "SIGHUP" or "a signal".
const char* StopSignalName(int sig);

// Reports the stop on standard error, ends the strays, removes `folder` (if
// not empty) and exits with 128 + sig. The children must have been ended
// first.
[[noreturn]] void StopNow(int sig, const std::string& folder);

}  // namespace validator
