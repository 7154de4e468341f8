// The report of what the module was doing when it misbehaved in a callback.

#include "headless/callback_fault.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "headless/crash_record.h"
#include "headless/handles.h"
#include "headless/host.h"
#include "headless/op_log.h"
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

// Writes the report on standard error with the system's own call, which
// needs nothing of the program that may be ending.
void WriteError(const char* text, int n, std::size_t room) {
  if (n <= 0) return;
  const std::size_t bytes =
      static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room - 1;
#if defined(_WIN32)
  const int written = _write(2, text, static_cast<unsigned>(bytes));
#else
  const ssize_t written = write(2, text, bytes);
#endif
  (void)written;  // nothing more can be done about a failed write here
}

// Runs at exit(); from inside a callback the module asked for it, and the
// program ends at once, reporting so, with status 1, running no destructor
// and writing no file.
void ExitFromCallback() {
  const Host& host = Host::instance();
  if (host.Callback() == nullptr) return;
  static char text[512];
  const std::string vessel = Printable(host.VesselName(handles::Bits(host.ActiveVessel())));
  const int n = std::snprintf(
      text, sizeof text, "%s: the module called exit() from %s of vessel %.200s in frame %llu\n",
      g_program, host.Callback(), vessel.c_str(),
      static_cast<unsigned long long>(host.FrameNumber()));
  WriteError(text, n, sizeof text);
  if (n > 0) {
    ReportEnd(text, std::min(static_cast<std::size_t>(n), sizeof text - 1));
  }
  std::_Exit(1);
}

}  // namespace

namespace detail {

void ForeignThreadCall(const char* operation) {
  // The host's thread waits inside the callback that started this thread,
  // or has gone on: its state is only read here, never written.
  const Host& host = Host::instance();
  static char text[512];
  const char* callback = host.Callback() != nullptr ? host.Callback() : "no callback";
  const std::string vessel = Printable(host.VesselName(handles::Bits(host.ActiveVessel())));
  const int n = std::snprintf(text, sizeof text,
                              "%s: the module called %s from a thread other than the host's, "
                              "in %s of vessel %.200s in frame %llu\n",
                              g_program, operation, callback, vessel.c_str(),
                              static_cast<unsigned long long>(host.FrameNumber()));
  WriteError(text, n, sizeof text);
  if (n > 0) {
    ReportEnd(text, std::min(static_cast<std::size_t>(n), sizeof text - 1));
  }
  std::_Exit(1);
}

}  // namespace detail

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
  host.Watch().Leave(nullptr);
  g_kept.clear();
}

std::optional<std::string> ModuleException(const char* what) {
  const std::string where = CallbackInProgress();
  if (where.empty()) return std::nullopt;
  ClearCallbackMark();
  std::string message = "the module threw an exception from " + where;
  if (what != nullptr) message += std::string(": ") + what;
  return message;
}

void GuardExitFromCallbacks(const char* program) {
  static bool registered = false;
  if (program != nullptr) g_program = program;
  if (registered) return;
  Host::instance();  // made first, so that it outlives the handler
  registered = std::atexit(ExitFromCallback) == 0;
}

}  // namespace headless
