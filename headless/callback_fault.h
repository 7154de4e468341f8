// What the module was doing when it misbehaved inside a callback: the
// callback, the vessel and the frame, for the report of an exception thrown
// out of a callback or of an exit() called from one.
#pragma once

#include <optional>
#include <string>

#include "host/host_api.h"

namespace headless {

// "ovcTimestep of vessel A in frame 3" for the callback running now (or the
// one an exception left, as the host keeps its mark then), or "" outside any.
HOST_API std::string CallbackInProgress();

// Keeps the mark's text while the session it names ends (its vessels, and
// so their names, go): called as a session is destroyed.
HOST_API void KeepCallbackMark();

// Clears the mark an exception left, once its report is made.
HOST_API void ClearCallbackMark();

// For a handler of an exception: "the module threw an exception from
// CALLBACK of vessel V in frame N[: WHAT]" when it left a callback's mark,
// which is then cleared; nothing when it came from outside any callback.
HOST_API std::optional<std::string> ModuleException(const char* what);

// Makes an exit() called from inside a callback end the program with
// "PROGRAM: the module called exit() from CALLBACK of vessel V in frame N"
// on standard error and exit status 1, nothing else done (no file is written
// and no destructor runs). Outside callbacks exit() is left as it is. Once
// per process; the program's name is shown as given. An _exit() cannot be
// caught.
HOST_API void GuardExitFromCallbacks(const char* program);

}  // namespace headless
