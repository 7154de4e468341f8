// What a run did, for the closing summary: told by the runner, read by the
// account.
#pragma once

#include <string>
#include <vector>

#include "ostrel-host/host_names.h"

namespace ostrel_host {

// What a run did, for the closing summary.
struct FlightTally {
  long long frames = 0;              // frames run, over the whole run
  std::vector<std::string> vessels;  // every vessel created, in creation order
  std::vector<std::string> files;    // every scenario file saved, in order
};

}  // namespace ostrel_host
