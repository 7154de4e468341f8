// Reading the checked host's record of violations.
#include "validator/violation_summary.h"

#include "headless/host.h"
#include "headless/violations.h"

namespace validator {

// Copies the host log's error and warning totals and describes errors only, up to a limit, so the
// totals can exceed the descriptions; Add merges such summaries.
ViolationSummary ViolationSummary::Now(std::size_t count) {
  const headless::ViolationLog& log = headless::Host::instance().Violations();
  ViolationSummary s;
  s.errors = log.Errors();
  s.warnings = log.Warnings();
  for (const headless::Violation& v : log.Kept()) {
    if (s.first.size() >= count) break;
    if (v.severity == headless::Severity::Error) s.first.push_back(headless::Describe(v));
  }
  return s;
}

// The limit covers the merged list: with 4 descriptions held and a count of 5, one more is taken.
void ViolationSummary::Add(const ViolationSummary& other, std::size_t count) {
  errors += other.errors;
  warnings += other.warnings;
  for (const std::string& d : other.first) {
    if (first.size() >= count) break;
    first.push_back(d);
  }
}

}  // namespace validator
