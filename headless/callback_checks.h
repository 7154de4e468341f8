// The checked host's look at what a callback leaves behind: the memory it
// was lent (lent_memory.h) and the process-wide state (process_state.h).
//
// Around every callback, while checking is on, the host takes the state
// before and compares it after; a change is a violation naming the callback,
// and what can be put back is put back. The wide part of the state (Linux:
// threads, descriptors, signal dispositions) is compared after every
// callback when the driver asks for it (the validator), else around each
// command of a flight script (ostrel-host --check).
//
// Private to the host library: Host's Before/AfterCallback and
// Begin/EndCommand use it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "headless/lent_memory.h"
#include "headless/process_state.h"

namespace headless {

// Where the checks record a breach: the host's record of violations, as the
// host hands it over (rule, operation, argument, message).
using BreachRecord =
    std::function<void(const char* rule, const char* operation, std::string, std::string)>;

class CallbackChecks {
 public:
  LentMemory& lent() { return lent_; }

  void SetWidePerCallback(bool on) {
    wide_per_callback_ = on;
    Forget();
  }
  // The state after the last callback no longer stands for the state before
  // the next (a new session, checking turned on or off).
  void Forget() { after_stands_ = false; }
  bool WidePerCallback() const { return wide_per_callback_; }

  void Before();
  // Records each breach since Before, under the running callback (its name,
  // "" for none).
  void After(const char* callback, const BreachRecord& record);
  void BeginCommand();
  void EndCommand(const char* command, const BreachRecord& record);

 private:
  // Records each change; false when there was none.
  bool Tell(const BreachRecord& record, const char* operation, const ProcessState& before,
            const ProcessState& after, bool command);
  ProcessState& Taken(bool before) { return states_[before ? before_ : 1 - before_]; }

  LentMemory lent_;
  bool wide_per_callback_ = false;
  // The states before and after a callback, by turns: with the wide part
  // taken after every callback, the state after one, unchanged, stands for
  // the state before the next (only the host and its driver run between
  // them, and they leave the wide part alone), which halves its cost.
  ProcessState states_[2];
  int before_ = 0;
  bool after_stands_ = false;
  ProcessState command_before_;
  ProcessState command_after_;
  bool command_open_ = false;
  std::vector<LentBreach> breaches_;
  std::vector<ProcessChange> changes_;
};

}  // namespace headless
