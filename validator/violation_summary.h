// The violations of the host's contract that the checked host recorded in a
// run, as the validator's tests report them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace validator {

// What the checked host recorded since the run's host session began.
struct ViolationSummary {
  std::size_t errors = 0;
  std::size_t warnings = 0;
  std::vector<std::string> first;  // the first errors, described one a line
  // The first warnings, "RULE: what" as a test's warnings are.
  std::vector<std::string> first_warnings;

  // Reads the host's record now (keeping at most `count` descriptions).
  static ViolationSummary Now(std::size_t count = 5);
  // Adds another run's summary to this one.
  void Add(const ViolationSummary& other, std::size_t count = 5);
};

}  // namespace validator
