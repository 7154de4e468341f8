// The `fuzz` command: random call sequences over several vessels on the
// checked host, in parallel child processes, until the time is up or one
// breaks the contract or crashes; then the failing seed, which --seed
// replays in this process (with --trace writing its trace).
#pragma once

#include <iosfwd>

#include "validator/fuzz_options.h"

namespace validator {

int RunFuzz(const FuzzOptions& options, std::ostream& out, std::ostream& err);

}  // namespace validator
