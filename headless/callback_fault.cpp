// The report of what the module was doing when it misbehaved in a callback.

#include "headless/callback_fault.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "headless/handles.h"
#include "headless/host_state.h"
#include "headless/printable.h"

namespace headless {
namespace {

const char* g_program = "ostrel-host";
std::string g_kept;  // the mark as text, kept while its session ends

std::string MarkText(const Host& host) {
  return std::string(host.Callback()) + " of vessel " +
         Printable(host.VesselName(handles::Bits(host.ActiveVessel()))) + " in frame " +
         std::to_string(host.FrameNumber());
}

// Runs at exit(); from inside a callback the module asked for it, and the
// program ends at once, reporting so, with status 1. Only what cannot fail
// or allocate is done: the text is formatted into a fixed buffer.
void ExitFromCallback() {
  const Host& host = Host::instance();
  if (host.Callback() == nullptr) return;
  static char text[512];
  const std::string vessel = Printable(host.VesselName(handles::Bits(host.ActiveVessel())));
  const int n = std::snprintf(
      text, sizeof text, "%s: the module called exit() from %s of vessel %.200s in frame %llu\n",
      g_program, host.Callback(), vessel.c_str(),
      static_cast<unsigned long long>(host.FrameNumber()));
  if (n > 0) {
    const auto size =
        static_cast<unsigned>(n < static_cast<int>(sizeof text) ? n : sizeof text - 1);
#if defined(_WIN32)
    const int written = _write(2, text, size);
#else
    const ssize_t written = write(2, text, size);
#endif
    (void)written;  // nothing more can be done about a failed write here
  }
  std::_Exit(1);
}

}  // namespace

std::string CallbackInProgress() {
  if (!g_kept.empty()) return g_kept;
  const Host& host = Host::instance();
  return host.Callback() != nullptr ? MarkText(host) : std::string();
}

void KeepCallbackMark() {
  const Host& host = Host::instance();
  if (g_kept.empty() && host.Callback() != nullptr) g_kept = MarkText(host);
}

void ClearCallbackMark() {
  Host& host = Host::instance();
  host.SetActiveVessel(nullptr);
  host.SetCallback(nullptr);
  g_kept.clear();
}

void GuardExitFromCallbacks(const char* program) {
  static bool registered = false;
  if (program != nullptr) g_program = program;
  if (registered) return;
  Host::instance();  // made first, so that it outlives the handler
  registered = std::atexit(ExitFromCallback) == 0;
}

}  // namespace headless
