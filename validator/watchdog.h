// The watchdog of a test run in a child process: a thread that watches what
// the host runs and ends the run with a TIMEOUT that names it, when one
// callback does not return within its limit or the whole test overruns.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "validator/result.h"

namespace validator {

// The default limit of one callback, in seconds: far longer than any callback
// of a sound module takes, under the sanitizers too.
inline constexpr double kCallbackSeconds = 10;

struct WatchdogLimits {
  double callback_seconds = kCallbackSeconds;  // one callback without return
  double test_seconds = 0;                     // the whole test; 0: no limit
};

// What the test does besides the callback that runs (the scenario block being
// loaded), for a timeout report. Empty text: nothing.
void SetActivity(std::string text);

// What runs now, as a timeout report says it: the callback, its vessel, the
// frame, the activity and the mean frame time so far.
std::string RunningNow();

// A time as people read it: "850 ns", "12.3 us", "20.1 ms", "1.25 s".
std::string DurationText(double ns);

class Watchdog {
 public:
  // Starts watching and turns the host's frame timing on. `report` is called
  // on the watchdog's thread with the TIMEOUT outcome; the process then ends
  // with exit status 3.
  Watchdog(WatchdogLimits limits, std::function<void(const Outcome&)> report);
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog();

 private:
  void Watch();

  WatchdogLimits limits_;
  std::function<void(const Outcome&)> report_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace validator
