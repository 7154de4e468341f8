// One random call sequence of `fuzz`, drawn from its seed and run on the
// checked host in this process.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "headless/module_library.h"

namespace validator {

struct SequenceResult {
  bool ok = true;
  std::vector<std::string> violations;  // the first, described
  std::size_t errors = 0;
};

// Vessels come and go, fly under random commands and load blocks that other
// vessels saved; with `trace`, the sequence's trace lines are kept there.
SequenceResult RunSequence(const headless::ModuleLibrary& module, unsigned long long seed,
                           std::vector<std::string>* trace);

}  // namespace validator
