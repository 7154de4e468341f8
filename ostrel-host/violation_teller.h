// The one printer of the host's contract violations, in both forms the
// program writes: "FILE:LINE: contract violation: ..." after the command that
// made them, and "SCRIPT: at the end of the run: contract violation: ..." for
// those of the closing ovcExit calls.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "headless/violations.h"
#include "ostrel-host/host_names.h"

namespace ostrel_host {

class ViolationTeller {
 public:
  // Prints to `errors` (nothing when null); warnings only when `warnings`.
  ViolationTeller(std::ostream* errors, bool warnings) : errors_(errors), warnings_(warnings) {}

  // Prints the violations kept since the last call, each as "WHERE:
  // contract violation: TEXT"; once, a note that more were counted than
  // kept when `note_dropped`. `flush` flushes after each line.
  void Tell(const ViolationLog& log, const std::string& where, bool note_dropped, bool flush);
  // What is kept so far counts as told.
  void Skip(const ViolationLog& log) { seen_ = log.Kept().size(); }

 private:
  std::ostream* errors_;
  bool warnings_;
  std::size_t seen_ = 0;
  bool told_dropped_ = false;
};

}  // namespace ostrel_host
