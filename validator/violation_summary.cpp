// Reading the checked host's record of violations.
#include "validator/violation_summary.h"

#include "headless/host.h"
#include "headless/violations.h"

namespace validator {

// Copies the host's violation log into a summary and merges summaries of several runs. The totals
// come from the log's own counters, while the description lists stop at the given count, so errors
// can exceed the size of first. Add sums totals in full but only fills the places still free, so
// earlier runs' descriptions win.
ViolationSummary ViolationSummary::Now(std::size_t count) {
  const headless::ViolationLog& log = headless::Host::instance().Violations();
  ViolationSummary s;
  s.errors = log.Errors();
  s.warnings = log.Warnings();
  for (const headless::Violation& v : log.Kept()) {
    if (v.severity == headless::Severity::Error) {
      if (s.first.size() < count) s.first.push_back(headless::Describe(v));
    } else if (s.first_warnings.size() < count) {
      std::string text = headless::Describe(v);
      constexpr char kWarning[] = "warning ";
      // sizeof counts the terminating null, so one less removes the eight characters of the
      // prefix.
      if (text.rfind(kWarning, 0) == 0) text.erase(0, sizeof kWarning - 1);
      s.first_warnings.push_back(text);
    }
  }
  return s;
}

void ViolationSummary::Add(const ViolationSummary& other, std::size_t count) {
  errors += other.errors;
  warnings += other.warnings;
  for (const std::string& d : other.first) {
    if (first.size() >= count) break;
    first.push_back(d);
  }
  for (const std::string& d : other.first_warnings) {
    if (first_warnings.size() >= count) break;
    first_warnings.push_back(d);
  }
}

}  // namespace validator
