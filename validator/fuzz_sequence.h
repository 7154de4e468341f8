// One random call sequence of `fuzz`, drawn from its seed and run on the
// checked host in this process.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "headless/module_library.h"

namespace validator {

// A sequence that runs longer than this is a hang.
inline constexpr double kHangSeconds = 20;

struct SequenceResult {
  bool ok = true;
  std::vector<std::string> violations;  // the first, described
  std::size_t errors = 0;
  unsigned long long calls = 0;          // callbacks of the module
  unsigned long long vessel_frames = 0;  // timesteps of vessels
};

// What a run of fuzz did, summed over its seeds.
struct FuzzTally {
  unsigned long long runs = 0;           // seeds run to their end
  unsigned long long calls = 0;          // callbacks of the module
  unsigned long long vessel_frames = 0;  // timesteps of vessels
};
// "R run(s), C call(s), F vessel-frame(s)".
std::string TallyText(const FuzzTally& t);

// Vessels come and go, fly under random commands and load blocks that other
// vessels saved; with `trace`, the sequence's trace lines are kept there.
SequenceResult RunSequence(const headless::ModuleLibrary& module, unsigned long long seed,
                           std::vector<std::string>* trace);

}  // namespace validator
