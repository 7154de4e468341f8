// The watchdog's thread and the text of what runs.
#include "validator/watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "headless/host.h"
#include "headless/vessel_view.h"
#include "validator/child_clock.h"

namespace validator {

namespace {

// Runs a polling thread beside the test that compares the host's atomic callback counters with two
// time limits, and on an overrun reports a timeout and ends the process. The test's thread leaves
// its activity text here under a mutex, as the watchdog's thread reads it while composing the
// report. The counters are read without locks, so the watchdog can describe a callback that never
// returns.
std::mutex g_activity_mutex;
std::string g_activity;

// Ends the process at once, running nothing registered to run at its end
// (the C runtime of the Windows build runs atexit's functions on _Exit).
[[noreturn]] void EndNow(int status) {
#if defined(_WIN32)
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
#endif
  // _Exit does not promise to flush stdio buffers, so a caller with output pending must flush
  // first.
  std::_Exit(status);
}

std::string LimitText(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", s);
  return text;
}

}  // namespace

void SetActivity(std::string text) {
  const std::lock_guard<std::mutex> lock(g_activity_mutex);
  g_activity = std::move(text);
}

std::string DurationText(double ns) {
  struct Unit {
    double below;
    double scale;
    const char* name;
  };
  // Each unit up to the value that would print as 1000 of it.
  static constexpr Unit kUnits[] = {
      {999.5, 1, "ns"}, {999.5e3, 1e3, "us"}, {999.5e6, 1e6, "ms"}, {0, 1e9, "s"}};
  for (const Unit& u : kUnits) {
    if (u.below == 0 || ns < u.below) {
      char text[40];
      std::snprintf(text, sizeof text, "%.3g %s", ns / u.scale, u.name);
      return text;
    }
  }
  return "";
}

std::string RunningNow() {
  const headless::CallbackWatch& w = headless::Host::instance().Watch();
  // Each relaxed load stands alone, so the callback, frame and times may come from slightly
  // different moments; that is enough for a message.
  const char* callback = w.callback.load(std::memory_order_relaxed);
  std::string text;
  if (callback != nullptr) {
    text = callback;
    if (const std::optional<headless::VesselView> vessel = w.Vessel()) {
      text += " of " + vessel->Name();
    }
  } else {
    text = "no callback (the validator's own work)";
  }
  text += ", frame " + std::to_string(w.frame.load(std::memory_order_relaxed));
  {
    const std::lock_guard<std::mutex> lock(g_activity_mutex);
    if (!g_activity.empty()) text += ", " + g_activity;
  }
  const auto frames = w.vessel_frames.load(std::memory_order_relaxed);
  if (frames > 0) {
    text += "; mean frame time so far " +
            DurationText(static_cast<double>(w.frame_ns.load(std::memory_order_relaxed)) /
                         static_cast<double>(frames)) +
            " per vessel (" + std::to_string(frames) + " vessel-frames)";
  } else {
    text += "; no frame timed yet";
  }
  return text;
}

Watchdog::Watchdog(WatchdogLimits limits, std::function<void(const Outcome&)> report)
    : limits_(limits), report_(std::move(report)) {
  headless::Host::instance().Watch().timing.store(true, std::memory_order_relaxed);
  // Started in the body, once the other members that Watch uses are constructed.
  thread_ = std::thread([this] { Watch(); });
}

Watchdog::~Watchdog() {
  {
    // Setting the flag under the mutex keeps the thread from missing it between its test of stop_
    // and its wait. The join must finish before the members are destroyed.
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Watchdog::Watch() {
  const headless::CallbackWatch& w = headless::Host::instance().Watch();
  const Clock::time_point start = Clock::now();
  std::uint64_t serial = w.serial.load(std::memory_order_relaxed);
  Clock::time_point changed = start;
  std::unique_lock<std::mutex> lock(mutex_);
  // Wakes every 20 ms, or at once on stop. A callback's time counts from the poll that noticed a
  // new serial, so a timeout can come a poll or so late.
  while (!wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop_; })) {
    const std::uint64_t now = w.serial.load(std::memory_order_relaxed);
    if (now != serial) {
      serial = now;
      changed = Clock::now();
    }
    std::string reason;
    // This limit is tested first, so it names the reason when both are exceeded. Unlike the test's
    // limit, zero does not turn it off.
    if (w.callback.load(std::memory_order_relaxed) != nullptr &&
        Since(changed) > limits_.callback_seconds) {
      reason = "a callback ran for more than " + LimitText(limits_.callback_seconds) +
               " (the limit of one callback): " + RunningNow();
    } else if (limits_.test_seconds > 0 && Since(start) > limits_.test_seconds) {
      reason = "no result within " + LimitText(limits_.test_seconds) + "; running: " + RunningNow();
    }
    if (!reason.empty()) {
      report_(Outcome{Status::Timeout, reason, {}, {}, {}});
      // EndNow skips the normal exit, so buffered output is written out here.
      std::fflush(nullptr);
      EndNow(3);
    }
  }
}

}  // namespace validator
