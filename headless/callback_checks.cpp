// What a callback leaves behind, compared and recorded.
#include "headless/callback_checks.h"

#include <string>
#include <utility>

namespace headless {

// When the last After found no change, its wide part is reused and just the narrow part is read
// again; otherwise the whole state is taken.
void CallbackChecks::Before() {
  if (wide_per_callback_ && after_stands_ && WidePartIsThisProcess(Taken(false))) {
    // Flipping the index swaps the roles without copying: with before_ at 0, the after state in
    // states_[1] becomes the before state.
    before_ = 1 - before_;
    TakeNarrowProcessState(&Taken(true));
  } else {
    TakeProcessState(&Taken(true), wide_per_callback_);
  }
  // Cleared until After finds the process unchanged, since After overwrites the other slot.
  after_stands_ = false;
}

void CallbackChecks::After(const char* callback, const BreachRecord& record) {
  breaches_.clear();
  lent_.Check(&breaches_);
  for (const LentBreach& b : breaches_) record(b.rule, b.lender, b.lent, b.what);
  TakeProcessState(&Taken(false), wide_per_callback_);
  // A change is followed by a restore, so this snapshot no longer describes the process and the
  // next Before must take a full one.
  after_stands_ = !Tell(record, callback, Taken(true), Taken(false), false);
}

void CallbackChecks::BeginCommand() {
  command_open_ = WideProcessStateTaken();
  if (command_open_) TakeProcessState(&command_before_, true);
}

void CallbackChecks::EndCommand(const char* command, const BreachRecord& record) {
  // Without an open command, command_before_ holds nothing to compare with.
  if (!command_open_) return;
  command_open_ = false;
  TakeProcessState(&command_after_, true);
  Tell(record, command, command_before_, command_after_, true);
}

bool CallbackChecks::Tell(const BreachRecord& record, const char* operation,
                          const ProcessState& before, const ProcessState& after, bool command) {
  changes_.clear();
  CompareProcessState(before, after, &changes_);
  if (changes_.empty()) return false;
  for (const ProcessChange& c : changes_) {
    // Held as a string so that the comparisons below match text, not pointers.
    const std::string rule = c.rule;
    // Threads and descriptors are the module's to end and close.
    const bool put_back = rule != "process-threads" && rule != "process-descriptors";
    std::string message = command ? "the command's callbacks leave the process as they found it"
                                  : "a callback leaves the process as it found it";
    if (put_back) message += "; the host put it back";
    record(c.rule, operation, c.what, std::move(message));
  }
  RestoreProcessState(before, after);
  return true;
}

}  // namespace headless
