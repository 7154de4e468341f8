// The `fuzz` command: random call sequences over several vessels on the
// checked host, in parallel child processes, until the time is up or one
// breaks the contract or crashes; then the failing seed, which --seed
// replays in this process (with --trace writing its trace).
#pragma once

#include <iosfwd>
#include <string>

namespace validator {

struct FuzzOptions {
  std::string module;
  double duration = 60;  // seconds
  int jobs = 1;
  bool seed_given = false;
  unsigned long long seed = 0;
  std::string trace;
  // Set by the parent for a worker child.
  bool worker = false;
  unsigned long long first_seed = 0;
  unsigned long long stride = 1;
  std::string status_file;
  std::string crash_record;  // the page the worker records what it runs in
};

int RunFuzz(const FuzzOptions& options, std::ostream& out, std::ostream& err);

}  // namespace validator
