// The parent's side of a fuzz worker's channel: the worker tells each seed
// it begins ("running S"), what the seed did ("ran S CALLS VESSEL-FRAMES"),
// a failing seed's violations ("failed JSON"), and its end ("done S", S the
// seed it would run next). The parent follows the order: every seed must be
// the next of the worker's own, so that a module writing into the channel
// cannot pass a seed off as run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "validator/child_clock.h"
#include "validator/child_process.h"
#include "validator/fuzz_sequence.h"

namespace validator {

// A failing seed a worker told: its violations of the host's contract.
struct WorkerReport {
  unsigned long long seed = 0;
  unsigned long long errors = 0;
  std::vector<std::string> violations;
};

// A worker of a fuzz run as its parent follows it.
struct WorkerState {
  std::unique_ptr<ChildProcess> child;
  unsigned long long first = 0;
  unsigned long long stride = 1;
  unsigned long long next = 0;     // the seed the worker must run next
  unsigned long long running = 0;  // the seed it runs (or ran last)
  bool in_seed = false;            // between "running" and "ran"
  bool told_end = false;
  std::vector<std::string> messages;  // kept for the crash and exit reports
  std::vector<WorkerReport> reports;  // the failing seeds told
  Clock::time_point changed;
};

// Takes a worker's messages into its state and the tally: each seed must
// be the one the worker was given next, its tally follows it, and its end
// is told after the last; a message out of that order is the module writing
// into the channel, set as *found. True when the worker made progress.
bool Follow(WorkerState& w, std::vector<std::string> messages, FuzzTally* tally,
            std::string* found);

}  // namespace validator
