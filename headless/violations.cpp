/*
 * Counts violations by severity while keeping only the first ones, and formats a single violation
 * as a line of text that leaves out empty parts.
 */
#include "headless/violations.h"

#include <utility>

namespace headless {

void ViolationLog::Record(Violation v) {
  (v.severity == Severity::Error ? errors_ : warnings_) += 1;
  // At kKept the entry is dropped, though already counted.
  if (kept_.size() < kKept) kept_.push_back(std::move(v));
}

void ViolationLog::Clear() {
  kept_.clear();
  errors_ = 0;
  warnings_ = 0;
}

std::string Describe(const Violation& v) {
  std::string s = v.severity == Severity::Warning ? "warning " : "";
  s += v.rule + ": " + v.operation + "(" + v.argument + ")";
  if (!v.vessel.empty()) s += " by " + v.vessel;
  if (!v.callback.empty()) s += " in " + v.callback;
  s += " at frame " + std::to_string(v.frame);
  if (!v.message.empty()) s += ": " + v.message;
  return s;
}

}  // namespace headless
