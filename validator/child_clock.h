// The clock the runners of children and workers time them by.
#pragma once

#include <chrono>

namespace validator {

using Clock = std::chrono::steady_clock;

// Seconds since `start`.
inline double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace validator
